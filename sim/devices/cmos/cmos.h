// The real-time clock's CMOS RAM: 128 bytes behind the index port 0x70
// (bit 7 is the NMI mask, not part of the index) and the data port 0x71.
// Reading 0x70 gives the last index written. The firmware keeps its
// markers there (byte 0x6E: a flash in progress; 0x78). With a state
// folder the bytes persist (battery-backed) under "cmos"; the board says
// when it starts with the flash-in-progress marker set.
#ifndef SIM_DEVICES_CMOS_CMOS_H
#define SIM_DEVICES_CMOS_CMOS_H

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/register_file.h"

namespace sim {

struct Machine;

struct CmosByte {
    std::uint8_t index = 0;
    std::uint8_t value = 0;
};

struct CmosConfig {
    std::vector<CmosByte> bytes; // defaults over all-zero RAM
};

void ParseCmosSection(CmosConfig &config, const nlohmann::json &value, const std::string &where);

struct CmosRecord {
    std::uint64_t timeMs = 0;
    std::uint8_t index = 0;
    std::uint8_t value = 0;
    bool write = false;
};

class Cmos : public Device {
public:
    static constexpr std::uint32_t kIndexPort = 0x70;
    static constexpr std::uint32_t kDataPort = 0x71;
    static constexpr std::size_t kSize = 128;
    static constexpr const char *kStateKey = "cmos";
    // The firmware's flash-in-progress marker.
    static constexpr std::uint8_t kFlashMarkerIndex = 0x6E;
    static constexpr std::uint8_t kFlashMarkerSet = 0x5A;

    Cmos(Machine &machine, const CmosConfig &config);

    nlohmann::ordered_json Describe() const override;

    std::uint8_t Byte(std::uint8_t index) const
    {
        return static_cast<std::uint8_t>(registers_.Get(index % kSize));
    }
    void SetByte(std::uint8_t index, std::uint8_t value);
    // Every value written to one byte through the data port, in order.
    std::vector<std::uint8_t> WritesTo(std::uint8_t index) const;

    TransactionLog<CmosRecord> &Log() { return log_; }

private:
    // Writes byte index to the state folder, over what the folder holds.
    void Store(std::uint8_t index);

    Machine &machine_;
    RegisterFile registers_{kSize};
    IndexDataPorts ports_{registers_, kIndexPort, kDataPort, 0x7F};
    TransactionLog<CmosRecord> log_;
};

} // namespace sim

#endif
