// The frame every host tool's command line shares: commands with a one-line
// description and their own help, the exit codes in the help, options that
// begin with "-" on every system, --help that fails like any other output,
// a named unknown command, and every failure reported the same way (the
// message on standard error; with --json the error object on standard output).
#ifndef TOOLS_COMMON_COMMAND_LINE_H
#define TOOLS_COMMON_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/exit_codes.h"

namespace tools {

struct CommandText {
    const char *name;
    const char *description; // one line, for the list of commands
    const char *details;     // the command's own help (examples)
};

struct ToolCommandLine {
    const char *tool; // "boardctl"
    std::span<const CommandText> commands;
    // Options that take a value, so that the command word can be found
    // before the parser has understood the line.
    std::span<const std::string_view> valueOptions;
    std::span<const ExitCodeText> exitCodes;
};

// "Exit codes:" and one line per code.
std::string ExitCodeFooter(std::span<const ExitCodeText> codes);

// The names of the commands, in their order.
std::vector<std::string> CommandNames(std::span<const CommandText> commands);

// Names the application and sets what every command inherits.
void BeginCommandLine(CLI::App &app, const ToolCommandLine &line);

// Adds a command that sets command to its name when given, with the help
// text's details as its footer.
CLI::App *AddCommand(CLI::App &app, const CommandText &text, std::string &command);

// Refuses an empty value: an option given as "" would otherwise mean its
// default.
const CLI::Validator &NotEmpty();

// Parses the command line. nullopt when command names the command to run;
// otherwise the exit code, the help or the usage error already written.
std::optional<int> ParseCommandLine(CLI::App &app, const ToolCommandLine &line, int argc, char **argv,
                                    const std::string &command);

// Whether --json is on the command line (for errors before it is parsed).
bool WantsJson(int argc, char **argv);

// The error object {"error": {"code", "message"[, "result"]}}, the message
// with its stray bytes escaped.
nlohmann::ordered_json ErrorJson(int code, const std::string &message, std::optional<int> result = std::nullopt);

// "<tool>: <message>" on standard error and, with json, the error object
// {"error": {"code", "message"[, "result"]}} on standard output unless the
// output is what failed. Returns code.
int ReportFailure(const char *tool, bool json, int code, const std::string &message,
                  std::optional<int> result = std::nullopt);

// Runs the command; a Failure or any other exception is reported and
// becomes its exit code.
int RunReportingFailures(const char *tool, bool json, const std::function<int()> &run);

} // namespace tools

#endif
