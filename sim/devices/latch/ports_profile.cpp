// The "ports" section: fixed port values, a list of
// { "port", "value", "size" (1, 2 or 4), "readOnly" }.
#include "sim/core/profile_reading.h"
#include "sim/devices/latch/latch_device.h"

namespace sim {

namespace {

const Field<PortEntry> kPortFields[] = {
    {"port", true, [](PortEntry &e, const Json &v, const Where &w) { e.port = ReadNumberAs<std::uint32_t>(v, w, 0xFFFF); }},
    {"value", true, [](PortEntry &e, const Json &v, const Where &w) { e.value = ReadNumberAs<std::uint32_t>(v, w); }},
    {"size", false,
     [](PortEntry &e, const Json &v, const Where &w) {
         e.size = ReadNumberAs<std::uint32_t>(v, w, 4);
         // The limit of 4 does not rule out 3, and a size of 0 would put the entry's last port
         // below its first.
         if (e.size != 1 && e.size != 2 && e.size != 4) {
             ProfileFail(w, "size must be 1, 2 or 4");
         }
     }},
    {"readOnly", false, [](PortEntry &e, const Json &v, const Where &w) { e.readOnly = ReadBool(v, w); }},
};

} // namespace

void ParsePortsSection(PortsConfig &config, const Json &value, const Where &where)
{
    std::vector<PortEntry> entries;
    ReadList(entries, value, where, kPortFields);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PortEntry &entry = entries[i];
        const Where at = where + "[" + std::to_string(i) + "]";
        // A 4-byte entry at 0xFFFC ends at 0xFFFF and passes; at 0xFFFD it would end at 0x10000
        // and is refused.
        if (entry.port + entry.size - 1 > 0xFFFF) {
            ProfileFail(at, "the value runs past port 0xFFFF");
        }
        // Size 4 is left out because shifting a 32-bit value by 32 bits is undefined, and any such
        // value fits. With size 1, 0x1FF leaves 1 after the shift and is refused, while 0xFF
        // leaves 0.
        if (entry.size < 4 && entry.value >> (8 * entry.size) != 0) {
            ProfileFail(Inside(at, "value"), "does not fit in " + std::to_string(entry.size) + " byte(s)");
        }
        config.ports.push_back(entry);
    }
}

} // namespace sim
