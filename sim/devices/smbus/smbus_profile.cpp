// The "smbus" section:
// {
//   "busyPolls": status reads a transaction stays busy (1-1000, default 3),
//   "devices": [ { "address" (7-bit), "label", "present" (false removes the
//                  device an earlier layer gave), "registers": { "0x1D": "0x50", ... } } ]
// }
// A later entry for an address already listed merges its registers over
// the earlier ones.
#include <algorithm>

#include "sim/core/profile_reading.h"
#include "sim/devices/smbus/smbus_controller.h"

namespace sim {

namespace {

const Field<SmbusDeviceConfig> kDeviceFields[] = {
    {"address", true,
     [](SmbusDeviceConfig &d, const Json &v, const Where &w) {
         // The bound 0x7F keeps the address to seven bits. The controller's address byte carries
         // it doubled, so a device at 0x50 appears there as 0xA0.
         d.address = ReadNumberAs<std::uint8_t>(v, w, 0x7F);
     }},
    {"label", false, [](SmbusDeviceConfig &d, const Json &v, const Where &w) { d.label = ReadText(v, w); }},
    {"present", false,
     [](SmbusDeviceConfig &d, const Json &v, const Where &w) { d.present = ReadBool(v, w); }},
    {"registers", false,
     [](SmbusDeviceConfig &d, const Json &v, const Where &w) {
         if (!v.is_object()) {
             ProfileFail(w, "expected an object of register: value");
         }
         for (const auto &[key, value] : v.items()) {
             // JSON keys are text, so the key is wrapped as a value to go through the same number
             // reader as the register's content.
             const auto reg = ReadNumberAs<std::uint8_t>(Json(key), Inside(w, key));
             d.registers[reg] = ReadNumberAs<std::uint8_t>(value, Inside(w, key));
         }
     }},
};

const Field<SmbusConfig> kSmbusFields[] = {
    {"busyPolls", false,
     [](SmbusConfig &c, const Json &v, const Where &w) {
         c.busyPolls = ReadNumberAs<std::uint32_t>(v, w, 1000);
         if (c.busyPolls == 0) {
             ProfileFail(w, "a transaction is busy for at least one poll");
         }
     }},
    {"devices", false,
     [](SmbusConfig &c, const Json &v, const Where &w) {
         // Read into a fresh list, so that the devices of earlier layers stay in c.devices and can
         // be matched by address.
         std::vector<SmbusDeviceConfig> devices;
         ReadList(devices, v, w, kDeviceFields);
         for (SmbusDeviceConfig &d : devices) {
             auto old = std::find_if(c.devices.begin(), c.devices.end(),
                                     [&](const SmbusDeviceConfig &e) { return e.address == d.address; });
             // A new address joins c.devices at once, so a second entry for it in the same list
             // merges too.
             if (old == c.devices.end()) {
                 c.devices.push_back(std::move(d));
                 continue;
             }
             // Taken over even when the later entry leaves it out. The default is true, so an
             // entry that just adds registers also brings back a removed device.
             old->present = d.present;
             if (!d.label.empty()) {
                 old->label = d.label;
             }
             // Merged register by register: {0x1D: 0x50, 0x1E: 0x01} followed by {0x1D: 0x60}
             // gives {0x1D: 0x60, 0x1E: 0x01}.
             for (const auto &[reg, value] : d.registers) {
                 old->registers[reg] = value;
             }
         }
     }},
};

} // namespace

void ParseSmbusSection(SmbusConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kSmbusFields);
}

} // namespace sim
