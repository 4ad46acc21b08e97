// Set values written in the item's unit, and the words the items get.
#include <gtest/gtest.h>

#include "tools/item_format/item_value_parser.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace item_value_parser_test {

namespace {

using namespace itemhost;

// Unlike an explicit flag, hasOptions follows from the list, so an item with an empty option list
// cannot be built here. The seven descriptor words not passed in are zero, or the id's neighbours
// among them, and no item is marked as a monitor reading.
ItemView View(uint32_t id, uint32_t minimum, uint32_t step, uint32_t count,
              std::vector<std::optional<std::string>> options = {})
{
    ItemView view;
    view.raw = ItemDescriptor{id, 0, 0, 0, minimum, step, count, 0, 0, 0};
    view.hasOptions = !options.empty();
    view.options = std::move(options);
    return view;
}

const ItemView kBclk = View(0x03010011, 0xFF009C40u, 10, 49801);
const ItemView kOffset = View(0x03020020, 0x00FFFE0Cu, 5, 201);
const ItemView kRegulator = View(0x03020019, 0xFE0188F8u, 1000, 101); // hundredths of a mV
const ItemView kLimit = View(0x06030040, 0, 0, 0);                    // a temperature threshold
const ItemView kRatio = View(0x03060030, 8, 1, 113);                  // no unit
const ItemView kPlain = View(0x0B070060, 0, 0, 0);
const ItemView kSwitch = View(0x0B070061, 0, 1, 2);
const ItemView kModes =
    View(0x09080070, 0, 0, 6, {"Auto", "Manual", std::nullopt, "Profile", std::nullopt, "Memory EPP"});
const ItemView kScaledKhz = View(0x03010021, 0x02000001u, 1, 60);         // x100 on kHz
const ItemView kGraphics = View(0x03010060, 0x02000001u, 1, 60);          // a ratio: MHz under x100
const ItemView kPowerLimit = View(0x0B060081, 0, 1, 4096);                // whole watts
const ItemView kPowerReading = View(0x0B060082, 0xFF000000u, 100, 40951); // tenths of a watt
const ItemView kPmicFrequency = View(0x030E0020, 750, 250, 4);            // kHz
const ItemView kPmicVoltage = View(0x030E0016, 800, 5, 128);              // mV
const ItemView kPmicCurrent = View(0x030E0025, 125, 125, 63);             // mA

struct ParseCase {
    const char *what;
    // Points at one of the items above, which live as long as the program and so outlast the
    // cases.
    const ItemView *item;
    const char *text;
    bool raw;
    uint32_t value;
    const char *error; // "" when accepted
};

void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.what;
}

class ParseSetValueTest : public ::testing::TestWithParam<ParseCase> {};

// The messages are compared in full, so a change of wording in the parser has to be made here too.
TEST_P(ParseSetValueTest, WordOrSaysWhatTheItemTakes)
{
    const ParseCase &c = GetParam();
    const ParseResult parsed = ParseSetValue(*c.item, c.text, c.raw);
    EXPECT_EQ(parsed.error, c.error) << c.what;
    // After an error the value has no meaning, so the 0 in the rejected cases is not compared.
    if (parsed.error.empty()) {
        EXPECT_EQ(parsed.value, c.value) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frequencies, ParseSetValueTest,
    ::testing::Values(
        ParseCase{"MHz", &kBclk, "102.5MHz", false, 6250, ""},
        ParseCase{"MHz after a space", &kBclk, "102.5 MHz", false, 6250, ""},
        ParseCase{"kHz", &kBclk, "102500kHz", false, 6250, ""},
        ParseCase{"GHz", &kBclk, "0.1GHz", false, 6000, ""},
        ParseCase{"Hz", &kBclk, "40010000Hz", false, 1, ""},
        ParseCase{"no unit is the shown one", &kBclk, "538", false, 49800, ""},
        ParseCase{"lowest", &kBclk, "40.000", false, 0, ""},
        ParseCase{"past the top", &kBclk, "538.01", false, 0,
                  "'538.01' is out of range: must be 40.000..538.000 MHz"},
        ParseCase{"negative", &kBclk, "-40MHz", false, 0,
                  "'-40MHz' is out of range: must be 40.000..538.000 MHz"},
        ParseCase{"between steps", &kBclk, "40.005", false, 0,
                  "'40.005' is not on a step: must be 40.000..538.000 MHz in steps of 0.010 MHz"},
        ParseCase{
            "finer than a kHz", &kBclk, "40.0001", false, 0,
            "'40.0001' is finer than the item resolves: must be 40.000..538.000 MHz in steps of 0.010 MHz"},
        ParseCase{"unit case matters (mHz is not MHz)", &kBclk, "100mHz", false, 0,
                  "'100mHz': the unit is one of MHz, kHz, GHz, Hz"},
        ParseCase{"mega in upper case, the rest any case", &kBclk, "102.5MHZ", false, 6250, ""},
        ParseCase{"kilo and giga in any case", &kBclk, "0.1ghz", false, 6000, ""},
        ParseCase{"kilo in upper case", &kBclk, "102500KHZ", false, 6250, ""},
        ParseCase{"mhz is milli", &kBclk, "100mhz", false, 0,
                  "'100mhz': the unit is one of MHz, kHz, GHz, Hz"},
        ParseCase{"a decimal comma", &kBclk, "102,5MHz", false, 0,
                  "'102,5MHz': the decimal separator is a point (102.5, not 102,5)"},
        ParseCase{"grouped digits", &kBclk, "1_000", false, 0,
                  "'1_000': digits are not grouped: write the number without separators (1000)"},
        ParseCase{"an exponent", &kBclk, "1e2", false, 0,
                  "'1e2': exponents are not taken: write the number in full (100, not 1e2)"},
        ParseCase{"x100 scale", &kScaledKhz, "0.3", false, 2, ""},
        ParseCase{"graphics ratio in MHz", &kGraphics, "3300", false, 32, ""},
        ParseCase{"graphics ratio with MHz", &kGraphics, "3300MHz", false, 32, ""},
        ParseCase{"graphics ratio in GHz", &kGraphics, "3.3 GHz", false, 32, ""},
        ParseCase{"graphics ratio in kHz", &kGraphics, "100000kHz", false, 0, ""},
        ParseCase{"graphics ratio between ratios", &kGraphics, "3350", false, 0,
                  "'3350' is finer than the item resolves: must be 100..6000 MHz in steps of 100 MHz"},
        ParseCase{"graphics ratio past the top", &kGraphics, "6100", false, 0,
                  "'6100' is out of range: must be 100..6000 MHz"},
        ParseCase{"raw index", &kBclk, "49800", true, 49800, ""},
        ParseCase{"raw index past count", &kBclk, "49801", true, 0,
                  "'49801' is out of range: the index must be 0..49800"}));

INSTANTIATE_TEST_SUITE_P(
    Voltages, ParseSetValueTest,
    ::testing::Values(
        ParseCase{"negative mV", &kOffset, "-500mV", false, 0, ""},
        ParseCase{"zero", &kOffset, "0", false, 100, ""},
        ParseCase{"plus sign", &kOffset, "+500", false, 200, ""},
        ParseCase{"V", &kOffset, "-0.005V", false, 99, ""},
        ParseCase{"uV", &kOffset, "5000uV", false, 101, ""},
        ParseCase{"off the step", &kOffset, "3mV", false, 0,
                  "'3mV' is not on a step: must be -500..500 mV in steps of 5 mV"},
        ParseCase{"below", &kOffset, "-505", false, 0, "'-505' is out of range: must be -500..500 mV"},
        ParseCase{"hundredths behind the scale code", &kRegulator, "1116mV", false, 11, ""},
        ParseCase{"the same in V", &kRegulator, "2.006V", false, 100, ""},
        ParseCase{"shown decimals", &kRegulator, "1006.00", false, 0, ""},
        ParseCase{"not a number", &kOffset, "-", false, 0, "'-' is not a number: must be -500..500 mV"},
        ParseCase{"two points", &kOffset, "1.2.3", false, 0, "'1.2.3' is not a number"},
        ParseCase{"too many digits", &kOffset, "12345678901234567890123", false, 0,
                  "'12345678901234567890123' is out of range: must be -500..500 mV"},
        ParseCase{"zeros after the point change nothing", &kOffset, "100.0000000000000000000 mV", false, 120,
                  ""},
        ParseCase{"a digit after many zeros", &kOffset, "100.0000000000000000001", false, 0,
                  "'100.0000000000000000001' is finer than the item resolves: must be -500..500 mV in steps "
                  "of 5 mV"},
        ParseCase{"units without case where no prefix differs by it", &kOffset, "0.1v", false, 120, ""},
        ParseCase{"milli in lower case, the rest any case", &kOffset, "100mv", false, 120, ""},
        ParseCase{"micro as u in either case", &kOffset, "5000UV", false, 101, ""},
        ParseCase{"micro as the micro sign", &kOffset, "5000\u00B5V", false, 101, ""},
        ParseCase{"micro as the Greek mu", &kOffset, "5000\u03BCV", false, 101, ""},
        ParseCase{"a space before the number as after it", &kOffset, " 5 ", false, 101, ""},
        ParseCase{"only spaces", &kOffset, "  ", false, 0, "'  ' is only spaces: must be -500..500 mV"},
        ParseCase{"minus infinity", &kOffset, "-inf", false, 0,
                  "'-inf' is not a number: must be -500..500 mV"},
        ParseCase{"mv is not mV (M is mega)", &kOffset, "100MV", false, 0,
                  "'100MV': the unit is one of mV, V, uV, \u00B5V"}));

INSTANTIATE_TEST_SUITE_P(
    OtherKinds, ParseSetValueTest,
    ::testing::Values(
        ParseCase{"temperature in C", &kLimit, "75C", false, 750, ""},
        ParseCase{"temperature in \u00B0C", &kLimit, "-10.5\u00B0C", false, static_cast<uint32_t>(-105), ""},
        ParseCase{"temperature finer than a tenth", &kLimit, "75.05", false, 0,
                  "'75.05' is finer than the item resolves: must be a number"},
        ParseCase{"ratio: the value, not the index", &kRatio, "45", false, 37, ""},
        ParseCase{"ratio below", &kRatio, "7", false, 0, "'7' is out of range: must be 8..120"},
        ParseCase{"unit on an item without one", &kRatio, "45MHz", false, 0, "'45MHz': the item has no unit"},
        ParseCase{"an exponent on an item without a unit", &kRatio, "1e2", false, 0,
                  "'1e2': exponents are not taken: write the number in full (100, not 1e2)"},
        ParseCase{"a PMIC switching frequency in kHz", &kPmicFrequency, "1250kHz", false, 2, ""},
        ParseCase{"the same in MHz", &kPmicFrequency, "1.25 MHz", false, 2, ""},
        ParseCase{"a PMIC voltage in V", &kPmicVoltage, "1.2V", false, 80, ""},
        ParseCase{"a PMIC current in A", &kPmicCurrent, "1.125A", false, 8, ""},
        ParseCase{"a PMIC current in mA", &kPmicCurrent, "1125 mA", false, 8, ""},
        ParseCase{"plain decimal", &kPlain, "4294967295", false, 0xFFFFFFFFu, ""},
        ParseCase{"plain hexadecimal", &kPlain, "0xFF", false, 255, ""},
        ParseCase{"plain too large", &kPlain, "4294967296", false, 0,
                  "'4294967296' is out of range for a 32-bit value"},
        ParseCase{"plain negative", &kPlain, "-1", false, 0,
                  "'-1' is negative: the item takes a whole number 0..4294967295"},
        ParseCase{"plain with a fraction", &kPlain, "1.5", false, 0,
                  "'1.5' is not a whole number: must be a number"},
        ParseCase{"plain with 23 digits", &kPlain, "12345678901234567890123", false, 0,
                  "'12345678901234567890123' is out of range for a 32-bit value"},
        ParseCase{"temperature in c", &kLimit, "75c", false, 750, ""},
        ParseCase{"power limit without a unit", &kPowerLimit, "253", false, 253, ""},
        ParseCase{"power limit in W", &kPowerLimit, "253W", false, 253, ""},
        ParseCase{"power limit in W after a space", &kPowerLimit, "253 W", false, 253, ""},
        ParseCase{"power limit in w", &kPowerLimit, "253w", false, 253, ""},
        ParseCase{"power limit past the top", &kPowerLimit, "4096 W", false, 0,
                  "'4096 W' is out of range: must be 0..4095 W"},
        ParseCase{"power limit in whole watts", &kPowerLimit, "253.5W", false, 0,
                  "'253.5W' is finer than the item resolves: must be 0..4095 W in steps of 1 W"},
        ParseCase{"power limit with another unit", &kPowerLimit, "253MHz", false, 0,
                  "'253MHz': the unit is one of W"},
        ParseCase{"power reading in tenths of a watt", &kPowerReading, "45.0 W", false, 450, ""},
        ParseCase{"power reading finer than a tenth", &kPowerReading, "45.05", false, 0,
                  "'45.05' is finer than the item resolves: must be a number"},
        ParseCase{"switch on", &kSwitch, "On", false, 1, ""},
        ParseCase{"switch 0", &kSwitch, "0", false, 0, ""},
        ParseCase{"switch word", &kSwitch, "yes", false, 0, "'yes' is not a switch state: must be on or off"},
        ParseCase{"option by name", &kModes, "memory epp", false, 5, ""},
        ParseCase{"option index needs --raw", &kModes, "3", false, 0,
                  "'3' is not an option: must be one of Auto, Manual, Profile, Memory EPP"},
        ParseCase{"raw option index", &kModes, "3", true, 3, ""},
        ParseCase{"raw empty slot", &kModes, "2", true, 0,
                  "'2' is an empty option slot: must be one of Auto, Manual, Profile, Memory EPP"},
        ParseCase{"raw past the list", &kModes, "6", true, 0, "'6' is out of range: the index must be 0..5"},
        ParseCase{"raw not a number", &kModes, "Auto", true, 0,
                  "'Auto' is not a raw value (a decimal or 0x hexadecimal 32-bit number)"},
        ParseCase{"text with control bytes is quoted escaped", &kModes, "\x1B[2J", false, 0,
                  "'\\x1B[2J' is not an option: must be one of Auto, Manual, Profile, Memory EPP"}));

// The whole text has to be the number: a leading space, a sign, trailing letters or a bare 0x
// fail, and so does 4294967296, one past the largest 32-bit word, which must not wrap to 0.
TEST(ParseNumberTest, WholeDecimalOrHexWords)
{
    uint32_t value = 0;
    EXPECT_TRUE(ParseNumber("0x4B0", value));
    EXPECT_EQ(value, 0x4B0u);
    EXPECT_TRUE(ParseNumber("4294967295", value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
    for (const char *bad : {"", "0x", "-1", "12abc", "4294967296", " 1"})
        EXPECT_FALSE(ParseNumber(bad, value)) << bad;
}

} // namespace

} // namespace item_value_parser_test
