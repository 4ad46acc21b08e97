// What boardctl serve reads from outside: a request body (a set, a
// restore), a stream's interval, an Authorization and a Host header, and
// its token file. The first byte chooses the reader; any text is read or
// refused with a reason, never a crash, and what is read holds together.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_target.h"
#include "tools/boardctl/serve/api_requests.h"
#include "tools/boardctl/serve/token_store.h"

namespace {

using namespace boardctl::serve;

// Comparing the two flags for equality catches both bad outcomes: a result with neither body nor
// reason, and one that carries a body and an error together.
template <typename Body>
void CheckParsed(const Parsed<Body> &parsed, const char *what)
{
    FuzzCheck(parsed.body.has_value() == parsed.error.empty(), what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The reader is chosen from data[0], which an empty input does not have.
    if (size == 0)
        return 0;
    // A single-byte input is still run: its reader gets an empty text.
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    // The remainder is 0 to 5, so default is reached by 5 alone, the token file. A first byte of
    // 10 gives 4, the Host header.
    switch (data[0] % 6) {
    case 0: {
        const Parsed<SetBody> parsed = ParseSetBody(text);
        CheckParsed(parsed, "a set body neither read nor refused with a reason");
        FuzzCheck(!parsed.body || !parsed.body->values.empty(), "a set body read without a value");
        break;
    }
    case 1:
        CheckParsed(ParseRestoreBody(text), "a restore body neither read nor refused with a reason");
        break;
    case 2: {
        // The 250 ms stays fixed and only the text varies. The result is a whole count, and 0 must
        // be refused rather than returned.
        const Parsed<unsigned> every = ParseStreamEvery(text, std::chrono::milliseconds(250));
        CheckParsed(every, "an interval neither read nor refused with a reason");
        FuzzCheck(!every.body || *every.body >= 1, "an interval read as no samples");
        break;
    }
    case 3:
        // A refused token comes without a reason, so only an accepted one is checked, for a length
        // of 1 to 256.
        if (const auto token = BearerToken(text))
            FuzzCheck(!token->empty() && token->size() <= 256, "a bearer token read empty or too long");
        break;
    case 4:
        // The listening address and "localhost" are the only names taken.
        if (HostIsOurs(text, "127.0.0.1", 9233))
            FuzzCheck(text.starts_with("127.0.0.1") || text.starts_with("localhost"), "a foreign Host taken");
        break;
    default: {
        const ParsedTokens parsed = ParseTokenFile(text);
        FuzzCheck(parsed.digests.has_value() == parsed.error.empty(),
                  "a token file neither read nor refused with a reason");
        if (parsed.digests) {
            // Round trip: the digests written as text and parsed again must be the same two.
            // Testing again.digests first makes a refused rewrite fail the check instead of being
            // dereferenced.
            const ParsedTokens again = ParseTokenFile(TokenFileText(*parsed.digests));
            FuzzCheck(again.digests && again.digests->readOnly == parsed.digests->readOnly &&
                          again.digests->readWrite == parsed.digests->readWrite,
                      "a written token file reads back other digests");
        }
        break;
    }
    }
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    // Puts the reader's byte before the text, as the target expects. The values used are 0 to 5,
    // which the remainder by 6 leaves unchanged.
    const auto seed = [](const char *name, char reader, const std::string &text) {
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(reader)};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return FuzzSeed{name, bytes};
    };
    // 64 hex digits, the length of a SHA-256 digest; both roles get the same one.
    const std::string digest(64, 'a');
    return {
        seed("set", 0, R"({"value": "1.2V", "store": true, "apply": false, "raw": false})"),
        seed("set-words", 0, R"({"value": ["offset=-50mV", "mode=1"]})"),
        seed("restore", 1, R"({"items": ["CPU C states"], "forget": true})"),
        seed("interval", 2, "0.5"),
        seed("bearer", 3, "Bearer ro_0123"),
        seed("host", 4, "127.0.0.1:9233"),
        seed("host-v6", 4, "[::1]:9233"),
        seed("regression-host-ipv4-in-brackets", 4, "[127.0.0.1]"),
        seed("tokens", 5,
             R"({"format": "boardctl-serve-tokens/1", "hash": "sha256", "read-only": ")" + digest +
                 R"(", "read-write": ")" + digest + R"("})"),
    };
}
