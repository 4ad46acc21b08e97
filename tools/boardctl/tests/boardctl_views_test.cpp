// The firmware views and text tables of boardctl: GUID text, UTF-16 names,
// field values and the hex view, and column alignment.
#include <gtest/gtest.h>

#include <array>

#include "tools/boardctl/firmware_view.h"
#include "tools/boardctl/text_table.h"

namespace {

using namespace boardctl;

TEST(FirmwareViewTest, GuidInTheCanonicalFormFromTheUefiLayout)
{
    // A3A3B874-7636-4182-BA1E-F52C584494E3: the first three fields are
    // stored little endian, the last eight bytes as they are.
    const std::array<uint8_t, 16> guid{0x74, 0xB8, 0xA3, 0xA3, 0x36, 0x76, 0x82, 0x41,
                                       0xBA, 0x1E, 0xF5, 0x2C, 0x58, 0x44, 0x94, 0xE3};
    EXPECT_EQ(GuidText(guid), "A3A3B874-7636-4182-BA1E-F52C584494E3");
}

TEST(FirmwareViewTest, Utf16NamesBecomeUtf8)
{
    struct Case {
        std::vector<uint16_t> name;
        std::string text;
    };
    const Case cases[] = {
        {{'S', 'e', 't', 'u', 'p', 0}, "Setup"},
        {{0x00E9, 0x4E2D, 0}, "\xC3\xA9\xE4\xB8\xAD"},
        {{0xD83D, 0xDE00, 0}, "\xF0\x9F\x98\x80"}, // a surrogate pair
        {{'a', 0xD800, 'b', 0},
         "a\xED\xA0\x80"
         "b"}, // a lone surrogate keeps its three bytes
        {{0}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NameText(c.name.data()), c.text);
    EXPECT_EQ(NameText(nullptr), "");
}

TEST(FirmwareViewTest, FieldsAsLittleEndianNumbersOrBytes)
{
    const std::vector<uint8_t> data{0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA,
                                    0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11, 0x22};
    struct Case {
        uint32_t offset, size;
        const char *text;
    };
    const Case cases[] = {
        {0, 1, "0x01 (1)"},
        {1, 2, "0x1234 (4660)"},
        {3, 4, "0x12345678 (305419896)"},
        {7, 9, "AA BB CC DD EE FF 00 11 22"},
        {15, 1, "0x22 (34)"},
        {15, 2, ""},           // runs past the data
        {16, 0, ""},           // empty, at the end: nothing to show
        {0xFFFFFFF0u, 32, ""}, // offset + size wraps
    };
    for (const Case &c : cases)
        EXPECT_EQ(FieldText(data, c.offset, c.size), c.text) << c.offset << "+" << c.size;
    uint64_t value = 0;
    EXPECT_TRUE(FieldNumber(data, 7, 8, value));
    EXPECT_EQ(value, 0x1100FFEEDDCCBBAAu);
    EXPECT_FALSE(FieldNumber(data, 7, 9, value));
}

TEST(FirmwareViewTest, HexViewRowsOfSixteenWithAscii)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < 18; ++i)
        data.push_back(static_cast<uint8_t>(0x3E + i));
    data[1] = 0x00;
    const std::vector<std::string> rows = HexRows(data);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "0000  3E 00 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D  |>.@ABCDEFGHIJKLM|");
    EXPECT_EQ(rows[1], "0010  4E 4F                                            |NO|");
    EXPECT_TRUE(HexRows({}).empty());
    // Repeated rows collapse to one "*"; the last row shows even when equal.
    std::vector<uint8_t> zeros(80, 0);
    zeros[0] = 1;
    EXPECT_EQ(HexRows(zeros), (std::vector<std::string>{
                                  "0000  01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  |................|",
                                  "0010  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  |................|",
                                  "*",
                                  "0040  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  |................|",
                              }));
    EXPECT_EQ(HexString(std::vector<uint8_t>{0x00, 0xAB, 0x7F}), "00ab7f");
}

TEST(TextTableTest, ColumnsAlignByCodePointsLastOneUnpadded)
{
    TextTable table({"ID", "VALUE"});
    table.Add({"\u00B0C", "75.0"});
    table.Add({"abcd", "x"});
    EXPECT_EQ(table.Text(), "ID    VALUE\n\u00B0C    75.0\nabcd  x\n");
    EXPECT_EQ(table.Rows(), 3u);
}

} // namespace
