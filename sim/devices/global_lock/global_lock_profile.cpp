// The "globalLockParty" section: { "holdFromStartMs" }.
#include "sim/core/profile_reading.h"
#include "sim/devices/global_lock/global_lock_party.h"

namespace sim {

namespace {

// The field is an optional, so 0 differs from leaving it unset: the party then takes the lock at
// the start and schedules its release with no delay.
const Field<GlobalLockPartyConfig> kPartyFields[] = {
    {"holdFromStartMs", false,
     [](GlobalLockPartyConfig &c, const Json &v, const Where &w) { c.holdFromStartMs = ReadNumber(v, w); }},
};

} // namespace

void ParseGlobalLockPartySection(GlobalLockPartyConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kPartyFields);
}

} // namespace sim
