// The board's 24 MiB firmware flash, a NOR part: an erase sets a 4 KiB
// block to 0xFF, a write can only clear bits (a write over bytes that are
// not erased leaves the AND of old and new, and the operation log says
// so). The chipset decodes it at 0xFE800000..0xFFFFFFFF, so its top
// megabyte also appears at 0xFFF00000. Both windows are read only: bytes a
// mapping changes are put back when it closes (an error in strict mode);
// the pages stay write-protected, so that only pages a caller wrote are
// looked at then (physical_memory.h).
// A register block another device claims inside the window takes
// precedence there: the chip leaves those bytes alone.
//
// Without a stored image the chip holds the default image built from the
// profile (default_image.h), made when the flash is first looked at (a
// run that never reaches the flash never builds it; the blocks a mapping
// shows are made a piece at a time and written to physical memory until
// the whole image is needed) and kept for
// the process, so the next board of the same profile shares it until it
// changes the flash; with a state folder the image is kept there
// under "flash" and written back when it changed (at the end of a flash
// sequence, before the board is rebuilt, or by Persist()). Only the blocks
// this board changed are written over the image the folder holds then, so
// a run in another process that changed other blocks keeps its changes.
#ifndef SIM_DEVICES_FLASH_FLASH_CHIP_H
#define SIM_DEVICES_FLASH_FLASH_CHIP_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/faults.h"
#include "sim/core/physical_memory.h"
#include "sim/devices/flash/default_image.h"

namespace sim {

struct Machine;

struct FlashConfig {
    std::uint32_t base = 0xFE800000;
    FlashImageConfig image;
};

void ParseFlashSection(FlashConfig &config, const nlohmann::json &value, const std::string &where);

enum class FlashOperation : std::uint8_t { kErase, kWrite };

struct FlashRecord {
    std::uint64_t timeMs = 0;
    FlashOperation operation = FlashOperation::kErase;
    std::uint32_t offset = 0; // flash offset
    std::uint32_t length = 0;
    bool merged = false;        // a write of a block the caller merged itself
    bool failed = false;        // an injected error: nothing changed
    std::uint32_t unerased = 0; // write: bytes that needed bits set (they hold the AND)
};

class FlashFaults {
public:
    // Erases (writes) in window fail; counted over every erase (write).
    void FailErases(CallWindow window = CallWindow::Always()) { erases_.emplace_back(window); }
    void FailWrites(CallWindow window = CallWindow::Always()) { writes_.emplace_back(window); }
    // Every erase (write) that touches the 4 KiB block holding offset fails.
    void FailEraseAt(std::uint32_t offset) { eraseBlocks_.push_back(offset / 0x1000); }
    void FailWriteAt(std::uint32_t offset) { writeBlocks_.push_back(offset / 0x1000); }

    bool EraseFails(std::uint32_t offset, std::uint32_t length);
    bool WriteFails(std::uint32_t offset, std::uint32_t length);

private:
    static bool Hits(std::vector<CountedFault> &counted, const std::vector<std::uint32_t> &blocks,
                     std::uint32_t offset, std::uint32_t length);

    std::vector<CountedFault> erases_, writes_;
    std::vector<std::uint32_t> eraseBlocks_, writeBlocks_;
};

class FlashChip : public Device, public MemoryDevice {
public:
    static constexpr std::uint32_t kSize = FlashLayout::kSize;
    static constexpr std::uint32_t kBlockSize = 0x1000;
    static constexpr std::uint32_t kTopWindow = 0xFFF00000;
    static constexpr const char *kStateKey = "flash";

    FlashChip(Machine &machine, const FlashConfig &config);

    nlohmann::ordered_json Describe() const override;

    std::uint32_t Base() const { return base_; }
    const std::vector<std::uint8_t> &Bytes() const { return View(); }
    std::span<const std::uint8_t> Bytes(std::uint32_t offset, std::uint32_t length) const;

    // The firmware's operations. Erase clears the 4 KiB block(s) that
    // [offset, offset + length) touches; false when a fault refused it (or
    // the range lies outside the flash), and then nothing changed.
    bool Erase(std::uint32_t offset, std::uint32_t length);
    bool Write(std::uint32_t offset, std::span<const std::uint8_t> bytes, bool merged);

    // Test hook: installs bytes at offset as a programmer would (not logged).
    void Install(std::uint32_t offset, std::span<const std::uint8_t> bytes);
    // Writes the image to the state folder when it changed since it was stored.
    void Persist() override;
    bool Dirty() const;

    // Keeps the default image for the life of the process, so that every
    // board built after (here or in a process forked from here) shares it
    // instead of building it again.
    void KeepDefaultImage();

    FlashFaults &Faults() { return faults_; }
    TransactionLog<FlashRecord> &Log() { return log_; }
    // Flash offsets of the erases (writes) that changed the flash, in order.
    std::vector<std::uint32_t> Erased() const;
    std::vector<std::uint32_t> Written() const;

    void MappingOpened(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length) override;
    void MappingClosed(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length) override;

private:
    // The chip's bytes: its own, or the default image (made on the first call).
    const std::vector<std::uint8_t> &View() const;
    // The chip's own bytes, to change (the default image taken over or copied).
    std::vector<std::uint8_t> &Own();
    // The chip's bytes where they are made already (its own, or a default
    // image this process holds), else null.
    const std::vector<std::uint8_t> *Held() const;
    // Bytes of the default image, made without making the rest. The last
    // few parts made are kept: a page the flash shares with another
    // device's registers (a load maps one) is compared on every close.
    std::span<const std::uint8_t> DefaultPart(std::uint32_t offset, std::uint32_t length) const;
    void Show(std::uint32_t offset, std::uint32_t length);
    void MarkChanged(std::uint32_t offset, std::uint32_t length);
    // The parts [from, to) of a physical range that no other device claimed.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> OwnParts(std::uint64_t address,
                                                                  std::uint64_t length) const;

    Machine &machine_;
    std::uint32_t base_;
    FlashImageConfig imageConfig_;
    std::vector<std::uint8_t> bytes_; // own bytes: empty until stored ones are loaded or Own() runs
    mutable std::shared_ptr<std::vector<std::uint8_t>> default_; // the default image, while bytes_ is empty
    struct DefaultPartMade {
        std::uint32_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    mutable std::array<DefaultPartMade, 4> defaultParts_;
    mutable std::size_t nextDefaultPart_ = 0;
    // The blocks whose bytes are in physical memory: those a mapping looked at.
    std::vector<bool> shown_ = std::vector<bool>(kSize / kBlockSize);
    std::vector<bool> changed_ = std::vector<bool>(kSize / kBlockSize); // blocks not yet stored
    FlashFaults faults_;
    TransactionLog<FlashRecord> log_;
};

} // namespace sim

#endif
