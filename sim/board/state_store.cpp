/*
 * Keeps byte values under string keys in a map and, where a folder is attached, mirrors each one
 * in a file named after its encoded key. Attaching fills the map from the folder, reads are
 * answered from the map alone, and changes go to disk first and to the map second. The key
 * encoding has to be reversible, since the file name is the one place a key is kept on disk.
 */
#include "sim/board/state_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace sim {

namespace fs = std::filesystem;

namespace {

// Cannot clash with a stored key's file: encodeStateKey turns '.' into %2E, so no encoded name
// starts this way.
constexpr const char *kTemporaryPrefix = ".tmp-";

// Leaves out '.', '/' and '%', so an encoded key stays a single path component and decodes to just
// one key.
bool keptAsIs(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads errno, so it has to be called before anything else can change it.
[[noreturn]] void fail(const std::string &what, const fs::path &path)
{
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

void writeAll(int fd, const std::uint8_t *data, std::size_t length, const fs::path &path)
{
    while (length > 0) {
        ssize_t put = ::write(fd, data, length);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail("write of", path);
        }
        // write may take fewer bytes than asked: with 10 to go and 4 taken, the loop goes on at
        // byte 4 with 6 left.
        data += put;
        length -= static_cast<std::size_t>(put);
    }
}

// Makes a rename or removal durable, since names live in the folder's own data. A folder that
// cannot be opened is skipped without an error.
void syncFolder(const fs::path &folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string encodeStateKey(const std::string &key)
{
    std::string out;
    for (unsigned char c : key) {
        if (keptAsIs(c)) {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::optional<std::string> decodeStateKey(const std::string &fileStem)
{
    std::string out;
    for (std::size_t i = 0; i < fileStem.size(); ++i) {
        if (fileStem[i] != '%') {
            out += fileStem[i];
            continue;
        }
        // Both hex digits must be present: "%4" has size 2 and fails, "%41" has size 3 and yields
        // 'A'.
        if (i + 2 >= fileStem.size()) {
            return std::nullopt;
        }
        int high = hexValue(fileStem[i + 1]), low = hexValue(fileStem[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

void StateStore::attach(const std::optional<fs::path> &folder)
{
    values_.clear();
    interruptAfter_.reset();
    folder_ = folder;
    if (!folder_) {
        return;
    }
    fs::create_directories(*folder_);
    for (const auto &entry : fs::directory_iterator(*folder_)) {
        const std::string fileName = entry.path().filename().string();
        if (fileName.starts_with(kTemporaryPrefix)) {
            fs::remove(entry.path()); // an interrupted write
            continue;
        }
        if (!entry.is_regular_file() || entry.path().extension() != kFileSuffix) {
            continue;
        }
        auto key = decodeStateKey(entry.path().stem().string());
        if (!key) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        values_[*key].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

std::optional<std::vector<std::uint8_t>> StateStore::get(const std::string &key) const
{
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void StateStore::set(const std::string &key, const std::vector<std::uint8_t> &bytes)
{
    // Comes before the map changes, so a store that throws leaves the old value in memory.
    if (folder_) {
        store(key, bytes);
    }
    values_[key] = bytes;
}

void StateStore::erase(const std::string &key)
{
    if (folder_) {
        std::error_code ignored;
        fs::remove(pathOf(key), ignored);
        syncFolder(*folder_);
    }
    values_.erase(key);
}

std::vector<std::string> StateStore::keys() const
{
    std::vector<std::string> out;
    for (const auto &[key, value] : values_) {
        (void)value;
        out.push_back(key);
    }
    return out;
}

fs::path StateStore::pathOf(const std::string &key) const
{
    return folder_.value_or(fs::path{}) / (encodeStateKey(key) + kFileSuffix);
}

void StateStore::store(const std::string &key, const std::vector<std::uint8_t> &bytes)
{
    const fs::path target = pathOf(key);
    // Being in the same folder keeps the rename on one file system; the process id keeps two
    // processes from sharing a temporary file.
    const fs::path temporary =
        *folder_ / (std::string(kTemporaryPrefix) + encodeStateKey(key) + "." + std::to_string(::getpid()));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("create of", temporary);
    }
    if (interruptAfter_) {
        std::size_t part = std::min(*interruptAfter_, bytes.size());
        // Cleared before the throw so that one write alone is interrupted; the partial file stays
        // for the next attach to remove.
        interruptAfter_.reset();
        writeAll(fd, bytes.data(), part, temporary);
        ::close(fd);
        throw StateWriteInterrupted("state write of " + key + " interrupted after " + std::to_string(part) +
                                    " bytes");
    }
    writeAll(fd, bytes.data(), bytes.size(), temporary);
    if (::fsync(fd) != 0) {
        // close may overwrite errno, which fail still has to report.
        int error = errno;
        ::close(fd);
        errno = error;
        fail("fsync of", temporary);
    }
    ::close(fd);
    // The bytes must be synced before this point, or a crash could leave the final name on
    // incomplete contents.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        fail("rename onto", target);
    }
    syncFolder(*folder_);
}

} // namespace sim
