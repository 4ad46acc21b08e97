// The "superIo" section:
// {
//   "registers": [ { "device", "register", "value" } ],  configuration space
//                                                         (device ignored for 0x20-0x2F)
//   "monitor":   [ { "bank" (0..15), "register", "value" } ],
//   "pins":      [ { "pin" (group x 10 + bit), "level" (bool) } ],
//   "sensors":   [ { "label", "kind" ("temperature" | "fan" | "voltage"),
//                    "register", "value" } ]
// }
// A sensor's value is in degrees C, rpm or millivolts at the pin; a plain
// JSON number, negative or fractional where the quantity allows.
#include "sim/core/profile_reading.h"
#include "sim/devices/super_io/super_io_chip.h"

namespace sim {

namespace {

struct PinEntry {
    std::uint8_t pin = 0;
    bool level = false;
};

double ReadReading(const Json &value, const Where &where)
{
    if (!value.is_number()) {
        ProfileFail(where, "expected a number");
    }
    return value.get<double>();
}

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
    ProfileFail(where, "expected \"temperature\", \"fan\" or \"voltage\"");
}

const Field<SioRegisterDefault> kRegisterFields[] = {
    {"device", true,
     [](SioRegisterDefault &r, const Json &v, const Where &w) { r.device = ReadNumberAs<std::uint8_t>(v, w); }},
    {"register", true,
     [](SioRegisterDefault &r, const Json &v, const Where &w) { r.reg = ReadNumberAs<std::uint8_t>(v, w); }},
    {"value", true,
     [](SioRegisterDefault &r, const Json &v, const Where &w) { r.value = ReadNumberAs<std::uint8_t>(v, w); }},
};

const Field<HwmRegisterDefault> kMonitorFields[] = {
    {"bank", true,
     [](HwmRegisterDefault &r, const Json &v, const Where &w) { r.bank = ReadNumberAs<std::uint8_t>(v, w, 15); }},
    {"register", true,
     [](HwmRegisterDefault &r, const Json &v, const Where &w) { r.reg = ReadNumberAs<std::uint8_t>(v, w); }},
    {"value", true,
     [](HwmRegisterDefault &r, const Json &v, const Where &w) { r.value = ReadNumberAs<std::uint8_t>(v, w); }},
};

const Field<PinEntry> kPinFields[] = {
    {"pin", true,
     [](PinEntry &p, const Json &v, const Where &w) {
         p.pin = ReadNumberAs<std::uint8_t>(v, w, 97);
         if (p.pin % 10 > 7) {
             ProfileFail(w, "a pin is group x 10 + bit, bit 0..7");
         }
     }},
    {"level", true, [](PinEntry &p, const Json &v, const Where &w) { p.level = ReadBool(v, w); }},
};

const Field<SensorConfig> kSensorFields[] = {
    {"label", false, [](SensorConfig &s, const Json &v, const Where &w) { s.label = ReadText(v, w); }},
    {"kind", true, [](SensorConfig &s, const Json &v, const Where &w) { s.kind = ReadKind(v, w); }},
    {"register", true,
     [](SensorConfig &s, const Json &v, const Where &w) { s.reg = ReadNumberAs<std::uint8_t>(v, w, 0xFE); }},
    {"value", true,
     [](SensorConfig &s, const Json &v, const Where &w) {
         const double reading = ReadReading(v, w);
         s.reading = [reading](std::uint64_t) { return reading; };
     }},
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
             c.pins[pin.pin] = pin.level;
         }
     }},
    {"sensors", false,
     [](SuperIoConfig &c, const Json &v, const Where &w) {
         std::vector<SensorConfig> sensors;
         ReadList(sensors, v, w, kSensorFields);
         for (SensorConfig &sensor : sensors) {
             // A later layer's sensor at the same register replaces the earlier one.
             std::erase_if(c.sensors, [&](const SensorConfig &old) { return old.reg == sensor.reg; });
             c.sensors.push_back(std::move(sensor));
         }
     }},
};

} // namespace

void ParseSuperIoSection(SuperIoConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kSuperIoFields);
}

} // namespace sim
