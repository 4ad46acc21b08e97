// Every boardctl command the README shows runs on the default board: a
// command that no longer works, or an example of something not built,
// fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tools/boardctl/tests/boardctl_runner.h"

namespace boardctl_test {
namespace {

constexpr const char *kPrefix = "build/i386/bin/boardctl ";

// The words of a shell line, split at spaces outside double quotes; a
// comment ("  # ...") ends it.
std::vector<std::string> ShellWords(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == '#' && !quoted && (i == 0 || line[i - 1] == ' ')) {
            break;
        } else if (c == ' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

std::vector<std::vector<std::string>> ReadmeCommands()
{
    std::ifstream in(README_FILE);
    std::vector<std::vector<std::string>> commands;
    bool inShell = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("```"))
            inShell = !inShell && line == "```sh";
        else if (inShell && line.starts_with(kPrefix))
            commands.push_back(ShellWords(line.substr(std::string(kPrefix).size())));
    }
    return commands;
}

TEST(BoardctlReadmeTest, EveryCommandShownRunsOnTheDefaultBoard)
{
    const std::vector<std::vector<std::string>> commands = ReadmeCommands();
    ASSERT_GT(commands.size(), 5u) << "no boardctl commands found in " << README_FILE;
    for (std::vector<std::string> args : commands) {
        std::string shown;
        for (const std::string &word : args)
            shown += word + " ";
        SCOPED_TRACE(shown);
        // A watch ends after one sample, at once.
        if (std::find(args.begin(), args.end(), "watch") != args.end()) {
            const auto interval = std::find(args.begin(), args.end(), "--interval");
            if (interval != args.end() && interval + 1 != args.end())
                *(interval + 1) = "0";
            const auto count = std::find(args.begin(), args.end(), "--count");
            if (count != args.end() && count + 1 != args.end())
                *(count + 1) = "1";
            else
                args.insert(args.end(), {"--count", "1"});
        }
        const RunResult r = RunBoardctl(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_FALSE(r.out.empty());
    }
}

} // namespace
} // namespace boardctl_test
