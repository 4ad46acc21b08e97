/*
 * Models pad registers as plain memory words that callers read and write through mappings. The
 * constructor claims a page per community and stores each pad's starting DW0; from then on memory
 * holds the register, while pads_ holds the input level. Refresh folds that level into the RX
 * state bit, and the open, close, Dw0 and SetInput paths all go through it. Opening a mapping
 * snapshots DW0 into seen_, and closing compares against that snapshot to log changes.
 */
#include "sim/devices/pch_gpio/pch_gpio.h"

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"

namespace sim {

PchGpio::PchGpio(Machine &machine, const PchGpioConfig &config)
    : Device("pchGpio"), communities_(config.communities), machine_(machine), pads_(config.pads),
      seen_(config.pads.size(), 0)
{
    for (const std::uint8_t portId : config.communities) {
        machine.memory.Claim(AddressOf(portId, 0), kPageSize, Unowned<MemoryDevice>(this),
                             "pchGpio community " + std::to_string(portId));
    }
    // The starting DW0 must be in memory before Refresh, which reads it back from there.
    for (const PchPadConfig &pad : pads_) {
        machine.memory.Write32(AddressOf(pad.portId, pad.offset), pad.dw0);
        Refresh(pad);
    }
}

PchPadConfig *PchGpio::Find(std::uint8_t portId, std::uint16_t offset)
{
    for (PchPadConfig &pad : pads_) {
        if (pad.portId == portId && pad.offset == offset) {
            return &pad;
        }
    }
    return nullptr;
}

void PchGpio::Refresh(const PchPadConfig &pad)
{
    const std::uint32_t address = AddressOf(pad.portId, pad.offset);
    // RX state is cleared first, so a stale 1 cannot survive. With input high, 0x100 becomes
    // 0x102, while 0x302 becomes 0x300 because bit 9 turns the receiver off.
    std::uint32_t dw0 = machine_.memory.Read32(address) & ~kRxState;
    if ((dw0 & kRxDisable) == 0 && pad.input) {
        dw0 |= kRxState;
    }
    machine_.memory.Write32(address, dw0);
}

std::uint32_t PchGpio::Dw0(std::uint8_t portId, std::uint16_t offset)
{
    // An offset without a pad skips the refresh and returns the plain memory word.
    if (const PchPadConfig *pad = Find(portId, offset)) {
        Refresh(*pad);
    }
    return machine_.memory.Read32(AddressOf(portId, offset));
}

void PchGpio::SetDw0(std::uint8_t portId, std::uint16_t offset, std::uint32_t value)
{
    machine_.memory.Write32(AddressOf(portId, offset), value);
}

void PchGpio::SetInput(std::uint8_t portId, std::uint16_t offset, bool high)
{
    if (PchPadConfig *pad = Find(portId, offset)) {
        pad->input = high;
        Refresh(*pad);
        return;
    }
    machine_.Error("pchGpio: no pad at port " + std::to_string(portId) + " offset " + std::to_string(offset));
}

void PchGpio::MappingOpened(PhysicalMemory &, std::uint64_t address, std::uint64_t length)
{
    for (std::size_t i = 0; i < pads_.size(); ++i) {
        const std::uint32_t at = AddressOf(pads_[i].portId, pads_[i].offset);
        // A partial overlap counts: a mapping that starts at the pad's last byte still refreshes
        // and snapshots the whole DW0.
        if (at + 4 > address && at < address + length) {
            Refresh(pads_[i]);
            seen_[i] = machine_.memory.Read32(at);
        }
    }
}

void PchGpio::MappingClosed(PhysicalMemory &, std::uint64_t address, std::uint64_t length)
{
    for (std::size_t i = 0; i < pads_.size(); ++i) {
        const std::uint32_t at = AddressOf(pads_[i].portId, pads_[i].offset);
        if (at + 4 <= address || at >= address + length) {
            continue;
        }
        // The comparison comes before Refresh, so the log shows what the caller left, including a
        // changed RX state bit that Refresh then puts right.
        const std::uint32_t now = machine_.memory.Read32(at);
        if (now != seen_[i]) {
            log_.Append(PadChange{machine_.clock.Now(), pads_[i].label, at, seen_[i], now});
        }
        Refresh(pads_[i]);
    }
}

nlohmann::ordered_json PchGpio::Describe() const
{
    nlohmann::ordered_json out;
    auto &communities = out["communities"] = nlohmann::ordered_json::array();
    for (const std::uint8_t portId : communities_) {
        communities.push_back(HexText(AddressOf(portId, 0), 8));
    }
    auto &pads = out["pads"] = nlohmann::ordered_json::array();
    for (const PchPadConfig &pad : pads_) {
        const std::uint32_t dw0 = machine_.memory.Read32(AddressOf(pad.portId, pad.offset));
        const bool rxOn = (dw0 & kRxDisable) == 0;
        const bool txOn = (dw0 & kTxDisable) == 0;
        // "input" is the level at the pad, reported even while the receiver is off and DW0 shows 0
        // for it.
        pads.push_back({{"label", pad.label},
                        {"address", HexText(AddressOf(pad.portId, pad.offset), 8)},
                        {"dw0", HexText(dw0, 8)},
                        {"buffers", rxOn && txOn ? "input+output"
                                    : rxOn       ? "input"
                                    : txOn       ? "output"
                                                 : "none"},
                        {"input", pad.input ? "high" : "low"},
                        {"output", (dw0 & kTxState) != 0 ? "high" : "low"}});
    }
    out["changes"] = log_.Records().size();
    return out;
}

} // namespace sim
