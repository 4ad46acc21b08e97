// The firmware's flash-side services driven from the caller's side, as an
// update tool would: request blocks written into the buffers the "ASFH"
// and "ANVM" descriptors announce, the SMI raised with SetPortValReg and
// the answer read back from physical memory.
#ifndef SIM_TESTS_FIRMWARE_REQUESTS_H
#define SIM_TESTS_FIRMWARE_REQUESTS_H

#include <cstdint>
#include <span>
#include <vector>

#include "include/hwacc.h"
#include "sim/core/board.h"
#include "sim/devices/secure_flash/secure_flash_service.h"

namespace firmware_requests {

inline sim::PhysicalMemory &Memory()
{
    return sim::Board::Instance().Memory();
}

inline const sim::SecureFlashLayout &Layout()
{
    return sim::Board::Instance().Get<sim::SecureFlashService>().Layout();
}

inline void SecureFlashSmi(std::uint8_t command, std::uint64_t request)
{
    HwaccRegisterImage registers{};
    registers.word[1] = static_cast<std::uint32_t>(request);
    registers.word[2] = static_cast<std::uint32_t>(request >> 32);
    SetPortValReg(0xB2, command, 1, registers);
}

// Whether the firmware says a policy is in force.
inline bool AskPolicy()
{
    Memory().Zero(Layout().policyBuffer, 259);
    SecureFlashSmi(0x1E, Layout().policyBuffer);
    return Memory().ReadValue(Layout().policyBuffer, 1) != 0 &&
           Memory().ReadValue(Layout().policyBuffer + 1, 1) != 0;
}

// One chunk; its status byte afterwards (0: taken).
inline std::uint8_t LoadChunk(std::span<const std::uint8_t> bytes, std::uint32_t offset)
{
    const auto &layout = Layout();
    Memory().Write(layout.chunkBuffer, bytes);
    Memory().WriteValue(layout.chunkRequest, 8, layout.chunkBuffer);
    Memory().Write32(layout.chunkRequest + 8, offset);
    Memory().Write32(layout.chunkRequest + 12, static_cast<std::uint32_t>(bytes.size()));
    Memory().WriteValue(layout.chunkRequest + 16, 1, 1);
    SecureFlashSmi(0x1D, layout.chunkRequest);
    return static_cast<std::uint8_t>(Memory().ReadValue(layout.chunkRequest + 16, 1));
}

// The capsule in 64 KiB chunks; the number of chunks taken before the first refusal.
inline std::uint32_t LoadCapsule(std::span<const std::uint8_t> capsule)
{
    std::uint32_t taken = 0;
    for (std::size_t offset = 0; offset < capsule.size(); offset += 0x10000) {
        const std::size_t length = std::min<std::size_t>(0x10000, capsule.size() - offset);
        if (LoadChunk(capsule.subspan(offset, length), static_cast<std::uint32_t>(offset)) != 0) {
            return taken;
        }
        ++taken;
    }
    return taken;
}

// The verification's status byte (0: accepted).
inline std::uint8_t Verify(std::uint8_t type, std::uint32_t size = 0x1801000, std::uint32_t word = 7)
{
    const std::uint32_t request = Layout().verifyRequest;
    Memory().Zero(request, 34);
    Memory().WriteValue(request, 1, type);
    Memory().WriteValue(request + 1, 4, word);
    Memory().WriteValue(request + 21, 4, size);
    SecureFlashSmi(0x1F, request);
    return static_cast<std::uint8_t>(Memory().ReadValue(request + 29, 1));
}

// A flash request with the command block {data buffer, flags, offset,
// length}; the status byte afterwards.
inline std::uint8_t FlashSmi(std::uint8_t command, std::uint32_t offset = 0, std::uint32_t length = 0,
                             std::uint32_t flags = 0)
{
    const auto &layout = Layout();
    Memory().Write32(layout.commandBlock, layout.dataBuffer);
    Memory().Write32(layout.commandBlock + 4, flags);
    Memory().Write32(layout.commandBlock + 8, offset);
    Memory().Write32(layout.commandBlock + 12, length);
    Memory().WriteValue(layout.commandBlock + 16, 1, 0xAA);
    HwaccRegisterImage registers{};
    registers.word[1] = layout.commandBlock;
    SetPortValReg(0xB2, command, 1, registers);
    return static_cast<std::uint8_t>(Memory().ReadValue(layout.commandBlock + 16, 1));
}

inline std::uint8_t EraseBlock(std::uint32_t offset, std::uint32_t length = 0x1000)
{
    return FlashSmi(0x22, offset, length);
}

inline std::uint8_t WriteBlock(std::uint32_t offset, std::span<const std::uint8_t> bytes, bool merged = false)
{
    Memory().Write(Layout().dataBuffer, bytes);
    return FlashSmi(0x23, offset, static_cast<std::uint32_t>(bytes.size()), merged ? 0x80000000u : 0u);
}

} // namespace firmware_requests

#endif
