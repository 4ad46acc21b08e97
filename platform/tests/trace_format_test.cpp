/*
 * Checks the printf-like formatter and the trace call that sends its text to the debugger. A table
 * runs single conversions, fills and line ends with one argument each, and separate tests cover
 * argument order, a null format, the shared result buffer and the 127-character limit. The final
 * test catches the debugger output through a callback to show that each Trace call arrives as one
 * formatted string. Since results share a buffer, a test that keeps one beyond the next call must
 * copy it first.
 */
#include "platform/trace_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "include/kernel32_host.h"
#include "platform/trace.h"

namespace {

// One format with its exact output. Some rules differ from C's printf: zero fill does not count
// the sign, so %05d of -42 gives -00042, and %x prints upper-case digits.
struct FormatCase {
    const char *label;
    const char *format;
    uint32_t argument;
    const char *expected;
};

// Each case formats with one 32-bit argument (unused where the format takes none).
const FormatCase kCases[] = {
    {"zero filled width", "%08X", 0x600A0, "000600A0"},
    {"upper hex", "%X", 0x600A0, "600A0"},
    {"lower x prints upper digits", "%x", 0xAB, "AB"},
    {"negative decimal", "%d", static_cast<uint32_t>(-5), "-5"},
    {"most negative decimal", "%d", 0x80000000u, "-2147483648"},
    {"unsigned maximum", "%u", 0xFFFFFFFFu, "4294967295"},
    {"unsigned has no sign", "%u", static_cast<uint32_t>(-1), "4294967295"},
    {"sign before zero fill", "%05d", static_cast<uint32_t>(-42), "-00042"},
    {"space fill", "%5d", 42, "   42"},
    {"space fill hex", "%4X", 0xA, "   A"},
    {"width shorter than number", "%2X", 0x12345, "12345"},
    {"several zeros are one flag", "%008X", 0x1, "00000001"},
    {"zero", "%d", 0, "0"},
    {"character", "[%c]", 0x4241, "[A]"},
    {"percent", "100%%", 7, "100%"},
    {"lone percent ends the text", "abc%", 7, "abc"},
    {"percent and width at end", "abc%08", 7, "abc"},
    {"unknown conversion consumes nothing", "%q%d", 9, "9"},
    {"line feed becomes CR LF", "a\nb", 0, "a\r\nb"},
    {"carriage return is dropped", "\r\nb", 0, "\r\nb"},
    {"lone carriage return is dropped", "a\rb", 0, "ab"},
    {"item trace", "to initialize item %08X\n", 0x030D0012, "to initialize item 030D0012\r\n"},
};

class TraceFormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TraceFormatTable, Formats)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(std::string(TraceFormat(c.format, c.argument)), c.expected) << c.label;
}

// GoogleTest accepts only letters, digits and underscores in these names, so everything else in a
// label becomes an underscore. Labels must still differ after that, because duplicate names are
// rejected.
std::string CaseName(const ::testing::TestParamInfo<FormatCase> &info)
{
    std::string name;
    // The cast in the body is needed because isalnum is undefined for negative char values.
    for (const char *p = info.param.label; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Conversions, TraceFormatTable, ::testing::ValuesIn(kCases), CaseName);

TEST(TraceFormat, TakesArgumentsInOrder)
{
    EXPECT_STREQ(TraceFormat("%s=%d/%08X%c", "x", -3, 0xBEEFu, '!'), "x=-3/0000BEEF!");
}

TEST(TraceFormat, NullFormatGivesNullAndLeavesTheBuffer)
{
    const char *previous = TraceFormat("kept");
    EXPECT_STREQ(TraceFormat(nullptr), "Null");
    // The "Null" text must not come from the shared buffer, or the earlier result would have been
    // overwritten.
    EXPECT_STREQ(previous, "kept");
}

TEST(TraceFormat, ResultsShareOneBuffer)
{
    const char *first = TraceFormat("one");
    const char *second = TraceFormat("two");
    // Same pointer, so the first result now reads "two"; a caller that needs both has to copy.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "two");
}

TEST(TraceFormat, CutsAt127Characters)
{
    const std::string longText(200, 'a');
    const std::string result = TraceFormat(longText.c_str());
    EXPECT_EQ(result, std::string(127, 'a'));

    // A line end that would cross the limit loses its line feed, and a
    // conversion past the limit is dropped.
    const std::string nearLimit = std::string(126, 'b') + "\n%d";
    // The 126 letters and the carriage return fill all 127 places, so neither the line feed nor
    // the number gets in.
    EXPECT_EQ(std::string(TraceFormat(nearLimit.c_str(), 12345)), std::string(126, 'b') + "\r");
}

TEST(TraceFormat, StringArgumentIsCut)
{
    const std::string longText(300, 'z');
    const std::string result = TraceFormat("<%s>", longText.c_str());
    EXPECT_EQ(result.size(), 127u);
    EXPECT_EQ(result.front(), '<');
}

TEST(TraceFormat, WidthDoesNotCarryToTheNextConversion)
{
    EXPECT_STREQ(TraceFormat("%08X %X", 1u, 2u), "00000001 2");
}

// Sink callback: context has to be the vector given at registration. The text is copied into a
// string, so later lines cannot change it.
void CollectLine(const char *text, void *context)
{
    static_cast<std::vector<std::string> *>(context)->push_back(text);
}

// Trace sends one debugger line per call: the formatter's text, with every
// argument and the formatter's line-end rule.
TEST(Trace, SendsTheFormattedLine)
{
    std::vector<std::string> lines;
    Kernel32_SetDebugSink(CollectLine, &lines);
    Trace("register item %08X\n", 0x0B070060u);
    Trace("%s = %d, %X\n", "two", -2, 0xABu);
    Trace("plain");
    // Takes the sink out before the vector it points to goes out of scope.
    Kernel32_SetDebugSink(nullptr, nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"register item 0B070060\r\n", "two = -2, AB\r\n", "plain"}));
}

} // namespace
