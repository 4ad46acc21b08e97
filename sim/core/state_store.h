// What the firmware persists across tool runs: key -> bytes, one file per
// key in the state folder. Every change is written atomically (temporary
// file in the same folder, fsync, rename, fsync of the folder), so a run
// that dies mid-write leaves the previous contents.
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

class StateStore {
public:
    static constexpr const char *kFileSuffix = ".state";
    // Temporary files are named kTemporaryPrefix + writer's pid + "." + sequence
    // + "." + key, and their writer holds an flock on them until the rename.
    static constexpr const char *kTemporaryPrefix = ".simboard-tmp.";
    // The largest value a state file may hold.
    static constexpr std::uint64_t kMaxValueBytes = std::uint64_t{64} << 20;

    using NoticeReceiver = std::function<void(const std::string &text)>;

    // Drops everything held; with a folder, loads every stored key from it
    // and removes our own temporary files that an interrupted write left
    // behind (never one that a live writer holds). Without one nothing
    // persists. Throws when a state file cannot be read.
    void Attach(const std::optional<std::filesystem::path> &folder);
    const std::optional<std::filesystem::path> &Folder() const { return folder_; }
    // Told when the folder is created.
    void SetNoticeReceiver(NoticeReceiver receiver) { notice_ = std::move(receiver); }

    std::optional<std::vector<std::uint8_t>> Get(const std::string &key) const;
    void Set(const std::string &key, const std::vector<std::uint8_t> &bytes);
    void Erase(const std::string &key);
    std::vector<std::string> Keys() const;

    // The file that holds key in the folder.
    std::filesystem::path PathOf(const std::string &key) const;

    // Test hook: the next write stops after this many bytes of its temporary
    // file and throws StateWriteInterrupted; nothing changes in memory.
    void InterruptNextWriteAfter(std::size_t bytes) { interruptAfter_ = bytes; }

private:
    void Store(const std::string &key, const std::vector<std::uint8_t> &bytes);
    void EnsureFolder();

    std::optional<std::filesystem::path> folder_;
    std::map<std::string, std::vector<std::uint8_t>> values_;
    std::optional<std::size_t> interruptAfter_;
    NoticeReceiver notice_;
    std::uint64_t sequence_ = 0;
};

// Key <-> file name: letters, digits, '-' and '_' stay, every other byte is %XX.
std::string EncodeStateKey(const std::string &key);
std::optional<std::string> DecodeStateKey(const std::string &fileStem);

} // namespace sim

#endif
