// The server's two access tokens, read-only and read-write: made from the
// system's random source at first start, kept only as SHA-256 digests in a
// file of mode 0600 in the state folder, and checked in constant time.
#ifndef TOOLS_BOARDCTL_SERVE_TOKEN_STORE_H
#define TOOLS_BOARDCTL_SERVE_TOKEN_STORE_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace boardctl::serve {

enum class Access { kReadOnly, kReadWrite };

using TokenDigest = std::array<uint8_t, 32>;

struct TokenDigests {
    TokenDigest readOnly{};
    TokenDigest readWrite{};
};

// The token file's text, or an error saying what is wrong with it.
struct ParsedTokens {
    std::optional<TokenDigests> digests;
    std::string error;
};
ParsedTokens ParseTokenFile(std::string_view text);
std::string TokenFileText(const TokenDigests &digests);

TokenDigest DigestOf(std::string_view token);

// What a presented token grants, compared with both digests in constant
// time; nullopt for none.
std::optional<Access> CheckToken(const TokenDigests &digests, std::string_view token);

// The tokens themselves, known only when they were made in this run.
struct NewTokens {
    std::string readOnly;
    std::string readWrite;
};

struct LoadedTokens {
    TokenDigests digests;
    std::optional<NewTokens> made; // set when this run made them (to print once)
    std::filesystem::path file;
};

// Reads the token file in folder, or makes the tokens (renew: anew) and
// creates the file atomically. Failure(kExitBoard) naming the file and the
// reason when it cannot be read, made or is not a token file.
LoadedTokens LoadOrMakeTokens(const std::filesystem::path &folder, bool renew);

inline constexpr const char *kTokenFileName = "boardctl-serve-tokens.json";

} // namespace boardctl::serve

#endif
