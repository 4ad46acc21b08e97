#include "tools/item_format/item_view.h"

#include <array>

namespace itemhost {
namespace {

struct UnitByType {
    uint8_t type;
    ValueUnit unit;
};

constexpr std::array<UnitByType, 4> kUnitsByType{{
    {0x01, ValueUnit::Frequency},
    {0x02, ValueUnit::Voltage},
    {0x03, ValueUnit::Temperature},
    {0x04, ValueUnit::FanSpeed},
}};

// Items whose descriptor or type byte does not say how their value reads.
struct DisplayException {
    uint32_t id;
    ValueKind kind;
    ValueUnit unit;
};

constexpr std::array<DisplayException, 12> kDisplayExceptions{{
    // "PPT Limit[W]": whole watts, the index of a range from 0 in steps of 1.
    {0x0B060081, ValueKind::Range, ValueUnit::Power},
    // "PPT Value[W]": the measured package power in tenths of a watt (a
    // scale code of x0.1), a reading although its descriptor is a range.
    {0x0B060082, ValueKind::Plain, ValueUnit::Power},
    // "CPU Graphics Frequency": a ratio of 100 MHz under a x100 scale code.
    {0x03010060, ValueKind::Range, ValueUnit::FrequencyMhz},
    // The memory power-IC items (type 0x0E): hub and DRAM voltages in mV,
    // switching frequencies in kHz, the current capability in mA.
    {0x030E0010, ValueKind::Range, ValueUnit::Voltage},      // "SPD HUB VLDO (1.8V)"
    {0x030E0014, ValueKind::Range, ValueUnit::Voltage},      // "SPD HUB VDDIO (1.0V)"
    {0x030E0016, ValueKind::Range, ValueUnit::Voltage},      // "DRAM VDD Voltage"
    {0x030E0017, ValueKind::Range, ValueUnit::Voltage},      // "DRAM VDDQ Voltage"
    {0x030E0018, ValueKind::Range, ValueUnit::Voltage},      // "DRAM VPP Voltage"
    {0x030E0020, ValueKind::Range, ValueUnit::FrequencyKhz}, // "DRAM VDD Switching Frequency"
    {0x030E0021, ValueKind::Range, ValueUnit::FrequencyKhz}, // "DRAM VDDQ Switching Frequency"
    {0x030E0023, ValueKind::Range, ValueUnit::FrequencyKhz}, // "DRAM VPP Switching Frequency"
    {0x030E0025, ValueKind::Range, ValueUnit::Current},      // "DRAM Current Capability", 125 mA steps
}};

const DisplayException *ExceptionOf(uint32_t id)
{
    for (const DisplayException &entry : kDisplayExceptions) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

} // namespace

uint8_t GroupOf(uint32_t id)
{
    return static_cast<uint8_t>(id >> 24);
}
uint8_t TypeOf(uint32_t id)
{
    return static_cast<uint8_t>(id >> 16);
}
uint16_t NumberOf(uint32_t id)
{
    return static_cast<uint16_t>(id);
}

ValueUnit UnitOf(uint32_t id)
{
    if (const DisplayException *exception = ExceptionOf(id))
        return exception->unit;
    for (const UnitByType &entry : kUnitsByType) {
        if (entry.type == TypeOf(id))
            return entry.unit;
    }
    return ValueUnit::None;
}

uint32_t WithUnit(uint32_t id, ValueUnit unit)
{
    uint32_t type = 0;
    for (const UnitByType &entry : kUnitsByType) {
        if (entry.unit == unit)
            type = entry.type;
    }
    return (id & 0xFF00FFFFu) | (type << 16);
}

int32_t MinimumRaw(uint32_t minimum)
{
    const uint32_t low = minimum & 0xFFFFFFu;
    return (low & 0x800000u) != 0 ? static_cast<int32_t>(low) - 0x1000000 : static_cast<int32_t>(low);
}

int8_t ScaleCode(uint32_t minimum)
{
    return static_cast<int8_t>(static_cast<uint8_t>(minimum >> 24));
}

ValueKind KindOf(const ItemView &item)
{
    const ItemDescriptor &d = item.raw;
    if (const DisplayException *exception = ExceptionOf(d.id))
        return exception->kind;
    // Hardware-monitor readings carry the raw reading, not a range index.
    const bool reading = GroupOf(d.id) == 0x06 && (d.flags & ITEM_FLAG_MONITOR) != 0;
    if (d.count == 0 || reading)
        return ValueKind::Plain;
    if (item.hasOptions)
        return ValueKind::Options;
    if (d.count == 2 && d.step == 1 && MinimumRaw(d.minimum) == 0)
        return ValueKind::Switch;
    return ValueKind::Range;
}

} // namespace itemhost
