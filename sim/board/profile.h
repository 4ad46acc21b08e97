// Board profile: the state a board starts in, read from JSON.
//
// Numbers may be JSON integers or strings ("0xCE", "206"); byte blobs are
// hex strings (white space ignored). Unknown keys anywhere are an error that
// names the key and where it was found, so a typo does not go unnoticed.
// "extends": "default" starts from the built-in board and adds to it.
#ifndef SIM_BOARD_PROFILE_H
#define SIM_BOARD_PROFILE_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/cpuid_table.h"

namespace sim {

struct ProfileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CpuidEntry {
    std::uint32_t leaf = 0;
    std::uint32_t subleaf = CpuidTable::kAnySubleaf; // absent in JSON: every subleaf
    CpuidRegs regs{};
};

struct MsrEntry {
    std::uint32_t index = 0;
    std::uint64_t value = 0;
};

// size bytes of value on consecutive ports, low byte first.
struct PortEntry {
    std::uint32_t port = 0;
    std::uint32_t value = 0;
    std::uint32_t size = 1;
    bool readOnly = false;
};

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
    std::vector<CpuidEntry> cpuid;
    std::vector<MsrEntry> msr;
    std::vector<PortEntry> ports;
    std::vector<MemoryBlob> memory;
    std::vector<FirmwareTableEntry> firmwareTables;
    std::uint32_t tickQuantumMs = 1;
    std::uint64_t clockStartMs = 0;
    std::optional<AllocationPool> allocationPool;
};

Profile parseProfile(std::string_view jsonText);
Profile loadProfile(const std::filesystem::path &path);
// The built-in board.
const Profile &defaultProfile();
std::string_view defaultProfileJson();

std::vector<std::uint8_t> parseHexBytes(std::string_view text);

} // namespace sim

#endif
