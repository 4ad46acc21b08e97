// Read-modify-write of an MSR field on the simulated processor: what the
// register holds afterwards and which accesses reached it.
#include <gtest/gtest.h>

#include <vector>

#include "chips/msr.h"
#include "tests/support/board_scenario.h"

namespace {

constexpr uint32_t kRegister = 0x1A0;

// A field given as lowest bit and width, the value to write, the result the call must return and
// the register contents afterwards. For {8, 8} and 0x12 the byte 0x00 in bits 8 to 15 becomes
// 0x12, giving 0x00851289 in the low half.
struct FieldCase {
    const char *label;
    BitField field;
    uint64_t value;
    bool taken;
    uint64_t after;
};

// The register starts at 0x00000040_00850089.
const FieldCase kCases[] = {
    {"sets bit 38, keeps the rest", {38, 1}, 1, true, 0x0000004000850089},
    {"clears bit 38", {38, 1}, 0, true, 0x0000000000850089},
    {"a byte in the middle", {8, 8}, 0x12, true, 0x0000004000851289},
    {"a value too wide for the field", {8, 8}, 0x100, false, 0x0000004000850089},
};

class MsrFieldWrite : public testing::TestWithParam<FieldCase> {};

TEST_P(MsrFieldWrite, WritesTheFieldBackOrTouchesNothing)
{
    const FieldCase &c = GetParam();
    sim::Board &board = StartBoard(R"("cpu": {"msr": [{"index": "0x1A0", "value": "0x0000004000850089"}]})");
    EXPECT_EQ(WriteMsrField(kRegister, c.field, c.value), c.taken) << c.label;
    // An accepted write is exactly one read and one write. A refused value must not even cause the
    // read.
    const std::vector<sim::AccessRecord> expected =
        c.taken ? std::vector{sim::MsrRead(kRegister, 0x0000004000850089), sim::MsrWrite(kRegister, c.after)}
                : std::vector<sim::AccessRecord>{};
    EXPECT_EQ(board.Log().Records(), expected) << c.label;
    // Comes after the log comparison because it reads the register itself, which would add a
    // record.
    EXPECT_EQ(ReadMsr(kRegister), c.after) << c.label;
    ExpectBoardClean(board);
}

INSTANTIATE_TEST_SUITE_P(Cases, MsrFieldWrite, testing::ValuesIn(kCases));

} // namespace
