/*
 * Packs four-character codes into the integers used as keys and finds firmware tables under them.
 * Set and Remove touch only the stored bytes, so a table that a provider answers hides a stored
 * one under the same key until that provider declines or is removed. Find does not look at the
 * availability flag, which callers ask for separately.
 */
#include "sim/core/firmware_table_service.h"

#include <stdexcept>
#include <string>

namespace sim {

namespace {

void CheckFour(std::string_view text)
{
    if (text.size() != 4) {
        throw std::invalid_argument("a firmware table code has four characters: \"" + std::string(text) +
                                    "\"");
    }
}

} // namespace

std::uint32_t ProviderCode(std::string_view fourCharacters)
{
    CheckFour(fourCharacters);
    std::uint32_t code = 0;
    for (char c : fourCharacters) {
        // The unsigned cast keeps a character above 0x7F from sign-extending over the bytes
        // already shifted in.
        code = code << 8 | static_cast<std::uint8_t>(c);
    }
    return code;
}

std::uint32_t TableSignature(std::string_view fourCharacters)
{
    CheckFour(fourCharacters);
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The first character goes to the low byte: "FACP" gives 0x50434146.
        code |= std::uint32_t{static_cast<std::uint8_t>(fourCharacters[i])} << (8 * i);
    }
    return code;
}

void FirmwareTableService::Set(std::uint32_t provider, std::uint32_t id, Bytes bytes)
{
    store_[{provider, id}] = std::move(bytes);
}

void FirmwareTableService::Remove(std::uint32_t provider, std::uint32_t id)
{
    store_.erase({provider, id});
}

void FirmwareTableService::AddProvider(std::shared_ptr<FirmwareTableProvider> provider)
{
    providers_.push_back(std::move(provider));
}

void FirmwareTableService::RemoveProvider(const FirmwareTableProvider *provider)
{
    std::erase_if(providers_, [&](const auto &held) { return held.get() == provider; });
}

std::optional<Bytes> FirmwareTableService::Find(std::uint32_t provider, std::uint32_t id) const
{
    for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
        // An empty table still counts as an answer; only nullopt passes the question on.
        if (auto table = (*it)->Table(provider, id)) {
            return table;
        }
    }
    if (auto it = store_.find({provider, id}); it != store_.end()) {
        return it->second;
    }
    return std::nullopt;
}

} // namespace sim
