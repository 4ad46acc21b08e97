/*
 * Builds a Settings value from four environment variables, filling in the board file's default
 * from the library's own folder.
 */
#include "components/hwacc_linux/settings.h"

#include <cstdlib>
#include <dlfcn.h>

namespace hwacc_linux {
namespace {

// An unset variable and an empty one give the same result.
std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The folder of this library, from the address of one of its functions.
std::string OwnFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr)
        return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

Settings ReadSettings()
{
    Settings settings;
    settings.root = Variable("HWACC_ROOT");
    // "/tmp/tree//" becomes "/tmp/tree". The loop stops at a lone "/", which the next step clears,
    // so root + "/dev/mem" gets no double slash.
    while (settings.root.size() > 1 && settings.root.back() == '/')
        settings.root.pop_back();
    if (settings.root == "/")
        settings.root.clear();
    settings.boardFile = Variable("HWACC_BOARD");
    if (settings.boardFile.empty())
        settings.boardFile = OwnFolder() + "/hwacc-board.conf";
    // Exactly "1" enables writes; "true" or "yes" does not.
    settings.allowWrites = Variable("HWACC_ALLOW_WRITES") == "1";
    settings.recordFile = Variable("HWACC_RECORD");
    return settings;
}

} // namespace hwacc_linux
