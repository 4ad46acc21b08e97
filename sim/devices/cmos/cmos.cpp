/*
 * Keeps the CMOS bytes in a register bank behind an index and data port pair, and in the state
 * folder when there is one. The bank is filled from the profile, then from the stored bytes,
 * before the observer and the ports are attached. From then on the observer logs accesses and
 * hands writes to Store, which merges the one byte into the folder's current contents and loads
 * the result back into the bank.
 */
#include "sim/devices/cmos/cmos.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"
#include "sim/core/profile_reading.h"

namespace sim {

Cmos::Cmos(Machine &machine, const CmosConfig &config) : Device("cmos"), machine_(machine)
{
    // Indexes are cast to eight bits throughout, so kSize must not exceed 256.
    registers_.DefineBytes(0, kSize, "cmos");
    for (const auto &entry : config.bytes) {
        registers_.Set(entry.index, entry.value);
    }
    // Stored bytes replace the whole bank, so the profile's values count only until a state
    // exists. The size is checked first because the loop reads kSize bytes.
    if (auto stored = machine.state.Get(kStateKey)) {
        if (stored->size() != kSize) {
            // A state file, not the profile, is wrong: say which.
            throw ProfileError("state file \"" + machine.state.PathOf(kStateKey).string() + "\" holds " +
                               std::to_string(stored->size()) + " bytes, not the " + std::to_string(kSize) +
                               " bytes of the stored CMOS");
        }
        for (std::uint32_t i = 0; i < kSize; ++i) {
            registers_.Set(i, (*stored)[i]);
        }
    }
    // Tested after both sources are loaded, so a marker from either one gives the notice.
    if (Byte(kFlashMarkerIndex) == kFlashMarkerSet) {
        // What the firmware finds at the next start after an update that stopped part way.
        machine.Notice("the flash-in-progress marker is set (CMOS byte 0x6E holds 0x5A): the last flash "
                       "update did not finish; update again before relying on the flash");
    }
    registers_.Observe([this](const RegisterAccess &access) {
        const auto index = static_cast<std::uint8_t>(access.offset);
        log_.Append(
            CmosRecord{machine_.clock.Now(), index, static_cast<std::uint8_t>(access.value), access.write});
        if (access.write) {
            // Even a write of the value this board holds: the folder may hold another.
            Store(index);
        }
    });
    machine.ports.Attach(kIndexPort, kDataPort, Unowned<PortDevice>(&ports_), "cmos");
}

void Cmos::SetByte(std::uint8_t index, std::uint8_t value)
{
    // The wrapped index must be the one passed on, since Store uses it in an array of kSize bytes.
    // The register is set first because Store reads the value from there.
    index %= kSize;
    registers_.Set(index, value);
    Store(index);
}

void Cmos::Store(std::uint8_t index)
{
    if (!machine_.state.Folder()) {
        return;
    }
    // The byte goes into the bytes as the folder holds them now: another
    // run may have changed others since this board was built.
    const std::uint8_t value = Byte(index);
    const auto stored =
        machine_.state.Update(kStateKey, [&](const std::optional<std::vector<std::uint8_t>> &now) {
            // The board's own bytes are the base for a first save; existing contents then replace
            // them, and the new byte must go in last or it would be lost. If the folder has 7 at
            // index 3 where this board has 1, writing 9 to index 5 saves both 7 and 9.
            std::vector<std::uint8_t> bytes(kSize);
            for (std::uint32_t i = 0; i < kSize; ++i) {
                bytes[i] = Byte(static_cast<std::uint8_t>(i));
            }
            if (now) {
                if (now->size() != kSize) {
                    throw std::runtime_error("it holds " + std::to_string(now->size()) + " bytes, not " +
                                             std::to_string(kSize));
                }
                bytes = *now;
            }
            bytes[index] = value;
            return std::optional<std::vector<std::uint8_t>>(std::move(bytes));
        });
    // Brings in what other runs stored: in that example, index 3 of this board now becomes 7.
    for (std::uint32_t i = 0; i < kSize; ++i) {
        registers_.Set(i, (*stored)[i]);
    }
}

// Gives the logged values in log order, repeats included. Unlike SetByte, it does not wrap the
// index.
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
    // The reference points into out, whose ordered form can move its members when a key is added,
    // so the rows are filled before "accesses" goes in.
    auto &rows = out["bytes"] = nlohmann::ordered_json::object();
    // Each row reads 16 bytes, so kSize must be a multiple of 16.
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
