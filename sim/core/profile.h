// Board profile: the state a board starts in, read from JSON.
//
// The top level holds the board's name, its clock, plain memory contents,
// the allocation pool and extra firmware tables; every other key is the
// section of one device (device_section.h), built by the factory of that
// name. Unknown keys anywhere are an error that names the key and where it
// was found, so a typo does not go unnoticed. "extends": "default" starts
// from the built-in board and adds to it; a device section set to null
// removes that device. Without "extends" the profile is the whole board.
#ifndef SIM_CORE_PROFILE_H
#define SIM_CORE_PROFILE_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/device_section.h"
#include "sim/core/profile_reading.h"

namespace sim {

struct MemoryBlob {
    std::uint64_t address = 0;
    std::vector<std::uint8_t> bytes;
};

struct FirmwareTableEntry {
    std::uint32_t provider = 0;
    std::uint32_t id = 0;
    std::vector<std::uint8_t> bytes;
};

struct AllocationPool {
    std::uint64_t base = 0;
    std::uint64_t size = 0;
};

struct Profile {
    std::string name;
    std::string source; // the file it was read from; empty for a text or the built-in board
    std::vector<MemoryBlob> memory;
    std::vector<FirmwareTableEntry> firmwareTables;
    std::uint32_t tickQuantumMs = 1;
    std::uint64_t clockStartMs = 0;
    std::optional<AllocationPool> allocationPool;
    // The device sections present, by section name.
    std::map<std::string, std::shared_ptr<const DeviceSection>> devices;
};

// The largest profile file read.
inline constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{4} << 20;

Profile ParseProfile(std::string_view jsonText);
// Messages name the file.
Profile LoadProfile(const std::filesystem::path &path);
// The built-in board.
const Profile &DefaultProfile();
std::string_view DefaultProfileJson();

} // namespace sim

#endif
