// What the environment asks of the library, read once at its first call.
#ifndef COMPONENTS_HWACC_LINUX_SETTINGS_H
#define COMPONENTS_HWACC_LINUX_SETTINGS_H

#include <string>

namespace hwacc_linux {

struct Settings {
    // HWACC_ROOT: a folder standing for "/" in every path the library opens;
    // with it, ports go to <root>/dev/port instead of the instructions.
    // Empty: the machine itself.
    std::string root;
    // HWACC_BOARD, or hwacc-board.conf beside the library.
    std::string boardFile;
    // HWACC_ALLOW_WRITES=1.
    bool allowWrites = false;
    // HWACC_RECORD: the trace file; empty: none.
    std::string recordFile;

    // path ("/dev/mem") under the root.
    std::string Path(const std::string &path) const { return root + path; }
};

Settings ReadSettings();

} // namespace hwacc_linux

#endif
