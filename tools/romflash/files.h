// The files romflash reads and writes; failures become Failure(kExitFile)
// with the path (escaped: paths are bytes) and the system's reason.
#ifndef TOOLS_ROMFLASH_FILES_H
#define TOOLS_ROMFLASH_FILES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace romflash {

// A path as shown in text and JSON: bytes that are not printable UTF-8
// (a Latin-1 name, ESC) as \xHH, a backslash as \\.
std::string ShownPath(const std::string &path);

// An input of a fixed size (a capsule, a flash image): a regular file (a
// symbolic link to one is followed) of exactly size bytes, or a refusal;
// nothing larger is ever read. what names it in the message ("a capsule").
std::vector<uint8_t> ReadFileOfSize(const std::string &path, size_t size, const char *what);

// The names the simulated board gives its files in a state folder.
inline constexpr std::string_view kStateFileSuffix = ".state";
inline constexpr std::string_view kBoardFilePrefix = ".simboard-";

// Refuses, before any work, an output that is not a regular file or a new
// path (a device, a FIFO, a symbolic link, a folder), an output that is
// the input, and one of the files the simulated board keeps in stateFolder.
void CheckOutput(const std::string &output, const std::string &input = {}, const std::string &stateFolder = {});

// A buffer of size bytes; an allocation that fails is Failure(kExitInternal)
// naming what it was for ("a capsule").
std::vector<uint8_t> Buffer(size_t size, const char *what);

// Written to a temporary file beside path, then renamed over it; a failure
// leaves path as it was.
void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes);

} // namespace romflash

#endif
