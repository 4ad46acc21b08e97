// boardctl's journal of originals as read back from a file a user may have
// edited: any text is refused or read, never a crash, and what is read is
// written and read again to the same entries. The same text as the journal
// file of a state folder, beside a temporary file an interrupted write left
// and a lock file of stale bytes: a journal that cannot be read is refused
// and left as it was; one that can takes a new entry and forgets it again,
// each time replacing the file whole, removing the temporary file and
// leaving the lock free.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_target.h"
#include "include/itemhub.h"
#include "tools/boardctl/change_journal.h"
#include "tools/common/exit_codes.h"

namespace {

namespace fs = std::filesystem;

// The state folder of this process, in memory where the system has a
// memory file system (a journal's write syncs it).
const fs::path &Folder()
{
    // Removed with the process.
    static const struct Made {
        fs::path path;
        Made()
        {
            std::error_code error;
            const fs::path base =
                fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
            path = base / ("journal-fuzz." + std::to_string(getpid()));
            fs::create_directories(path);
        }
        ~Made()
        {
            std::error_code error;
            fs::remove_all(path, error);
        }
    } folder;
    return folder.path;
}

void WriteFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    FuzzCheck(static_cast<bool>(out), "the journal's folder cannot be written");
}

std::string FileText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool LockIsFree(const fs::path &lock)
{
    const int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// The entries the journal file holds now, or a fault when it is not one.
std::vector<boardctl::JournalEntry> FileEntries(const fs::path &path)
{
    std::vector<boardctl::JournalEntry> entries;
    std::string error;
    FuzzCheck(boardctl::ParseJournal(FileText(path), entries, error), "a journal written is not a journal");
    return entries;
}

bool SameEntries(const std::vector<boardctl::JournalEntry> &a, const std::vector<boardctl::JournalEntry> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
        return x.id == y.id && x.original == y.original && x.operation == y.operation;
    });
}

void CheckJournalFile(const std::string &text, bool readable, const std::vector<boardctl::JournalEntry> &entries)
{
    const fs::path path = Folder() / "boardctl-journal.json";
    const fs::path partial = boardctl::SiblingPath(path, ".partial");
    const fs::path lock = boardctl::SiblingPath(path, ".lock");
    WriteFile(path, text);
    WriteFile(partial, text.substr(0, text.size() / 2));
    WriteFile(lock, text.substr(text.size() / 2));
    try {
        boardctl::ChangeJournal journal(path);
        FuzzCheck(readable, "a journal file that is not a journal is read");
        FuzzCheck(SameEntries(journal.Entries(), entries), "a journal file reads as other entries than its text");
        std::uint32_t id = 0x0B070061;
        while (journal.Find(id) != nullptr)
            ++id;
        journal.Note(id, "fuzz", 7, OPERATION_STORE);
        std::vector<boardctl::JournalEntry> noted = entries;
        noted.push_back({id, "fuzz", 7, OPERATION_STORE});
        FuzzCheck(SameEntries(FileEntries(path), noted), "a noted entry is not in the journal file as noted");
        FuzzCheck(!fs::exists(partial), "a journal's write leaves its temporary file");
        FuzzCheck(LockIsFree(lock), "a journal's write leaves its lock taken");
        FuzzCheck(journal.Forget(id), "a noted entry cannot be forgotten");
        FuzzCheck(SameEntries(FileEntries(path), entries), "a forgotten entry stays in the journal file");
        FuzzCheck(LockIsFree(lock), "a journal's forgetting leaves its lock taken");
    } catch (const boardctl::Failure &failure) {
        FuzzCheck(!readable, "a readable journal file is refused");
        FuzzCheck(failure.Code() == boardctl::kExitBoard &&
                      std::string_view(failure.what()).find("cannot read the journal") != std::string_view::npos,
                  "a journal file that is not a journal is refused without saying so");
        FuzzCheck(FileText(path) == text, "a refused journal file is changed");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<boardctl::JournalEntry> entries;
    std::string error;
    if (!boardctl::ParseJournal(text, entries, error)) {
        FuzzCheck(!error.empty() && entries.empty(), "a refused journal without a reason, or with entries");
        CheckJournalFile(text, false, entries);
        return 0;
    }
    CheckJournalFile(text, true, entries);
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
