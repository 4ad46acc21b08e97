/*
 * Looks up firmware table bytes by a provider and id pair, and turns four-character texts into
 * such 32-bit numbers. find() asks the added providers from last to first and falls back to the
 * store, so a provider's table hides a stored one with the same key until removeProvider(). set()
 * and remove() touch the store alone.
 */
#include "sim/board/firmware_tables.h"

#include <stdexcept>
#include <string>

namespace sim {

namespace {

void checkFour(std::string_view text)
{
    if (text.size() != 4) {
        throw std::invalid_argument("a firmware table code has four characters: \"" + std::string(text) +
                                    "\"");
    }
}

} // namespace

std::uint32_t providerCode(std::string_view fourCharacters)
{
    checkFour(fourCharacters);
    std::uint32_t code = 0;
    for (char c : fourCharacters) {
        // Without the cast to an unsigned byte, a negative char would sign-extend and overwrite
        // the characters already shifted up.
        code = code << 8 | static_cast<std::uint8_t>(c);
    }
    return code;
}

std::uint32_t tableSignature(std::string_view fourCharacters)
{
    checkFour(fourCharacters);
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Character i lands at bit 8 * i, so "FACP" gives 0x50434146, the reverse of the byte
        // order in providerCode().
        code |= std::uint32_t{static_cast<std::uint8_t>(fourCharacters[i])} << (8 * i);
    }
    return code;
}

void FirmwareTables::clear()
{
    store_.clear();
    providers_.clear();
}

void FirmwareTables::set(std::uint32_t provider, std::uint32_t id, Bytes bytes)
{
    store_[{provider, id}] = std::move(bytes);
}

void FirmwareTables::remove(std::uint32_t provider, std::uint32_t id)
{
    store_.erase({provider, id});
}

void FirmwareTables::addProvider(std::shared_ptr<FirmwareTableProvider> provider)
{
    providers_.push_back(std::move(provider));
}

void FirmwareTables::removeProvider(const FirmwareTableProvider *provider)
{
    std::erase_if(providers_, [&](const auto &held) { return held.get() == provider; });
}

std::optional<Bytes> FirmwareTables::find(std::uint32_t provider, std::uint32_t id) const
{
    for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
        if (auto table = (*it)->table(provider, id)) {
            return table;
        }
    }
    if (auto it = store_.find({provider, id}); it != store_.end()) {
        return it->second;
    }
    return std::nullopt;
}

} // namespace sim
