// The bodies and query words the server takes, read into what the
// commands take. Every text here comes from outside: nothing but the
// fields named is looked at, and anything else is refused with a reason.
#ifndef TOOLS_BOARDCTL_SERVE_API_REQUESTS_H
#define TOOLS_BOARDCTL_SERVE_API_REQUESTS_H

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boardctl::serve {

// POST /api/items/ITEM: {"value": "1.2V" | ["offset=-50mV", ...],
// "raw": bool, "store": bool, "apply": bool}.
struct SetBody {
    std::vector<std::string> values;
    bool raw = false, store = false, apply = false;
};

// POST /api/restore: {"items": ["ITEM", ...], "forget": bool}, all optional.
struct RestoreBody {
    std::vector<std::string> items;
    bool forget = false;
};

template <typename Body>
struct Parsed {
    std::optional<Body> body;
    std::string error;
};

Parsed<SetBody> ParseSetBody(std::string_view text);
Parsed<RestoreBody> ParseRestoreBody(std::string_view text);

// A stream's interval in seconds ("0.5"): at least the sampler's, at most a
// day; returned as the number of samples between events (at least 1).
Parsed<unsigned> ParseStreamEvery(std::string_view seconds, std::chrono::milliseconds samplerInterval);

// The token of an "Authorization: Bearer TOKEN" header; nullopt for another
// scheme or a malformed header.
std::optional<std::string_view> BearerToken(std::string_view header);

// Whether a Host header names this server: the listening address or
// "localhost", with the listening port or none.
bool HostIsOurs(std::string_view host, std::string_view address, int port);

} // namespace boardctl::serve

#endif
