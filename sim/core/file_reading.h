// Whole-file reads of the board's own inputs (profiles, state files). Only
// regular files up to a limit are read, so a FIFO, a device or a huge file
// gives a message naming the file instead of a hang or an allocation
// failure.
#ifndef SIM_CORE_FILE_READING_H
#define SIM_CORE_FILE_READING_H

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bytes of the regular file at path; FileError naming the path when it
// cannot be opened, is not a regular file or holds more than limit bytes.
std::string ReadRegularFile(const std::filesystem::path &path, std::uint64_t limit);
std::vector<std::uint8_t> ReadRegularFileBytes(const std::filesystem::path &path, std::uint64_t limit);
// The size of the regular file at path, with the same checks, without reading it.
std::uint64_t RegularFileSize(const std::filesystem::path &path, std::uint64_t limit);

} // namespace sim

#endif
