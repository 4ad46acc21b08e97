#include "sim/core/state_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "sim/core/file_reading.h"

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

[[noreturn]] void Fail(const std::string &what, const fs::path &path)
{
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

void WriteAll(int fd, const std::uint8_t *data, std::size_t length, const fs::path &path)
{
    while (length > 0) {
        ssize_t put = ::write(fd, data, length);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            Fail("write of", path);
        }
        data += put;
        length -= static_cast<std::size_t>(put);
    }
}

void SyncFolder(const fs::path &folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The writer's pid in a temporary file's name, or nothing when the name is
// not one of ours.
std::optional<pid_t> TemporaryWriter(const std::string &fileName)
{
    const std::string prefix = StateStore::kTemporaryPrefix;
    if (!fileName.starts_with(prefix)) {
        return std::nullopt;
    }
    std::size_t end = fileName.find('.', prefix.size());
    if (end == std::string::npos || end == prefix.size() || end - prefix.size() > 9) {
        return std::nullopt;
    }
    pid_t pid = 0;
    for (std::size_t i = prefix.size(); i < end; ++i) {
        if (fileName[i] < '0' || fileName[i] > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (fileName[i] - '0');
    }
    return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

bool ProcessAlive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes a temporary file that an interrupted write left behind. A file of
// another live process is left alone (it may not have taken its lock yet);
// any file whose lock is held belongs to a live writer.
void RemoveIfStale(const fs::path &path, pid_t writer)
{
    if (writer != ::getpid() && ProcessAlive(writer)) {
        return;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Failure (a read-only folder) leaves the file; it harms nothing.
        ::unlink(path.c_str());
    }
    ::close(fd);
}

} // namespace

std::string EncodeStateKey(const std::string &key)
{
    std::string out;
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
    std::error_code error;
    const auto status = fs::status(*folder_, error);
    if (status.type() == fs::file_type::not_found) {
        return; // created when something is first stored
    }
    if (status.type() != fs::file_type::directory) {
        throw FileError("state folder " + folder_->string() + " is not a folder");
    }
    std::map<std::string, std::vector<std::uint8_t>> loaded;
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
        const std::string content = ReadRegularFile(entry.path(), kMaxValueBytes);
        loaded[*key].assign(content.begin(), content.end());
    }
    values_ = std::move(loaded);
}

std::optional<std::vector<std::uint8_t>> StateStore::Get(const std::string &key) const
{
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void StateStore::Set(const std::string &key, const std::vector<std::uint8_t> &bytes)
{
    if (folder_) {
        Store(key, bytes);
    }
    values_[key] = bytes;
}

void StateStore::Erase(const std::string &key)
{
    if (folder_ && fs::exists(*folder_)) {
        std::error_code ignored;
        if (fs::remove(PathOf(key), ignored)) {
            SyncFolder(*folder_);
        }
    }
    values_.erase(key);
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
    return folder_.value_or(fs::path{}) / (EncodeStateKey(key) + kFileSuffix);
}

void StateStore::EnsureFolder()
{
    std::error_code error;
    if (fs::is_directory(*folder_, error)) {
        return;
    }
    fs::create_directories(*folder_);
    if (notice_) {
        notice_("created state folder " + folder_->string());
    }
}

void StateStore::Store(const std::string &key, const std::vector<std::uint8_t> &bytes)
{
    EnsureFolder();
    // Closes the file and, unless told to keep it, removes it: a failed
    // write leaves nothing behind.
    struct Temporary {
        fs::path path;
        int fd = -1;
        bool keep = false;
        ~Temporary()
        {
            if (fd >= 0) {
                ::close(fd);
            }
            if (!keep) {
                ::unlink(path.c_str());
            }
        }
    } temporary{*folder_ / (std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "." +
                            std::to_string(++sequence_) + "." + EncodeStateKey(key))};
    const fs::path target = PathOf(key);
    temporary.fd = ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (temporary.fd < 0) {
        temporary.keep = true; // not ours to remove
        Fail("create of", temporary.path);
    }
    // Held until the rename: a cleaner in another run leaves a locked file alone.
    if (::flock(temporary.fd, LOCK_EX) != 0) {
        Fail("lock of", temporary.path);
    }
    if (interruptAfter_) {
        std::size_t part = std::min(*interruptAfter_, bytes.size());
        interruptAfter_.reset();
        WriteAll(temporary.fd, bytes.data(), part, temporary.path);
        temporary.keep = true; // as a process that died here would leave it
        throw StateWriteInterrupted("state write of " + key + " interrupted after " + std::to_string(part) +
                                    " bytes");
    }
    WriteAll(temporary.fd, bytes.data(), bytes.size(), temporary.path);
    if (::fsync(temporary.fd) != 0) {
        Fail("fsync of", temporary.path);
    }
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) {
        Fail("rename onto", target);
    }
    temporary.keep = true;
    SyncFolder(*folder_);
}

} // namespace sim
