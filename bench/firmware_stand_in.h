// A light stand-in for the board under the update library: the Hwacc and
// OS-service functions over plain process memory, and firmware SMI handlers
// that do no more than the library's protocol needs of the firmware side
// (take the chunks, answer the policy query and the verification, erase
// and write the flash). No access log, no checks, no board model: what the
// library costs on its own.
#ifndef BENCH_FIRMWARE_STAND_IN_H
#define BENCH_FIRMWARE_STAND_IN_H

#include <cstdint>
#include <span>
#include <vector>

namespace stand_in {

inline constexpr std::uint32_t kFlashSize = 0x1800000;
inline constexpr std::uint32_t kCapsuleHeaderSize = 0x1000;
inline constexpr std::uint32_t kCapsuleSize = kCapsuleHeaderSize + kFlashSize;

// The installed flash: erased, code-like contents, the tag block with the
// board identity, a "BSA_" block and a "SICF" area with a "SICF" record.
std::span<std::uint8_t> Flash();

// A capsule of the installed flash with the header the library checks.
std::vector<std::uint8_t> CapsuleOfFlash();

// Chunk bytes the firmware side has taken since the process started.
std::uint64_t BytesTaken();

} // namespace stand_in

#endif
