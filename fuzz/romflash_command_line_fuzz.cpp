// romflash's command line as main parses it, for any words: the parse
// either names a command of the tool or ends with one of its exit codes;
// for check and update, the flags word and the caller id either come out
// of the options or are refused as a usage error (CLI::ParseError).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/support/argument_words.h"
#include "fuzz/support/fuzz_target.h"
#include "fuzz/support/quiet_output.h"
#include "tools/romflash/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ArgumentWords words("romflash", data, size);
    CLI::App app;
    romflash::Arguments args;
    std::optional<int> parsed;
    int defined = 0;
    {
        const QuietOutput quiet;
        defined = tools::RunReportingFailures("romflash", tools::WantsJson(words.Count(), words.Pointers()), [&] {
            romflash::DefineCommandLine(app, args);
            parsed = tools::ParseCommandLine(app, romflash::CommandLineFrame(), words.Count(), words.Pointers(),
                                             args.command);
            return tools::kExitOk;
        });
    }
    const tools::ToolCommandLine &frame = romflash::CommandLineFrame();
    FuzzCheck(defined == tools::kExitOk, "defining or parsing the command line failed unexpectedly");
    if (parsed) {
        FuzzCheck(std::any_of(frame.exitCodes.begin(), frame.exitCodes.end(),
                              [&](const tools::ExitCodeText &text) { return text.code == *parsed; }),
                  "the parse ended with an exit code the tool does not document");
        return 0;
    }
    const std::vector<std::string> names = tools::CommandNames(frame.commands);
    FuzzCheck(std::find(names.begin(), names.end(), args.command) != names.end(),
              "the parse named no command of the tool");
    try {
        const std::uint32_t flags = romflash::FlagsWord(args);
        (void)romflash::CallerIdValue(args);
        // Every flag named on the line is in the word.
        for (const romflash::FlagOption &option : romflash::FlagOptions()) {
            if (std::find(args.flagNames.begin(), args.flagNames.end(), option.option) != args.flagNames.end())
                FuzzCheck((flags & option.bit) != 0, "a flag given by name is missing from the flags word");
        }
    } catch (const CLI::ParseError &) {
        // Refused as a usage error, as main reports it.
    }
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    return {{"check", CommandLineSeed({"check", "bios.cap"})},
            {"update-flags", CommandLineSeed({"update", "--library-flash", "--skip-main", "bios.cap"})},
            {"raw-flags", CommandLineSeed({"--json", "check", "--flags", "0x80000010", "--caller-id", "0x0202",
                                           "bios.cap"})},
            {"backup", CommandLineSeed({"backup", "out.bin"})},
            {"make-capsule", CommandLineSeed({"make-capsule", "image.bin", "out.cap"})},
            {"help", CommandLineSeed({"--help"})},
            {"bad-flags", CommandLineSeed({"check", "--flags", "0x1g", "bios.cap"})}};
}
