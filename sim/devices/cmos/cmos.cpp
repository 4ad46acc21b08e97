#include "sim/devices/cmos/cmos.h"

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"

namespace sim {

Cmos::Cmos(Machine &machine, const CmosConfig &config) : Device("cmos"), machine_(machine)
{
    registers_.DefineBytes(0, kSize, "cmos");
    for (const auto &entry : config.bytes) {
        registers_.Set(entry.index, entry.value);
    }
    if (auto stored = machine.state.Get(kStateKey); stored && stored->size() == kSize) {
        for (std::uint32_t i = 0; i < kSize; ++i) {
            registers_.Set(i, (*stored)[i]);
        }
    }
    registers_.Observe([this](const RegisterAccess &access) {
        const auto index = static_cast<std::uint8_t>(access.offset);
        log_.Append(
            CmosRecord{machine_.clock.Now(), index, static_cast<std::uint8_t>(access.value), access.write});
        if (access.write && access.before != access.after) {
            Store();
        }
    });
    machine.ports.Attach(kIndexPort, kDataPort, Unowned<PortDevice>(&ports_), "cmos");
}

void Cmos::SetByte(std::uint8_t index, std::uint8_t value)
{
    index %= kSize;
    if (Byte(index) == value) {
        return;
    }
    registers_.Set(index, value);
    Store();
}

void Cmos::Store() const
{
    if (!machine_.state.Folder()) {
        return;
    }
    std::vector<std::uint8_t> bytes(kSize);
    for (std::uint32_t i = 0; i < kSize; ++i) {
        bytes[i] = Byte(static_cast<std::uint8_t>(i));
    }
    machine_.state.Set(kStateKey, bytes);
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

nlohmann::ordered_json Cmos::Describe() const
{
    nlohmann::ordered_json out{{"indexPort", HexText(kIndexPort, 2)},
                               {"dataPort", HexText(kDataPort, 2)},
                               {"index", HexText(ports_.Index(), 2)}};
    auto &rows = out["bytes"] = nlohmann::ordered_json::object();
    for (std::uint32_t row = 0; row < kSize; row += 16) {
        std::string text;
        for (std::uint32_t i = row; i < row + 16; ++i) {
            if (i != row) {
                text += ' ';
            }
            text += HexText(Byte(static_cast<std::uint8_t>(i)), 2).substr(2);
        }
        rows[HexText(row, 2)] = text;
    }
    out["accesses"] = log_.Records().size();
    return out;
}

} // namespace sim
