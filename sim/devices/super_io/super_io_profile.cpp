// The "superIo" section:
// {
//   "registers": [ { "device", "register", "value" } ],  configuration space
//                                                         (device ignored for 0x20-0x2F)
//   "monitor":   [ { "bank" (0..15), "register", "value" } ],
//   "pins":      [ { "pin" (group x 10 + bit), "level" (bool) } ],
//   "sensors":   [ { "label", "kind" ("temperature" | "fan" | "voltage"),
//                    "register", "value" } ]
// }
// A sensor's value is a signal (sim/core/signal.h) in degrees C, rpm or
// millivolts at the pin, within what the register can show.
#include "sim/core/profile_reading.h"
#include "sim/core/signal.h"
#include "sim/devices/super_io/super_io_chip.h"

namespace sim {

namespace {

// One row of the "pins" list. SuperIoConfig keeps pins as a map, so rows are read into this form
// first and then folded into it.
struct PinEntry {
    std::uint8_t pin = 0;
    bool level = false;
};

// Both bounds are inclusive and in the sensor's own unit: degrees C, rpm or millivolts.
struct KindRange {
    SensorKind kind;
    double lowest;
    double highest;
};

// What each register can show: a signed byte, a 16-bit count, 255 steps of 16 mV.
constexpr KindRange kKindRanges[] = {
    {SensorKind::kTemperature, -128, 127},
    {SensorKind::kFan, 0, 65535},
    {SensorKind::kVoltage, 0, 4080},
};

// Tests the signal's lowest and highest values rather than one sample, so a reading that varies
// with time is held to the range too. The bounds themselves pass: a temperature peaking at 127 is
// accepted, one peaking at 127.5 is refused.
void CheckRange(const SensorConfig &sensor, const Where &where)
{
    for (const KindRange &range : kKindRanges) {
        if (range.kind == sensor.kind &&
            (sensor.reading.Lowest() < range.lowest || sensor.reading.Highest() > range.highest)) {
            ProfileFail(Inside(where, "value"), "the reading leaves [" + std::to_string(int(range.lowest)) +
                                                    ", " + std::to_string(int(range.highest)) + "]");
        }
    }
}

// The match is exact and case-sensitive, so "Fan" is refused.
SensorKind ReadKind(const Json &value, const Where &where)
{
    const std::string kind = ReadText(value, where);
    if (kind == "temperature") {
        return SensorKind::kTemperature;
    }
    if (kind == "fan") {
        return SensorKind::kFan;
    }
    if (kind == "voltage") {
        return SensorKind::kVoltage;
    }
    // No return follows, so this function relies on ProfileFail not coming back.
    ProfileFail(where, "expected \"temperature\", \"fan\" or \"voltage\"");
}

// "device" is required in every row, even for registers 0x20-0x2F, where its value is ignored.
const Field<SioRegisterDefault> kRegisterFields[] = {
    {"device", true,
     [](SioRegisterDefault &r, const Json &v, const Where &w) {
         r.device = ReadNumberAs<std::uint8_t>(v, w);
     }},
    {"register", true,
     [](SioRegisterDefault &r, const Json &v, const Where &w) { r.reg = ReadNumberAs<std::uint8_t>(v, w); }},
    {"value", true,
     [](SioRegisterDefault &r, const Json &v, const Where &w) {
         r.value = ReadNumberAs<std::uint8_t>(v, w);
     }},
};

// The bank limit of 15 matches the four bank bits of the bank register.
const Field<HwmRegisterDefault> kMonitorFields[] = {
    {"bank", true,
     [](HwmRegisterDefault &r, const Json &v, const Where &w) {
         r.bank = ReadNumberAs<std::uint8_t>(v, w, 15);
     }},
    {"register", true,
     [](HwmRegisterDefault &r, const Json &v, const Where &w) { r.reg = ReadNumberAs<std::uint8_t>(v, w); }},
    {"value", true,
     [](HwmRegisterDefault &r, const Json &v, const Where &w) {
         r.value = ReadNumberAs<std::uint8_t>(v, w);
     }},
};

const Field<PinEntry> kPinFields[] = {
    {"pin", true,
     [](PinEntry &p, const Json &v, const Where &w) {
         // 97 is group 9, bit 7, the highest pin this numbering allows.
         p.pin = ReadNumberAs<std::uint8_t>(v, w, 97);
         // The last decimal digit is the bit: 77 is group 7, bit 7 and passes, while 78 would be
         // bit 8 and fails.
         if (p.pin % 10 > 7) {
             ProfileFail(w, "a pin is group x 10 + bit, bit 0..7");
         }
     }},
    {"level", true, [](PinEntry &p, const Json &v, const Where &w) { p.level = ReadBool(v, w); }},
};

// The register stops at 0xFE because a fan count also occupies register + 1. "value" is first read
// against -128..65535, the span of all kinds together; the tighter limit per kind needs the
// finished entry and is left to CheckRange.
const Field<SensorConfig> kSensorFields[] = {
    {"label", false, [](SensorConfig &s, const Json &v, const Where &w) { s.label = ReadText(v, w); }},
    {"kind", true, [](SensorConfig &s, const Json &v, const Where &w) { s.kind = ReadKind(v, w); }},
    {"register", true,
     [](SensorConfig &s, const Json &v, const Where &w) { s.reg = ReadNumberAs<std::uint8_t>(v, w, 0xFE); }},
    {"value", true,
     [](SensorConfig &s, const Json &v, const Where &w) { s.reading = ReadSignal(v, w, -128, 65535); }},
};

const Field<SuperIoConfig> kSuperIoFields[] = {
    {"registers", false,
     [](SuperIoConfig &c, const Json &v, const Where &w) { ReadList(c.registers, v, w, kRegisterFields); }},
    {"monitor", false,
     [](SuperIoConfig &c, const Json &v, const Where &w) { ReadList(c.monitor, v, w, kMonitorFields); }},
    {"pins", false,
     [](SuperIoConfig &c, const Json &v, const Where &w) {
         std::vector<PinEntry> pins;
         ReadList(pins, v, w, kPinFields);
         for (const PinEntry &pin : pins) {
             // Assignment by pin number lets a later row for the same pin win, and leaves pins set
             // by an earlier layer alone unless they are named again.
             c.pins[pin.pin] = pin.level;
         }
     }},
    {"sensors", false,
     [](SuperIoConfig &c, const Json &v, const Where &w) {
         // Read into a local list so that every entry is range-checked before the first one
         // touches c.sensors.
         std::vector<SensorConfig> sensors;
         ReadList(sensors, v, w, kSensorFields);
         for (std::size_t i = 0; i < sensors.size(); ++i) {
             // The index goes into the error position, so a bad second entry is reported under
             // [1].
             CheckRange(sensors[i], w + "[" + std::to_string(i) + "]");
         }
         for (SensorConfig &sensor : sensors) {
             // A later layer's sensor at the same register replaces the earlier one.
             std::erase_if(c.sensors, [&](const SensorConfig &old) { return old.reg == sensor.reg; });
             // Must follow the erase, which would otherwise remove the new entry as well. Two
             // entries for one register within the same list also end with only the later one, and
             // a replacement moves to the end of the list.
             c.sensors.push_back(std::move(sensor));
         }
     }},
};

} // namespace

// Changes config in place, so calling it once per profile layer merges pins by number and sensors
// by register.
void ParseSuperIoSection(SuperIoConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kSuperIoFields);
}

} // namespace sim
