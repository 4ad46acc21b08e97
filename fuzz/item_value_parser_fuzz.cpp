// The host tools' reading of a user's value (numbers with units, switches,
// option names) and the display texts of the same item, for an item of any
// descriptor: ten words, whether it has options and their names (the count
// word then says how many), then the text the user typed. Round trips: a
// value parsed, shown and parsed again is the same word (or one shown
// alike: two option names that differ only in case), and a word given raw
// as its decimal number is taken as that word when it is in the domain.
// (Where the display's precision shows a word's neighbours as it shows the
// word, the text cannot tell them apart, and the first round trip is not asked.)
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "tools/item_format/item_format.h"
#include "tools/item_format/item_text.h"
#include "tools/item_format/item_value_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    itemhost::ItemView item;
    std::uint32_t *words = &item.raw.id;
    for (int i = 0; i < 10; ++i)
        words[i] = input.Take<std::uint32_t>();
    const std::uint8_t shape = input.Take<std::uint8_t>();
    const bool raw = (shape & 1) != 0;
    item.hasOptions = (shape & 2) != 0;
    item.name = "item";
    // Option names, each length-prefixed; a length of 0xFF is a null entry.
    if (item.hasOptions) {
        const std::uint8_t count = input.Take<std::uint8_t>() % 16;
        for (std::uint8_t i = 0; i < count; ++i) {
            const std::uint8_t length = input.Take<std::uint8_t>();
            if (length == 0xFF) {
                item.options.emplace_back();
                continue;
            }
            const auto bytes = input.Bytes(length);
            item.options.emplace_back(std::string(bytes.begin(), bytes.end()));
        }
        // As the host decodes a descriptor: one entry per counted option.
        item.raw.count = count;
    }
    const std::string text(input.RestAsText());

    const itemhost::ParseResult parsed = itemhost::ParseSetValue(item, text, raw);
    (void)itemhost::FormatDomain(item);
    const std::string shown = itemhost::FormatValue(item, parsed.value);
    if (parsed.error.empty() && itemhost::ReadValue(item, parsed.value).valid) {
        // A negative value that rounds to nothing is shown as "-0", which
        // reads back as 0: the display's rounding, not the parser's.
        const bool negativeZero = shown.starts_with("-0") && shown.find_first_of("123456789") == std::string::npos;
        const bool distinct = !negativeZero && itemhost::FormatValue(item, parsed.value - 1) != shown &&
                              itemhost::FormatValue(item, parsed.value + 1) != shown;
        const itemhost::ParseResult again = itemhost::ParseSetValue(item, shown, false);
        if (distinct && again.error.empty() && again.value != parsed.value)
            // Option names are matched without case: the first of two
            // that differ only in case is taken for either.
            FuzzCheck(itemhost::SameNoCase(itemhost::FormatValue(item, again.value), shown),
                      "a value shown and parsed again is another word");
        const itemhost::ParseResult rawAgain = itemhost::ParseSetValue(item, std::to_string(parsed.value), true);
        FuzzCheck(!rawAgain.error.empty() || rawAgain.value == parsed.value,
                  "a word given raw is taken as another word");
    }
    std::uint32_t number = 0;
    if (itemhost::ParseNumber(text, number))
        (void)itemhost::FormatValue(item, number);
    return 0;
}

namespace {

std::vector<std::uint8_t> Item(std::uint32_t id, std::uint32_t minimum, std::uint32_t step,
                               std::uint32_t count, std::uint32_t lower, std::uint32_t upper,
                               std::uint8_t shape)
{
    std::vector<std::uint8_t> s;
    for (std::uint32_t word : {id, 0u, 0u, 0u, minimum, step, count, 0u, lower, upper})
        Put(s, word);
    s.push_back(shape);
    return s;
}

} // namespace

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    // A base clock in kHz with scale 10^-3, a voltage with a negative
    // minimum, a temperature, a fan speed reading, a switch, an option list.
    auto frequency = Item(0x03050001, 0xFD009C40, 10, 49801, 40000, 538000, 0);
    PutBytes(frequency, "102.5MHz");
    seeds.push_back({"frequency", frequency});
    auto voltage = Item(0x03020001, 0x00FFFE0C, 1, 1001, 0, 0, 0);
    PutBytes(voltage, "-500mV");
    seeds.push_back({"voltage", voltage});
    auto temperature = Item(0x06010001, 0, 1, 0, 0, 1000, 0);
    PutBytes(temperature, "75C");
    seeds.push_back({"temperature", temperature});
    auto fan = Item(0x06040013, 0, 0, 0, 0, 0, 1);
    PutBytes(fan, "0x1F4");
    seeds.push_back({"fan-raw", fan});
    auto toggle = Item(0x0B070060, 0, 1, 2, 0, 1, 0);
    PutBytes(toggle, "on");
    seeds.push_back({"switch", toggle});
    auto options = Item(0x09010001, 0, 1, 3, 0, 2, 2);
    options.push_back(3);
    for (std::string_view name : {"Auto", "Manual", ""}) {
        options.push_back(static_cast<std::uint8_t>(name.size()));
        PutBytes(options, name);
    }
    PutBytes(options, "manual");
    seeds.push_back({"options", options});
    // Two option names alike but for case, the second given raw: shown, it
    // reads back as the first.
    auto alike = Item(0x09010002, 0, 1, 3, 0, 2, 3);
    alike.push_back(3);
    for (std::string_view name : {"Auto", "auto", "Manual"}) {
        alike.push_back(static_cast<std::uint8_t>(name.size()));
        PutBytes(alike, name);
    }
    PutBytes(alike, "1");
    seeds.push_back({"regression-option-names-alike-but-case", alike});
    // A range whose index times step passes 63 bits (the display overflowed).
    auto wide = Item(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0);
    PutBytes(wide, "-");
    seeds.push_back({"regression-range-past-63-bits", wide});
    return seeds;
}
