// The tools replay a hardware-access trace on the simulated board: the
// shipped traces give the output of their recording runs, a run recorded
// now replays to the same output, and the first access that differs from
// the trace ends the run with exit code 11, naming the trace's line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/romflash/tests/romflash_runner.h"

namespace {

using romflash_test::RunProgramWith;
using romflash_test::RunResult;
using romflash_test::TempFolder;

std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

RunResult RunTool(const std::string &program, const std::vector<std::string> &args)
{
    return RunProgramWith(program, args, {});
}

// The capsule of the simulated board's own flash, made once.
const std::string &BoardCapsule()
{
    static const TempFolder folder;
    static const std::string capsule = [] {
        const std::string image = folder.File("board.bin"), made = folder.File("board.cap");
        EXPECT_EQ(RunTool(ROMFLASH_EXE, {"board-image", image}).code, 0);
        EXPECT_EQ(RunTool(ROMFLASH_EXE, {"make-capsule", image, made}).code, 0);
        return made;
    }();
    return capsule;
}

struct ShippedTrace {
    const char *name; // NAME.trace and NAME.out in the trace folder
    std::string program;
    std::vector<std::string> args;
};

std::vector<ShippedTrace> ShippedTraces()
{
    std::vector<ShippedTrace> traces;
#ifdef BOARDCTL_EXE
    traces.push_back({"list", BOARDCTL_EXE, {"list"}});
    traces.push_back({"stored_set", BOARDCTL_EXE, {"set", "Intel(R) SpeedStep(tm)", "0", "--store"}});
#endif
    traces.push_back({"check_" BOARD_WIDTH, ROMFLASH_EXE, {"check", BoardCapsule(), "--no-progress"}});
    return traces;
}

TEST(TraceReplayTest, ShippedTracesGiveTheOutputOfTheirRecording)
{
    for (const ShippedTrace &trace : ShippedTraces()) {
        SCOPED_TRACE(trace.name);
        const std::string base = (std::filesystem::path(TRACE_DIR) / trace.name).string();
        std::vector<std::string> args = trace.args;
        args.insert(args.end(), {"--replay", base + ".trace"});
        const RunResult replayed = RunTool(trace.program, args);
        EXPECT_EQ(replayed.code, 0) << replayed.err;
        EXPECT_EQ(replayed.out, ReadText(base + ".out"));
    }
}

#ifdef BOARDCTL_EXE
// Writes the trace with the line at index replaced.
std::string WithLine(const TempFolder &folder, const std::vector<std::string> &lines, size_t index,
                     const std::string &line, const char *name)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i == index ? line : lines[i]) + "\n";
    return folder.Write(name, text);
}

TEST(TraceReplayTest, RecordedRunReplaysAndTheFirstDifferenceStopsIt)
{
    const TempFolder folder;
    const std::string trace = folder.File("get.trace");
    const std::vector<std::string> get = {"get", "monitor/CPU Fan"};
    std::vector<std::string> recording = get;
    recording.insert(recording.end(), {"--record", trace});
    const RunResult recorded = RunTool(BOARDCTL_EXE, recording);
    ASSERT_EQ(recorded.code, 0) << recorded.err;

    auto replaying = [&](const std::string &path) {
        std::vector<std::string> args = get;
        args.insert(args.end(), {"--replay", path});
        return RunTool(BOARDCTL_EXE, args);
    };
    const RunResult same = replaying(trace);
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(same.out, recorded.out);

    std::vector<std::string> lines;
    {
        std::istringstream text(ReadText(trace));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
    }
    // A changed value of the trace's last port write is the run's first
    // difference.
    size_t write = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("SetPortVal addr=", 0) == 0)
            write = i;
    }
    ASSERT_LT(write, lines.size()) << "no port write in\n" << ReadText(trace);
    std::string changed = lines[write];
    const size_t value = changed.find(" value=0x") + 9;
    const size_t digits = changed.find(' ', value) - value;
    changed.replace(value, digits, changed.substr(value, digits) == "A5" ? "5A" : "A5");
    const std::string changedTrace = WithLine(folder, lines, write, changed, "changed.trace");
    const RunResult differs = replaying(changedTrace);
    EXPECT_EQ(differs.code, 11) << differs.err;
    const std::string position = changedTrace + ":" + std::to_string(write + 1) + ": expected " + changed;
    EXPECT_NE(differs.err.find("boardctl: replay: " + position), std::string::npos) << differs.err;
    EXPECT_NE(differs.err.find("; came " + lines[write]), std::string::npos) << differs.err;

    // A trace with a record more than the run makes: the run ends first.
    lines.push_back("GetPortVal addr=0x80 width=1 value=0x0 length=0");
    const RunResult longer = replaying(WithLine(folder, lines, lines.size(), "", "longer.trace"));
    EXPECT_EQ(longer.code, 11) << longer.err;
    EXPECT_NE(longer.err.find("the run ended"), std::string::npos) << longer.err;

    // A trace cut short: the run's next access is past its end.
    lines.resize(lines.size() / 2);
    const RunResult shorter = replaying(WithLine(folder, lines, lines.size(), "", "shorter.trace"));
    EXPECT_EQ(shorter.code, 11) << shorter.err;
    EXPECT_NE(shorter.err.find("came "), std::string::npos) << shorter.err;
}
#endif

#ifdef BOARDCTL_EXE
// A recording whose reader goes away part way is not a run that succeeded:
// the reader takes 4 KiB of a list's 80 KiB trace, and with at most a pipe's
// 64 KiB written ahead the rest cannot be written.
TEST(TraceReplayTest, TraceCutShortPartWayFailsTheRun)
{
    const TempFolder folder;
    const std::string trace = folder.File("cut.trace");
    ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
    std::thread reader([&trace] {
        const int fd = open(trace.c_str(), O_RDONLY);
        char bytes[4096];
        for (size_t got = 0; fd >= 0 && got < sizeof bytes;) {
            const ssize_t n = read(fd, bytes, sizeof bytes - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        if (fd >= 0)
            close(fd);
    });
    const RunResult run = RunTool(BOARDCTL_EXE, {"list", "--record", trace});
    reader.join();
    EXPECT_EQ(run.code, 6) << run.err;
    EXPECT_NE(run.err.find("boardctl: the trace was not written whole: trace " + trace + ": write failed: "),
              std::string::npos)
        << run.err;
}
#endif

TEST(TraceReplayTest, FileThatIsNotATraceIsRefused)
{
    const TempFolder folder;
    const std::string notTrace = folder.Write("not.trace", "GetPortVal addr=0x80\n");
    const RunResult run = RunTool(ROMFLASH_EXE, {"check", BoardCapsule(), "--replay", notTrace});
    EXPECT_EQ(run.code, 6) << run.err;
    EXPECT_NE(run.err.find("romflash: cannot replay " + notTrace + ": " + notTrace + ":1: "), std::string::npos)
        << run.err;
}

} // namespace
