// A device's section of the board profile and the factory table that maps
// section names to devices.
//
// A section is parsed layer by layer: with "extends": "default" the
// built-in board's section comes first and the profile's is applied over it
// (scalars replace, lists add). Build makes the device in a machine.
#ifndef SIM_CORE_DEVICE_SECTION_H
#define SIM_CORE_DEVICE_SECTION_H

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace sim {

class Device;
struct Machine;

class DeviceSection {
public:
    virtual ~DeviceSection() = default;
    // where names the section in messages ("acpi").
    virtual void Apply(const nlohmann::json &value, const std::string &where) = 0;
    virtual std::unique_ptr<DeviceSection> Clone() const = 0;
    // The device, attached to the machine; throws ProfileError when the
    // section does not fit the machine.
    virtual std::shared_ptr<Device> Build(Machine &machine) const = 0;
};

// A section holding a device's configuration record Config, read by Parse
// and built into a Model(Machine &, const Config &).
template <class Config, class Model, void (*Parse)(Config &, const nlohmann::json &, const std::string &)>
class SectionOf final : public DeviceSection {
public:
    void Apply(const nlohmann::json &value, const std::string &where) override { Parse(config_, value, where); }
    std::unique_ptr<DeviceSection> Clone() const override { return std::make_unique<SectionOf>(*this); }
    std::shared_ptr<Device> Build(Machine &machine) const override
    {
        return std::make_shared<Model>(machine, config_);
    }

private:
    Config config_{};
};

struct DeviceFactory {
    std::string_view section;
    std::unique_ptr<DeviceSection> (*make)();
};

template <class Section>
std::unique_ptr<DeviceSection> MakeSection()
{
    return std::make_unique<Section>();
}

// Every device the board knows, in build order (a device may use the ones
// built before it). Defined with the devices.
std::span<const DeviceFactory> DeviceFactories();

} // namespace sim

#endif
