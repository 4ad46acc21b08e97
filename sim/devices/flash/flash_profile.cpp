// The "flash" section, what the default installed image holds:
//   { "model", "customer", "project" (the tag block's identity texts),
//     "refusal" (byte 11 of the tag block), "tagBlock": bool,
//     "omitVolumes": [ flash offsets of firmware volumes left out ],
//     "bsaBlock": bool, "sicfRecord": bool }
// An image stored in the state folder wins over all of these.
#include <algorithm>

#include "sim/core/profile_reading.h"
#include "sim/devices/flash/flash_chip.h"

namespace sim {

namespace {

std::string ReadTagText(const Json &v, const Where &w, std::size_t max)
{
    std::string text = ReadText(v, w);
    if (text.size() > max) {
        ProfileFail(w, "at most " + std::to_string(max) + " characters fit the tag block");
    }
    return text;
}

const Field<FlashConfig> kFlashFields[] = {
    {"model", false,
     [](FlashConfig &c, const Json &v, const Where &w) { c.image.model = ReadTagText(v, w, 59); }},
    {"customer", false,
     [](FlashConfig &c, const Json &v, const Where &w) { c.image.customer = ReadTagText(v, w, 31); }},
    {"project", false,
     [](FlashConfig &c, const Json &v, const Where &w) { c.image.project = ReadTagText(v, w, 32); }},
    {"refusal", false,
     [](FlashConfig &c, const Json &v, const Where &w) {
         c.image.refusal = ReadNumberAs<std::uint8_t>(v, w);
     }},
    {"tagBlock", false,
     [](FlashConfig &c, const Json &v, const Where &w) { c.image.tagBlock = ReadBool(v, w); }},
    {"omitVolumes", false,
     [](FlashConfig &c, const Json &v, const Where &w) {
         if (!v.is_array()) {
             ProfileFail(w, "expected a list of volume offsets");
         }
         for (std::size_t i = 0; i < v.size(); ++i) {
             const Where at = w + "[" + std::to_string(i) + "]";
             const auto offset = ReadNumberAs<std::uint32_t>(v[i], at);
             if (std::none_of(std::begin(kFirmwareVolumes), std::end(kFirmwareVolumes),
                              [offset](const FirmwareVolume &volume) { return volume.offset == offset; })) {
                 ProfileFail(at, "no firmware volume starts there");
             }
             c.image.omitVolumes.push_back(offset);
         }
     }},
    {"bsaBlock", false,
     [](FlashConfig &c, const Json &v, const Where &w) { c.image.bsaBlock = ReadBool(v, w); }},
    {"sicfRecord", false,
     [](FlashConfig &c, const Json &v, const Where &w) { c.image.sicfRecord = ReadBool(v, w); }},
};

} // namespace

void ParseFlashSection(FlashConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kFlashFields);
}

} // namespace sim
