// The "cmos" section: { "bytes": [ { "index" (0..127), "value" } ] }, the
// RAM's contents over zeros (a stored CMOS image wins).
#include "sim/core/profile_reading.h"
#include "sim/devices/cmos/cmos.h"

namespace sim {

namespace {

const Field<CmosByte> kByteFields[] = {
    {"index", true,
     [](CmosByte &b, const Json &v, const Where &w) {
         b.index = ReadNumberAs<std::uint8_t>(v, w, Cmos::kSize - 1);
     }},
    {"value", true,
     [](CmosByte &b, const Json &v, const Where &w) { b.value = ReadNumberAs<std::uint8_t>(v, w); }},
};

const Field<CmosConfig> kCmosFields[] = {
    {"bytes", false,
     [](CmosConfig &c, const Json &v, const Where &w) { ReadList(c.bytes, v, w, kByteFields); }},
};

} // namespace

void ParseCmosSection(CmosConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kCmosFields);
}

} // namespace sim
