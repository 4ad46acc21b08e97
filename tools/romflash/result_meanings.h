// What the update library's result codes mean, for the user.
#ifndef TOOLS_ROMFLASH_RESULT_MEANINGS_H
#define TOOLS_ROMFLASH_RESULT_MEANINGS_H

#include <cstdint>
#include <string>

namespace romflash {

std::string ResultMeaning(uint32_t code);
// "0x80001002"
std::string Hex32(uint32_t value);

} // namespace romflash

#endif
