// The firmware's flash service on the SMI command port: begin (0x20),
// clear NVRAM (0x21), erase (0x22), write (0x23) and end (0x24) of a flash
// sequence. Register word 1 holds the physical address of the command
// block (17 bytes): 0 u32 data buffer address, 4 u32 flags (0x80000000: a
// block the caller merged itself), 8 u32 flash offset, 12 u32 length (at
// most 4096), 16 u8 status (0: done; 1: the flash failed; 2: refused).
//
// Erases and writes are refused unless a sequence is open and the
// secure-flash service accepted a verification (type 2 or 4) since the
// last end; an erase takes a 4 KiB-aligned offset. The end request closes
// the sequence, withdraws the verification and stores the flash image.
// Clear NVRAM takes the text "ClearNV" in the data buffer and marks the
// NVRAM for clearing at the next start.
#ifndef SIM_DEVICES_FLASH_SERVICE_FLASH_SERVICE_H
#define SIM_DEVICES_FLASH_SERVICE_FLASH_SERVICE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"

namespace sim {

struct Machine;
struct SmiContext;
class FlashChip;
class SecureFlashService;

struct FlashServiceConfig {
    // A fault: the first write request at this flash offset is dropped.
    std::optional<std::uint32_t> dropWriteAt;
};

void ParseFlashServiceSection(FlashServiceConfig &config, const nlohmann::json &value,
                              const std::string &where);

enum class FlashRequestOutcome : std::uint8_t {
    kDone,
    kFlashFailed,   // the chip reported an error (fault)
    kNotAuthorised, // no accepted verification since the last end
    kNoSequence,    // no begin before it
    kBadBlock,      // offset or length outside what the flash takes
    kBadText,       // clear NVRAM without "ClearNV" in the data buffer
    kNoRegisters,   // a plain port write: no command block
    kDropped,       // a write the "dropWriteAt" fault kept from the flash
};

std::string_view FlashRequestOutcomeName(FlashRequestOutcome outcome);

struct FlashRequest {
    std::uint64_t timeMs = 0;
    std::uint8_t command = 0;
    std::uint32_t commandBlock = 0;
    // The command block as the firmware found it (erase, write, clear NVRAM).
    std::uint32_t dataBuffer = 0;
    std::uint32_t flags = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    FlashRequestOutcome outcome = FlashRequestOutcome::kNoRegisters;
    std::uint8_t status = 0; // what the firmware wrote to the status byte
};

class FlashService : public Device {
public:
    static constexpr std::uint8_t kBeginCommand = 0x20;
    static constexpr std::uint8_t kClearNvramCommand = 0x21;
    static constexpr std::uint8_t kEraseCommand = 0x22;
    static constexpr std::uint8_t kWriteCommand = 0x23;
    static constexpr std::uint8_t kEndCommand = 0x24;
    static constexpr std::uint32_t kMergedFlag = 0x80000000;
    static constexpr std::uint32_t kMaxBlock = 4096;

    FlashService(Machine &machine, const FlashServiceConfig &config);

    nlohmann::ordered_json Describe() const override;

    bool SequenceOpen() const { return open_; }
    // A clear NVRAM request was taken (since the board was configured).
    bool NvramClearRequested() const { return clearNvram_; }

    TransactionLog<FlashRequest> &Log() { return log_; }

private:
    void Handle(const SmiContext &context);
    FlashRequestOutcome Perform(FlashRequest &request);

    Machine &machine_;
    FlashChip &chip_;
    SecureFlashService &secureFlash_;
    std::optional<std::uint32_t> dropWriteAt_;
    bool open_ = false;
    bool clearNvram_ = false;
    TransactionLog<FlashRequest> log_;
};

} // namespace sim

#endif
