#include "sim/devices/cmos/cmos.h"

#include "sim/core/machine.h"
#include "sim/core/profile_reading.h"

namespace sim {

Cmos::Cmos(Machine &machine, const CmosConfig &config) : Device("cmos"), machine_(machine)
{
    for (const auto &entry : config.bytes) {
        bytes_[entry.index] = entry.value;
    }
    if (auto stored = machine.state.Get(kStateKey)) {
        if (stored->size() != kSize) {
            ProfileFail("cmos", "the stored CMOS \"" + machine.state.PathOf(kStateKey).string() + "\" holds " +
                                    std::to_string(stored->size()) + " bytes, not " + std::to_string(kSize));
        }
        std::copy(stored->begin(), stored->end(), bytes_.begin());
    }
    if (bytes_[kFlashMarkerIndex] == kFlashMarkerSet) {
        // What the firmware finds at the next start after an update that stopped part way.
        machine.Notice("the flash-in-progress marker is set (CMOS byte 0x6E holds 0x5A): the last flash "
                       "update did not finish; update again before relying on the flash");
    }
    machine.ports.Attach(kIndexPort, kDataPort, Unowned<PortDevice>(this), "cmos");
}

void Cmos::SetByte(std::uint8_t index, std::uint8_t value)
{
    index %= kSize;
    if (!machine_.state.Folder()) {
        bytes_[index] = value;
        return;
    }
    // The other bytes as the folder holds them now: another run may have
    // changed them since this board was built.
    const auto stored = machine_.state.Update(kStateKey, [&](const std::optional<std::vector<std::uint8_t>> &now) {
        std::vector<std::uint8_t> bytes(bytes_.begin(), bytes_.end());
        if (now) {
            if (now->size() != kSize) {
                throw StateError(machine_.state.PathOf(kStateKey).string() + " holds " +
                                 std::to_string(now->size()) + " bytes, not " + std::to_string(kSize) +
                                 ": CMOS not kept");
            }
            bytes = *now;
        }
        bytes[index] = value;
        return std::optional<std::vector<std::uint8_t>>(std::move(bytes));
    });
    std::copy(stored->begin(), stored->end(), bytes_.begin());
}

std::vector<std::uint8_t> Cmos::WritesTo(std::uint8_t index) const
{
    std::vector<std::uint8_t> out;
    for (const auto &record : log_.Records()) {
        if (record.write && record.index == index) {
            out.push_back(record.value);
        }
    }
    return out;
}

std::uint32_t Cmos::Read(std::uint32_t port, std::uint32_t size)
{
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t at = port + i;
        std::uint8_t byte = 0xFF;
        if (at == kIndexPort) {
            byte = index_;
        } else if (at == kDataPort) {
            byte = Byte(index_ & 0x7F);
            log_.Append(
                CmosRecord{machine_.clock.Now(), static_cast<std::uint8_t>(index_ & 0x7F), byte, false});
        }
        value |= std::uint32_t{byte} << (8 * i);
    }
    return value;
}

void Cmos::Write(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t at = port + i;
        const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
        if (at == kIndexPort) {
            index_ = byte;
        } else if (at == kDataPort) {
            const auto index = static_cast<std::uint8_t>(index_ & 0x7F);
            log_.Append(CmosRecord{machine_.clock.Now(), index, byte, true});
            SetByte(index, byte);
        }
    }
}

} // namespace sim
