// What the firmware persists across tool runs: key -> bytes, one file per
// key in the state folder. Every change is written atomically (temporary
// file in the same folder, fsync, rename, fsync of the folder), so a run
// that dies mid-write leaves the previous contents.
#ifndef SIM_BOARD_STATE_STORE_H
#define SIM_BOARD_STATE_STORE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

    // Drops everything held; with a folder, loads every stored key from it
    // (creating the folder if needed) and removes temporary files that an
    // interrupted write left behind. Without one nothing persists.
    void attach(const std::optional<std::filesystem::path> &folder);
    const std::optional<std::filesystem::path> &folder() const { return folder_; }

    std::optional<std::vector<std::uint8_t>> get(const std::string &key) const;
    void set(const std::string &key, const std::vector<std::uint8_t> &bytes);
    void erase(const std::string &key);
    std::vector<std::string> keys() const;

    // The file that holds key in the folder.
    std::filesystem::path pathOf(const std::string &key) const;

    // Test hook: the next write stops after this many bytes of its temporary
    // file and throws StateWriteInterrupted; nothing changes in memory.
    void interruptNextWriteAfter(std::size_t bytes) { interruptAfter_ = bytes; }

private:
    void store(const std::string &key, const std::vector<std::uint8_t> &bytes);

    std::optional<std::filesystem::path> folder_;
    std::map<std::string, std::vector<std::uint8_t>> values_;
    std::optional<std::size_t> interruptAfter_;
};

// Key <-> file name: letters, digits, '-' and '_' stay, every other byte is %XX.
std::string encodeStateKey(const std::string &key);
std::optional<std::string> decodeStateKey(const std::string &fileStem);

} // namespace sim

#endif
