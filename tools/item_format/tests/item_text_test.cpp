// Plug-in texts are bytes: the escaping keeps printable UTF-8, shows every
// other byte as \xHH and can be undone.
#include <gtest/gtest.h>

#include "tools/item_format/item_text.h"

namespace {

using namespace itemhost;

// Both texts are std::string and not char pointers because the bytes may hold a NUL.
struct EscapeCase {
    const char *what;
    std::string bytes;
    std::string shown;
};

void PrintTo(const EscapeCase &c, std::ostream *os)
{
    *os << c.what;
}

class EscapeTextTest : public ::testing::TestWithParam<EscapeCase> {};

// Checks both directions, since the escaped text must lead back to exactly the same bytes.
TEST_P(EscapeTextTest, ShowsAndRecoversTheBytes)
{
    const EscapeCase &c = GetParam();
    EXPECT_EQ(EscapeText(c.bytes), c.shown) << c.what;
    std::string back;
    ASSERT_TRUE(UnescapeText(c.shown, back)) << c.what;
    EXPECT_EQ(back, c.bytes) << c.what;
}

// The NUL case passes its length of 3, as the literal would otherwise end at the NUL. Being valid
// UTF-8 is not enough to be kept: C2 9B encodes the control character U+009B and is escaped. The
// backslash is doubled so that a literal \x41 in the bytes is not undone to an A.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeTextTest,
    ::testing::Values(EscapeCase{"ASCII", "CPU Fan", "CPU Fan"}, EscapeCase{"empty", "", ""},
                      EscapeCase{"UTF-8 kept", "75 \u00B0C \u4E2D", "75 \u00B0C \u4E2D"},
                      EscapeCase{"four-byte UTF-8 kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                      EscapeCase{"Latin-1", "Temp\xE9rature", "Temp\\xE9rature"},
                      EscapeCase{"escape sequence", "A\x1B[2JB", "A\\x1B[2JB"},
                      EscapeCase{"line end and tab", "a\r\n\tb", "a\\x0D\\x0A\\x09b"},
                      EscapeCase{"NUL and DEL", std::string("a\0\x7F", 3), "a\\x00\\x7F"},
                      EscapeCase{"C1 control in UTF-8", "\xC2\x9B", "\\xC2\\x9B"},
                      EscapeCase{"backslash doubled", "C:\\x41", "C:\\\\x41"},
                      EscapeCase{"overlong form", "\xC0\xAF", "\\xC0\\xAF"},
                      EscapeCase{"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
                      EscapeCase{"cut short", "ok\xE2\x82", "ok\\xE2\\x82"},
                      EscapeCase{"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}));

// In turn: a backslash with nothing after it, one hex digit, two characters that are not hex, an
// unknown escape and no digits.
TEST(UnescapeTextTest, RefusesWhatTheEscapingNeverWrites)
{
    std::string bytes;
    for (const char *text : {"a\\", "\\x4", "\\xZZ", "\\n", "\\x"})
        EXPECT_FALSE(UnescapeText(text, bytes)) << text;
}

// 0xE9 and 0xC9 are one letter in two cases in Latin-1, yet they must differ here.
TEST(SameNoCaseTest, AsciiCaseOnly)
{
    EXPECT_TRUE(SameNoCase("Fan Mode", "fAN mODE"));
    EXPECT_FALSE(SameNoCase("Fan Mode", "Fan Mode "));
    EXPECT_FALSE(SameNoCase("\xE9", "\xC9"));
}

} // namespace

namespace {

// Paths in JSON are JSON text: a script reads back the very bytes, line
// breaks and backslashes included; only invalid UTF-8 is written as \xHH.
TEST(JsonSafeTextTest, KeepsWhatJsonHoldsAndEscapesOnlyInvalidBytes)
{
    EXPECT_EQ(JsonSafeText("/tmp/st\nate"), "/tmp/st\nate");
    EXPECT_EQ(JsonSafeText("C:\\st"), "C:\\st");
    EXPECT_EQ(JsonSafeText("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(JsonSafeText("caf\xE9/x"), "caf\\xE9/x");
}

} // namespace
