// Whole files in and out; failures become Failure(kExitFile).
#ifndef TOOLS_ROMFLASH_FILES_H
#define TOOLS_ROMFLASH_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace romflash {

std::vector<uint8_t> ReadFile(const std::string &path);
// Written to a temporary file beside path, then renamed over it.
void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes);

} // namespace romflash

#endif
