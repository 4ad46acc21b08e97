// Firmware tables offered through GetSystemFirmwareTable: a store keyed by
// (provider, id) that the profile and tests fill, plus providers that build
// tables themselves (consulted newest first, before the store).
#ifndef SIM_BOARD_FIRMWARE_TABLES_H
#define SIM_BOARD_FIRMWARE_TABLES_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

class FirmwareTableProvider {
public:
    virtual ~FirmwareTableProvider() = default;
    virtual std::optional<Bytes> table(std::uint32_t provider, std::uint32_t id) = 0;
};

// "ACPI" -> 0x41435049: the first character in the high byte, as providers are written.
std::uint32_t providerCode(std::string_view fourCharacters);
// "FACP" -> the four bytes in memory order read as a little-endian word.
std::uint32_t tableSignature(std::string_view fourCharacters);

class FirmwareTables {
public:
    void clear();
    void set(std::uint32_t provider, std::uint32_t id, Bytes bytes);
    void remove(std::uint32_t provider, std::uint32_t id);
    void addProvider(std::shared_ptr<FirmwareTableProvider> provider);
    void removeProvider(const FirmwareTableProvider *provider);

    std::optional<Bytes> find(std::uint32_t provider, std::uint32_t id) const;

private:
    std::map<std::pair<std::uint32_t, std::uint32_t>, Bytes> store_;
    std::vector<std::shared_ptr<FirmwareTableProvider>> providers_;
};

} // namespace sim

#endif
