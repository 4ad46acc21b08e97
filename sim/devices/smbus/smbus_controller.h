// The chipset's SMBus host controller and the devices on its bus.
//
// The controller decodes 32 ports at the I/O base its PCI function (0:31.4
// register 0x20) gives when the board is built:
//
// - +0 status: bit 0 busy (read only), bit 1 done, 2 device error, 3 bus
//   error, 4 failed, 6 in use, 7 byte done; bits 1-7 are cleared by
//   writing 1. The in-use bit is a semaphore: a status read that finds it
//   clear sets it for the reader. The other party (HoldInUseFor) can own it
//   for a while; a 1 written while the party owns it frees the party's
//   claim, which is a caller error.
// - +2 control: bit 1 kill, bits 2-4 protocol, 0x20 last byte, 0x40 start
//   (reads 0), 0x80 packet error checking. START latches command, address
//   and data registers and the transaction runs for a few status reads
//   (busy), the data registers taking the answer only at completion.
// - +3 command, +4 address (bit 0 read), +5 data 0, +6 data 1, +7 block
//   data, +0x0D auxiliary control (bit 0: append the PEC byte).
//
// An address no device answers sets device error. Faults: a transaction
// (the next, or the nth from now) ends in bus error or failed, or never
// completes (kill ends it with failed); in a block transfer, byte done
// never shows again after the first byte (kill ends it), or the next byte
// ends in failed. The block protocol hands over each byte with byte done
// (bit 7), cleared by the caller to move on. Port 0xED (pacing) and port
// 0x406 (written before block transfers) are claimed and logged.
//
// Devices are byte-register files of 256 registers at 7-bit addresses.
// The transaction log records every START (address byte, command, data,
// control, PEC, the global lock's state), completions, kills and the
// semaphore's hand-overs.
#ifndef SIM_DEVICES_SMBUS_SMBUS_CONTROLLER_H
#define SIM_DEVICES_SMBUS_SMBUS_CONTROLLER_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/port_space.h"
#include "sim/core/register_file.h"
#include "sim/devices/global_lock/global_lock_watch.h"

namespace sim {

struct Machine;

struct SmbusDeviceConfig {
    std::uint8_t address = 0; // 7-bit
    std::string label;
    bool present = true; // false removes a device an earlier layer added
    std::map<std::uint8_t, std::uint8_t> registers;
};

struct SmbusConfig {
    std::vector<SmbusDeviceConfig> devices;
    std::uint32_t busyPolls = 3; // status reads a transaction stays busy
};

void ParseSmbusSection(SmbusConfig &config, const nlohmann::json &value, const std::string &where);

enum class SmbusEvent : std::uint8_t {
    kStart,       // START written: the latched registers
    kDone,        // completed: data holds what the device answered or took
    kDeviceError, // no device at the address
    kBusError,    // fault
    kFailed,      // fault, or killed
    kKill,        // kill bit written
    kClaim,       // a status read took the in-use bit for the caller
    kRelease,     // the caller wrote 1 to the in-use bit it owned
    kStolen,      // the caller wrote 1 to the in-use bit the other party owned
    kPartyClaim,  // the other party took the in-use bit
    kPartyRelease,
    kPort406, // the byte written to port 0x406
};

std::string_view SmbusEventName(SmbusEvent event);

struct SmbusRecord {
    std::uint64_t timeMs = 0;
    SmbusEvent event{};
    std::uint8_t addressByte = 0; // 7-bit address x 2, bit 0 read
    std::uint8_t command = 0;
    std::uint8_t control = 0; // as written with START
    bool pec = false;         // control 0x80 and auxiliary bit 0
    std::vector<std::uint8_t> data;
    GlobalLockState lock;
};

enum class SmbusFault : std::uint8_t { kNone, kBusError, kFailed, kStuck, kByteDoneStall, kByteFailed };

class SmbusController : public Device, public PortDevice {
public:
    static constexpr std::uint32_t kPortCount = 0x20;
    static constexpr std::uint32_t kPacingPort = 0xED;
    static constexpr std::uint32_t kBlockPort = 0x406;
    // Register offsets.
    static constexpr std::uint32_t kStatus = 0, kControl = 2, kCommand = 3, kAddress = 4, kData0 = 5,
                                   kData1 = 6, kBlockData = 7, kAuxControl = 0x0D;
    // Status bits.
    static constexpr std::uint8_t kBusy = 0x01, kDone = 0x02, kDeviceErrorBit = 0x04, kBusErrorBit = 0x08,
                                  kFailedBit = 0x10, kInUse = 0x40, kByteDone = 0x80;
    // Control bits and protocols.
    static constexpr std::uint8_t kKill = 0x02, kProtocolMask = 0x1C, kLastByte = 0x20, kStart = 0x40,
                                  kPecEnable = 0x80;
    static constexpr std::uint8_t kQuick = 0x00, kSendByte = 0x04, kByteData = 0x08, kWordData = 0x0C,
                                  kBlock = 0x14;

    SmbusController(Machine &machine, const SmbusConfig &config);

    nlohmann::ordered_json Describe() const override;
    std::uint32_t Read(std::uint32_t port, std::uint32_t size) override;
    void Write(std::uint32_t port, std::uint32_t value, std::uint32_t size) override;

    // 0 when the PCI function gave no base.
    std::uint32_t Base() const { return base_; }
    RegisterFile &Registers() { return registers_; }
    TransactionLog<SmbusRecord> &Log() { return log_; }
    // Only the transactions (START records).
    std::vector<SmbusRecord> Starts() const;

    // The bus devices.
    RegisterFile *DeviceAt(std::uint8_t address);
    RegisterFile &AddDevice(std::uint8_t address, const std::string &label = {});
    void RemoveDevice(std::uint8_t address);

    // The other party owns the in-use bit for ms of virtual time (0: until
    // ReleaseParty), taking it at once when it is free.
    void HoldInUseFor(std::uint64_t ms);
    void ReleaseParty();
    bool PartyOwnsInUse() const { return partyOwns_; }
    bool CallerOwnsInUse() const { return callerOwns_; }
    bool Busy() const { return busyPolls_ > 0 || stuck_; }

    // The nth transaction from now (1: the next) ends so.
    void InjectFault(SmbusFault fault, std::uint32_t nth = 1)
    {
        fault_ = fault;
        faultCountdown_ = nth;
    }

private:
    struct BusDevice {
        std::string label;
        std::unique_ptr<RegisterFile> registers;
    };

    std::uint8_t Reg(std::uint32_t offset) const;
    void SetReg(std::uint32_t offset, std::uint8_t value);
    std::uint8_t ReadStatus();
    void WriteStatus(std::uint8_t value);
    void WriteControl(std::uint8_t value);
    void Complete();
    void Finish(SmbusEvent event, std::uint8_t statusBits);
    void AdvanceBlock();
    void Record(SmbusEvent event, std::vector<std::uint8_t> data = {});

    Machine &machine_;
    SmbusConfig config_;
    std::uint32_t base_ = 0;
    RegisterFile registers_{kPortCount};
    std::map<std::uint8_t, BusDevice> devices_;
    TransactionLog<SmbusRecord> log_;
    GlobalLockWatch lock_;

    bool callerOwns_ = false;
    bool partyOwns_ = false;
    std::uint64_t partyGeneration_ = 0;
    SmbusFault fault_ = SmbusFault::kNone;
    std::uint32_t faultCountdown_ = 0;
    // The fault of the transaction in flight.
    SmbusFault active_ = SmbusFault::kNone;

    // The transaction in flight.
    std::uint32_t busyPolls_ = 0;
    bool stuck_ = false;
    std::uint8_t latchedControl_ = 0, latchedAddress_ = 0, latchedCommand_ = 0;
    std::vector<std::uint8_t> latchedData_;
    // Block transfers after their first byte: bytes moved so far and in all.
    bool blockActive_ = false;
    std::vector<std::uint8_t> block_;
    std::size_t blockIndex_ = 0;
};

} // namespace sim

#endif
