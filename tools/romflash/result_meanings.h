// What the update library's result codes mean, for the user.
#ifndef TOOLS_ROMFLASH_RESULT_MEANINGS_H
#define TOOLS_ROMFLASH_RESULT_MEANINGS_H

#include <cstdint>
#include <string>

namespace romflash {

std::string ResultMeaning(uint32_t code);
// What to configure on the real machine for a code of a firmware buffer that
// got no physical memory ("; ..."); "" for other codes.
std::string RealMachineHint(uint32_t code);
// "0x80001002"
std::string Hex32(uint32_t value);

} // namespace romflash

#endif
