// The "variableService" section:
//   { "descriptor": address of the "ANVM" descriptor,
//     "command", "request", "nameBuffer", "dataBuffer": the addresses it
//     announces (0 allowed) }, all below 4 GiB.
#include "sim/core/profile_reading.h"
#include "sim/devices/variable_service/variable_service.h"

namespace sim {

namespace {

template <std::uint32_t VariableServiceLayout::*Member>
void ReadAddress(VariableServiceConfig &c, const Json &v, const Where &w)
{
    c.layout.*Member = ReadNumberAs<std::uint32_t>(v, w);
}

const Field<VariableServiceConfig> kVariableServiceFields[] = {
    {"descriptor", false,
     [](VariableServiceConfig &c, const Json &v, const Where &w) {
         c.layout.descriptor =
             ReadNumberAs<std::uint32_t>(v, w, 0xFFFFFFFFu - VariableService::kDescriptorSize);
     }},
    {"command", false, ReadAddress<&VariableServiceLayout::command>},
    {"request", false, ReadAddress<&VariableServiceLayout::request>},
    {"nameBuffer", false, ReadAddress<&VariableServiceLayout::nameBuffer>},
    {"dataBuffer", false, ReadAddress<&VariableServiceLayout::dataBuffer>},
};

} // namespace

void ParseVariableServiceSection(VariableServiceConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kVariableServiceFields);
}

} // namespace sim
