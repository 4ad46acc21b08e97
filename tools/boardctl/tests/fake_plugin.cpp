// A small plug-in for boardctl's tests: while it loads (ELF constructor) it
// registers one item for every way the host presents a value, and one for
// every layout of data block the host builds or reads; it reads a
// temperature from the board through libHwacc.so and traces through
// libkernel32.so, like the product plug-in does. Block items trace every
// word they receive, so a test sees what reached the item. Some names are not ASCII
// text (Latin-1 bytes, an escape sequence), as plug-ins built elsewhere have.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "include/hwacc.h"
#include "include/itemhub.h"
#include "include/kernel32.h"

namespace {

// What the get callback answers: a value with OK (OK+DEFAULT when it equals
// the default of an item with a range), or a fixed failure code.
struct FakeItem {
    uint32_t id;
    const char *name;
    uint32_t flags;
    uint32_t defaultValue;
    uint32_t minimum;
    uint32_t step;
    uint32_t count;
    const char *const *options;
    uint32_t value;
    int32_t result; // ITEM_RESULT_OK: answer value
    bool settable;
};

// A board port holding a temperature in tenths of a degree (two bytes); a
// test profile puts a latch there.
constexpr uint32_t kTemperaturePort = 0x300;
constexpr uint32_t kFromPort = 0xFFFFFFFFu; // value read from kTemperaturePort at load

constexpr const char *kFanModes[] = {"Manual", nullptr, "Auto"};
constexpr const char *kBootModes[] = {"Normal", "S\xFBr", "Back\\slash"};

std::array<FakeItem, 21> gItems{{
    {0x00060001, "Item flag", ITEM_FLAG_HIDDEN, 0, 0, 0, 0, nullptr, 0x40, ITEM_RESULT_OK, false},
    {0x06010010, "CPU Frequency", ITEM_FLAG_MONITOR, 0, 0, 0, 0, nullptr, 4800000, ITEM_RESULT_OK, false},
    {0x06030011, "CPU Temperature", ITEM_FLAG_MONITOR | ITEM_FLAG_DIRECT, 0, 0, 0, 0, nullptr, kFromPort,
     ITEM_RESULT_OK, false},
    {0x06040013, "CPU Fan", ITEM_FLAG_MONITOR, 0, 0, 0, 0, nullptr, 1200, ITEM_RESULT_OK, false},
    {0x06020014, "Vcore", ITEM_FLAG_MONITOR, 0, 0xFF000000u, 0, 0, nullptr, 12345, ITEM_RESULT_OK, false},
    {0x06030015, "Temp\xE9rature", ITEM_FLAG_MONITOR | ITEM_FLAG_HIDDEN, 0, 0, 0, 0, nullptr, 420,
     ITEM_RESULT_OK, false},
    {0x03020020, "Vcore Offset", 0, 100, 0x00FFFE0Cu, 5, 201, nullptr, 100, ITEM_RESULT_OK, true},
    {0x03010011, "BCLK Frequency", ITEM_FLAG_DIRECT, 6000, 0xFF009C40u, 10, 49801, nullptr, 6000,
     ITEM_RESULT_OK, true},
    {0x03020019, "Memory Controller Voltage", ITEM_FLAG_DIRECT, 11, 0xFE0188F8u, 1000, 101, nullptr, 11,
     ITEM_RESULT_OK, true},
    {0x06040022, "Pump Speed", 0, 0, 0x02000005u, 1, 20, nullptr, 3, ITEM_RESULT_OK, false},
    {0x10070030, "Fan Mode", 0, 2, 0, 0, 3, kFanModes, 2, ITEM_RESULT_OK, true},
    {0x10080032, "Boot Mode", 0, 0, 0, 0, 3, kBootModes, 1, ITEM_RESULT_OK, true},
    {0x11070031, "LED", 0, 0, 0, 1, 2, nullptr, 1, ITEM_RESULT_OK, true},
    {0x13FF0040, nullptr, ITEM_FLAG_HIDDEN | 0x10u, 0, 0, 0, 0, nullptr, 7, ITEM_RESULT_OK, false},
    {0x0B080050, "Dup", 0, 0, 0, 0, 0, nullptr, 1, ITEM_RESULT_OK, true},
    {0x0B080051, "dup", 0, 0, 0, 0, 0, nullptr, 2, ITEM_RESULT_OK, true},
    {0x0B080056, "Evil\x1B[2J", 0, 0, 0, 0, 0, nullptr, 3, ITEM_RESULT_OK, false},
    {0x0B080052, "Failing", 0, 0, 0, 0, 0, nullptr, 0, ITEM_RESULT_FAILED, true},
    {0x0B080053, "Unsupported", 0, 0, 0, 0, 0, nullptr, 0, ITEM_RESULT_UNSUPPORTED, true},
    {0x0B080054, "Not Handled", 0, 0, 0, 0, 0, nullptr, 0, ITEM_RESULT_NOT_HANDLED, true},
    {0x0B080055, "Block", 0, 0, 0, 0, 0, nullptr, 0, ITEM_RESULT_BUFFER_TOO_SMALL, false},
}};

uint32_t Word(const void *pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

void Trace(const char *format, uint32_t a, uint32_t b = 0, uint32_t c = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    OutputDebugStringA(text);
}

template <size_t I>
void Describe(ItemDescriptor *d)
{
    const FakeItem &item = gItems[I];
    *d = ItemDescriptor{item.id,
                        Word(item.name),
                        item.flags,
                        item.defaultValue,
                        item.minimum,
                        item.step,
                        item.count,
                        Word(item.options),
                        0,
                        0};
}

template <size_t I>
ItemStatus *Get(ItemStatus *status)
{
    const FakeItem &item = gItems[I];
    status->result = item.result;
    if (item.result == ITEM_RESULT_OK) {
        status->value = item.value;
        if (item.value == item.defaultValue && item.count > 0)
            status->result |= ITEM_RESULT_DEFAULT;
    }
    return status;
}

template <size_t I>
ItemStatus *Set(ItemStatus *status)
{
    FakeItem &item = gItems[I];
    Trace("fake: set %08X value %u operation %u\r\n", item.id, status->value, status->operation);
    if (!item.settable) {
        status->result = ITEM_RESULT_UNSUPPORTED;
        return status;
    }
    status->result = item.result;
    if (item.result == ITEM_RESULT_OK && (status->operation & OPERATION_STORE) != 0)
        item.value = status->value;
    return status;
}

template <size_t... I>
void RegisterAll(std::index_sequence<I...>)
{
    ((Trace("fake: register item %08X\r\n", gItems[I].id), Register(&Describe<I>, &Get<I>, &Set<I>)), ...);
}

// Block items, modelled on the board's: a described block of voltage parts
// with a key/value set, device presence bytes, a switch-and-mode block, a
// fed temperature list and per-fan source lists.
constexpr uint32_t kEnd = 0xFFFFFFFFu;

uint32_t *Words(const ItemStatus *status)
{
    return reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(status->data));
}

// Words of a list up to its terminator or the block's end, at most 255.
uint32_t ListWords(const ItemStatus *status)
{
    const uint32_t *words = Words(status);
    uint32_t n = 0;
    while (n < 255 && (n + 1) * 4 <= status->length && words[n] != kEnd)
        ++n;
    return n;
}

// key, value, flags, default, minimum, step, count; then the terminator.
uint32_t gVoltage[22] = {0, 949, ITEM_FLAG_DIRECT, 0,   0x00FFFC19u, 1, 1999, //
                         1, 0,   ITEM_FLAG_DIRECT, 750, 250,         1, 1671, //
                         2, 0,   ITEM_FLAG_DIRECT, 0,   0,           1, 2,    kEnd};

void DescribeVoltage(ItemDescriptor *d)
{
    *d = ItemDescriptor{0x030D0012, Word("Global Core SVID Voltage"), ITEM_FLAG_DIRECT, 0, 0, 0, 0, 0, 0, 0};
}

ItemStatus *GetVoltage(ItemStatus *status)
{
    if (status->length < sizeof gVoltage) {
        status->result = ITEM_RESULT_BUFFER_TOO_SMALL;
        return status;
    }
    std::memcpy(Words(status), gVoltage, sizeof gVoltage);
    status->length = sizeof gVoltage;
    status->result = ITEM_RESULT_OK;
    return status;
}

ItemStatus *SetVoltage(ItemStatus *status)
{
    const uint32_t *words = Words(status);
    for (uint32_t i = 0; (i + 2) * 4 <= status->length && words[i] != kEnd; i += 2) {
        Trace("fake: voltage pair %u %u\r\n", words[i], words[i + 1]);
        if (words[i] < 3)
            gVoltage[words[i] * 7 + 1] = words[i + 1];
    }
    status->result = ITEM_RESULT_OK;
    return status;
}

void DescribePresence(ItemDescriptor *d)
{
    *d = ItemDescriptor{0x030E0019, Word("does pmic exist"), ITEM_FLAG_HIDDEN, 0, 0, 0, 0, 0, 0, 0};
}

ItemStatus *GetPresence(ItemStatus *status)
{
    if (status->length >= 4) {
        const uint8_t present[4] = {0, 1, 0, 1};
        std::memcpy(Words(status), present, sizeof present);
    }
    status->value = 0xFF;
    status->result = ITEM_RESULT_OK;
    return status;
}

void DescribeSwitch(ItemDescriptor *d)
{
    *d = ItemDescriptor{
        0x040D001D, Word("CPU Fan Low Speed Control Switch"), ITEM_FLAG_DIRECT, 0, 0, 0, 0, 0, 0, 0};
}

ItemStatus *SetSwitch(ItemStatus *status)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(Words(status));
    Trace("fake: switch %u mode %u block %u\r\n", bytes[0], bytes[1], status->length);
    status->length = 18;
    status->result = ITEM_RESULT_OK;
    return status;
}

void DescribeFeed(ItemDescriptor *d)
{
    *d = ItemDescriptor{0x04060022, Word("SIO Fan Source"), ITEM_FLAG_DIRECT, 0, 0, 0, 0, 0, 0, 0};
}

ItemStatus *Unsupported(ItemStatus *status)
{
    status->result = ITEM_RESULT_UNSUPPORTED;
    return status;
}

ItemStatus *SetFeed(ItemStatus *status)
{
    const uint32_t n = ListWords(status);
    const uint32_t *words = Words(status);
    if (n % 2 != 0)
        Trace("fake: feed of %u words\r\n", n);
    for (uint32_t i = 0; n % 2 == 0 && i < n; i += 2)
        Trace("fake: feed fan %u temperature %u\r\n", words[i] & 0xFF, words[i + 1] & 0xFF);
    status->result = ITEM_RESULT_OK;
    return status;
}

// Fan 2 starts with two sources.
uint32_t gSources[16][16] = {{}, {}, {0x06030011, 0x0406002C}};
uint32_t gSourceCount[16] = {0, 0, 2};

void DescribeSources(ItemDescriptor *d)
{
    *d =
        ItemDescriptor{0x040D002B, Word("BREEZE Multi Source Switch"), ITEM_FLAG_DIRECT, 0, 0, 0, 0, 0, 0, 0};
}

ItemStatus *GetSources(ItemStatus *status)
{
    uint32_t *words = Words(status);
    const uint32_t fan = status->value;
    const uint32_t count = fan < 16 ? gSourceCount[fan] : 0;
    for (uint32_t i = 0; i < count; ++i)
        words[i] = gSources[fan][i];
    words[count] = kEnd;
    status->length = fan < 16 ? count * 4 : 4;
    status->result = ITEM_RESULT_OK;
    return status;
}

ItemStatus *SetSources(ItemStatus *status)
{
    const uint32_t n = ListWords(status);
    const uint32_t *words = Words(status);
    if (n >= 2 && (words[0] & 0xFF) < 16) {
        const uint32_t fan = words[0] & 0xFF;
        gSourceCount[fan] = n - 1;
        for (uint32_t i = 1; i < n; ++i) {
            gSources[fan][i - 1] = words[i];
            Trace("fake: fan %u source %08X\r\n", fan, words[i]);
        }
    }
    status->result = ITEM_RESULT_OK;
    return status;
}

void RegisterBlockItems()
{
    Register(&DescribeVoltage, &GetVoltage, &SetVoltage);
    Register(&DescribePresence, &GetPresence, &Unsupported);
    Register(&DescribeSwitch, &Unsupported, &SetSwitch);
    Register(&DescribeFeed, &Unsupported, &SetFeed);
    Register(&DescribeSources, &GetSources, &SetSources);
}

__attribute__((constructor)) void LoadPlugin()
{
    for (FakeItem &item : gItems) {
        if (item.value != kFromPort)
            continue;
        uint32_t word = 0;
        GetPortVal(kTemperaturePort, &word, 2);
        item.value = word & 0xFFFFu;
    }
    // One line in two texts, as a formatter with a small buffer writes it.
    OutputDebugStringA("fake: loading ");
    OutputDebugStringA("plug-in\r\n");
    RegisterAll(std::make_index_sequence<gItems.size()>());
    RegisterBlockItems();
    // Debug text is bytes too.
    OutputDebugStringA("fake: loaded \x1B[0m\r\n");
}

} // namespace
