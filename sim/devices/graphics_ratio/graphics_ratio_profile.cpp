// The "graphicsRatio" section: { "limit" (0xFEDC5994, 0xFF for none), "maximum" (0xFEDC5998) }.
#include "sim/core/profile_reading.h"
#include "sim/devices/graphics_ratio/graphics_ratio.h"

namespace sim {

namespace {

// A field that is not set keeps its default from GraphicsRatioConfig: 0xFF for the limit, 0 for
// the maximum.
const Field<GraphicsRatioConfig> kGraphicsRatioFields[] = {
    {"limit", false,
     [](GraphicsRatioConfig &c, const Json &v, const Where &w) {
         c.limit = ReadNumberAs<std::uint8_t>(v, w);
     }},
    {"maximum", false,
     [](GraphicsRatioConfig &c, const Json &v, const Where &w) {
         // Becomes the starting value of a register that is read only in all eight bits, so this
         // setting decides what software reads there.
         c.maximum = ReadNumberAs<std::uint8_t>(v, w);
     }},
};

} // namespace

void ParseGraphicsRatioSection(GraphicsRatioConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kGraphicsRatioFields);
}

} // namespace sim
