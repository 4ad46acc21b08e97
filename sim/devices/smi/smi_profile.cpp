// The "smi" section: { "port" } (the APM control port; the port after it is
// the APM status byte).
#include "sim/core/profile_reading.h"
#include "sim/devices/smi/smi_dispatcher.h"

namespace sim {

namespace {

const Field<SmiConfig> kSmiFields[] = {
    {"port", false, [](SmiConfig &c, const Json &v, const Where &w) { c.port = ReadNumberAs<std::uint32_t>(v, w, 0xFFFE); }},
};

} // namespace

void ParseSmiSection(SmiConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kSmiFields);
}

} // namespace sim
