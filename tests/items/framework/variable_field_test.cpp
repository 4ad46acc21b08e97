// A firmware-variable field read outside any item: what the firmware was
// asked and what the caller gets.
#include "items/framework/variable_field.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/item_harness.h"

namespace {

struct FieldCase {
    const char *label;
    VariableField field;
    uint32_t stored; // written as a 2-byte field at offset 10
    uint32_t read;
};

// Each field is given as size, then offset. The low byte is stored first, so 0x1234 puts 0x34 at
// offset 10 and 0x12 at 11. For 0xAB12, the byte at offset 11 is 0xAB.
const FieldCase kCases[] = {
    {"one byte of a wider value", {1, 10}, 0x1234, 0x34},
    {"two bytes", {2, 10}, 0x1234, 0x1234},
    {"the high byte alone", {1, 11}, 0xAB12, 0xAB},
};

class VariableFieldRead : public testing::TestWithParam<FieldCase> {};

TEST_P(VariableFieldRead, AsksTheFirmwareEachTimeAndMasksToTheSize)
{
    const FieldCase &c = GetParam();
    sim::Board &board = StartBoard();
    StoreField(board, u"CpuSetup", 10, c.stored, 2);
    // Drops the requests made so far, so the two counted below come from the two reads.
    ClearBoardLogs(board);
    EXPECT_EQ(ReadVariableField(VariableName::kCpuSetup, c.field), c.read) << c.label;
    EXPECT_EQ(ReadVariableField(VariableName::kCpuSetup, c.field), c.read) << c.label;
    const std::vector<VariableRequest> requests = MailboxRequests(board);
    ASSERT_EQ(requests.size(), 2u) << c.label << ": no cache";
    for (const VariableRequest &r : requests) {
        EXPECT_EQ(r.variable, u"CpuSetup");
        EXPECT_EQ(r.offset, c.field.offset);
        // The firmware is asked for the field's own size, not for the two bytes that were stored.
        EXPECT_EQ(r.size, c.field.size);
        EXPECT_FALSE(r.write);
    }
    EXPECT_EQ(StoredField(board, u"CpuSetup", 10, 2), c.stored & 0xFFFF) << "nothing written";
    ExpectBoardClean(board);
}

INSTANTIATE_TEST_SUITE_P(Cases, VariableFieldRead, testing::ValuesIn(kCases));

TEST(VariableFieldRead, WithoutTheMailboxReadsZero)
{
    // With RAMB left out of the simulated DSDT the read sends no request and gives 0, which a
    // caller cannot tell from a stored zero.
    sim::Board &board = StartBoard(R"("acpi": {"dsdt": {"omitNames": ["RAMB"]}})");
    EXPECT_EQ(ReadVariableField(VariableName::kCpuSetup, {1, 10}), 0u);
    EXPECT_TRUE(MailboxRequests(board).empty());
    ExpectBoardClean(board);
}

} // namespace
