#include "sim/devices/smbus/smbus_controller.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"
#include "sim/devices/pci/pci_function.h"
#include "sim/devices/pci/pci_window.h"

namespace sim {

std::string_view SmbusEventName(SmbusEvent event)
{
    switch (event) {
    case SmbusEvent::kStart:
        return "start";
    case SmbusEvent::kDone:
        return "done";
    case SmbusEvent::kDeviceError:
        return "device error";
    case SmbusEvent::kBusError:
        return "bus error";
    case SmbusEvent::kFailed:
        return "failed";
    case SmbusEvent::kKill:
        return "kill";
    case SmbusEvent::kClaim:
        return "claim";
    case SmbusEvent::kRelease:
        return "release";
    case SmbusEvent::kStolen:
        return "release of the other party's claim";
    case SmbusEvent::kPartyClaim:
        return "other party claims";
    case SmbusEvent::kPartyRelease:
        return "other party releases";
    case SmbusEvent::kPort406:
        return "port 0x406";
    }
    return "?";
}

SmbusController::SmbusController(Machine &machine, const SmbusConfig &config)
    : Device("smbus"), machine_(machine), config_(config), lock_(machine)
{
    registers_.Define({.offset = kStatus, .width = 1, .name = "status"});
    registers_.Define({.offset = kControl, .width = 1, .name = "control"});
    registers_.Define({.offset = kCommand, .width = 1, .name = "command"});
    registers_.Define({.offset = kAddress, .width = 1, .name = "address"});
    registers_.Define({.offset = kData0, .width = 1, .name = "data 0"});
    registers_.Define({.offset = kData1, .width = 1, .name = "data 1"});
    registers_.Define({.offset = kBlockData, .width = 1, .name = "block data"});
    registers_.Define({.offset = 8, .width = 1, .name = "packet error check"});
    registers_.Define({.offset = 0x0C, .width = 1, .name = "auxiliary status"});
    registers_.Define({.offset = kAuxControl, .width = 1, .name = "auxiliary control"});

    for (const SmbusDeviceConfig &d : config.devices) {
        // An absent device is never added, so addressing it ends in a device error.
        if (!d.present) {
            continue;
        }
        RegisterFile &file = AddDevice(d.address, d.label);
        for (const auto &[reg, value] : d.registers) {
            file.Set(reg, value);
        }
    }

    if (const auto *pci = machine.Find<PciWindow>()) {
        if (PciFunction *fn = pci->Function(PciWindow::kSmbus)) {
            // The low five bits are dropped, since they are not part of the address: 0xF041 gives
            // 0xF040.
            base_ = fn->Registers().Get(PciWindow::kSmbusBase) & 0xFFE0u;
        }
    }
    // With a base of 0 the controller's own registers are not reachable through ports, but the two
    // fixed ports below are attached all the same.
    if (base_ != 0) {
        machine.ports.Attach(base_, base_ + kPortCount - 1, Unowned<PortDevice>(this), "SMBus controller");
    }
    machine.ports.Attach(kPacingPort, kPacingPort, Unowned<PortDevice>(this), "SMBus pacing port");
    machine.ports.Attach(kBlockPort, kBlockPort, Unowned<PortDevice>(this), "SMBus block port");
}

std::uint8_t SmbusController::Reg(std::uint32_t offset) const
{
    return static_cast<std::uint8_t>(registers_.Get(offset));
}

void SmbusController::SetReg(std::uint32_t offset, std::uint8_t value)
{
    registers_.Set(offset, value);
}

// Takes the 7-bit address, not the address byte with its read bit; callers shift that right first.
// Returns null when nothing answers there.
RegisterFile *SmbusController::DeviceAt(std::uint8_t address)
{
    auto it = devices_.find(address & 0x7F);
    return it == devices_.end() ? nullptr : it->second.registers.get();
}

// Adding at an address already in use replaces the device and destroys its register file, so
// references returned earlier for that address become invalid.
RegisterFile &SmbusController::AddDevice(std::uint8_t address, const std::string &label)
{
    BusDevice &d = devices_[address & 0x7F];
    d.label = label;
    d.registers = std::make_unique<RegisterFile>(256);
    d.registers->DefineBytes(0, 256, "register");
    for (std::uint32_t r = 0; r < 256; ++r) {
        d.registers->Set(r, 0);
    }
    return *d.registers;
}

void SmbusController::RemoveDevice(std::uint8_t address)
{
    // Removing an address with no device does nothing.
    devices_.erase(address & 0x7F);
}

void SmbusController::Record(SmbusEvent event, std::vector<std::uint8_t> data)
{
    SmbusRecord r;
    r.timeMs = machine_.clock.Now();
    r.event = event;
    // Taken from the latched request, not the live registers, so a record shows the transaction it
    // belongs to even if the caller has since loaded new values.
    r.addressByte = latchedAddress_;
    r.command = latchedCommand_;
    r.control = latchedControl_;
    // Needs both the latched control bit and bit 0 of the auxiliary control register, which is
    // read as it stands now.
    r.pec = (latchedControl_ & kPecEnable) != 0 && (Reg(kAuxControl) & 1) != 0;
    r.data = std::move(data);
    r.lock = lock_.Now();
    log_.Append(std::move(r));
}

std::vector<SmbusRecord> SmbusController::Starts() const
{
    // Completions, claims and kills are records of their own, so only START records give one entry
    // per transaction.
    return log_.Select([](const SmbusRecord &r) { return r.event == SmbusEvent::kStart; });
}

// Makes the other party hold the in-use bit. With ms 0 no release is scheduled and the hold lasts
// until something else ends it.
void SmbusController::HoldInUseFor(std::uint64_t ms)
{
    if (callerOwns_) {
        throw std::logic_error("the in-use bit is owned by the caller");
    }
    // Ties the timer to this hold. If a hold of 100 ms is renewed for 100 ms after 50, the first
    // timer finds a newer generation at 100 and does nothing; the release comes at 150.
    const std::uint64_t generation = ++partyGeneration_;
    partyOwns_ = true;
    Record(SmbusEvent::kPartyClaim);
    if (ms != 0) {
        machine_.clock.ScheduleAfter(ms, [this, generation] {
            if (generation == partyGeneration_ && partyOwns_) {
                ReleaseParty();
            }
        });
    }
}

void SmbusController::ReleaseParty()
{
    // Calling this without a hold changes nothing and logs nothing.
    if (partyOwns_) {
        partyOwns_ = false;
        Record(SmbusEvent::kPartyRelease);
    }
}

std::uint8_t SmbusController::ReadStatus()
{
    // Busy and in-use are worked out from the controller's state on each read, so stored copies
    // are masked off.
    std::uint8_t status = Reg(kStatus) & static_cast<std::uint8_t>(~(kBusy | kInUse));
    if (Busy()) {
        status |= kBusy;
    }
    // The read that takes the semaphore returns the bit clear, which tells the caller it now owns
    // it. Later reads return it set, also to the owner, so polling status has this side effect
    // too.
    if (callerOwns_ || partyOwns_) {
        status |= kInUse;
    } else {
        // The semaphore: the read that finds it clear takes it.
        callerOwns_ = true;
        Record(SmbusEvent::kClaim);
    }
    // Runs after status was put together, so the read that completes the transaction still returns
    // the earlier bits. With two busy polls the second read completes it and the third shows the
    // result. A stuck transaction never counts down.
    if (busyPolls_ > 0 && !stuck_ && --busyPolls_ == 0) {
        Complete();
    }
    return status;
}

void SmbusController::WriteStatus(std::uint8_t value)
{
    const std::uint8_t cleared = value & static_cast<std::uint8_t>(~(kBusy | kInUse));
    // Must be worked out before the next line clears the bit. Writing 1 to a byte-done bit that is
    // not set does not advance a block.
    const bool byteDoneCleared = (cleared & kByteDone) != 0 && (Reg(kStatus) & kByteDone) != 0;
    SetReg(kStatus, Reg(kStatus) & static_cast<std::uint8_t>(~cleared));
    if ((value & kInUse) != 0) {
        // Writing the bit while nobody owns the semaphore has no effect; releasing the other
        // party's hold is logged and reported as an error.
        if (callerOwns_) {
            callerOwns_ = false;
            Record(SmbusEvent::kRelease);
        } else if (partyOwns_) {
            partyOwns_ = false;
            Record(SmbusEvent::kStolen);
            machine_.Error("SMBus: the in-use bit was released while another party owned it");
        }
    }
    // Comes after the clearing, because AdvanceBlock may set byte-done again for the next byte,
    // and that must survive.
    if (byteDoneCleared && blockActive_) {
        AdvanceBlock();
    }
}

void SmbusController::WriteControl(std::uint8_t value)
{
    if ((value & kKill) != 0 && (Busy() || blockActive_)) {
        Record(SmbusEvent::kKill);
        Finish(SmbusEvent::kFailed, kFailedBit);
    }
    SetReg(kControl, value & static_cast<std::uint8_t>(~(kStart | kKill)));
    if ((value & kStart) == 0) {
        return;
    }
    if (Busy() || blockActive_) {
        machine_.Error("SMBus: START while a transaction is in progress");
        return;
    }
    latchedControl_ = value & static_cast<std::uint8_t>(~kStart);
    latchedAddress_ = Reg(kAddress);
    latchedCommand_ = Reg(kCommand);
    latchedData_ = {Reg(kData0), Reg(kData1), Reg(kBlockData)};
    std::vector<std::uint8_t> sent;
    const bool read = (latchedAddress_ & 1) != 0;
    switch (latchedControl_ & kProtocolMask) {
    case kByteData:
        if (!read) {
            sent = {latchedData_[0]};
        }
        break;
    case kWordData:
        if (!read) {
            sent = {latchedData_[0], latchedData_[1]};
        }
        break;
    case kBlock:
        if (!read) {
            sent = {latchedData_[0], latchedData_[2]};
        }
        break;
    default:
        break;
    }
    Record(SmbusEvent::kStart, sent);
    active_ = SmbusFault::kNone;
    if (fault_ != SmbusFault::kNone && --faultCountdown_ == 0) {
        active_ = fault_;
        fault_ = SmbusFault::kNone;
    }
    stuck_ = active_ == SmbusFault::kStuck;
    busyPolls_ = std::max<std::uint32_t>(config_.busyPolls, 1);
}

void SmbusController::Finish(SmbusEvent event, std::uint8_t statusBits)
{
    busyPolls_ = 0;
    stuck_ = false;
    blockActive_ = false;
    active_ = SmbusFault::kNone;
    SetReg(kStatus, Reg(kStatus) | statusBits);
    Record(event, event == SmbusEvent::kDone ? block_ : std::vector<std::uint8_t>{});
    block_.clear();
}

void SmbusController::Complete()
{
    const SmbusFault fault = active_;
    if (fault == SmbusFault::kBusError) {
        Finish(SmbusEvent::kBusError, kBusErrorBit);
        return;
    }
    if (fault == SmbusFault::kFailed) {
        Finish(SmbusEvent::kFailed, kFailedBit);
        return;
    }
    RegisterFile *device = DeviceAt(latchedAddress_ >> 1);
    if (device == nullptr) {
        Finish(SmbusEvent::kDeviceError, kDeviceErrorBit);
        return;
    }
    const bool read = (latchedAddress_ & 1) != 0;
    const std::uint32_t cmd = latchedCommand_;
    auto reg = [&](std::uint32_t r) { return static_cast<std::uint8_t>(device->Get(r & 0xFF)); };
    block_.clear();
    switch (latchedControl_ & kProtocolMask) {
    case kQuick:
    case kSendByte:
        break;
    case kByteData:
        if (read) {
            SetReg(kData0, reg(cmd));
            block_ = {reg(cmd)};
        } else {
            device->Set(cmd, latchedData_[0]);
            block_ = {latchedData_[0]};
        }
        break;
    case kWordData:
        if (read) {
            SetReg(kData0, reg(cmd));
            SetReg(kData1, reg(cmd + 1));
            block_ = {reg(cmd), reg(cmd + 1)};
        } else {
            device->Set(cmd, latchedData_[0]);
            device->Set((cmd + 1) & 0xFF, latchedData_[1]);
            block_ = {latchedData_[0], latchedData_[1]};
        }
        break;
    case kBlock: {
        // A block register: its count, then that many bytes.
        const std::uint32_t count = read ? reg(cmd) : latchedData_[0];
        if (count == 0 || count > 32) {
            Finish(SmbusEvent::kFailed, kFailedBit);
            return;
        }
        if (read) {
            for (std::uint32_t i = 0; i < count; ++i) {
                block_.push_back(reg(cmd + 1 + i));
            }
            SetReg(kData0, static_cast<std::uint8_t>(count));
            SetReg(kBlockData, block_[0]);
            blockIndex_ = 0;
        } else {
            block_ = {latchedData_[2]};
            blockIndex_ = 1;
        }
        blockActive_ = true;
        busyPolls_ = 0;
        SetReg(kStatus, Reg(kStatus) | kByteDone);
        return;
    }
    default:
        Finish(SmbusEvent::kFailed, kFailedBit);
        return;
    }
    Finish(SmbusEvent::kDone, kDone);
}

void SmbusController::AdvanceBlock()
{
    if (active_ == SmbusFault::kByteDoneStall) {
        return;
    }
    if (active_ == SmbusFault::kByteFailed) {
        Finish(SmbusEvent::kFailed, kFailedBit);
        return;
    }
    const bool read = (latchedAddress_ & 1) != 0;
    const std::uint32_t count = read ? static_cast<std::uint32_t>(block_.size()) : latchedData_[0];
    if (read) {
        ++blockIndex_;
        if (blockIndex_ >= count || (Reg(kControl) & kLastByte) != 0) {
            Finish(SmbusEvent::kDone, kDone);
            return;
        }
        SetReg(kBlockData, block_[blockIndex_]);
        SetReg(kStatus, Reg(kStatus) | kByteDone);
        return;
    }
    if (blockIndex_ < count) {
        block_.push_back(Reg(kBlockData));
        ++blockIndex_;
        SetReg(kStatus, Reg(kStatus) | kByteDone);
        return;
    }
    RegisterFile *device = DeviceAt(latchedAddress_ >> 1);
    device->Set(latchedCommand_, static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < block_.size(); ++i) {
        device->Set((latchedCommand_ + 1 + i) & 0xFF, block_[i]);
    }
    Finish(SmbusEvent::kDone, kDone);
}

std::uint32_t SmbusController::Read(std::uint32_t port, std::uint32_t size)
{
    if (port == kPacingPort) {
        return 0xFFFFFFFFu & PortSpace::SizeMask(size);
    }
    if (port == kBlockPort) {
        return 0;
    }
    std::uint32_t value = 0;
    // Wider accesses are served byte by byte, lowest port first. One that covers the status
    // register has the same side effects as a byte read of it, and offsets with no register read
    // as 0xFF.
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t offset = port - base_ + i;
        std::uint8_t byte = 0xFF;
        if (offset == kStatus) {
            byte = ReadStatus();
        } else if (registers_.Defines(offset)) {
            byte = Reg(offset);
        }
        value |= std::uint32_t(byte) << (8 * i);
    }
    return value;
}

void SmbusController::Write(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    if (port == kPacingPort) {
        return;
    }
    if (port == kBlockPort) {
        // Latched just so that the record shows the current control value; only the low byte of
        // the write is logged.
        latchedControl_ = Reg(kControl);
        Record(SmbusEvent::kPort406, {static_cast<std::uint8_t>(value)});
        return;
    }
    // Bytes take effect in ascending port order, so a START in a lower byte latches its request
    // before the higher bytes of the same write are stored.
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t offset = port - base_ + i;
        const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
        if (offset == kStatus) {
            WriteStatus(byte);
        } else if (offset == kControl) {
            WriteControl(byte);
        } else if (registers_.Defines(offset)) {
            SetReg(offset, byte);
        }
    }
}

nlohmann::ordered_json SmbusController::Describe() const
{
    nlohmann::ordered_json devices = nlohmann::ordered_json::object();
    for (const auto &[address, d] : devices_) {
        nlohmann::ordered_json regs = nlohmann::ordered_json::object();
        for (std::uint32_t r = 0; r < 256; ++r) {
            // Lists only registers that are not 0, to keep the output short; a register missing
            // from it holds 0.
            if (const std::uint32_t v = d.registers->Get(r); v != 0) {
                regs[HexText(r, 2)] = HexText(v, 2);
            }
        }
        devices[HexText(address, 2)] = {{"label", d.label}, {"registers", regs}};
    }
    return {{"base", HexText(base_, 4)},
            {"registers", DescribeRegisters(registers_)},
            {"inUse", callerOwns_  ? "caller"
                      : partyOwns_ ? "other party"
                                   : "free"},
            {"devices", devices},
            {"transactions", Starts().size()}};
}

} // namespace sim
