// boardctl's journal of originals as read back from a file a user may have
// edited: any text is refused or read, never a crash, and what is read is
// written and read again to the same entries.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_target.h"
#include "tools/boardctl/change_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<boardctl::JournalEntry> entries;
    std::string error;
    if (!boardctl::ParseJournal(text, entries, error)) {
        FuzzCheck(!error.empty() && entries.empty(), "a refused journal without a reason, or with entries");
        return 0;
    }
    std::vector<boardctl::JournalEntry> again;
    FuzzCheck(boardctl::ParseJournal(boardctl::JournalText(entries), again, error),
              "a written journal is refused");
    FuzzCheck(again.size() == entries.size(), "a written journal reads back other entries");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        FuzzCheck(again[i].id == entries[i].id && again[i].original == entries[i].original &&
                      again[i].operation == entries[i].operation,
                  "a written entry reads back otherwise");
    }
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    const auto seed = [](const char *name, const std::string &text) {
        return FuzzSeed{name, std::vector<std::uint8_t>(text.begin(), text.end())};
    };
    return {
        seed("empty", R"({"entries": []})"),
        seed("two", R"({"entries": [{"id": "0x0B070061", "name": "CPU C states", "original": 1,
            "operation": ["store"]}, {"id": "0x0B070060", "name": "", "original": 4294967295,
            "operation": ["store", "apply"]}]})"),
        seed("not a journal", R"({"entries": [{"id": 5}]})"),
    };
}
