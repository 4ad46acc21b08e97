// The "pm1" section: { "port", "status", "enable", "smiEnable",
// "globalLockEnable": bool, "globalLockEnableAfterMs" }.
#include "sim/core/profile_reading.h"
#include "sim/devices/pm1/pm1_event_block.h"

namespace sim {

namespace {

const Field<Pm1Config> kPm1Fields[] = {
    // The block and its SMI enable register (+0x30..+0x33) lie below 0x10000.
    {"port", false, [](Pm1Config &c, const Json &v, const Where &w) { c.port = ReadNumberAs<std::uint32_t>(v, w, 0xFFCC); }},
    {"status", false, [](Pm1Config &c, const Json &v, const Where &w) { c.status = ReadNumberAs<std::uint16_t>(v, w); }},
    {"enable", false, [](Pm1Config &c, const Json &v, const Where &w) { c.enable = ReadNumberAs<std::uint16_t>(v, w); }},
    {"smiEnable", false,
     [](Pm1Config &c, const Json &v, const Where &w) { c.smiEnable = ReadNumberAs<std::uint32_t>(v, w); }},
    {"globalLockEnable", false,
     [](Pm1Config &c, const Json &v, const Where &w) { c.globalLockEnable = ReadBool(v, w); }},
    {"globalLockEnableAfterMs", false,
     [](Pm1Config &c, const Json &v, const Where &w) { c.globalLockEnableAfterMs = ReadNumber(v, w); }},
};

} // namespace

void ParsePm1Section(Pm1Config &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kPm1Fields);
}

} // namespace sim
