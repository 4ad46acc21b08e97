// UTF-8 <-> UTF-16 for firmware variable names (NUL-terminated UTF-16 in
// the firmware, UTF-8 in profiles and messages).
#ifndef SIM_CORE_UTF16_H
#define SIM_CORE_UTF16_H

#include <string>
#include <string_view>

namespace sim {

// Throws std::invalid_argument for text that is not UTF-8.
std::u16string Utf16FromUtf8(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);

} // namespace sim

#endif
