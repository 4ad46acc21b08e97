/*
 * Makes, stores and checks the two access tokens. LoadOrMakeTokens reads the token file and has
 * ParseTokenFile turn it into digests; if there is no file, or new tokens are asked for, it draws
 * random tokens, hashes them and puts the digests on disk through a temporary file. The plain
 * tokens leave only in the result of the run that made them, since they cannot be had back from
 * the digests. CheckToken later hashes a presented token and compares it with both digests. File
 * and system errors end in a thrown Failure, while a malformed text comes back from ParseTokenFile
 * as an error string.
 */
#include "tools/boardctl/serve/token_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "tools/common/exit_codes.h"
#include "tools/item_format/item_text.h"

namespace boardctl::serve {
namespace {

namespace fs = std::filesystem;
// Written by TokenFileText and demanded by ParseTokenFile, so changing it makes existing token
// files unreadable.
constexpr const char *kFormat = "boardctl-serve-tokens/1";
// The prefix is part of the token and is hashed with it. It tells a person which token is which;
// CheckToken goes by the digest alone.
constexpr const char *kReadOnlyPrefix = "ro_";
constexpr const char *kReadWritePrefix = "rw_";

// Two lower-case digits for each byte, high half first: 0xA5 becomes "a5". DigestFromHex reads the
// same order back.
std::string Hex(const uint8_t *bytes, size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::optional<TokenDigest> DigestFromHex(const nlohmann::json &value)
{
    if (!value.is_string())
        return std::nullopt;
    // get_ref throws on a value of another type, so the string check has to come first.
    const std::string &text = value.get_ref<const std::string &>();
    if (text.size() != 64)
        return std::nullopt;
    TokenDigest digest{};
    for (size_t i = 0; i < 64; ++i) {
        const char c = text[i];
        const int nibble = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (nibble < 0)
            return std::nullopt;
        // Even positions fill the high half of a byte and odd ones the low half: "a5" gives 0xA0,
        // then 0xA5. The OR relies on the digest starting as zeros.
        digest[i / 2] = static_cast<uint8_t>(digest[i / 2] | (nibble << (i % 2 == 0 ? 4 : 0)));
    }
    return digest;
}

std::string Reason(int error)
{
    return std::strerror(error);
}

// Only throws; callers close descriptors and remove temporary files before calling it, and save
// errno before that cleanup can change it.
[[noreturn]] void Fail(const fs::path &file, const std::string &what)
{
    throw tools::Failure(tools::kExitBoard,
                         "token file " + itemhost::EscapeStrayBytes(file.string()) + ": " + what);
}

// 32 random bytes become 64 hex digits behind the prefix, 67 characters in all.
std::string RandomToken(const char *prefix)
{
    uint8_t bytes[32];
    size_t got = 0;
    // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop runs
    // until the buffer is full.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw tools::Failure(tools::kExitInternal,
                                 "the system's random source gave no bytes for the tokens: " + Reason(errno));
        got += static_cast<size_t>(n);
    }
    std::string token = prefix + Hex(bytes, sizeof bytes);
    // A plain memset on a buffer that is about to go out of scope could be optimised away; this
    // call is not.
    OPENSSL_cleanse(bytes, sizeof bytes);
    return token;
}

// On success the descriptor stays open for the caller to sync and close; on failure it is closed
// here before the throw.
void WriteAll(int fd, const std::string &text, const fs::path &file)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            Fail(file, "cannot write: " + Reason(error));
        }
        done += static_cast<size_t>(n);
    }
}

// A file of the folder's own, created whole under a private name first, so
// that the token file is either absent or complete.
fs::path WriteTemporary(const fs::path &folder, const std::string &text)
{
    // The process id keeps two servers starting at once from sharing a name. The file must be in
    // the target folder because rename and link do not work across file systems.
    const fs::path temporary = folder / (std::string(kTokenFileName) + ".new-" + std::to_string(getpid()));
    // A file left by an earlier process with the same id would make the O_EXCL open below fail.
    unlink(temporary.c_str());
    // The mode is given at creation, so there is no moment at which others could open the file.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        Fail(temporary, "cannot create: " + Reason(errno));
    WriteAll(fd, text, temporary);
    // The contents must reach the disk before the final name points to them, or a crash could
    // leave that name on an incomplete file.
    if (fsync(fd) != 0 || close(fd) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        Fail(temporary, "cannot write: " + Reason(error));
    }
    return temporary;
}

// Syncing a file does not cover its directory entry; the folder needs its own fsync for the new
// name to survive a crash.
void SyncFolder(const fs::path &folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            close(fd);
        Fail(folder, "the folder cannot be synced: " + Reason(error));
    }
    close(fd);
}

// Returns nullopt only when the file does not exist. Any other trouble throws, so an existing but
// unusable file is not taken for a first start.
std::optional<std::string> ReadFile(const fs::path &file)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        Fail(file, "cannot open: " + Reason(errno));
    }
    struct stat status {};
    // The open descriptor is examined rather than the path, so the file checked is the file read.
    // The size limit also bounds the buffer below.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > 4096) {
        close(fd);
        Fail(file, "not a token file (a regular file of at most 4096 bytes)");
    }
    // Any permission bit for group or others is refused: mode 0640 leaves 040 under the mask and
    // is reported as 640.
    if ((status.st_mode & 077) != 0) {
        close(fd);
        char mode[16];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(status.st_mode & 0777));
        Fail(file, std::string("others may read it (mode ") + mode +
                       "): chmod 600 it, or remove it to make new tokens");
    }
    std::string text(static_cast<size_t>(status.st_size), '\0');
    const ssize_t n = read(fd, text.data(), text.size());
    const int error = errno;
    close(fd);
    if (n < 0)
        Fail(file, "cannot read: " + Reason(error));
    text.resize(static_cast<size_t>(n));
    return text;
}

} // namespace

ParsedTokens ParseTokenFile(std::string_view text)
{
    // The final false makes the parser return a discarded value for bad JSON instead of throwing.
    const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return {std::nullopt, "not a JSON object"};
    const auto format = json.find("format");
    if (format == json.end() || *format != kFormat)
        return {std::nullopt, std::string("no \"format\": \"") + kFormat + "\""};
    const auto readOnly = json.find("read-only");
    const auto readWrite = json.find("read-write");
    if (readOnly == json.end() || readWrite == json.end())
        return {std::nullopt, "a \"read-only\" or \"read-write\" digest is missing"};
    const std::optional<TokenDigest> ro = DigestFromHex(*readOnly);
    const std::optional<TokenDigest> rw = DigestFromHex(*readWrite);
    if (!ro || !rw)
        return {std::nullopt, "a digest is not 64 lower-case hex digits"};
    return {TokenDigests{*ro, *rw}, {}};
}

std::string TokenFileText(const TokenDigests &digests)
{
    nlohmann::ordered_json json = {{"format", kFormat},
                                   {"hash", "sha256"},
                                   {"read-only", Hex(digests.readOnly.data(), digests.readOnly.size())},
                                   {"read-write", Hex(digests.readWrite.data(), digests.readWrite.size())}};
    return json.dump(2) + "\n";
}

TokenDigest DigestOf(std::string_view token)
{
    TokenDigest digest{};
    unsigned int size = 0;
    if (EVP_Digest(token.data(), token.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size())
        throw tools::Failure(tools::kExitInternal, "libcrypto could not compute a SHA-256 digest");
    return digest;
}

std::optional<Access> CheckToken(const TokenDigests &digests, std::string_view token)
{
    // Hashing first gives both comparisons the same 32-byte length, whatever the length of the
    // token.
    const TokenDigest presented = DigestOf(token);
    // Both are compared every time, each without an early end.
    const bool readOnly = CRYPTO_memcmp(presented.data(), digests.readOnly.data(), presented.size()) == 0;
    const bool readWrite = CRYPTO_memcmp(presented.data(), digests.readWrite.data(), presented.size()) == 0;
    // Read-write is asked first, so a token that matched both digests would get the wider access.
    if (readWrite)
        return Access::kReadWrite;
    if (readOnly)
        return Access::kReadOnly;
    return std::nullopt;
}

LoadedTokens LoadOrMakeTokens(const fs::path &folder, bool renew)
{
    const fs::path file = folder / kTokenFileName;
    // With renew the old file is not even opened, so a damaged one cannot stop new tokens from
    // being made.
    if (!renew) {
        if (const std::optional<std::string> text = ReadFile(file)) {
            ParsedTokens parsed = ParseTokenFile(*text);
            if (!parsed.digests)
                Fail(file, parsed.error + " (remove it, or start with --new-tokens, to make new tokens)");
            return {*parsed.digests, std::nullopt, file};
        }
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        Fail(file, "its folder cannot be made: " + error.message());
    NewTokens made{RandomToken(kReadOnlyPrefix), RandomToken(kReadWritePrefix)};
    const TokenDigests digests{DigestOf(made.readOnly), DigestOf(made.readWrite)};
    const fs::path temporary = WriteTemporary(folder, TokenFileText(digests));
    // rename replaces an existing file in one step, which renewing wants. link fails if the name
    // is taken, so a first start cannot overwrite tokens another server has just made.
    if (renew) {
        if (rename(temporary.c_str(), file.c_str()) != 0) {
            const int code = errno;
            unlink(temporary.c_str());
            Fail(file, "cannot replace: " + Reason(code));
        }
    } else if (link(temporary.c_str(), file.c_str()) != 0) {
        // Another server made its tokens first: those hold.
        const int code = errno;
        unlink(temporary.c_str());
        if (code != EEXIST)
            Fail(file, "cannot create: " + Reason(code));
        // The tokens made here are given up, and the second pass reads the file that won.
        return LoadOrMakeTokens(folder, false);
    } else {
        // After link the file has two names; removing the temporary one leaves the token file in
        // place.
        unlink(temporary.c_str());
    }
    // Done before returning, so the caller is not handed tokens whose file name might still be
    // lost in a crash.
    SyncFolder(folder);
    return {digests, std::move(made), file};
}

} // namespace boardctl::serve
