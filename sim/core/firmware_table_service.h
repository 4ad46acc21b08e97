// The OS service GetSystemFirmwareTable: a store keyed by (provider, id)
// that the profile and tests fill, plus providers that build tables
// themselves (consulted newest first, before the store). The service can be
// absent, as on older systems: GetProcAddress does not find it then.
#ifndef SIM_CORE_FIRMWARE_TABLE_SERVICE_H
#define SIM_CORE_FIRMWARE_TABLE_SERVICE_H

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
    virtual std::optional<Bytes> Table(std::uint32_t provider, std::uint32_t id) = 0;
};

// "ACPI" -> 0x41435049: the first character in the high byte, as providers are written.
std::uint32_t ProviderCode(std::string_view fourCharacters);
// "FACP" -> the four bytes in memory order read as a little-endian word.
std::uint32_t TableSignature(std::string_view fourCharacters);

class FirmwareTableService {
public:
    void Set(std::uint32_t provider, std::uint32_t id, Bytes bytes);
    void Remove(std::uint32_t provider, std::uint32_t id);
    void AddProvider(std::shared_ptr<FirmwareTableProvider> provider);
    void RemoveProvider(const FirmwareTableProvider *provider);

    void SetAvailable(bool available) { available_ = available; }
    bool Available() const { return available_; }

    std::optional<Bytes> Find(std::uint32_t provider, std::uint32_t id) const;

private:
    std::map<std::pair<std::uint32_t, std::uint32_t>, Bytes> store_;
    std::vector<std::shared_ptr<FirmwareTableProvider>> providers_;
    bool available_ = true;
};

} // namespace sim

#endif
