// The "pci" section; each function is optional (null removes it):
//   { "hostBridge": { "vendorId", "deviceId", "graphicsControl" (0x50), "deviceEnable" (0x54) },
//     "graphics":   { "vendorId", "deviceId" },
//     "smbus":      { "vendorId", "deviceId", "base" (I/O, 32-byte aligned), "hostEnabled": bool } }
#include "sim/core/profile_reading.h"
#include "sim/devices/pci/pci_window.h"

namespace sim {

namespace {

// The member pointer picks the field to fill, so one reader serves the three config structs, which
// share no base class.
template <class T>
void ReadId(std::uint16_t T::*member, T &target, const Json &v, const Where &w)
{
    target.*member = ReadNumberAs<std::uint16_t>(v, w);
}

const Field<HostBridgeConfig> kHostBridgeFields[] = {
    {"vendorId", false,
     [](HostBridgeConfig &c, const Json &v, const Where &w) {
         ReadId(&HostBridgeConfig::vendorId, c, v, w);
     }},
    {"deviceId", false,
     [](HostBridgeConfig &c, const Json &v, const Where &w) {
         ReadId(&HostBridgeConfig::deviceId, c, v, w);
     }},
    {"graphicsControl", false,
     [](HostBridgeConfig &c, const Json &v, const Where &w) {
         c.graphicsControl = ReadNumberAs<std::uint32_t>(v, w);
     }},
    {"deviceEnable", false,
     [](HostBridgeConfig &c, const Json &v, const Where &w) {
         c.deviceEnable = ReadNumberAs<std::uint32_t>(v, w);
     }},
};

// The graphics function has only its two ids to set; control and enable bits belong to the host
// bridge table above.
const Field<GraphicsConfig> kGraphicsFields[] = {
    {"vendorId", false,
     [](GraphicsConfig &c, const Json &v, const Where &w) { ReadId(&GraphicsConfig::vendorId, c, v, w); }},
    {"deviceId", false,
     [](GraphicsConfig &c, const Json &v, const Where &w) { ReadId(&GraphicsConfig::deviceId, c, v, w); }},
};

const Field<SmbusFunctionConfig> kPciSmbusFields[] = {
    {"vendorId", false,
     [](SmbusFunctionConfig &c, const Json &v, const Where &w) {
         ReadId(&SmbusFunctionConfig::vendorId, c, v, w);
     }},
    {"deviceId", false,
     [](SmbusFunctionConfig &c, const Json &v, const Where &w) {
         ReadId(&SmbusFunctionConfig::deviceId, c, v, w);
     }},
    {"base", false,
     [](SmbusFunctionConfig &c, const Json &v, const Where &w) {
         c.base = ReadNumberAs<std::uint16_t>(v, w);
         // The low five bits must be clear: 0xEFA0 & 0x1F is 0 and passes, while 0xEFB0 & 0x1F is
         // 0x10 and fails.
         if (c.base & 0x1F) {
             ProfileFail(w, "the SMBus I/O base must be a multiple of 32");
         }
     }},
    {"hostEnabled", false,
     [](SmbusFunctionConfig &c, const Json &v, const Where &w) { c.hostEnabled = ReadBool(v, w); }},
};

// null removes the function; an object adds it (or changes the one a
// layer below gave).
template <class Config, std::size_t N>
void ReadOptional(std::optional<Config> &target, const Json &v, const Where &w,
                  const Field<Config> (&fields)[N])
{
    // Null has to be handled before ReadObject, which is given the value as an object; an empty
    // optional is how the config says that the function is absent.
    if (v.is_null()) {
        target.reset();
        return;
    }
    // Starting from the value already present lets keys missing from this layer keep their earlier
    // setting: an object with only "deviceId" leaves a base of 0xEFA0 from a lower layer as it
    // was. With nothing below, the struct's defaults are the start, so even an empty object adds
    // the function.
    Config config = target.value_or(Config{});
    ReadObject(config, v, w, fields);
    // Stored only once the whole object has been read, so an exception on the way out of
    // ReadObject would leave the target as it was.
    target = config;
}

// Each entry passes its nested value to ReadOptional with that function's own table, whose length
// is deduced from the array. The nested tables must therefore be defined above this one.
const Field<PciConfig> kPciFields[] = {
    {"hostBridge", false,
     [](PciConfig &c, const Json &v, const Where &w) {
         ReadOptional(c.hostBridge, v, w, kHostBridgeFields);
     }},
    {"graphics", false,
     [](PciConfig &c, const Json &v, const Where &w) { ReadOptional(c.graphics, v, w, kGraphicsFields); }},
    {"smbus", false,
     [](PciConfig &c, const Json &v, const Where &w) { ReadOptional(c.smbus, v, w, kPciSmbusFields); }},
};

} // namespace

// Updates config in place, so parsing a further layer into the same config merges with what is
// there.
void ParsePciSection(PciConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kPciFields);
}

} // namespace sim
