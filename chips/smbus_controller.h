// The chipset's SMBus host controller: an I/O-port register block whose
// base comes from the controller's PCI function (0:31.4 register 0x20).
// One transaction claims the controller's in-use semaphore, runs one
// protocol and releases what it claimed; SmbusReadByte and SmbusWriteByte
// are the byte operations the regulator and memory power-IC items use.
#ifndef CHIPS_SMBUS_CONTROLLER_H
#define CHIPS_SMBUS_CONTROLLER_H

#include <stdint.h>

#include "chips/register_io.h"
#include "chips/registers.h"
#include "platform/hardware_status.h"

namespace smbus {
// Register offsets from the base.
inline constexpr uint16_t kStatus = 0;
inline constexpr uint16_t kControl = 2;
inline constexpr uint16_t kCommand = 3;
inline constexpr uint16_t kAddress = 4;
inline constexpr uint16_t kData0 = 5;
inline constexpr uint16_t kData1 = 6;
inline constexpr uint16_t kBlockData = 7;
inline constexpr uint16_t kAuxControl = 0x0D;

// Status fields; bits 1-7 are cleared by writing 1.
inline constexpr BitField kDone{1, 1};
inline constexpr BitField kErrors{2, 3}; // device error, bus error, failed
inline constexpr BitField kInUse{6, 1};
inline constexpr BitField kByteDone{7, 1};
inline constexpr uint8_t kAllButInUse = uint8_t(~kInUse.Mask());
inline constexpr uint8_t kCompletionBits = uint8_t(MaskOf(kDone, kErrors, kByteDone)); // 0x9E
inline constexpr uint8_t kFinishBits = uint8_t(MaskOf(kDone, kErrors));                // 0x1E
static_assert(kAllButInUse == 0xBF && kCompletionBits == 0x9E && kFinishBits == 0x1E);

// Control fields; the protocol codes are the values of bits 2-4 in place.
inline constexpr BitField kKill{1, 1};
inline constexpr BitField kProtocol{2, 3};
inline constexpr BitField kLastByte{5, 1};
inline constexpr BitField kStart{6, 1};
inline constexpr BitField kPecEnable{7, 1};
inline constexpr uint8_t kSendByte = 0x04;
inline constexpr uint8_t kByteData = 0x08;
inline constexpr uint8_t kWordData = 0x0C;
inline constexpr uint8_t kBlock = 0x14;
inline constexpr BitField kAuxPec{0, 1}; // auxiliary control: append the PEC byte

constexpr uint8_t Bit(BitField field)
{
    return uint8_t(field.Mask());
}

inline constexpr uint16_t kPacingPort = 0xED;
inline constexpr uint16_t kBlockPort = 0x406;
inline constexpr uint8_t kBlockPortValue = 2;

inline constexpr uint32_t kClaimAttempts = 1000; // x 1 ms
inline constexpr uint32_t kCompletionPolls = 0x6000;
inline constexpr uint32_t kFinishPolls = 16383;
inline constexpr uint32_t kByteDonePolls = 0x6000;
inline constexpr uint32_t kMaxBlockLength = 32;

// The configuration word of the base register.
inline constexpr uint32_t kPciBus = 0, kPciDevice = 31, kPciFunction = 4, kPciBaseRegister = 0x20;
inline constexpr uint16_t kBaseMask = 0xFFF0;
} // namespace smbus

// Operation codes of SmbusExecute.
enum SmbusOperation : uint32_t {
    SMBUS_SEND_BYTE = 3,
    SMBUS_READ_BYTE = 4,
    SMBUS_WRITE_BYTE = 5,
    SMBUS_READ_WORD = 6,
    SMBUS_WRITE_WORD = 7,
    SMBUS_READ_BLOCK = 8,
    SMBUS_WRITE_BLOCK = 9,
};

// The controller's I/O base; 0 when it cannot be read or no controller
// answers (the configuration word reads all ones).
uint16_t FindSmbusBase();

// The cached base (0 until found); the first operation finds it.
extern uint16_t SmbusIoBase;

// The controller at one base, reached through an I/O object.
class SmbusController {
public:
    explicit SmbusController(uint16_t base, RegisterIo &io = Hwacc()) : base_(base), io_(io) {}

    // One complete transaction. A block read stores the number of bytes it
    // copied into *received (at most length).
    uint32_t Transaction(uint8_t addressByte, uint8_t command, uint8_t protocol, bool pec, uint32_t length,
                         uint8_t *buffer, uint32_t *received) const;

    uint8_t Read(uint16_t offset) const;
    void Write(uint16_t offset, uint8_t value) const;

private:
    uint32_t WaitCompletion(BitField expected) const;
    uint32_t WaitByteDone() const;
    uint32_t AwaitByte() const;
    void Stop() const;
    void FinishAndClear() const;
    uint32_t WriteBlock(uint32_t length, const uint8_t *buffer) const;
    uint32_t ReadBlock(uint32_t length, uint8_t *buffer, uint32_t *received) const;

    PortRegister At(uint16_t offset) const { return {uint16_t(base_ + offset)}; }

    uint16_t base_;
    RegisterIo &io_;
};

// The controller's in-use semaphore held for one scope: claimed by a
// status read that finds it clear (waiting 1 ms between reads while
// another party holds it), released on leaving the scope only when this
// holder took it.
class SmbusInUseClaim {
public:
    explicit SmbusInUseClaim(const SmbusController &controller);
    ~SmbusInUseClaim();
    SmbusInUseClaim(const SmbusInUseClaim &) = delete;
    SmbusInUseClaim &operator=(const SmbusInUseClaim &) = delete;

    bool Held() const { return held_; }

private:
    const SmbusController &controller_;
    bool held_ = false;
};

// Maps an operation code to a transaction on SmbusIoBase. *length is the
// byte count in (limited to 32) and, for the block operations, the count
// moved out.
uint32_t SmbusExecute(uint8_t address, uint8_t command, uint32_t operation, bool pec, uint32_t *length,
                      uint8_t *buffer);

// Byte data read and write of one device register (7-bit address). A
// failed read gives 0; SmbusTryReadByte tells it apart.
uint8_t SmbusReadByte(uint8_t address, uint8_t command);
bool SmbusTryReadByte(uint8_t address, uint8_t command, uint8_t *value);
uint32_t SmbusWriteByte(uint8_t address, uint8_t command, uint8_t value);

#endif
