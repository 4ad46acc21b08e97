// The "packagePower" section: { "powerUnit", "powerLimit", "powerInfo" (the
// values of MSRs 0x606, 0x610, 0x614), "energyStart" (MSR 0x611 at the
// start), "packageWatts" (the package's draw, a signal in watts) }.
#include "sim/core/profile_reading.h"
#include "sim/devices/package_power/package_power.h"

namespace sim {

namespace {

const Field<PackagePowerConfig> kPackagePowerFields[] = {
    {"powerUnit", false,
     [](PackagePowerConfig &c, const Json &v, const Where &w) { c.powerUnit = ReadNumber(v, w); }},
    {"powerLimit", false,
     [](PackagePowerConfig &c, const Json &v, const Where &w) { c.powerLimit = ReadNumber(v, w); }},
    {"powerInfo", false,
     [](PackagePowerConfig &c, const Json &v, const Where &w) { c.powerInfo = ReadNumber(v, w); }},
    {"energyStart", false,
     [](PackagePowerConfig &c, const Json &v, const Where &w) {
         c.energyStart = ReadNumberAs<std::uint32_t>(v, w);
     }},
    {"packageWatts", false,
     [](PackagePowerConfig &c, const Json &v, const Where &w) {
         c.packageWatts = ReadSignal(v, w, 0, 4095);
     }},
};

} // namespace

void ParsePackagePowerSection(PackagePowerConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kPackagePowerFields);
}

} // namespace sim
