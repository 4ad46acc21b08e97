/*
 * Turns one JSON sample into metrics text, with kKinds as the single table of units, names and
 * divisors. NumberSensors goes over the readings first and gives those with a known unit a fixed
 * name; MetricsText then takes these sensors with a sample and looks their values up by item id.
 * It builds the text metric by metric, since the format wants the lines of one metric together
 * under its header.
 */
#include "tools/boardctl/serve/metrics_format.h"

#include <charconv>
#include <map>

namespace boardctl::serve {
namespace {

struct KindText {
    SensorKind kind;
    const char *unit;   // the items' unit symbol
    const char *prefix; // hwmon's sensor name
    int first;          // hwmon's first number of the kind
    const char *metric;
    const char *help;
    double divisor;
};

// The row order is the order of these metrics in the output. Voltage items count in millivolts, so
// 12000 is divided by 1000 and written as 12.
constexpr KindText kKinds[] = {
    {SensorKind::kTemperature, "\u00B0C", "temp", 1, "node_hwmon_temp_celsius", "Hardware monitor for temperature (input)", 1.0},
    {SensorKind::kFan, "rpm", "fan", 1, "node_hwmon_fan_rpm", "Hardware monitor for fan revolutions per minute (input)", 1.0},
    {SensorKind::kVoltage, "mV", "in", 0, "node_hwmon_in_volts", "Hardware monitor for voltage (input)", 1000.0},
    {SensorKind::kPower, "W", "power", 1, "node_hwmon_power_watt", "Hardware monitor for power (input)", 1.0},
};

const KindText &TextOf(SensorKind kind)
{
    for (const KindText &text : kKinds) {
        if (text.kind == kind)
            return text;
    }
    // Every SensorKind has a row above, so this return is there only because the function must
    // return a reference.
    return kKinds[0];
}

// A label value: backslash, quote and line feed escaped.
std::string LabelValue(const std::string &text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

std::string Number(double value)
{
    char text[64];
    // Without a format or precision, to_chars writes the shortest digits that read back as the
    // same double, with a decimal point whatever the locale.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("NaN");
}

std::string Labels(const Sensor &sensor)
{
    return std::string("{chip=\"") + kChip + "\",sensor=\"" + sensor.sensor + "\"}";
}

} // namespace

const SensorKind *KindOfUnit(const std::string &unit)
{
    // The unit must match exactly. The pointer handed out leads into the static table, so it stays
    // valid for the whole run.
    for (const KindText &text : kKinds) {
        if (unit == text.unit)
            return &text.kind;
    }
    return nullptr;
}

std::vector<Sensor> NumberSensors(const std::vector<ReadingInfo> &items)
{
    std::vector<Sensor> sensors;
    std::map<SensorKind, int> next;
    for (const ReadingInfo &item : items) {
        const SensorKind *kind = KindOfUnit(item.unit);
        if (kind == nullptr)
            continue;
        const KindText &text = TextOf(*kind);
        // try_emplace stores the kind's first number only when the kind is new, and the increment
        // leaves the next number behind. Units rpm, mV, rpm give fan1, in0, fan2.
        const int number = next.try_emplace(*kind, text.first).first->second++;
        sensors.push_back({item.id, item.label, *kind, text.prefix + std::to_string(number), text.divisor});
    }
    return sensors;
}

std::string MetricsText(const std::vector<Sensor> &sensors, const nlohmann::ordered_json &sample)
{
    // Holds pointers into sample, not copies; if an id occurs twice, the later item wins.
    std::map<std::string, const nlohmann::ordered_json *> byId;
    for (const nlohmann::ordered_json &item : sample.at("items"))
        byId[item.at("id").get<std::string>()] = &item;
    std::string text;
    std::string failed;
    for (const KindText &kind : kKinds) {
        std::string lines;
        for (const Sensor &sensor : sensors) {
            if (sensor.kind != kind.kind)
                continue;
            const auto found = byId.find(sensor.id);
            const nlohmann::ordered_json *get =
                found != byId.end() && found->second->contains("get") ? &found->second->at("get") : nullptr;
            // A sensor missing from the sample, one without a value and one whose number is not
            // numeric all count as failed.
            const bool has = get != nullptr && get->contains("value") && get->at("value").at("number").is_number();
            if (has)
                lines += std::string(kind.metric) + Labels(sensor) + " " +
                         Number(get->at("value").at("number").get<double>() / sensor.divisor) + "\n";
            failed += "boardctl_sensor_read_failed" + Labels(sensor) + (has ? " 0\n" : " 1\n");
        }
        // A kind with no value to show gets no header either; any sensors it has are still listed
        // in failed.
        if (lines.empty())
            continue;
        text += std::string("# HELP ") + kind.metric + " " + kind.help + "\n# TYPE " + kind.metric + " gauge\n" + lines;
    }
    if (!sensors.empty()) {
        text += "# HELP node_hwmon_chip_names Annotation metric for human-readable chip names\n"
                "# TYPE node_hwmon_chip_names gauge\n";
        text += std::string("node_hwmon_chip_names{chip=\"") + kChip + "\",chip_name=\"" + kChip + "\"} 1\n";
        text += "# HELP node_hwmon_sensor_label Label for given chip and sensor\n"
                "# TYPE node_hwmon_sensor_label gauge\n";
        for (const Sensor &sensor : sensors)
            text += std::string("node_hwmon_sensor_label{chip=\"") + kChip + "\",label=\"" + LabelValue(sensor.label) +
                    "\",sensor=\"" + sensor.sensor + "\"} 1\n";
        text += "# HELP boardctl_sensor_read_failed Whether the last reading of the sensor answered a failure\n"
                "# TYPE boardctl_sensor_read_failed gauge\n" +
                failed;
    }
    text += "# HELP boardctl_sample_number The number of the sample these values come from\n"
            "# TYPE boardctl_sample_number gauge\n"
            "boardctl_sample_number " +
            std::to_string(sample.at("sample").get<uint64_t>()) + "\n";
    return text;
}

} // namespace boardctl::serve
