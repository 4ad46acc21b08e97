// boardctl serve runs in a program of its own, boardctl-serve beside
// boardctl: the web server's libraries (cpp-httplib with OpenSSL, zlib and
// brotli) cost every other command about 3 ms and 4 MiB at start-up.
#ifndef TOOLS_BOARDCTL_SERVE_PROGRAM_H
#define TOOLS_BOARDCTL_SERVE_PROGRAM_H

namespace boardctl {

// Replaces this process with boardctl-serve from this program's own folder,
// with the same words; returns only by throwing the failure to start it.
[[noreturn]] void RunServeProgram(char **argv);

} // namespace boardctl

#endif
