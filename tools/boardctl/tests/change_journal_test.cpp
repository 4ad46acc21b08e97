// The journal's text as read back from its file: what is wrong with one that
// cannot be read, said with where; and the names of the files beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/boardctl/change_journal.h"

namespace {

using namespace boardctl;

TEST(ParseJournalTest, SaysWhatIsWrongWithATextThatIsNoJournal)
{
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"", "it is empty (0 bytes), not a journal"},
        {R"({"entries": [)", "it is truncated at byte 13 (the text ends inside the journal)"},
        {"{\"entries\": x}", "it is not JSON: the text breaks off at byte 13 of 14"},
        {"[]", "it is JSON but not a journal of boardctl (no \"entries\" list)"},
        {R"({"entries": 1e999})",
         "it is not JSON boardctl can read: [json.exception.out_of_range.406] number overflow parsing '1e999'"},
        {R"({"entries": [{"id": "0x1", "original": 1}, {"id": "x", "original": 1}]})",
         "entry 2 is not an item's original (an id and a value word)"},
    };
    for (const auto &c : cases) {
        std::vector<JournalEntry> entries{{1, "x", 0, 0}};
        std::string error;
        EXPECT_FALSE(ParseJournal(c.text, entries, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(entries.empty()) << c.text;
    }
}

// The temporary file and the lock are named after the journal: a name the
// file system takes (at most 255 bytes) whatever the journal's name length,
// cut where a UTF-8 character starts.
TEST(SiblingPathTest, ANameThatFitsWhateverTheLength)
{
    EXPECT_EQ(SiblingPath("/st/boardctl-journal.json", ".partial").string(),
              "/st/boardctl-journal.json.partial");
    const std::string longest(255, 'j');
    const std::string sibling = SiblingPath("/st/" + longest, ".partial").filename().string();
    EXPECT_EQ(sibling.size(), 255u);
    EXPECT_EQ(sibling, std::string(247, 'j') + ".partial");
    // 246 bytes, then a two-byte character across the cut.
    const std::string wide = std::string(246, 'j') + "\xC3\xA9" + "jjjjjjj";
    EXPECT_EQ(SiblingPath("/st/" + wide, ".partial").filename().string(), std::string(246, 'j') + ".partial");
}

} // namespace
