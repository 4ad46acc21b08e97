// Display texts of ids, flags, result codes and values: every unit, scale
// code and value kind, from descriptors to what people read.
#include <gtest/gtest.h>

#include "tools/item_format/item_codes.h"
#include "tools/item_format/item_format.h"
#include "tools/item_format/item_groups.h"

namespace {

using namespace itemhost;

// Fields not set here keep the zeros of ItemDescriptor, flags among them, so KindOf never sees the
// monitor flag and an id of group 0x06 is plain only through a count of 0. hasOptions is passed
// apart from the list because KindOf looks at the flag and not at the list.
ItemView View(uint32_t id, uint32_t minimum, uint32_t step, uint32_t count,
              std::vector<std::optional<std::string>> options = {}, bool hasOptions = false)
{
    ItemView view;
    view.raw.id = id;
    view.raw.minimum = minimum;
    view.raw.step = step;
    view.raw.count = count;
    view.hasOptions = hasOptions;
    view.options = std::move(options);
    return view;
}

struct ValueCase {
    const char *what;
    ItemView item;
    uint32_t value;
    const char *text;
};

// GoogleTest finds this overload through the argument's type and uses it to print a parameter, so
// a failing case shows its description instead of a dump of its bytes.
void PrintTo(const ValueCase &c, std::ostream *os)
{
    *os << c.what;
}

class FormatValueTest : public ::testing::TestWithParam<ValueCase> {};

// Runs once per case below. FormatValue gets the descriptor and the value word and has to derive
// kind, unit and scale from them.
TEST_P(FormatValueTest, ShowsValueInItsUnit)
{
    const ValueCase &c = GetParam();
    EXPECT_EQ(FormatValue(c.item, c.value), c.text) << c.what;
}

// The null entry keeps its slot, so Auto stays at index 2 and index 1 reads as empty rather than
// as out of range.
const std::vector<std::optional<std::string>> kModes{"Manual", std::nullopt, "Auto"};

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatValueTest,
    ::testing::Values(
        ValueCase{"frequency kHz shown as MHz", View(0x06010010, 0, 0, 0), 4800000, "4800.000 MHz"},
        ValueCase{"frequency keeps a fraction", View(0x06010010, 0, 0, 0), 100500, "100.500 MHz"},
        ValueCase{"frequency below one MHz", View(0x06010010, 0, 0, 0), 250, "0.250 MHz"},
        ValueCase{"voltage in mV", View(0x06020014, 0, 0, 0), 1250, "1250 mV"},
        ValueCase{"temperature in tenths", View(0x06030011, 0, 0, 0), 750, "75.0 \u00B0C"},
        ValueCase{"temperature below ten", View(0x06030011, 0, 0, 0), 5, "0.5 \u00B0C"},
        ValueCase{"negative temperature", View(0x06030011, 0, 0, 0), static_cast<uint32_t>(-105),
                  "-10.5 \u00B0C"},
        ValueCase{"fan speed", View(0x06040013, 0, 0, 0), 1200, "1200 rpm"},
        ValueCase{"no unit: the unsigned word", View(0x00060001, 0, 0, 0), 0xFFFFFFFFu, "4294967295"},
        ValueCase{"scale 0xFF on a voltage", View(0x06020014, 0xFF000000u, 0, 0), 12345, "1234.5 mV"},
        ValueCase{"scale 0xFE on a voltage", View(0x06020014, 0xFE000000u, 0, 0), 5, "0.05 mV"},
        ValueCase{"scale 0x02 on a fan speed", View(0x06040013, 0x02000000u, 0, 0), 12, "1200 rpm"},
        ValueCase{"scale 0xFF on a temperature", View(0x06030011, 0xFF000000u, 0, 0), 7505, "75.05 \u00B0C"},
        ValueCase{"scale 0xFF without a unit", View(0x0B080000, 0xFF000000u, 0, 0), 15, "1.5"},
        ValueCase{"range: index and raw value", View(0x03020020, 0x00000320u, 5, 201), 4, "820 mV"},
        ValueCase{"range with negative minimum", View(0x03020020, 0x00FFFE0Cu, 5, 201), 0, "-500 mV"},
        ValueCase{"range crossing zero", View(0x03020020, 0x00FFFE0Cu, 5, 201), 200, "500 mV"},
        ValueCase{"range of frequencies", View(0x03010021, 40000, 10, 10001), 6000, "100.000 MHz"},
        ValueCase{"BCLK: kHz, its tenths scale code not applied", View(0x03010011, 0xFF009C40u, 10, 49801),
                  6250, "102.500 MHz"},
        ValueCase{"x100 on a frequency", View(0x03010021, 0x02000001u, 1, 60), 2, "0.3 MHz"},
        ValueCase{"graphics ratio: MHz under x100", View(0x03010060, 0x02000001u, 1, 60), 32, "3300 MHz"},
        ValueCase{"graphics ratio: lowest", View(0x03010060, 0x02000001u, 1, 60), 0, "100 MHz"},
        ValueCase{"graphics ratio: index past count", View(0x03010060, 0x02000001u, 1, 60), 60,
                  "index 60 (out of range)"},
        ValueCase{"package power: a reading in tenths of a watt", View(0x0B060082, 0xFF000000u, 100, 40951),
                  450, "45.0 W"},
        ValueCase{"package power past the range's count: still a reading",
                  View(0x0B060082, 0xFF000000u, 100, 40951), 45000, "4500.0 W"},
        ValueCase{"the same descriptor on another id is a range", View(0x0B060083, 0xFF000000u, 100, 40951),
                  450, "4500.0"},
        ValueCase{"power limit: whole watts", View(0x0B060081, 0, 1, 4096), 253, "253 W"},
        ValueCase{"power limit: index past count", View(0x0B060081, 0, 1, 4096), 4096,
                  "index 4096 (out of range)"},
        ValueCase{"range with scale x100", View(0x06040022, 0x02000005u, 1, 20), 3, "800 rpm"},
        ValueCase{"range with scale x0.1 and negative minimum", View(0x03020020, 0xFFFFFFF6u, 1, 21), 5,
                  "-0.5 mV"},
        ValueCase{"range index past count", View(0x03020020, 0, 5, 10), 10, "index 10 (out of range)"},
        ValueCase{"range past 63 bits: the largest value", View(0x00060001, 0, 0xFFFFFFFFu, 0xFFFFFFFFu),
                  0xFFFFFFFEu, "9223372036854775807"},
        ValueCase{"option by index", View(0x10070030, 0, 0, 3, kModes, true), 2, "Auto"},
        ValueCase{"option names are escaped", View(0x10070030, 0, 0, 1, {"Temp\xE9"}, true), 0, "Temp\\xE9"},
        ValueCase{"null option entry", View(0x10070030, 0, 0, 3, kModes, true), 1, "index 1 (empty)"},
        ValueCase{"option past the list", View(0x10070030, 0, 0, 3, kModes, true), 3,
                  "index 3 (out of range)"},
        ValueCase{"two-option list is not a switch", View(0x10070030, 0, 1, 2, {"Off", "Enabled"}, true), 1,
                  "Enabled"},
        ValueCase{"switch on", View(0x11070031, 0, 1, 2), 1, "on"},
        ValueCase{"switch off", View(0x11070031, 0, 1, 2), 0, "off"},
        ValueCase{"switch with another value", View(0x11070031, 0, 1, 2), 2, "index 2 (out of range)"},
        ValueCase{"step 2 count 2 is a range", View(0x11070031, 0, 2, 2), 1, "2"},
        ValueCase{"minimum 1 step 1 count 2 is a range", View(0x11070031, 1, 1, 2), 1, "2"},
        ValueCase{"memory PMIC voltage in mV", View(0x030E0016, 800, 5, 128), 60, "1100 mV"},
        ValueCase{"SPD hub voltage in mV", View(0x030E0010, 1700, 100, 4), 1, "1800 mV"},
        ValueCase{"memory PMIC switching frequency in kHz", View(0x030E0020, 750, 250, 4), 1, "1000 kHz"},
        ValueCase{"memory PMIC current capability in mA", View(0x030E0025, 125, 125, 63), 8, "1125 mA"}));

// One unit rule: a voltage is shown in mV, a reading as a setting, the unit
// that JSON names beside the number.
TEST(FormatValueTest, AVoltageReadingIsInMillivoltsAsItsUnitSays)
{
    ItemView reading = View(0x06020011, 0, 0, 0);
    reading.raw.flags = ITEM_FLAG_MONITOR;
    EXPECT_EQ(FormatValue(reading, 12000), "12000 mV");
    EXPECT_EQ(UnitSymbol(UnitOf(reading.raw.id)), "mV");
    EXPECT_EQ(ShownNumber(reading.raw, 12000), 12000.0);
}

TEST(ItemGroupsTest, QualifiedNameIsTheGroupsWordAndTheEscapedName)
{
    ItemView fan = View(0x06040013, 0, 0, 0);
    fan.name = "CPU Fan";
    EXPECT_EQ(QualifiedName(fan), "monitor/CPU Fan");
    fan.raw.id = 0x04070010;
    EXPECT_EQ(QualifiedName(fan), "fan/CPU Fan");
    fan.raw.id = 0x7F000001;
    fan.name = std::string("Temp\xE9");
    EXPECT_EQ(QualifiedName(fan), "0x7F/Temp\\xE9");
    fan.name.reset();
    EXPECT_EQ(QualifiedName(fan), std::nullopt);
}

// The two halves of the minimum word must not leak into each other: the scale byte is masked off
// before bit 23 is taken as the sign, and the low 24 bits play no part in the scale.
TEST(ItemFieldsTest, MinimumIsTwentyFourBitSignedUnderTheScaleCode)
{
    EXPECT_EQ(MinimumRaw(0x00FFFE0Cu), -500);
    // Both ends of the 24-bit range. With the scale byte 0xFF removed, 0x800000 has only its sign
    // bit set and gives -8388608; 0x7FFFFF below is the largest positive value and stays positive
    // under scale 2.
    EXPECT_EQ(MinimumRaw(0xFF800000u), -0x800000);
    EXPECT_EQ(MinimumRaw(0x027FFFFFu), 0x7FFFFF);
    EXPECT_EQ(ScaleCode(0xFF000000u), -1);
    EXPECT_EQ(ScaleCode(0xFE123456u), -2);
    EXPECT_EQ(ScaleCode(0x02FFFFFFu), 2);
}

// The group is the top byte, the type the next one and the number the low 16 bits, so 0x0B040013
// splits into 0x0B, 0x04 and 0x0013. FormatId keeps the leading zero and writes eight upper-case
// digits.
TEST(ItemFieldsTest, IdSplitsIntoGroupTypeNumber)
{
    EXPECT_EQ(FormatId(0x06040013), "0x06040013");
    EXPECT_EQ(FormatId(0x0B0600A0), "0x0B0600A0");
    EXPECT_EQ(GroupOf(0x0B040013), 0x0B);
    EXPECT_EQ(TypeOf(0x0B040013), 0x04);
    EXPECT_EQ(NumberOf(0x0B040013), 0x0013);
    // The unit follows the type byte whatever the group: 0x04 is a fan speed in group 0x0B as
    // well, and type 0x05 has no row in the unit table, which gives None.
    EXPECT_EQ(UnitOf(0x0B040013), ValueUnit::FanSpeed);
    EXPECT_EQ(UnitOf(0x0B050013), ValueUnit::None);
    // Items whose unit is their own, not their type byte's.
    EXPECT_EQ(UnitOf(0x0B060081), ValueUnit::Power);
    EXPECT_EQ(UnitOf(0x0B060082), ValueUnit::Power);
    EXPECT_EQ(UnitOf(0x03010060), ValueUnit::FrequencyMhz);
    // Exceptions match the whole id. The next number after 0x03010060 falls back to its type byte
    // 0x01 and is an ordinary frequency in kHz.
    EXPECT_EQ(UnitOf(0x03010061), ValueUnit::Frequency);
}

// The code is an exponent of ten, not a factor: -2 stands for 0.01 and 2 for 100, and 0 leaves the
// value as it is.
TEST(ItemFieldsTest, ScaleFactors)
{
    EXPECT_EQ(FormatScale(0), "x1");
    EXPECT_EQ(FormatScale(-1), "x0.1");
    EXPECT_EQ(FormatScale(-2), "x0.01");
    EXPECT_EQ(FormatScale(2), "x100");
}

// Named bits come from the highest down, joined by a bar. Bits without a name are gathered into
// one hexadecimal word at the end, as 0x20000011 shows with its two low bits, so no set bit is
// lost from the text. A word of zero gets a dash rather than an empty text.
TEST(ItemCodesTest, FlagsSpelledOutWithUnknownBitsInHex)
{
    EXPECT_EQ(FormatFlags(0), "-");
    EXPECT_EQ(FormatFlags(0x40000000u), "HIDDEN");
    EXPECT_EQ(FormatFlags(0x6E000000u), "HIDDEN|MONITOR|DIRECT|INTERNAL|LOCKED");
    EXPECT_EQ(FormatFlags(0x20000011u), "MONITOR|0x00000011");
    EXPECT_EQ(FormatFlags(0x80000000u), "0x80000000");
}

// Codes are matched as whole values, not bit by bit: 0x21 has a name of its own, but 0x22 is not
// split into 0x20 and 2 and is shown as a number.
TEST(ItemCodesTest, ResultNames)
{
    EXPECT_EQ(FormatResult(1), "OK");
    EXPECT_EQ(FormatResult(0x21), "OK+DEFAULT");
    EXPECT_EQ(FormatResult(0), "FAILED");
    EXPECT_EQ(FormatResult(2), "UNSUPPORTED");
    EXPECT_EQ(FormatResult(-1), "NOT_HANDLED");
    EXPECT_EQ(FormatResult(0x40), "BUFFER_TOO_SMALL");
    EXPECT_EQ(FormatResult(0x22), "0x00000022");
    // Only the two OK codes promise a value. 0x20 without the low bit does not, and neither does
    // -1, although all its bits are set.
    EXPECT_TRUE(ResultHasValue(1));
    EXPECT_TRUE(ResultHasValue(0x21));
    EXPECT_FALSE(ResultHasValue(0x20));
    EXPECT_FALSE(ResultHasValue(-1));
}

} // namespace
