#include "tools/boardctl/change_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "tools/common/exit_codes.h"
#include "tools/item_format/item_format.h"
#include "tools/item_format/item_text.h"
#include "tools/item_format/item_value_parser.h"

namespace boardctl {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The lock file and the temporary file get their names by adding ".lock" and ".partial" to this
// one, so they lie in the same folder.
constexpr const char *kJournalName = "boardctl-journal.json";

// A path in a message: control bytes and invalid UTF-8 as \xHH, a
// backslash (a Windows path's separator) as it is.
std::string Shown(const fs::path &path)
{
    return itemhost::EscapeStrayBytes(path.string());
}

// How to get past a journal that cannot be read.
constexpr const char *kRecovery =
    "; move it away (or put back a copy) and boardctl starts a new journal, without the originals it held";

// In the words the board uses for a state folder it cannot use.
[[noreturn]] void Fail(const std::string &what, const fs::path &path, const std::string &reason)
{
    throw Failure(kExitBoard, "state folder " + Shown(path.parent_path()) + ": " + what + " " +
                                  Shown(path.filename()) + ": " + reason);
}

// The bytes of path reach the disk before it returns.
void SyncFile(const fs::path &path)
{
#ifdef _WIN32
    (void)path;
#else
    // Write also calls this for the folder, and a folder can be opened for reading only.
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) {
        // Saved first, because close may change errno before the message is made.
        const int error = errno;
        if (fd >= 0)
            close(fd);
        Fail("cannot keep the journal", path, std::strerror(error));
    }
    close(fd);
#endif
}

// The folder of the journal (the state folder), made when it is not there,
// with the words the board uses for a state folder it cannot use.
void MakeFolder(const fs::path &folder)
{
    std::error_code error;
    // is_symlink looks at the link itself and exists at its target, so both tests together find a
    // link that leads nowhere. It is caught here to name the target in the message.
    if (fs::is_symlink(folder, error) && !fs::exists(folder, error)) {
        throw Failure(kExitBoard, "state folder " + Shown(folder) + ": a symbolic link to " +
                                      Shown(fs::read_symlink(folder, error)) + ", which does not exist");
    }
    // Asked before the folder is made, because afterwards it exists in either case and the note
    // below could not tell whether it is new.
    const bool existed = fs::exists(folder, error);
    fs::create_directories(folder, error);
    if (error)
        throw Failure(kExitBoard,
                      "state folder " + Shown(folder) + ": cannot create the folder: " + error.message());
    if (!existed)
        std::fprintf(stderr, "boardctl: note: created state folder %s\n", Shown(folder).c_str());
}

// Several boardctl processes may change items of one state folder at once:
// each read, change and write of the journal holds this lock.
class JournalLock {
public:
    explicit JournalLock(const fs::path &journal)
    {
        MakeFolder(journal.parent_path());
        const fs::path lock = SiblingPath(journal, ".lock");
#ifdef _WIN32
        handle_ = CreateFileW(lock.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
        OVERLAPPED whole{};
        if (handle_ != INVALID_HANDLE_VALUE && !LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
            CloseHandle(handle_); // the destructor does not run when this throws
            handle_ = INVALID_HANDLE_VALUE;
        }
        if (handle_ == INVALID_HANDLE_VALUE)
            Fail("cannot lock the journal", lock, "the system refused the lock");
#else
        fd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            const int error = errno;
            close(fd_); // the destructor does not run when this throws
            fd_ = -1;
            errno = error;
        }
        if (fd_ < 0)
            Fail("cannot lock the journal", lock, std::strerror(errno));
#endif
    }
    ~JournalLock()
    {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
#else
        if (fd_ >= 0)
            close(fd_); // releases the lock
#endif
    }
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

// Names other than these two are passed over, so an empty list gives 0.
uint32_t OperationBits(const Json &names)
{
    uint32_t bits = 0;
    for (const Json &name : names) {
        if (name == "store")
            bits |= OPERATION_STORE;
        else if (name == "apply")
            bits |= OPERATION_APPLY;
    }
    return bits;
}

Json OperationNames(uint32_t bits)
{
    Json names = Json::array();
    if ((bits & OPERATION_STORE) != 0)
        names.push_back("store");
    if ((bits & OPERATION_APPLY) != 0)
        names.push_back("apply");
    return names;
}

} // namespace

bool ParseJournal(std::string_view text, std::vector<JournalEntry> &entries, std::string &error)
{
    entries.clear();
    if (text.empty()) {
        error = "it is empty (0 bytes), not a journal";
        return false;
    }
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::parse_error &failure) {
        // byte is where the parser stopped, counted from 1; past the end,
        // the text ended inside the journal.
        error = failure.byte > text.size()
                    ? "it is truncated at byte " + std::to_string(text.size()) +
                          " (the text ends inside the journal)"
                    : "it is not JSON: the text breaks off at byte " + std::to_string(failure.byte) + " of " +
                          std::to_string(text.size());
        return false;
    } catch (const Json::exception &failure) {
        // A number past what JSON numbers hold here (1e999).
        error = std::string("it is not JSON boardctl can read: ") + failure.what();
        return false;
    }
    if (!json.is_object() || !json.contains("entries") || !json["entries"].is_array()) {
        error = "it is JSON but not a journal of boardctl (no \"entries\" list)";
        return false;
    }
    for (const Json &entry : json["entries"]) {
        JournalEntry read;
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() ||
            !itemhost::ParseNumber(entry["id"].get<std::string>(), read.id) || !entry.contains("original") ||
            !entry["original"].is_number_unsigned() || entry["original"].get<uint64_t>() > UINT32_MAX) {
            error = "entry " + std::to_string(entries.size() + 1) +
                    " is not an item's original (an id and a value word)";
            entries.clear();
            return false;
        }
        read.original = entry["original"].get<uint32_t>();
        if (entry.contains("name") && entry["name"].is_string())
            read.name = entry["name"].get<std::string>();
        if (entry.contains("operation") && entry["operation"].is_array())
            read.operation = OperationBits(entry["operation"]);
        entries.push_back(read);
    }
    return true;
}

std::string JournalText(const std::vector<JournalEntry> &entries)
{
    Json list = Json::array();
    for (const JournalEntry &entry : entries) {
        list.push_back({{"id", itemhost::FormatId(entry.id)},
                        {"name", entry.name},
                        {"original", entry.original},
                        {"operation", OperationNames(entry.operation)}});
    }
    // Names are escaped texts; the replacement only guards a stray byte.
    return Json{{"entries", list}}.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

fs::path SiblingPath(const fs::path &path, std::string_view suffix)
{
    // Most file systems take names of up to 255 bytes: the name is cut
    // (at a UTF-8 character's start) so that it still fits with the suffix.
    constexpr size_t kLongestName = 255;
    std::string name = path.filename().string();
    const size_t room = kLongestName - std::min(kLongestName, suffix.size());
    if (name.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return path.parent_path() / (name + std::string(suffix));
}

// A folder given by the user wins, then comes the user's state directory. With HOME=/home/me and
// no XDG_STATE_HOME the journal lies in /home/me/.local/state/boardctl.
fs::path JournalPath(const std::string &stateFolder)
{
    if (!stateFolder.empty())
        return fs::path(stateFolder) / kJournalName;
#ifdef _WIN32
    const char *base = std::getenv("LOCALAPPDATA");
    if (base != nullptr && base[0] != '\0')
        return fs::path(base) / "boardctl" / kJournalName;
#else
    const char *state = std::getenv("XDG_STATE_HOME");
    // A relative path is skipped, as the XDG rules ask, and HOME is tried next.
    if (state != nullptr && state[0] == '/')
        return fs::path(state) / "boardctl" / kJournalName;
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return fs::path(home) / ".local" / "state" / "boardctl" / kJournalName;
#endif
    throw Failure(kExitBoard, "no place for the journal of originals: give --state, or set HOME");
}

ChangeJournal::ChangeJournal(fs::path path) : path_(std::move(path))
{
    Read();
}

void ChangeJournal::Read()
{
    entries_.clear();
    std::error_code error;
    const fs::file_status status = fs::status(path_, error);
    if (!fs::exists(status)) {
        // Not there (a missing folder on the way too): no entries yet.
        if (!fs::status_known(status))
            Fail("cannot read the journal", path_, error.message());
        return;
    }
    if (fs::is_directory(status))
        Fail("cannot read the journal", path_, std::string("it is a folder, not a file") + kRecovery);
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        Fail("cannot read the journal", path_, std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        Fail("cannot read the journal", path_, std::strerror(errno != 0 ? errno : EIO));
    std::string why;
    if (!ParseJournal(text.str(), entries_, why))
        Fail("cannot read the journal", path_, why + kRecovery);
}

// The pointer leads into the vector, so it holds until the next Note or Forget, both of which fill
// the vector anew.
const JournalEntry *ChangeJournal::Find(uint32_t id) const
{
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [id](const JournalEntry &e) { return e.id == id; });
    return found != entries_.end() ? &*found : nullptr;
}

void ChangeJournal::Note(uint32_t id, const std::string &name, uint32_t original, uint32_t operation)
{
    const JournalLock lock(path_);
    Read(); // what other processes wrote since
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [id](const JournalEntry &e) { return e.id == id; });
    // The first original stays. If an item is noted with 5 and store, then with 7 and apply, the
    // entry keeps 5 and has both bits. When no bit is new, the file is left as it is.
    if (found != entries_.end()) {
        if ((found->operation | operation) == found->operation)
            return;
        found->operation |= operation;
    } else {
        entries_.push_back({id, name, original, operation});
    }
    Write();
}

bool ChangeJournal::Forget(uint32_t id)
{
    const JournalLock lock(path_);
    Read();
    if (std::erase_if(entries_, [id](const JournalEntry &e) { return e.id == id; }) == 0)
        return false;
    Write();
    return true;
}

void ChangeJournal::Write() const
{
    const std::string text = JournalText(entries_);
    std::error_code error;
    // A whole new file, made durable, then renamed over the old one: a
    // crash leaves the old journal or the new one, never a part.
    const fs::path temporary = SiblingPath(path_, ".partial");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            Fail("cannot keep the journal", temporary, std::strerror(errno));
        out << text;
        out.close();
        if (!out)
            Fail("cannot keep the journal", temporary, std::strerror(errno != 0 ? errno : EIO));
    }
    SyncFile(temporary);
    fs::rename(temporary, path_, error);
    if (error)
        Fail("cannot keep the journal", path_, error.message());
    SyncFile(path_.parent_path());
}

} // namespace boardctl
