// The board description's text form and the identity check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "components/hwacc_linux/board_description.h"

namespace {

namespace fs = std::filesystem;
using hwacc_board::Space;

// Loads the file named by the HWACC_SHIPPED_BOARD_FILE macro, so an edit to that file that breaks
// its syntax or drops these ranges fails here.
TEST(BoardDescriptionTest, ShippedFormParses)
{
    hwacc_board::Description description;
    std::string reason;
    ASSERT_TRUE(hwacc_board::LoadDescription(HWACC_SHIPPED_BOARD_FILE, description, reason)) << reason;
    EXPECT_EQ(description.identity.vendor, "ZENT");
    EXPECT_EQ(description.identity.name, "MODEL TK77-B R5");
    EXPECT_TRUE(description.Covers(Space::kPort, 0x2E, 2));
    EXPECT_TRUE(description.Covers(Space::kMsr, 0x150, 1));
}

TEST(BoardDescriptionTest, RangesAddUpAndBoundsAreInclusive)
{
    hwacc_board::Description description;
    std::string reason;
    // One text covers the lenient side of the parser: a comment, a blank line, spaces around keys
    // and values, a carriage return at the end of a line, and a port key given twice whose ranges
    // add up.
    ASSERT_TRUE(hwacc_board::ParseDescription("# c\n\n board_vendor =  A B \r\nboard_name=N\n"
                                              "port = 0x80, 0x2E-0x2F\nport=100\nmemory = 0x1000-0x1FFF\n",
                                              description, reason))
        << reason;
    EXPECT_EQ(description.identity.vendor, "A B");
    EXPECT_TRUE(description.Covers(Space::kPort, 0x80, 1));
    EXPECT_FALSE(description.Covers(Space::kPort, 0x80, 4)) << "a dword reaches 0x81-0x83";
    // 0x2F is the last port of the range 0x2E-0x2F and still belongs to it.
    EXPECT_TRUE(description.Covers(Space::kPort, 0x2F, 1));
    EXPECT_FALSE(description.Covers(Space::kPort, 0x30, 1));
    // A number without 0x is decimal: port=100 means 0x64.
    EXPECT_TRUE(description.Covers(Space::kPort, 100, 1));
    // 0x1000 bytes from 0x1000 end at 0x1FFF, the last address of the range; one byte more falls
    // outside.
    EXPECT_TRUE(description.Covers(Space::kMemory, 0x1000, 0x1000));
    EXPECT_FALSE(description.Covers(Space::kMemory, 0x1000, 0x1001));
    EXPECT_FALSE(description.Covers(Space::kMsr, 0x80, 1)) << "spaces are apart";
    EXPECT_FALSE(description.Covers(Space::kMemory, UINT64_MAX, 2)) << "wraps";
}

// Compares whole reason strings, so a changed wording fails too. Lines count from 1, while a
// missing key belongs to no line and is reported without a number. In "msr = 1," the comma opens a
// second, empty range, which is why the quoted text is empty.
TEST(BoardDescriptionTest, MalformedTextsSayWhy)
{
    const struct {
        const char *text;
        const char *reason;
    } cases[] = {
        {"board_name = N\n", "board_vendor missing"},
        {"board_vendor = V\n", "board_name missing"},
        {"board_vendor = V\nboard_vendor = W\nboard_name = N\n", "line 2: board_vendor given twice"},
        {"board_vendor =\nboard_name = N\n", "line 1: board_vendor is empty"},
        {"board_vendor = V\nboard_name = N\nports = 1\n", "line 3: unknown key \"ports\""},
        {"board_vendor = V\nboard_name = N\nport 1\n", "line 3: no '=' in \"port 1\""},
        {"board_vendor = V\nboard_name = N\nport = 0x2G\n", "line 3: malformed range \"0x2G\""},
        {"board_vendor = V\nboard_name = N\nmsr = 5-4\n", "line 3: range \"5-4\" ends before it starts"},
        {"board_vendor = V\nboard_name = N\nmsr = 1,\n", "line 3: malformed range \"\""},
        {"board_vendor = V\nboard_name = N\nmsr = 0x1FFFFFFFFFFFFFFFF\n",
         "line 3: malformed range \"0x1FFFFFFFFFFFFFFFF\""},
    };
    for (const auto &c : cases) {
        hwacc_board::Description description;
        std::string reason;
        EXPECT_FALSE(hwacc_board::ParseDescription(c.text, description, reason)) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
    }
    hwacc_board::Description description;
    std::string reason;
    // A file that cannot be opened is reported as its path followed by the system's error text.
    EXPECT_FALSE(hwacc_board::LoadDescription("/nonexistent/hwacc-board.conf", description, reason));
    EXPECT_EQ(reason, "/nonexistent/hwacc-board.conf: No such file or directory");
}

TEST(BoardDescriptionTest, IdentityUnderRootMatchesOrSaysWhatItFound)
{
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("hwacc-id-" + std::to_string(getpid()));
    fs::create_directories(root / "sys/class/dmi/id");
    std::ofstream(root / "sys/class/dmi/id/board_vendor") << "ZENT\n";
    // The spaces and the newline have to be trimmed for the name to match. The unnamed stream
    // closes at the end of the statement, so the text is in the file before ReadIdentity opens it.
    std::ofstream(root / "sys/class/dmi/id/board_name") << "  MODEL TK77-B R5 \n";
    hwacc_board::Description description;
    std::string reason;
    ASSERT_TRUE(hwacc_board::ParseDescription("board_vendor = ZENT\nboard_name = MODEL TK77-B R5\n", description,
                                              reason));
    hwacc_board::Identity found;
    ASSERT_TRUE(hwacc_board::ReadIdentity(root.string(), found, reason)) << reason;
    EXPECT_TRUE(hwacc_board::Matches(description, found));

    // Opening the stream again empties the file first, so only the R4 name remains.
    std::ofstream(root / "sys/class/dmi/id/board_name") << "MODEL TK77-B R4\n";
    ASSERT_TRUE(hwacc_board::ReadIdentity(root.string(), found, reason));
    EXPECT_FALSE(hwacc_board::Matches(description, found));
    // The text quotes both vendor and name on each side, even though only the name differs.
    EXPECT_EQ(hwacc_board::MismatchText(description, found),
              "found \"ZENT\" \"MODEL TK77-B R4\", expected \"ZENT\" \"MODEL TK77-B R5\"");

    // With one of the two files gone there is no identity to compare, and the reason names the
    // file.
    fs::remove(root / "sys/class/dmi/id/board_vendor");
    EXPECT_FALSE(hwacc_board::ReadIdentity(root.string(), found, reason));
    EXPECT_EQ(reason, (root / "sys/class/dmi/id/board_vendor").string() + ": No such file or directory");
    fs::remove_all(root);
}

} // namespace
