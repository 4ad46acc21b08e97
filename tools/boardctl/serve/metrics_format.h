// The readings in the Prometheus text exposition format, named and
// labelled as hwmon exporters name a machine's sensors: temperatures,
// fans, voltages and power as node_hwmon_*_<unit> gauges with "chip" and
// "sensor" labels, the sensors' names in node_hwmon_sensor_label.
#ifndef TOOLS_BOARDCTL_SERVE_METRICS_FORMAT_H
#define TOOLS_BOARDCTL_SERVE_METRICS_FORMAT_H

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace boardctl::serve {

enum class SensorKind { kTemperature, kFan, kVoltage, kPower };

// A reading that is exported: its item, its kind, and its hwmon name
// ("temp1", "fan2", "in0", "power1"), fixed for the run.
struct Sensor {
    std::string id;    // the item's id as the sample names it ("0x06040013")
    std::string label; // the item's name, escaped
    SensorKind kind;
    std::string sensor;
    double divisor = 1.0; // from the item's unit to the metric's (mV to V: 1000)
};

// The item's unit symbol as the sample shows it ("°C", "rpm", "mV", "W"),
// or null for a reading that has no hwmon kind.
const SensorKind *KindOfUnit(const std::string &unit);

// Numbers the sensors of each kind in the items' order (in from 0, the
// others from 1), as hwmon does. items: {id, label, unit} of every reading.
struct ReadingInfo {
    std::string id, label, unit;
};
std::vector<Sensor> NumberSensors(const std::vector<ReadingInfo> &items);

// The exposition of one sample (SampleJson form). A reading whose get
// failed has no value line; boardctl_sensor_read_failed says which.
std::string MetricsText(const std::vector<Sensor> &sensors, const nlohmann::ordered_json &sample);

inline constexpr const char *kChip = "boardctl32";

} // namespace boardctl::serve

#endif
