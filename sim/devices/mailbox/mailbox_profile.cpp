// The "variableMailbox" section: { "buffer": physical address of the 64 KiB
// buffer (below 4 GiB: the DSDT holds it in 32 bits), "smiValue" }.
#include "sim/core/profile_reading.h"
#include "sim/devices/mailbox/variable_mailbox.h"

namespace sim {

namespace {

const Field<MailboxConfig> kMailboxFields[] = {
    {"buffer", false,
     [](MailboxConfig &c, const Json &v, const Where &w) {
         c.buffer = ReadNumberAs<std::uint32_t>(v, w, 0x100000000ull - VariableMailbox::kBufferSize);
     }},
    {"smiValue", false,
     [](MailboxConfig &c, const Json &v, const Where &w) { c.smiValue = ReadNumberAs<std::uint8_t>(v, w); }},
};

} // namespace

void ParseMailboxSection(MailboxConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kMailboxFields);
}

} // namespace sim
