/*
 * Keeps a map from key to value over a folder of files and loads the values on demand. Attach
 * fills values_ with the keys it finds; an entry without bytes is a known key whose file is still
 * to be read. Get and Take work from that map, while Update goes back to the file under the
 * folder's lock, hands its content to the change and then brings the map up to date. Set is an
 * Update that ignores the current value.
 */
#include "sim/core/state_store.h"

#include <new>

#include <cstdio>
#include <system_error>
#include <utility>

#include "sim/core/file_reading.h"
#include "sim/core/state_store_system.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

bool KeptAsIs(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The writer's pid in a temporary file's name, or nothing when the name is
// not one of ours.
std::optional<ProcessId> TemporaryWriter(const std::string &fileName)
{
    const std::string prefix = StateStore::kTemporaryPrefix;
    if (!fileName.starts_with(prefix)) {
        return std::nullopt;
    }
    std::size_t end = fileName.find('.', prefix.size());
    // The pid runs to the next dot, as in ".simboard-tmp.4711.3.key". Nine digits at most keep it
    // to 999999999, which a signed 32-bit integer can hold.
    if (end == std::string::npos || end == prefix.size() || end - prefix.size() > 9) {
        return std::nullopt;
    }
    ProcessId pid = 0;
    for (std::size_t i = prefix.size(); i < end; ++i) {
        if (fileName[i] < '0' || fileName[i] > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + static_cast<ProcessId>(fileName[i] - '0');
    }
    return pid > 0 ? std::optional<ProcessId>(pid) : std::nullopt;
}

} // namespace

std::string EncodeStateKey(const std::string &key)
{
    std::string out;
    // With a signed char, byte 0xC3 would be sign-extended and not print as %C3. The percent sign
    // itself becomes %25, so decoding is unambiguous.
    for (unsigned char c : key) {
        if (KeptAsIs(c)) {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::optional<std::string> DecodeStateKey(const std::string &fileStem)
{
    std::string out;
    for (std::size_t i = 0; i < fileStem.size(); ++i) {
        if (fileStem[i] != '%') {
            out += fileStem[i];
            continue;
        }
        // Both digits must be present: "%4" has size 2 and i + 2 = 2, so it is refused, while
        // "%41" with size 3 passes.
        if (i + 2 >= fileStem.size()) {
            return std::nullopt;
        }
        int high = HexValue(fileStem[i + 1]), low = HexValue(fileStem[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

void StateStore::Attach(const std::optional<fs::path> &folder)
{
    values_.clear();
    interruptAfter_.reset();
    folder_ = folder;
    if (!folder_) {
        return;
    }
    const PathKind kind = KindOf(*folder_);
    if (kind == PathKind::kMissing) {
        return; // created when something is first stored
    }
    if (kind != PathKind::kFolder) {
        throw FileError("state folder " + folder_->string() + " is not a folder");
    }
    // Built aside and moved in at the end, so a file that makes the attach throw leaves values_
    // empty and not half filled.
    std::map<std::string, std::optional<std::vector<std::uint8_t>>> found;
    for (const auto &entry : fs::directory_iterator(*folder_)) {
        const std::string fileName = entry.path().filename().string();
        if (auto writer = TemporaryWriter(fileName)) {
            RemoveIfStale(entry.path(), *writer);
            continue;
        }
        if (entry.path().extension() != kFileSuffix) {
            continue;
        }
        auto key = DecodeStateKey(entry.path().stem().string());
        if (!key) {
            continue;
        }
        // Looked at now (a folder, a FIFO or a file too large is an error
        // of the attach), read when asked for.
        (void)RegularFileSize(entry.path(), kMaxValueBytes);
        found[*key];
    }
    values_ = std::move(found);
}

std::optional<std::vector<std::uint8_t>> StateStore::Get(const std::string &key) const
{
    // A key that another process stored after Attach is not found here until an Update of that key
    // has read the folder.
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    if (!it->second) {
        // The bytes are kept for the next call; if the read throws, the entry stays unread and a
        // later Get tries again.
        it->second = ReadRegularFileBytes(PathOf(key), kMaxValueBytes);
    }
    return it->second;
}

std::optional<std::vector<std::uint8_t>> StateStore::Take(const std::string &key)
{
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    if (!it->second) {
        return ReadRegularFileBytes(PathOf(key), kMaxValueBytes);
    }
    // The key stays in the map and in Keys(); only its bytes leave.
    return std::exchange(it->second, std::nullopt);
}

void StateStore::Set(const std::string &key, const std::vector<std::uint8_t> &bytes)
{
    // Because this goes through Update, bytes equal to those already in the folder are not written
    // again.
    Update(key, [&](const std::optional<Bytes> &) { return std::optional<Bytes>(bytes); });
}

std::optional<StateStore::Bytes> StateStore::Update(const std::string &key, const Change &change)
{
    if (!folder_) {
        if (auto next = change(Get(key))) {
            values_[key] = std::move(*next);
        }
        return Get(key);
    }
    bool written = false;
    try {
        // The folder must exist before the lock is taken, since the lock file lives in it. The
        // read follows the lock, so the change starts from what another process last wrote, and no
        // run that takes the lock can write in between.
        EnsureFolder();
        const FolderLock lock(*folder_ / kLockFileName);
        Step();
        std::optional<Bytes> current = ReadFromFolder(key);
        std::optional<Bytes> next = change(current);
        // When the change gives nothing, the current value is kept, returned and noted in the map.
        if (!next) {
            next = std::move(current);
        } else if (next != current) {
            Store(key, *next);
            written = true;
        }
        if (next && next->size() > kHeldValueBytes) {
            values_[key].reset(); // the caller has it; Get reads the file again
        } else if (next) {
            values_[key] = *next;
        } else {
            // Neither the folder nor the change has a value, so a key that another process erased
            // is dropped from the map as well.
            values_.erase(key);
        }
        return next;
    } catch (const StateWriteInterrupted &) {
        // Caught ahead of std::exception, its base, so that it passes through unchanged and does
        // not become a StateError.
        throw;
    } catch (const std::bad_alloc &) {
        // Say what the folder holds: the new value once it was written.
        if (written) {
            throw StateError("state folder " + folder_->string() + ": " + PathOf(key).filename().string() +
                             " was kept, but the board ran out of memory for its own copy of it");
        }
        FailToKeep(key, "out of memory while reading or changing it");
    } catch (const std::exception &error) {
        FailToKeep(key, error.what());
    }
}

void StateStore::Erase(const std::string &key)
{
    std::error_code error;
    if (folder_ && KindOf(*folder_) == PathKind::kFolder) {
        try {
            const FolderLock lock(*folder_ / kLockFileName);
            Step();
            // When the file is already gone, remove gives false without an error, and the key
            // counts as erased.
            if (fs::remove(PathOf(key), error)) {
                SyncFolder(*folder_);
                Step();
            } else if (error) {
                throw std::system_error(error, "removal of " + PathOf(key).string());
            }
        } catch (const std::exception &failure) {
            FailToKeep(key, failure.what());
        }
    }
    // FailToKeep does not return, so after a failed removal the key stays in the map.
    values_.erase(key);
}

std::optional<StateStore::Bytes> StateStore::ReadFromFolder(const std::string &key) const
{
    const fs::path path = PathOf(key);
    if (KindOf(path) == PathKind::kMissing) {
        return std::nullopt;
    }
    return ReadRegularFileBytes(path, kMaxValueBytes);
}

void StateStore::FailToKeep(const std::string &key, const std::string &reason) const
{
    throw StateError("state folder " + folder_->string() + ": " + PathOf(key).filename().string() +
                     " not kept: " + reason);
}

std::vector<std::string> StateStore::Keys() const
{
    std::vector<std::string> out;
    for (const auto &[key, value] : values_) {
        (void)value;
        out.push_back(key);
    }
    return out;
}

fs::path StateStore::PathOf(const std::string &key) const
{
    // A slash in a key becomes %2F and so opens no subfolder. Without a folder the result is a
    // bare file name.
    return folder_.value_or(fs::path{}) / (EncodeStateKey(key) + kFileSuffix);
}

void StateStore::EnsureFolder()
{
    std::error_code error;
    if (KindOf(*folder_) == PathKind::kFolder) {
        return;
    }
    if (KindOf(*folder_, false) == PathKind::kSymbolicLink) {
        throw std::runtime_error("the folder is a symbolic link to " +
                                 fs::read_symlink(*folder_, error).string() + ", which does not exist");
    }
    // Missing parent folders are created too. A failure thrown here reaches the handlers in
    // Update, which turn it into a StateError.
    fs::create_directories(*folder_, error);
    if (error) {
        throw std::system_error(error, "cannot create the folder");
    }
    if (notice_) {
        notice_("created state folder " + folder_->string());
    }
}

} // namespace sim
