// The C control API of the access log, strict mode and the board's errors:
// what a host on either system reads through simboard_control.h.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "sim/devices/latch/latch_device.h"
#include "include/simboard_control.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace access_log_api_test {

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using AccessLogApiTest = BoardTest;
using Words = std::vector<std::uint32_t>;

// A record copied out of the visit (its texts die with it).
struct Seen {
    std::string kind;
    std::uint64_t address = 0;
    std::uint32_t width = 0;
    std::uint64_t value = 0;
    std::uint32_t length = 0;
    Words words;
    std::uint32_t failed = 0;
    std::string note;
    std::string described;
};

// Reads the whole log through the C API. The visitor is a plain function pointer and so cannot
// capture, which is why the vector travels through context. Each record is described during the
// visit, while its note is still valid.
std::vector<Seen> Visit()
{
    std::vector<Seen> seen;
    const std::uint32_t count = SimBoard_ForEachAccess(
        [](const SimBoardAccess *access, void *context) {
            // A text of 512 characters or more would be cut here and would no longer match
            // sim::Describe.
            char text[512];
            SimBoard_DescribeAccess(access, text, sizeof text);
            static_cast<std::vector<Seen> *>(context)->push_back(
                Seen{access->kind, access->address, access->width, access->value, access->length,
                     Words(std::begin(access->words), std::end(access->words)), access->failed, access->note,
                     text});
        },
        &seen);
    EXPECT_EQ(count, seen.size());
    return seen;
}

// What a record should hold; its text is compared with sim::Describe.
struct Expected {
    const char *kind;
    std::uint64_t address;
    std::uint32_t width;
    std::uint64_t value;
    std::uint32_t length;
    Words words;
    std::uint32_t failed;
    const char *note;
};

// One table row: what names the row in a failure message, call performs the access, and expected
// is the record it should leave in the log.
struct Operation {
    const char *what;
    std::function<void()> call;
    Expected expected;
};

// Performs all the operations first, then compares the log row by row, both as C fields and as
// text. The table's order must therefore be the order of the log, and each call must leave exactly
// one record.
TEST_F(AccessLogApiTest, EveryKindOfRecordCrossesWithItsFieldsAndItsText)
{
    auto sio = std::make_shared<sim::LatchDevice>();
    // Seeds the 0xD4 that the port read row expects from port 0x2F.
    sio->Set(0x2F, 0xD4);
    TheBoard().Ports().Attach(0x2E, 0x2F, sio);
    // Makes the table's only mapping call fail, which gives that row its failed flag and its note.
    TheBoard().Faults().FailMapping(sim::CallWindow::At(1));
    const std::vector<Operation> operations = {
        {"port write", [] { SetPortVal(0x2E, 0x20, 1); }, {"SetPortVal", 0x2E, 1, 0x20, 0, Words(7), 0, ""}},
        {"port read",
         [] {
             std::uint32_t value = 0;
             GetPortVal(0x2F, &value, 1);
         },
         {"GetPortVal", 0x2F, 1, 0xD4, 0, Words(7), 0, ""}},
        {"register image",
         [] { SetPortValReg(0x2E, 0x87, 1, HwaccRegisterImage{{1, 2, 3, 4, 5, 6, 0xFFFFFFFFu}}); },
         {"SetPortValReg", 0x2E, 1, 0x87, 0, Words{1, 2, 3, 4, 5, 6, 0xFFFFFFFFu}, 0, ""}},
        {"MSR write, both halves",
         [] {
             // The low half comes first, so the record should hold 0x8000000600000005 with a width
             // of 8 bytes.
             std::uint32_t value[2] = {5, 0x80000006u};
             Hwacc_WriteMSR(0x1A2, value);
         },
         {"Hwacc_WriteMSR", 0x1A2, 8, 0x8000000600000005ull, 0, Words(7), 0, ""}},
        {"refused mapping",
         [] {
             uintptr_t handle = 0;
             MapPhysToLin(0xFEE00000, 0x40, &handle);
         },
         {"MapPhysToLin", 0xFEE00000, 0, 0, 0x40, Words(7), 1, "fault: mapping refused"}},
        {"progress record",
         [] { SEG32_CALLBACK(0x1234, HwaccProgressRecord{0x7FC10000, 0x1000, 0x800, 0xBEEF, 3}); },
         {"SEG32_CALLBACK", 0x1234, 0, 0, 0, Words{0x7FC10000, 0x1000, 0x800, 0xBEEF, 3, 0, 0}, 0, ""}},
    };
    for (const auto &operation : operations) {
        operation.call();
    }

    const auto seen = Visit();
    const auto &records = TheBoard().Log().Records();
    // These must be assertions that stop the test: the loop uses one index for all three lists and
    // would run past the end of a shorter one.
    ASSERT_EQ(seen.size(), operations.size());
    ASSERT_EQ(records.size(), operations.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(operations[i].what);
        const Expected &want = operations[i].expected;
        EXPECT_EQ(seen[i].kind, want.kind);
        EXPECT_EQ(seen[i].address, want.address);
        EXPECT_EQ(seen[i].width, want.width);
        EXPECT_EQ(seen[i].value, want.value);
        EXPECT_EQ(seen[i].length, want.length);
        EXPECT_EQ(seen[i].words, want.words);
        EXPECT_EQ(seen[i].failed, want.failed);
        EXPECT_EQ(seen[i].note, want.note);
        EXPECT_EQ(seen[i].described, sim::Describe(records[i])) << "the text the board's own tests print";
    }
}

// Checks the snprintf contract: the result is the full length at every size, the stored text is
// cut to fit and terminated, and nothing is written beyond the given size.
TEST_F(AccessLogApiTest, DescribeFillsTheBufferAsSnprintfDoes)
{
    SetPortVal(0x80, 0x5A, 1);
    const std::string full = sim::Describe(TheBoard().Log().Records().at(0));
    ASSERT_EQ(full, "SetPortVal(addr=0x80 width=1 value=0x5A length=0)");
    SimBoardAccess access{};
    const auto keep = [](const SimBoardAccess *visited, void *context) {
        *static_cast<SimBoardAccess *>(context) = *visited;
    };
    // Copies the struct but not the texts it points to, so the pointers must be looked at again
    // after the visit.
    SimBoard_ForEachAccess(keep, &access);
    EXPECT_STREQ(access.kind, "SetPortVal") << "the kind outlives the visit";
    access.note = ""; // the visit's note is gone

    // The text has 49 characters. Size 1 holds only the terminator, 11 ends just after
    // "SetPortVal", 49 loses the last character, 50 fits exactly and 200 leaves room to spare.
    const std::uint32_t sizes[] = {1, 2, 11, static_cast<std::uint32_t>(full.size()),
                                   static_cast<std::uint32_t>(full.size() + 1), 200};
    for (std::uint32_t size : sizes) {
        SCOPED_TRACE(size);
        // One byte more than the function is told about; that last '#' shows an overrun.
        std::vector<char> buffer(size + 1, '#');
        EXPECT_EQ(SimBoard_DescribeAccess(&access, buffer.data(), size), full.size());
        const std::size_t kept = std::min<std::size_t>(full.size(), size - 1);
        EXPECT_EQ(std::string(buffer.data()), full.substr(0, kept));
        EXPECT_EQ(buffer[size], '#') << "nothing written past size";
    }
    // With size 0 not even a terminator may be written.
    char untouched = '#';
    EXPECT_EQ(SimBoard_DescribeAccess(&access, &untouched, 0), full.size());
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(SimBoard_DescribeAccess(&access, nullptr, 0), full.size()) << "asking for the length only";

    struct Unknown {
        const char *what;
        const char *kind;
    };
    for (const Unknown &unknown :
         {Unknown{"no such operation", "SetPortValue"}, Unknown{"no kind", nullptr}}) {
        SCOPED_TRACE(unknown.what);
        SimBoardAccess odd = access;
        odd.kind = unknown.kind;
        // Starts as "#" so that the empty string found afterwards proves the terminator was
        // written.
        char text[16] = "#";
        EXPECT_EQ(SimBoard_DescribeAccess(&odd, text, sizeof text), 0u);
        EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(SimBoard_DescribeAccess(nullptr, nullptr, 0), 0u);
}

// Covers clearing the log, counting without a visitor, and a visitor that itself adds records
// during the visit.
TEST_F(AccessLogApiTest, ClearForgetsTheRecordsAndAVisitorMayCallTheBoard)
{
    SetPortVal(0x80, 0x01, 1);
    SetPortVal(0x80, 0x02, 1);
    SimBoard_ClearAccessLog();
    EXPECT_EQ(SimBoard_ForEachAccess(nullptr, nullptr), 0u);

    SetPortVal(0x80, 0x03, 1);
    // Each visit writes the POST port again: the writes follow the records visited.
    const auto writeAgain = [](const SimBoardAccess *, void *) { SetPortVal(0x80, 0x04, 1); };
    // The count stays 1 although the visitor wrote to the port, because the records were copied
    // before the first visit.
    EXPECT_EQ(SimBoard_ForEachAccess(writeAgain, nullptr), 1u);
    std::vector<std::uint64_t> values;
    // The second pass sees the original write and the single one the visitor added, in that order.
    for (const auto &seen : Visit()) {
        values.push_back(seen.value);
    }
    EXPECT_THAT(values, ElementsAre(0x03u, 0x04u));
}

TEST_F(AccessLogApiTest, StrictModeTurnsUnclaimedAccessesIntoErrorsThatATakeHandsOver)
{
    // Takes the errors and returns their texts. It also leaves the board with none, which the
    // fixture's TearDown requires.
    const auto take = [] {
        std::vector<std::string> texts;
        const auto keep = [](const char *text, void *context) {
            static_cast<std::vector<std::string> *>(context)->push_back(text);
        };
        const std::uint32_t count = SimBoard_TakeErrors(keep, &texts);
        EXPECT_EQ(count, texts.size());
        return texts;
    };
    std::uint32_t value = 0;
    // The fixture's SetUp turned strict mode on, so it has to be switched off for the first case.
    SimBoard_SetStrict(0);
    GetPortVal(0x60, &value, 1);
    EXPECT_THAT(take(), IsEmpty()) << "not strict: an unclaimed port is no error";

    // Set before the configure on purpose: the errors expected below appear only if the rebuilt
    // board is still strict.
    SimBoard_SetStrict(1);
    ASSERT_EQ(SimBoard_Configure(nullptr, nullptr), 1u) << SimBoard_LastError();
    GetPortVal(0x60, &value, 1);
    std::uint32_t msr[2] = {};
    Hwacc_ReadMSR(0xDEAD, msr);
    EXPECT_THAT(take(), ElementsAre(HasSubstr("unclaimed port 0x60"), HasSubstr("unknown MSR 0xDEAD")))
        << "strict mode is kept across a reconfigure";
    EXPECT_THAT(take(), IsEmpty()) << "a take forgets what it handed over";
    // A null visitor is allowed, and the count confirms that nothing is left.
    EXPECT_EQ(SimBoard_TakeErrors(nullptr, nullptr), 0u);
    EXPECT_TRUE(TheBoard().Strict());
}

} // namespace

} // namespace access_log_api_test
