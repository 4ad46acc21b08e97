#include "tools/common/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tools/common/file_limits.h"
#include "tools/item_format/item_text.h"

namespace tools {
namespace {

// The first word of the command line that is not an option or an option's
// value: the command the user meant, for a clearer message than the parser's.
std::string CommandWord(const ToolCommandLine &line, int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--")
            return i + 1 < argc ? std::string(argv[i + 1]) : std::string();
        if (!word.starts_with("-"))
            return std::string(word);
        if (std::find(line.valueOptions.begin(), line.valueOptions.end(), word) != line.valueOptions.end())
            ++i;
    }
    return {};
}

std::string CommandList(std::span<const CommandText> commands)
{
    std::string list;
    for (const CommandText &text : commands)
        list += (list.empty() ? "" : ", ") + std::string(text.name);
    return list;
}

// Text for standard output; kExitOutput when it did not all get there.
int WriteHelp(const char *tool, const std::string &text)
{
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (written && std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return kExitOk;
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    std::fprintf(stderr, "%s: cannot write the output: %s\n", tool, std::strerror(error));
    return kExitOutput;
}

} // namespace

std::string ExitCodeFooter(std::span<const ExitCodeText> codes)
{
    std::string text = "Exit codes:\n";
    for (const ExitCodeText &entry : codes)
        text += "  " + std::to_string(entry.code) + "  " + entry.text + "\n";
    return text;
}

std::vector<std::string> CommandNames(std::span<const CommandText> commands)
{
    std::vector<std::string> names;
    for (const CommandText &text : commands)
        names.emplace_back(text.name);
    return names;
}

void BeginCommandLine(CLI::App &app, const ToolCommandLine &line)
{
    app.name(line.tool);
    // Options begin with "-" on every system: on Windows the parser would
    // otherwise take a path such as "/tmp/board.json" for an option "/tmp".
    // Set first, so every command inherits it.
    app.allow_windows_style_options(false);
    // At most one command; none is reported by ParseCommandLine, which
    // names the commands.
    app.require_subcommand(0, 1);
}

CLI::App *AddCommand(CLI::App &app, const CommandText &text, std::string &command)
{
    CLI::App *added = app.add_subcommand(text.name, text.description);
    added->footer(std::string(text.details));
    added->callback([&command, name = std::string(text.name)] { command = name; });
    return added;
}

const CLI::Validator &NotEmpty()
{
    static const CLI::Validator validator(
        [](const std::string &value) {
            return value.empty() ? std::string("must not be empty") : std::string();
        },
        "");
    return validator;
}

std::optional<int> ParseCommandLine(CLI::App &app, const ToolCommandLine &line, int argc, char **argv,
                                    const std::string &command)
{
    const bool json = WantsJson(argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        const std::string word = CommandWord(line, argc, argv);
        const std::vector<std::string> names = CommandNames(line.commands);
        const bool unknown = !word.empty() && std::find(names.begin(), names.end(), word) == names.end();
        if (error.get_exit_code() == 0 && !unknown) { // --help
            std::ostringstream out, err;
            app.exit(error, out, err);
            return WriteHelp(line.tool, out.str());
        }
        if (unknown) {
            return ReportFailure(line.tool, json, kExitUsage,
                                 "unknown command '" + word + "' (commands: " + CommandList(line.commands) +
                                     "; see --help)");
        }
        return ReportFailure(line.tool, json, kExitUsage, error.what() + std::string(" (see --help)"));
    }
    if (command.empty()) {
        if (!json)
            std::fputs((app.help() + "\n").c_str(), stderr);
        return ReportFailure(line.tool, json, kExitUsage, "a command is required");
    }
    return std::nullopt;
}

bool WantsJson(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--")
            break;
        if (word == "--json")
            return true;
    }
    return false;
}

nlohmann::ordered_json ErrorJson(int code, const std::string &rawMessage, std::optional<int> result)
{
    nlohmann::ordered_json error;
    error["code"] = code;
    error["message"] = itemhost::EscapeStrayBytes(rawMessage) + FileSizeLimitNote(rawMessage);
    if (result)
        error["result"] = *result;
    return {{"error", error}};
}

int ReportFailure(const char *tool, bool json, int code, const std::string &rawMessage,
                  std::optional<int> result)
{
    // Paths and the board's reasons are bytes: nothing raw reaches the
    // terminal, and JSON keeps every byte as \xHH.
    const std::string message = itemhost::EscapeStrayBytes(rawMessage) + FileSizeLimitNote(rawMessage);
    std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
    if (json && code != kExitOutput) {
        // Messages carry escaped texts; the replacement only guards a stray byte.
        const std::string text = ErrorJson(code, rawMessage, result).dump(
                                     2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
                                 "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    return code;
}

int RunReportingFailures(const char *tool, bool json, const std::function<int()> &run)
{
    // A write past the file-size limit is a failure like any other.
    ReportWritesPastTheFileSizeLimit();
    try {
        return run();
    } catch (const Failure &failure) {
        return ReportFailure(tool, json, failure.Code(), failure.what(), failure.Result());
    } catch (const std::bad_alloc &) {
        return ReportFailure(tool, json, kExitInternal, "out of memory (a memory limit of this process?)");
    } catch (const std::exception &error) {
        return ReportFailure(tool, json, kExitInternal, std::string("unexpected failure: ") + error.what());
    } catch (...) {
        return ReportFailure(tool, json, kExitInternal, "unexpected failure");
    }
}

} // namespace tools
