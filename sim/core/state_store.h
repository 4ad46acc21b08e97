// What the firmware persists across tool runs: key -> bytes, one file per
// key in the state folder. Every change is written atomically (temporary
// file in the same folder, fsync, rename, fsync of the folder), so a run
// that dies mid-write leaves the previous contents. A change reads the
// key's file again and writes it under the folder's lock (kLockFileName),
// so that changes from runs in other processes are kept, not overwritten.
//
// Attaching only reads: a folder that does not exist is created when
// something is first stored, and a read-only folder serves runs that store
// nothing.
#ifndef SIM_CORE_STATE_STORE_H
#define SIM_CORE_STATE_STORE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// Thrown by a write that a test made stop part way, as if the process died there.
struct StateWriteInterrupted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value that could not be kept: the text names the folder, the file and
// the system's reason.
struct StateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class StateStore {
public:
    static constexpr const char *kFileSuffix = ".state";
    // Temporary files are named kTemporaryPrefix + writer's pid + "." + sequence
    // + "." + key, and their writer holds an flock on them until the rename.
    static constexpr const char *kTemporaryPrefix = ".simboard-tmp.";
    // Locked (flock, LockFileEx) around every change: read, change, write.
    static constexpr const char *kLockFileName = ".simboard-lock";
    // The largest value a state file may hold.
    static constexpr std::uint64_t kMaxValueBytes = std::uint64_t{64} << 20;
    // A larger value that Update wrote (the flash) is not held by the store
    // as well as by its caller.
    static constexpr std::size_t kHeldValueBytes = std::size_t{1} << 20;

    using NoticeReceiver = std::function<void(const std::string &text)>;
    using Bytes = std::vector<std::uint8_t>;
    // Given what the folder holds for a key now (nothing: never stored or
    // erased), gives the new value, or nothing to leave the key as it is.
    using Change = std::function<std::optional<Bytes>(const std::optional<Bytes> &current)>;
    // Test hook: called after each step of a change (lock taken, temporary
    // file created, each block written, synced, renamed, folder synced), a
    // point at which a process may die.
    using StepHook = std::function<void()>;

    // Drops everything held; with a folder, notes every stored key in it
    // and removes our own temporary files that an interrupted write left
    // behind (never one that a live writer holds). Without one nothing
    // persists. A key's file is read when the key is first asked for
    // (Get, Take): a board that never reaches its flash never reads the
    // flash's 24 MiB.
    void Attach(const std::optional<std::filesystem::path> &folder);
    const std::optional<std::filesystem::path> &Folder() const { return folder_; }
    // Told when the folder is created.
    void SetNoticeReceiver(NoticeReceiver receiver) { notice_ = std::move(receiver); }

    // The value as stored or as last changed by this store. Throws when its
    // state file cannot be read.
    std::optional<std::vector<std::uint8_t>> Get(const std::string &key) const;
    // The same value, handed over: the store holds no copy of it (a later
    // Get reads the file again).
    std::optional<std::vector<std::uint8_t>> Take(const std::string &key);
    void Set(const std::string &key, const std::vector<std::uint8_t> &bytes);
    // Applies change to what the folder holds now (without a folder: to
    // what this store holds) and returns the value the key holds after.
    // A failure to keep the value throws StateError and changes nothing.
    std::optional<Bytes> Update(const std::string &key, const Change &change);
    void Erase(const std::string &key);
    std::vector<std::string> Keys() const;

    // The file that holds key in the folder.
    std::filesystem::path PathOf(const std::string &key) const;

    // Test hook: the next write stops after this many bytes of its temporary
    // file and throws StateWriteInterrupted; nothing changes in memory.
    void InterruptNextWriteAfter(std::size_t bytes) { interruptAfter_ = bytes; }
    void SetStepHook(StepHook hook) { stepHook_ = std::move(hook); }

private:
    // A failure while keeping key, as a StateError naming folder and file.
    [[noreturn]] void FailToKeep(const std::string &key, const std::string &reason) const;
    std::optional<Bytes> ReadFromFolder(const std::string &key) const;
    void Store(const std::string &key, const std::vector<std::uint8_t> &bytes);
    void EnsureFolder();
    void Step() const
    {
        if (stepHook_) {
            stepHook_();
        }
    }

    std::optional<std::filesystem::path> folder_;
    // Every key the store knows; a value not read yet (or taken) is empty.
    mutable std::map<std::string, std::optional<std::vector<std::uint8_t>>> values_;
    std::optional<std::size_t> interruptAfter_;
    NoticeReceiver notice_;
    StepHook stepHook_;
    std::uint64_t sequence_ = 0;
};

// Key <-> file name: letters, digits, '-' and '_' stay, every other byte is %XX.
std::string EncodeStateKey(const std::string &key);
std::optional<std::string> DecodeStateKey(const std::string &fileStem);

} // namespace sim

#endif
