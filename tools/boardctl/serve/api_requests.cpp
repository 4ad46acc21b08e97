/*
 * Checks the text of HTTP bodies, headers and query words and turns it into typed values. The two
 * body parsers share one path: Object rejects malformed JSON and unknown fields, then Flag and
 * Words read one field each and leave a message on failure. A Parsed result has its body set only
 * when the checks passed; otherwise error says why. BearerToken and HostIsOurs give no reason for
 * a refusal.
 */
#include "tools/boardctl/serve/api_requests.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace boardctl::serve {
namespace {

using Json = nlohmann::json;

// A JSON object of only the keys allowed; the error names the first other.
std::optional<Json> Object(std::string_view text, std::initializer_list<std::string_view> keys, std::string &error)
{
    // With exceptions off, malformed text comes back as a discarded value, which is refused
    // together with lists and bare values.
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = "the body is not a JSON object";
        return std::nullopt;
    }
    for (const auto &[key, value] : json.items()) {
        bool known = false;
        for (std::string_view allowed : keys)
            known = known || key == allowed;
        if (!known) {
            error = "the body has a field '" + key + "' that is not taken";
            return std::nullopt;
        }
    }
    return json;
}

// An absent key leaves flag at the caller's default and counts as success. A null is present but
// not a boolean, so it is refused.
bool Flag(const Json &json, const char *key, bool &flag, std::string &error)
{
    const auto found = json.find(key);
    if (found == json.end())
        return true;
    if (!found->is_boolean()) {
        error = std::string("'") + key + "' must be true or false";
        return false;
    }
    flag = found->get<bool>();
    return true;
}

// Appends to words, so a list that fails midway leaves its first texts there; the callers then
// give up the whole body. An empty list passes with nothing added.
bool Words(const Json &value, const char *key, std::vector<std::string> &words, std::string &error)
{
    if (value.is_string()) {
        words.push_back(value.get<std::string>());
        return true;
    }
    if (value.is_array() && value.size() <= 64) {
        for (const Json &word : value) {
            if (!word.is_string()) {
                error = std::string("'") + key + "' must be a text or a list of texts";
                return false;
            }
            words.push_back(word.get<std::string>());
        }
        return true;
    }
    error = std::string("'") + key + "' must be a text or a list of at most 64 texts";
    return false;
}

} // namespace

Parsed<SetBody> ParseSetBody(std::string_view text)
{
    Parsed<SetBody> parsed;
    const std::optional<Json> json = Object(text, {"value", "raw", "store", "apply"}, parsed.error);
    if (!json)
        return parsed;
    SetBody body;
    const auto value = json->find("value");
    if (value == json->end()) {
        parsed.error = "the body has no 'value'";
        return parsed;
    }
    if (!Words(*value, "value", body.values, parsed.error) || !Flag(*json, "raw", body.raw, parsed.error) ||
        !Flag(*json, "store", body.store, parsed.error) || !Flag(*json, "apply", body.apply, parsed.error))
        return parsed;
    // Words accepts an empty list, so a body with "value": [] is caught here.
    if (body.values.empty()) {
        parsed.error = "'value' holds no word";
        return parsed;
    }
    parsed.body = std::move(body);
    return parsed;
}

Parsed<RestoreBody> ParseRestoreBody(std::string_view text)
{
    Parsed<RestoreBody> parsed;
    // An empty body stands for {}: no items named and forget left false.
    const std::optional<Json> json = Object(text.empty() ? std::string_view("{}") : text, {"items", "forget"},
                                            parsed.error);
    if (!json)
        return parsed;
    RestoreBody body;
    if (const auto items = json->find("items"); items != json->end()) {
        // Words would also take a lone text, so the list is insisted on first.
        if (!items->is_array()) {
            parsed.error = "'items' must be a list of texts";
            return parsed;
        }
        if (!Words(*items, "items", body.items, parsed.error))
            return parsed;
    }
    if (!Flag(*json, "forget", body.forget, parsed.error))
        return parsed;
    parsed.body = std::move(body);
    return parsed;
}

Parsed<unsigned> ParseStreamEvery(std::string_view seconds, std::chrono::milliseconds samplerInterval)
{
    Parsed<unsigned> parsed;
    double value = 0;
    const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    // The end check refuses trailing characters, as in "5s". The finite check is needed because
    // from_chars also reads "nan", which would pass both range comparisons.
    if (seconds.empty() || error != std::errc() || end != seconds.data() + seconds.size() || !std::isfinite(value) ||
        value < 0 || value > 86400) {
        parsed.error = "the interval must be a number of seconds, 0 to 86400";
        return parsed;
    }
    const double sampler = static_cast<double>(samplerInterval.count()) / 1000.0;
    // Rounded to whole samples: with a sampler at 1000 ms, 2.4 seconds gives 2 and 2.5 gives 3,
    // while 0.2 rounds to 0 and is raised to 1 below.
    const double every = sampler > 0 ? std::round(value / sampler) : 1.0;
    parsed.body = every < 1 ? 1u : static_cast<unsigned>(every);
    return parsed;
}

// The result points into header, whose text must outlive it.
std::optional<std::string_view> BearerToken(std::string_view header)
{
    constexpr std::string_view kScheme = "Bearer ";
    if (header.size() <= kScheme.size() || header.substr(0, kScheme.size()) != kScheme)
        return std::nullopt;
    std::string_view token = header.substr(kScheme.size());
    // Trailing spaces are cut first, so "Bearer abc " gives "abc"; a space or tab left inside then
    // refuses the token.
    while (!token.empty() && token.back() == ' ')
        token.remove_suffix(1);
    if (token.empty() || token.size() > 256 || token.find_first_of(" \t\r\n") != std::string_view::npos)
        return std::nullopt;
    return token;
}

bool HostIsOurs(std::string_view host, std::string_view address, int port)
{
    std::string_view name = host;
    std::optional<std::string_view> portText;
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        // The brackets stay in name: "[::1]:9233" splits into "[::1]" and "9233", to match the
        // bracketed address built below.
        name = host.substr(0, close + 1);
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':')
                return false;
            portText = host.substr(close + 2);
        }
    } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        portText = host.substr(colon + 1);
    }
    // Compared as text, so for port 9233 both "localhost:" and "localhost:09233" are refused,
    // while a host without a port passes.
    if (portText && *portText != std::to_string(port))
        return false;
    // Brackets belong only around an IPv6 address ("[::1]:9233"); a browser
    // never sends "[127.0.0.1]".
    if (name == "localhost")
        return true;
    if (address.find(':') != std::string_view::npos)
        return name == "[" + std::string(address) + "]";
    return name == address;
}

} // namespace boardctl::serve
