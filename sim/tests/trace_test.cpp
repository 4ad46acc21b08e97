// Recording a run on the board as a trace, and replaying a trace: what
// reached the board, what the callers were answered, and where a replay
// that differs stops.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "include/hwacc.h"
#include "include/kernel32.h"
#include "include/simboard_control.h"
#include "sim/core/firmware_table_service.h"
#include "sim/core/trace_text.h"
#include "sim/devices/cmos/cmos.h"
#include "sim/tests/board_fixture.h"
#include "sim/tests/temp_folder.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace trace_test {

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Binary mode keeps line ends as they are in the file, which the exact comparisons below rely on.
std::string ReadText(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary and closes at the end of the statement, so the text is in the file
// before a replay opens it.
void WriteText(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Splits at "\n" without keeping it, and a final newline adds no empty entry: "a\nb\n" gives two
// lines. The entry at index i is therefore line i + 1 in the trace's messages.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The reverse of Lines(), so a test can split a recorded trace, change one entry and replay the
// result.
std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &line : lines) {
        text += line + "\n";
    }
    return text;
}

// The log as the board's tests print it.
std::vector<std::string> DescribedLog()
{
    std::vector<std::string> texts;
    for (const auto &record : sim::Board::Instance().Log().Records()) {
        texts.push_back(sim::Describe(record));
    }
    return texts;
}

// A run over every kind of access through the shims, with what each call
// answered (status, values, words, pointers' nullness) written down.
std::vector<std::uint64_t> RunEveryKind()
{
    std::vector<std::uint64_t> seen;
    std::uint32_t value = 0;
    // Port 0x70 selects CMOS byte 0x0E and port 0x71 then reads and writes it, so the order of
    // these calls matters.
    seen.push_back(SetPortVal(0x70, 0x0E, 1));
    seen.push_back(GetPortVal(0x71, &value, 1));
    seen.push_back(value);
    seen.push_back(SetPortVal(0x71, 0x5A, 1));
    seen.push_back(SetPortValReg(0x80, 0x21, 1, HwaccRegisterImage{{1, 2, 3, 4, 5, 6, 7}}));
    std::uint32_t msr[2] = {0, 0};
    seen.push_back(Hwacc_ReadMSR(0x194, msr));
    // The first word is the low half of the register, the second the high half.
    seen.push_back(msr[0] | std::uint64_t{msr[1]} << 32);
    std::uint32_t limit[2] = {0x00DD8140, 0x0000001};
    seen.push_back(Hwacc_WriteMSR(0x610, limit));
    std::uint32_t regs[4] = {};
    seen.push_back(Hwacc_Cpuid(0, 0, regs));
    seen.insert(seen.end(), std::begin(regs), std::end(regs));
    uintptr_t handle = 0;
    void *view = MapPhysToLin(0xE0000, 0x1000, &handle);
    // The address of a view may differ from run to run, so just its nullness is kept for the
    // comparison.
    seen.push_back(view != nullptr);
    seen.push_back(UnmapPhysicalMemory(handle, view));
    uintptr_t release = 0;
    const uintptr_t block = AllocatePhysMemory(0x2000, &release);
    seen.push_back(block);
    // The block's address travels in the record's first word. A replay compares these words, so
    // the allocation must have answered the same address as in the recording.
    SEG32_CALLBACK(0x1234, HwaccProgressRecord{static_cast<std::uint32_t>(block), 0, 0x800, 0xBEEF, 3});
    FreePhysMemory(release);
    // A null buffer of size 0 asks for the size the table needs.
    seen.push_back(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, sim::TableSignature("FACP"), nullptr, 0));
    return seen;
}

// Recording, replaying and the shared board in one fixture. RecordRun() fills recorded_ and
// recordedLog_ and returns the trace's text; a test may edit that text and hand it to Replay(),
// after which the calls it makes are checked against the trace and a difference arrives in stops_.
class TraceTest : public BoardTest {
protected:
    // A recording, a replay and its receiver outlive a reconfigure, so they are ended here by
    // hand. The receiver points at stops_, which goes away with the fixture.
    void TearDown() override
    {
        SimBoard_Record(nullptr);
        SimBoard_Replay(nullptr);
        SimBoard_SetReplayStopReceiver(nullptr, nullptr);
        BoardTest::TearDown();
    }

    // Records RunEveryKind() on a fresh board into trace.txt; the text recorded.
    std::string RecordRun()
    {
        EXPECT_EQ(SimBoard_Record(Trace().string().c_str()), 1u) << SimBoard_LastError();
        EXPECT_EQ(SimBoard_Configure(nullptr, nullptr), 1u) << "a reconfigure keeps the recording";
        // The answers and the log are taken before the board is reset for the replay, to be
        // compared with the replay's own.
        recorded_ = RunEveryKind();
        recordedLog_ = DescribedLog();
        EXPECT_EQ(SimBoard_Record(nullptr), 1u) << SimBoard_LastError();
        TheBoard().Reset();
        return ReadText(Trace());
    }
    // Starts replaying text (as trace.txt) on a fresh board.
    void Replay(const std::string &text)
    {
        // Overwrites the trace.txt that RecordRun() left. The function returns void because ASSERT
        // leaves by a plain return; RecordRun() returns a value and so uses EXPECT.
        WriteText(Trace(), text);
        TheBoard().Reset();
        ASSERT_EQ(SimBoard_Replay(Trace().string().c_str()), 1u) << SimBoard_LastError();
        SimBoard_SetReplayStopReceiver(
            [](const char *stop, void *context) { static_cast<std::vector<std::string> *>(context)->push_back(stop); },
            &stops_);
        ASSERT_EQ(SimBoard_Configure(nullptr, nullptr), 1u) << "a reconfigure keeps the replay and its receiver";
    }
    std::filesystem::path Trace() const { return folder_.Path() / "trace.txt"; }

    TempFolder folder_;
    // What RunEveryKind() answered while recording; a replay of the unchanged trace must answer
    // the same.
    std::vector<std::uint64_t> recorded_;
    std::vector<std::string> recordedLog_;
    // The texts given to the stop receiver, which gets this vector as its context; empty as long
    // as the replay agrees with the trace.
    std::vector<std::string> stops_;
};

TEST_F(TraceTest, ARecordedRunReplaysToTheSameLogAndAnswers)
{
    const std::string text = RecordRun();
    // RunEveryKind() makes 13 accesses, so the trace has 15 lines.
    EXPECT_EQ(Lines(text).size(), recordedLog_.size() + 2) << "the header, a comment and a line per access";

    Replay(text);
    EXPECT_EQ(RunEveryKind(), recorded_);
    EXPECT_EQ(DescribedLog(), recordedLog_);
    EXPECT_EQ(TheBoard().Get<sim::Cmos>().Byte(0x0E), 0x5A) << "the devices served the writes";
    EXPECT_THAT(stops_, IsEmpty());
    // Succeeds when the run has used up the records without a difference; records left over would
    // make it 0.
    EXPECT_EQ(SimBoard_FinishReplay(), 1u) << SimBoard_LastError();
    EXPECT_TRUE(TheBoard().Accounting().Clean());
}

TEST_F(TraceTest, TheRecordedTextOfRecordsIsExact)
{
    const std::vector<std::string> lines = Lines(RecordRun());
    // Guards the fixed indexes up to 9 used below.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "# hwacc trace 1");
    // Two lines come before the accesses, so the first access is at index 2. Addresses and values
    // are written in hexadecimal, width and length in decimal.
    EXPECT_EQ(lines[2], "SetPortVal addr=0x70 width=1 value=0xE length=0");
    // For a read, value is what the caller was answered, here the byte before the run writes 0x5A
    // to it.
    EXPECT_EQ(lines[3], "GetPortVal addr=0x71 width=1 value=0x0 length=0");
    EXPECT_EQ(lines[5], "SetPortValReg addr=0x80 width=1 value=0x21 length=0 "
                        "words=00000001,00000002,00000003,00000004,00000005,00000006,00000007");
    EXPECT_EQ(lines[6], "Hwacc_ReadMSR addr=0x194 width=8 value=0xE0000 length=0");
    // The two words 0x00DD8140 and 0x1 joined into one value, the second as the high half: 0x1 <<
    // 32 | 0x00DD8140 = 0x100DD8140.
    EXPECT_EQ(lines[7], "Hwacc_WriteMSR addr=0x610 width=8 value=0x100DD8140 length=0");
    EXPECT_THAT(lines[8], StartsWith("Hwacc_Cpuid addr=0x0 width=0 value=0x0 length=0 words="));
    EXPECT_THAT(lines[9], StartsWith("MapPhysToLin addr=0xE0000 width=0 value=0x"));
    // The address is the signature "FACP" with its first letter in the lowest byte: 'F' is 0x46,
    // 'P' is 0x50. The value is the provider. The length is left open because it is the size of
    // the board's table.
    EXPECT_THAT(lines.back(), StartsWith("GetSystemFirmwareTable addr=0x50434146 width=0 value=0x41435049 length="));

    // Failures and notes, as the log notes them.
    TheBoard().Faults().FailMapping(sim::CallWindow::At(1));
    // Recording to the same path starts the file over, so the text expected below holds a new
    // header and two accesses.
    ASSERT_EQ(SimBoard_Record(Trace().string().c_str()), 1u);
    uintptr_t handle = 0;
    EXPECT_EQ(MapPhysToLin(0xFEE00000, 0x40, &handle), nullptr);
    std::uint32_t value[2] = {1, 0};
    Hwacc_WriteMSR(0x1234, value);
    ASSERT_EQ(SimBoard_Record(nullptr), 1u);
    // The two accesses differ in kind: the refused mapping is marked failed but is no board error,
    // while the write to the unknown MSR is a board error yet not marked failed.
    EXPECT_EQ(TheBoard().TakeErrors().size(), 1u) << "the unknown MSR";
    // The length asked for as 0x40 appears as 64.
    EXPECT_EQ(ReadText(Trace()), "# hwacc trace 1\n# recorded on the simulated board\n"
                                 "MapPhysToLin addr=0xFEE00000 width=0 value=0x0 length=64 failed # fault: mapping refused\n"
                                 "Hwacc_WriteMSR addr=0x1234 width=8 value=0x1 length=0 # unknown MSR: write ignored\n");
}

TEST_F(TraceTest, AChangedWrittenValueStopsAtItsLineAndEveryLaterAccessFails)
{
    std::vector<std::string> lines = Lines(RecordRun());
    // Makes sure the line about to be changed is the write it is meant to be.
    ASSERT_EQ(lines[4], "SetPortVal addr=0x71 width=1 value=0x5A length=0");
    lines[4] = "SetPortVal addr=0x71 width=1 value=0x5B length=0";
    Replay(Joined(lines));

    std::uint32_t value = 0;
    EXPECT_EQ(SetPortVal(0x70, 0x0E, 1), 1u);
    EXPECT_EQ(GetPortVal(0x71, &value, 1), 1u);
    EXPECT_EQ(SetPortVal(0x71, 0x5A, 1), 0u) << "the access that differs fails";
    const std::string stop = Trace().string() + ":5: expected SetPortVal addr=0x71 width=1 value=0x5B length=0; "
                                                "came SetPortVal addr=0x71 width=1 value=0x5A length=0";
    EXPECT_THAT(stops_, ElementsAre(stop));
    // The comparison comes before the device: had the write been passed on first, the byte would
    // be 0x5A.
    EXPECT_EQ(TheBoard().Get<sim::Cmos>().Byte(0x0E), 0x00) << "the write that differed reached no device";

    // Starts at 7 so that an answer written despite the failure would show.
    std::uint32_t msr[2] = {7, 7};
    EXPECT_EQ(Hwacc_ReadMSR(0x194, msr), 0u);
    EXPECT_EQ(msr[0], 7u) << "nothing answered";
    uintptr_t handle = 0;
    EXPECT_EQ(MapPhysToLin(0xE0000, 0x1000, &handle), nullptr);
    EXPECT_EQ(AllocatePhysMemory(0x2000, &handle), 0u);
    EXPECT_EQ(stops_.size(), 1u) << "the first difference only";
    // The mapping and the allocation refused after the stop leave nothing to give back.
    EXPECT_TRUE(TheBoard().Accounting().Clean());

    // Finishing repeats the first difference, not the later accesses that failed because of it.
    EXPECT_EQ(SimBoard_FinishReplay(), 0u);
    EXPECT_EQ(SimBoard_LastError(), stop);
}

TEST_F(TraceTest, ReadsAndFailuresAreAnsweredFromTheTrace)
{
    std::vector<std::string> lines = Lines(RecordRun());
    // What the hardware answers can be changed without a stop: the caller gets the trace's 0x77
    // where the board would answer 0x0.
    lines[3] = "GetPortVal addr=0x71 width=1 value=0x77 length=0";
    lines[6] = "Hwacc_ReadMSR addr=0x194 width=8 value=0x123456789 length=0";
    // A CPUID leaf, a mapping and an allocation with the trace's own answers.
    lines[8] = "Hwacc_Cpuid addr=0x0 width=0 value=0x0 length=0 "
               "words=00000016,756E6547,6C65746E,49656E69,00000000,00000000,00000000";
    // A failed mapping hands out no view, so the recorded unmap has no counterpart in the run and
    // its line is taken out below.
    lines[9] = "MapPhysToLin addr=0xE0000 width=0 value=0x0 length=4096 failed # refused by the kernel";
    lines.erase(lines.begin() + 10); // its unmap
    // The entries after the unmap moved up by one, so the allocation is now at index 10.
    ASSERT_THAT(lines[10], StartsWith("AllocatePhysMemory"));
    lines[10] = "AllocatePhysMemory addr=0x0 width=0 value=0x0 length=8192 failed";
    Replay(Joined(lines));

    std::uint32_t value = 0;
    SetPortVal(0x70, 0x0E, 1);
    EXPECT_EQ(GetPortVal(0x71, &value, 1), 1u);
    EXPECT_EQ(value, 0x77u);
    SetPortVal(0x71, 0x5A, 1);
    SetPortValReg(0x80, 0x21, 1, HwaccRegisterImage{{1, 2, 3, 4, 5, 6, 7}});
    std::uint32_t msr[2] = {};
    Hwacc_ReadMSR(0x194, msr);
    // 0x123456789 is split into its low 32 bits, 0x23456789, and the 0x1 above them.
    EXPECT_THAT(msr, ElementsAre(0x23456789u, 0x1u));
    std::uint32_t limit[2] = {0x00DD8140, 0x0000001};
    Hwacc_WriteMSR(0x610, limit);
    std::uint32_t regs[4] = {};
    Hwacc_Cpuid(0, 0, regs);
    // The first four of the record's seven words are the registers, in the order the call returns
    // them.
    EXPECT_THAT(regs, ElementsAre(0x16u, 0x756E6547u, 0x6C65746Eu, 0x49656E69u));
    uintptr_t handle = 0;
    // The board could have served this mapping; the trace says it failed, so the caller gets null.
    // The accounting check below sees that the board's own mapping is not left open.
    EXPECT_EQ(MapPhysToLin(0xE0000, 0x1000, &handle), nullptr);
    uintptr_t release = 0;
    EXPECT_EQ(AllocatePhysMemory(0x2000, &release), 0u);
    EXPECT_THAT(stops_, IsEmpty());
    EXPECT_TRUE(TheBoard().Accounting().Clean()) << "the board's mapping and block were given back";

    const auto log = TheBoard().Log().Records();
    // Nine calls were made above; index 1 is the port read, 7 the mapping and 8 the allocation.
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[1].value, 0x77u) << "the log holds what the caller was answered";
    EXPECT_TRUE(log[7].failed);
    EXPECT_EQ(log[7].note, "refused by the kernel");
    EXPECT_TRUE(log[8].failed);
    EXPECT_EQ(SimBoard_FinishReplay(), 0u) << "records are left";
    EXPECT_THAT(SimBoard_LastError(), StartsWith(Trace().string() + ":12: the run ended; expected SEG32_CALLBACK"));
}

// A port read the real machine's library refused: its caller saw all ones
// and a failed status, and so does the replay's.
TEST_F(TraceTest, AFailedPortReadAnswersWhatItsCallerSaw)
{
    // A failed record still carries a value, and for a port read that value must reach the caller
    // along with the failed status.
    Replay("# hwacc trace 1\n"
           "GetPortVal addr=0x80 width=1 value=0xFF length=0 failed # unavailable: not the described board\n");
    std::uint32_t value = 0x12345600;
    EXPECT_EQ(GetPortVal(0x80, &value, 1), 0u);
    // Width 1 replaces the lowest byte alone: 0x12345600 becomes 0x123456FF.
    EXPECT_EQ(value, 0x123456FFu) << "the byte read, the rest as it was";
    EXPECT_THAT(stops_, IsEmpty());
    EXPECT_EQ(SimBoard_FinishReplay(), 1u) << SimBoard_LastError();
}

TEST_F(TraceTest, ARunPastTheTracesEndStopsThere)
{
    std::vector<std::string> lines = Lines(RecordRun());
    lines.resize(4);
    lines.push_back("# the rest left out");
    Replay(Joined(lines));
    std::uint32_t value = 0;
    SetPortVal(0x70, 0x0E, 1);
    GetPortVal(0x71, &value, 1);
    EXPECT_THAT(stops_, IsEmpty());
    // Asking for the result does not end the replay: the next access is still compared, and stops
    // because no record is left.
    EXPECT_EQ(SimBoard_FinishReplay(), 1u) << "every record matched so far";
    EXPECT_EQ(SetPortVal(0x71, 0x5A, 1), 0u);
    const std::string stop = Trace().string() + ": the trace ends at line 5; came SetPortVal addr=0x71 width=1 value=0x5A length=0";
    EXPECT_THAT(stops_, ElementsAre(stop));
    EXPECT_EQ(SimBoard_FinishReplay(), 0u);
    EXPECT_EQ(SimBoard_LastError(), stop);

    // A board that cannot give what the trace has differs too.
    SimBoard_Replay(nullptr);
    stops_.clear();
    // The trace has a successful mapping, but the fault set below makes the board refuse it. The
    // replay cannot supply a view from the trace alone, so this is a difference and not an answer.
    Replay("# hwacc trace 1\nMapPhysToLin addr=0xE0000 width=0 value=0x3 length=16\n");
    TheBoard().Faults().FailMapping(sim::CallWindow::At(1));
    uintptr_t handle = 0;
    EXPECT_EQ(MapPhysToLin(0xE0000, 16, &handle), nullptr);
    EXPECT_THAT(stops_, ElementsAre(Trace().string() + ":2: expected MapPhysToLin addr=0xE0000 width=0 value=0x3 length=16; "
                                                       "came MapPhysToLin addr=0xE0000 width=0 value=0x0 length=16 failed # fault: mapping refused"));
}

TEST_F(TraceTest, WhatTheCallerChoseIsComparedAndWhatTheHardwareHandedOutIsNot)
{
    // One record and one call, which either agree or stop. The record's text is also the start of
    // the expected message.
    struct Case {
        const char *what;
        const char *record; // the trace's one record
        bool stops;
        void (*call)();
    };
    // Static so that the lambdas can use them without capturing; a lambda with captures would not
    // convert to the function pointer in Case.
    static std::uintptr_t handle, release;
    static void *view;
    const auto portWrite = [] { SetPortVal(0x80, 0x1, 1); };
    const auto portRead = [] {
        std::uint32_t value = 0;
        GetPortVal(0x80, &value, 1);
    };
    const auto progress = [] { SEG32_CALLBACK(0x1234, HwaccProgressRecord{0x70000000, 0, 0x800, 0xBEEF, 3}); };
    const auto allocate = [] { AllocatePhysMemory(0x2000, &release); };
    const auto map = [] { view = MapPhysToLin(0xE0000, 0x1000, &handle); };
    const auto cpuid = [] {
        std::uint32_t regs[4];
        Hwacc_Cpuid(1, 0, regs);
    };
    const auto table = [] { GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, sim::TableSignature("FACP"), nullptr, 0); };
    // Which fields are compared depends on the operation. An allocation's length is asked for
    // (0x2000 is 8192) while its addr and value are handed out. A CPUID record keeps the subleaf
    // in width. A table request has its provider in value, and its length is the size answered.
    // For a callback the seven words count, but not the address.
    const Case cases[] = {
        {"the same write", "SetPortVal addr=0x80 width=1 value=0x1 length=0", false, portWrite},
        {"another value written", "SetPortVal addr=0x80 width=1 value=0x2 length=0", true, portWrite},
        {"another port", "SetPortVal addr=0x81 width=1 value=0x1 length=0", true, portWrite},
        {"another width", "SetPortVal addr=0x80 width=4 value=0x1 length=0", true, portWrite},
        {"another operation", "GetPortVal addr=0x80 width=1 value=0x1 length=0", true, portWrite},
        {"another value read", "GetPortVal addr=0x80 width=1 value=0x99 length=0", false, portRead},
        {"another callback value",
         "SEG32_CALLBACK addr=0x5678 width=0 value=0x0 length=0 "
         "words=70000000,00000000,00000800,0000BEEF,00000003,00000000,00000000",
         false, progress},
        {"another progress record",
         "SEG32_CALLBACK addr=0x1234 width=0 value=0x0 length=0 "
         "words=70000000,00000000,00000800,0000BEEF,00000002,00000000,00000000",
         true, progress},
        {"another block handed out", "AllocatePhysMemory addr=0x12345000 width=0 value=0x7 length=8192", false,
         allocate},
        {"another size asked", "AllocatePhysMemory addr=0x70000000 width=0 value=0xA1100001 length=4096", true,
         allocate},
        {"another handle handed out", "MapPhysToLin addr=0xE0000 width=0 value=0x77 length=4096", false, map},
        {"another mapping length", "MapPhysToLin addr=0xE0000 width=0 value=0x1000 length=8192", true, map},
        {"another subleaf",
         "Hwacc_Cpuid addr=0x1 width=1 value=0x0 length=0 "
         "words=00000000,00000000,00000000,00000000,00000000,00000000,00000000",
         true, cpuid},
        {"another table size", "GetSystemFirmwareTable addr=0x50434146 width=0 value=0x41435049 length=999", false,
         table},
        {"another provider", "GetSystemFirmwareTable addr=0x50434146 width=0 value=0x52534D42 length=276", true,
         table},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that the release below gives back just what this case's call
        // handed out.
        handle = release = 0;
        view = nullptr;
        // StartReplayOf answers with an error text; none means that the replay has started.
        ASSERT_FALSE(TheBoard().StartReplayOf(std::string("# hwacc trace 1\n") + c.record + "\n", "trace"));
        c.call();
        // Taken before StopReplay(), while the replay still runs.
        const auto finish = TheBoard().FinishReplay();
        if (c.stops) {
            ASSERT_TRUE(finish.has_value());
            EXPECT_THAT(*finish, StartsWith(std::string("trace:2: expected ") + c.record + "; came "));
        } else {
            // The text is streamed only when the check fails, and then finish holds one.
            EXPECT_FALSE(finish.has_value()) << *finish;
        }
        // The replay ends before the cleanup: the trace has one record, so an unmap or a free
        // during the replay would run past its end and fail.
        TheBoard().StopReplay();
        if (view != nullptr) {
            UnmapPhysicalMemory(handle, view);
        }
        if (release != 0) {
            FreePhysMemory(release);
        }
        EXPECT_TRUE(TheBoard().Accounting().Clean());
    }
}

TEST_F(TraceTest, ATextThatIsNoTraceIsRefusedWithItsLine)
{
    struct Case {
        const char *text;
        const char *error; // after "trace:"
    };
    // The rules these cases pin down: the fields come in a fixed order after single spaces; addr
    // needs its 0x and width must not have one; value must fit in 64 bits and length in 32, so
    // 2^64 and 2^32 are the first numbers refused; words are required for some operations and
    // refused for others, and are written with eight digits.
    const Case cases[] = {
        {"", "1: the first line is not \"# hwacc trace 1\""},
        {"# hwacc trace 2\n", "1: the first line is not \"# hwacc trace 1\""},
        {"GetPortVal addr=0x80 width=1 value=0x0 length=0\n", "1: the first line is not \"# hwacc trace 1\""},
        {"# hwacc trace 1\n\n# note\nGetPortValue addr=0x80 width=1 value=0x0 length=0\n",
         "4: unknown operation \"GetPortValue\""},
        {"# hwacc trace 1\nGetPortVal addr=0x80 width=1 value=0x0\n", "2: missing field length"},
        {"# hwacc trace 1\nGetPortVal width=1 addr=0x80 value=0x0 length=0\n", "2: missing field addr"},
        {"# hwacc trace 1\nGetPortVal addr=80 width=1 value=0x0 length=0\n", "2: malformed field addr \"80\""},
        {"# hwacc trace 1\nGetPortVal addr=0x80 width=0x1 value=0x0 length=0\n", "2: malformed field width \"0x1\""},
        {"# hwacc trace 1\nGetPortVal addr=0x80 width=1 value=0x10000000000000000 length=0\n",
         "2: malformed field value \"0x10000000000000000\""},
        {"# hwacc trace 1\nGetPortVal addr=0x80 width=1 value=0x0 length=4294967296\n",
         "2: malformed field length \"4294967296\""},
        {"# hwacc trace 1\nGetPortVal addr=0x80 width=1 value=0x0 length=0 "
         "words=00000000,00000000,00000000,00000000,00000000,00000000,00000000\n",
         "2: words where none belong: GetPortVal carries none"},
        {"# hwacc trace 1\nHwacc_Cpuid addr=0x0 width=0 value=0x0 length=0\n", "2: missing field words"},
        {"# hwacc trace 1\nHwacc_Cpuid addr=0x0 width=0 value=0x0 length=0 words=1,2,3,4,5,6,7\n",
         "2: malformed field words \"1,2,3,4,5,6,7\""},
        {"# hwacc trace 1\nSetPortVal addr=0x80 width=1 value=0x0 length=0 failed twice\n",
         "2: unexpected text \" twice\""},
        {"# hwacc trace 1\nSetPortVal addr=0x80 width=1 value=0x0 length=0\nSetPortVal  addr=0x80\n",
         "3: missing field addr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto error = TheBoard().StartReplayOf(c.text, "trace");
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, std::string("trace:") + c.error);
    }
    // A refused text leaves no replay behind, and finishing when none runs counts as success.
    EXPECT_EQ(SimBoard_FinishReplay(), 1u) << "no replay runs";

    // Through the control API: the path names the file.
    WriteText(Trace(), "# hwacc trace 1\r\nSetPortVal addr=0x80 width=1 value=0x1 length=0 # Windows line ends\r\nbad\r\n");
    EXPECT_EQ(SimBoard_Replay(Trace().string().c_str()), 0u);
    EXPECT_EQ(SimBoard_LastError(), Trace().string() + ":3: unknown operation \"bad\"");
    EXPECT_EQ(SimBoard_Replay((folder_.Path() / "none.txt").string().c_str()), 0u);
    EXPECT_THAT(SimBoard_LastError(), HasSubstr("none.txt"));
}

TEST_F(TraceTest, ParsedRecordsKeepEveryField)
{
    // Mixes the forms the parser takes: hexadecimal digits in either case, an empty note after
    // "#", and a last line without a newline, which still counts in lineCount.
    const auto parse = sim::ParseTrace("# hwacc trace 1\n"
                                       "SEG32_CALLBACK addr=0xdeadbeef width=0 value=0x0 length=0 "
                                       "words=7FC10000,00001000,00000800,0000beef,00000003,00000000,00000000\n"
                                       "FreePhysMemory addr=0x70000000 width=0 value=0xA1100001 length=8192 failed #\n"
                                       "Hwacc_WriteMSR addr=0x150 width=8 value=0x8000001000000000 length=0 failed "
                                       "# refused: writes are not enabled");
    ASSERT_TRUE(parse.trace.has_value()) << parse.error.reason;
    const auto &entries = parse.trace->entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(parse.trace->lineCount, 4u);
    EXPECT_EQ(entries[0].line, 2u);
    EXPECT_EQ(entries[0].record.address, 0xDEADBEEFu);
    EXPECT_THAT(entries[0].record.words, ElementsAre(0x7FC10000u, 0x1000u, 0x800u, 0xBEEFu, 3u, 0u, 0u));
    // Built by hand in the order kind, address, width, value, length, to compare the parsed record
    // as a whole.
    sim::AccessRecord free = sim::AccessRecord::Of(sim::AccessKind::kFree, 0x70000000, 0, 0xA1100001, 8192);
    free.failed = true;
    EXPECT_EQ(entries[1].record, free);
    EXPECT_EQ(entries[1].record.note, "");
    EXPECT_EQ(entries[2].record.value, 0x8000001000000000u);
    EXPECT_EQ(entries[2].record.note, "refused: writes are not enabled");
    // Writing the parsed record again gives the input line back, with the failed mark and the
    // note.
    EXPECT_EQ(sim::TraceLine(entries[2].record),
              "Hwacc_WriteMSR addr=0x150 width=8 value=0x8000001000000000 length=0 failed "
              "# refused: writes are not enabled");
}

TEST_F(TraceTest, AFailedWriteOfTheTraceIsReported)
{
    // On Linux this device can be opened for writing, but writes to it fail as on a full disk.
    // That separates a failed write from a failed open.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    ASSERT_EQ(SimBoard_Record("/dev/full"), 0u) << "the header's write fails";
    EXPECT_THAT(SimBoard_LastError(), HasSubstr("/dev/full: write failed"));
    // The folders leading to the trace are not created, so here it is the open that fails.
    EXPECT_EQ(SimBoard_Record((folder_.Path() / "no" / "such" / "folder").string().c_str()), 0u);
    EXPECT_THAT(SimBoard_LastError(), HasSubstr("cannot create"));
    // After the refused starts the board works as without a recording, and no trace error is
    // pending.
    EXPECT_EQ(SetPortVal(0x80, 1, 1), 1u) << "no recording runs";
    EXPECT_THAT(TheBoard().TakeErrors(), IsEmpty());

    // A write that fails at an access (the file may not grow past the
    // header): a board error then, and the answer of the stop. In a child,
    // whose file size limit is its own.
    const std::string path = Trace().string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored the write fails with an error instead, and that is what is tested.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is the exact length of the two header lines, so starting the recording
        // succeeds and the first access line is already too much.
        const std::size_t header = std::strlen("# hwacc trace 1\n# recorded on the simulated board\n");
        const rlimit limit{header, header};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code is a set of bits, so one run can report several failed checks: 5 would
        // mean no board error and a changed log.
        int code = SimBoard_Record(path.c_str()) == 1 ? 0 : 8;
        // Empties the log so that the two writes below are its only records.
        SimBoard_ClearAccessLog();
        SetPortVal(0x80, 1, 1);
        SetPortVal(0x80, 2, 1);
        const auto errors = TheBoard().TakeErrors();
        // Two accesses but one error: the failed recording is reported once, not again at the
        // second access.
        if (errors.size() != 1 || errors[0].find(path + ": write failed") == std::string::npos) {
            code |= 1;
        }
        // Stopping must answer 0 and name the failure as well, for a caller that does not look at
        // the board's errors.
        if (SimBoard_Record(nullptr) != 0 || std::string(SimBoard_LastError()).find("write failed") == std::string::npos) {
            code |= 2;
        }
        // The board's log does not depend on the recording: both writes are in it although neither
        // reached the file.
        if (TheBoard().Log().Records().size() != 2) {
            code |= 4;
        }
        // Leaves without going on into the rest of the test, which belongs to the parent.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no board error, 2: the stop said nothing, 4: the log changed, 8: no recording";
    // Neither of the child's accesses left a part of its line behind, so the file still ends after
    // the header.
    EXPECT_EQ(ReadText(Trace()), "# hwacc trace 1\n# recorded on the simulated board\n") << "whole lines only";
}

} // namespace

} // namespace trace_test
