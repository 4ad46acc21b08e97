// Texts that come from a plug-in (item and option names) are bytes: nothing
// guarantees they are UTF-8 or free of control characters. They are shown,
// in text and in JSON alike, through one reversible escaping.
#ifndef TOOLS_ITEM_FORMAT_ITEM_TEXT_H
#define TOOLS_ITEM_FORMAT_ITEM_TEXT_H

#include <string>
#include <string_view>

namespace itemhost {

// Printable UTF-8 is kept; a backslash becomes "\\"; every other byte
// (invalid UTF-8, C0 and C1 controls, DEL) becomes "\xHH". The result is
// printable UTF-8 and the bytes can be recovered from it (UnescapeText).
std::string EscapeText(std::string_view bytes);

// A message that may carry raw bytes (a path, a board's reason): the same
// escaping, except that a backslash stays as it is, so texts already
// escaped inside the message are not escaped twice. Not reversible.
std::string EscapeStrayBytes(std::string_view text);

// A path or other system text for JSON: valid UTF-8 (control characters
// and backslashes too, which JSON escapes itself) kept as it is, only the
// bytes JSON cannot hold (invalid UTF-8) as "\xHH".
std::string JsonSafeText(std::string_view bytes);

// The bytes behind an escaped text; false when the text is not one
// EscapeText could have written (a lone backslash, a bad \x pair).
bool UnescapeText(std::string_view text, std::string &bytes);

// Equal up to ASCII case.
bool SameNoCase(std::string_view a, std::string_view b);

} // namespace itemhost

#endif
