// boardctl's command line as main parses it, for any words: the parse
// either names a command of the tool (and then one of its commands is
// what it runs) or ends with one of the tool's exit codes, the help or a
// usage error already written; it never throws past the tool's frame.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/support/argument_words.h"
#include "fuzz/support/fuzz_target.h"
#include "fuzz/support/quiet_output.h"
#include "tools/boardctl/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ArgumentWords words("boardctl", data, size);
    CLI::App app;
    boardctl::Arguments args;
    std::optional<int> parsed;
    int defined = 0;
    {
        const QuietOutput quiet;
        defined = tools::RunReportingFailures("boardctl", tools::WantsJson(words.Count(), words.Pointers()), [&] {
            boardctl::DefineCommandLine(app, args);
            parsed = tools::ParseCommandLine(app, boardctl::CommandLineFrame(), words.Count(), words.Pointers(),
                                             args.command);
            return tools::kExitOk;
        });
    }
    const tools::ToolCommandLine &frame = boardctl::CommandLineFrame();
    const auto known = [&](int code) {
        return std::any_of(frame.exitCodes.begin(), frame.exitCodes.end(),
                           [code](const tools::ExitCodeText &text) { return text.code == code; });
    };
    FuzzCheck(defined == tools::kExitOk, "defining or parsing the command line failed unexpectedly");
    if (parsed) {
        FuzzCheck(known(*parsed), "the parse ended with an exit code the tool does not document");
        return 0;
    }
    const std::vector<std::string> names = tools::CommandNames(frame.commands);
    FuzzCheck(std::find(names.begin(), names.end(), args.command) != names.end(),
              "the parse named no command of the tool");
    FuzzCheck(args.interval >= 0, "a negative watch interval was taken");
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    return {{"list", CommandLineSeed({"list"})},
            {"get-json", CommandLineSeed({"--json", "get", "0x06040013"})},
            {"set-store", CommandLineSeed({"set", "--store", "CPU Fan", "50"})},
            {"set-block", CommandLineSeed({"set", "0x030D0012", "offset=-50mV", "mode=1"})},
            {"watch", CommandLineSeed({"watch", "--interval", "0.5", "--count", "3", "06040013"})},
            {"board", CommandLineSeed({"--board", "profile.json", "--state", "dir", "board", "smbus"})},
            {"help", CommandLineSeed({"set", "--help"})},
            {"unknown", CommandLineSeed({"frobnicate"})}};
}
