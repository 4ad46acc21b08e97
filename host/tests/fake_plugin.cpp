// A small plug-in for boardctl's tests: while it loads (ELF constructor) it
// registers one item for every way the host presents a value, reads the
// fake board's temperature through libHwacc.so and traces through
// libkernel32.so, like the product plug-in does.
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "hwacc.h"
#include "itemhub.h"
#include "kernel32.h"

namespace {

// What the get callback answers: a value with OK (OK+DEFAULT when it equals
// the default), or a fixed failure code.
struct FakeItem {
    uint32_t id;
    const char *name;
    uint32_t flags;
    uint32_t defaultValue;
    uint32_t minimum;
    uint32_t step;
    uint32_t count;
    const char *const *options;
    // Starts at the table's figure and changes at run time: LoadPlugin may replace it once, and a
    // storing Set overwrites it for later Gets.
    uint32_t value;
    int32_t result; // ITEM_RESULT_OK: answer value
    bool settable;
};

// The null in the middle is deliberate: an options table may have entries without text. It still
// counts, so the item's count is 3 and value 2 means "Auto".
constexpr const char *kFanModes[] = {"Manual", nullptr, "Auto"};
// Works as a marker, so no item can use it as a real starting value: LoadPlugin would overwrite it
// with a port reading.
constexpr uint32_t kTemperature = 0xFFFFFFFFu; // value read from the board at load

// Row order is registration order, and the size must match the rows: a larger size would register
// zero-filled items. In "Vcore Offset" the low 24 bits of the minimum, 0xFFFE0C, are -500 as a
// signed number; 201 values in steps of 5 then reach -500 + 200 * 5 = 500.
std::array<FakeItem, 17> g_items{{
    {0x00060001, "Item flag", ITEM_FLAG_HIDDEN, 0, 0, 0, 0, nullptr, 0x40, ITEM_RESULT_OK, false},
    {0x06010010, "CPU Frequency", ITEM_FLAG_MONITOR, 0, 0, 0, 0, nullptr, 4800000, ITEM_RESULT_OK, false},
    {0x06030011, "CPU Temperature", ITEM_FLAG_MONITOR | ITEM_FLAG_DIRECT, 0, 0, 0, 0, nullptr, kTemperature,
     ITEM_RESULT_OK, false},
    {0x06040013, "CPU Fan", ITEM_FLAG_MONITOR, 0, 0, 0, 0, nullptr, 1200, ITEM_RESULT_OK, false},
    {0x06020014, "Vcore", ITEM_FLAG_MONITOR, 0, 0xFF000000u, 0, 0, nullptr, 12345, ITEM_RESULT_OK, false},
    {0x03020020, "Vcore Offset", 0, 100, 0x00FFFE0Cu, 5, 201, nullptr, 100, ITEM_RESULT_OK, true},
    {0x03010021, "BCLK", ITEM_FLAG_LOCKED, 0, 40000, 10, 10001, nullptr, 6000, ITEM_RESULT_OK, true},
    {0x06040022, "Pump Speed", 0, 0, 0x02000005u, 1, 20, nullptr, 3, ITEM_RESULT_OK, false},
    {0x10070030, "Fan Mode", 0, 2, 0, 0, 3, kFanModes, 2, ITEM_RESULT_OK, true},
    {0x11070031, "LED", 0, 0, 0, 1, 2, nullptr, 1, ITEM_RESULT_OK, true},
    {0x13FF0040, nullptr, ITEM_FLAG_HIDDEN | 0x10u, 0, 0, 0, 0, nullptr, 7, ITEM_RESULT_OK, false},
    {0x0B080050, "Dup", 0, 0, 0, 0, 0, nullptr, 1, ITEM_RESULT_OK, true},
    {0x0B080051, "dup", 0, 0, 0, 0, 0, nullptr, 2, ITEM_RESULT_OK, true},
    {0x0B080052, "Failing", 0, 0, 0, 0, 0, nullptr, 0, ITEM_RESULT_FAILED, true},
    {0x0B080053, "Unsupported", 0, 0, 0, 0, 0, nullptr, 0, ITEM_RESULT_UNSUPPORTED, true},
    {0x0B080054, "Not Handled", 0, 0, 0, 0, 0, nullptr, 0, ITEM_RESULT_NOT_HANDLED, true},
    {0x0B080055, "Block", 0, 0, 0, 0, 0, nullptr, 0, ITEM_RESULT_BUFFER_TOO_SMALL, false},
}};

// Keeps the low 32 bits, so the address survives only in a 32-bit process, which the descriptor's
// pointer words require.
uint32_t Word(const void *pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Formats may use fewer than three values, since snprintf ignores surplus arguments. Text beyond
// 127 characters is cut.
void Trace(const char *format, uint32_t a, uint32_t b = 0, uint32_t c = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    OutputDebugStringA(text);
}

// The callbacks receive no item number, so each index gets its own instantiation with its table
// row built in.
template <size_t I>
void Describe(ItemDescriptor *d)
{
    const FakeItem &item = g_items[I];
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
    const FakeItem &item = g_items[I];
    status->result = item.result;
    if (item.result == ITEM_RESULT_OK) {
        status->value = item.value;
        // With OK this gives 0x21. The count test limits the mark to items with selectable values:
        // "Dup" set to 0 equals its default but still answers plain 1.
        if (item.value == item.defaultValue && item.count > 0)
            status->result |= ITEM_RESULT_DEFAULT;
    }
    return status;
}

template <size_t I>
ItemStatus *Set(ItemStatus *status)
{
    FakeItem &item = g_items[I];
    Trace("fake: set %08X value %u operation %u\r\n", item.id, status->value, status->operation);
    // Tested before the fixed result, so "Block" answers a set with UNSUPPORTED, though its get
    // answers BUFFER_TOO_SMALL.
    if (!item.settable) {
        status->result = ITEM_RESULT_UNSUPPORTED;
        return status;
    }
    status->result = item.result;
    // Operation 2 (apply alone) answers OK but keeps the old value; 1 or 3 stores it, without
    // checking it against count.
    if (item.result == ITEM_RESULT_OK && (status->operation & OPERATION_STORE) != 0)
        item.value = status->value;
    return status;
}

// A fold over the comma operator runs left to right, so each trace line directly precedes its own
// registration and the table order holds.
template <size_t... I>
void RegisterAll(std::index_sequence<I...>)
{
    ((Trace("fake: register item %08X\r\n", g_items[I].id), Register(&Describe<I>, &Get<I>, &Set<I>)), ...);
}

__attribute__((constructor)) void LoadPlugin()
{
    // The reading is taken once, before registration; Gets repeat it even if the board's
    // temperature changes later.
    for (FakeItem &item : g_items) {
        if (item.value == kTemperature)
            GetPortVal(0x300, &item.value, 4);
    }
    // One line in two texts, as a formatter with a small buffer writes it.
    OutputDebugStringA("fake: loading ");
    OutputDebugStringA("plug-in\r\n");
    RegisterAll(std::make_index_sequence<g_items.size()>());
}

} // namespace
