// The journal of originals that makes every change undoable: before an
// item is first stored or applied, its value then and the way it is set are
// written durably, before the change reaches the item. `changes` lists the
// items that differ from their originals, `restore` sets them back.
#ifndef TOOLS_BOARDCTL_CHANGE_JOURNAL_H
#define TOOLS_BOARDCTL_CHANGE_JOURNAL_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace boardctl {

struct JournalEntry {
    uint32_t id = 0;
    std::string name;       // escaped, as shown; empty for an item without a name
    uint32_t original = 0;  // the value word before the first change
    uint32_t operation = 0; // every operation bit the item was set with since
};

// The entries of a journal's text; false with error set when the text is
// not a journal (empty, truncated at byte N, edited by hand).
bool ParseJournal(std::string_view text, std::vector<JournalEntry> &entries, std::string &error);

// The journal's text of entries; ParseJournal reads back the same entries.
std::string JournalText(const std::vector<JournalEntry> &entries);

// A file beside path, named after it with suffix (".partial", ".lock"):
// the name is shortened where it would be longer than a file system takes.
std::filesystem::path SiblingPath(const std::filesystem::path &path, std::string_view suffix);

// In the state folder when one is given; otherwise in the user's state
// directory ($XDG_STATE_HOME or ~/.local/state, %LOCALAPPDATA% on Windows).
std::filesystem::path JournalPath(const std::string &stateFolder);

class ChangeJournal {
public:
    // Reads the journal at path (none there: empty). Failure(kExitBoard)
    // naming the file when it cannot be read or is not a journal.
    explicit ChangeJournal(std::filesystem::path path);

    const std::vector<JournalEntry> &Entries() const { return entries_; }
    const JournalEntry *Find(uint32_t id) const;

    // Notes the item's original (first change only) or adds operation bits,
    // and makes the journal durable before it returns; under a lock, over
    // what other processes wrote, so no process's entry is lost. Failure(kExitBoard)
    // with the file and the system's reason when it cannot.
    void Note(uint32_t id, const std::string &name, uint32_t original, uint32_t operation);

    // Forgets the entry (a restored item) and writes the journal again;
    // false when there was none (another process forgot it).
    bool Forget(uint32_t id);

private:
    void Read();
    void Write() const; // under the lock

    std::filesystem::path path_;
    std::vector<JournalEntry> entries_;
};

} // namespace boardctl

#endif
