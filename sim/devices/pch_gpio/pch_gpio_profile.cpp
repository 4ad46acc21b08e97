// The "pchGpio" section:
// {
//   "communities": [ port id, ... ],          each a 64 KiB page at 0xE0000000 | id << 16
//   "pads": [ { "label", "portId", "offset" (of DW0 in the page), "dw0", "input" (bool) } ]
// }
// A pad's community must be listed.
#include <algorithm>

#include "sim/core/profile_reading.h"
#include "sim/devices/pch_gpio/pch_gpio.h"

namespace sim {

namespace {

const Field<PchPadConfig> kPadFields[] = {
    {"label", false, [](PchPadConfig &p, const Json &v, const Where &w) { p.label = ReadText(v, w); }},
    {"portId", true,
     [](PchPadConfig &p, const Json &v, const Where &w) { p.portId = ReadNumberAs<std::uint8_t>(v, w); }},
    {"offset", true,
     [](PchPadConfig &p, const Json &v, const Where &w) {
         // The limit is 0xFFFC, the last offset at which all four bytes of DW0 still lie in the
         // community's page.
         p.offset = ReadNumberAs<std::uint16_t>(v, w, PchGpio::kPageSize - 4);
         // For example, 0x402 leaves 2 and is refused, while 0x404 passes.
         if (p.offset % 4 != 0) {
             ProfileFail(w, "a DW0 register sits on a 4-byte boundary");
         }
     }},
    {"dw0", true,
     [](PchPadConfig &p, const Json &v, const Where &w) { p.dw0 = ReadNumberAs<std::uint32_t>(v, w); }},
    {"input", false, [](PchPadConfig &p, const Json &v, const Where &w) { p.input = ReadBool(v, w); }},
};

// Both entries add to what the config already holds, so an empty list removes nothing. The pads
// entry checks against c.communities, which must therefore be filled by the time it runs.
const Field<PchGpioConfig> kPchGpioFields[] = {
    {"communities", false,
     [](PchGpioConfig &c, const Json &v, const Where &w) {
         if (!v.is_array()) {
             ProfileFail(w, "expected a list");
         }
         for (std::size_t i = 0; i < v.size(); ++i) {
             const auto id = ReadNumberAs<std::uint8_t>(v[i], w + "[" + std::to_string(i) + "]");
             // Listing a port id again is harmless: PchGpio claims one page per entry, so a
             // duplicate here would claim the same page twice.
             if (std::find(c.communities.begin(), c.communities.end(), id) == c.communities.end()) {
                 c.communities.push_back(id);
             }
         }
     }},
    {"pads", false,
     [](PchGpioConfig &c, const Json &v, const Where &w) {
         std::vector<PchPadConfig> pads;
         ReadList(pads, v, w, kPadFields);
         for (std::size_t i = 0; i < pads.size(); ++i) {
             if (std::find(c.communities.begin(), c.communities.end(), pads[i].portId) ==
                 c.communities.end()) {
                 ProfileFail(w + "[" + std::to_string(i) + "]", "the pad's community is not listed");
             }
             // Port id and offset identify a pad. A later pad replaces the earlier one whole,
             // label and input included, and moves to the end of the list; this also holds for two
             // equal entries in one list. Without it, Find would stop at the older pad.
             std::erase_if(c.pads, [&](const PchPadConfig &old) {
                 return old.portId == pads[i].portId && old.offset == pads[i].offset;
             });
             c.pads.push_back(pads[i]);
         }
     }},
};

} // namespace

void ParsePchGpioSection(PchGpioConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kPchGpioFields);
}

} // namespace sim
