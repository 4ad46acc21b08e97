// The "secureFlash" section:
//   { "policy": bool (a secure-flash policy in force; default true),
//     "descriptor": address of the "ASFH" descriptor,
//     "dataBuffer", "commandBlock", "policyBuffer", "chunkRequest",
//     "chunkBuffer", "verifyRequest": the addresses it announces (0 allowed) }
// All below 4 GiB: the DSDT and the descriptor hold them in 32 bits.
#include "sim/core/profile_reading.h"
#include "sim/devices/secure_flash/secure_flash_service.h"

namespace sim {

namespace {

template <std::uint32_t SecureFlashLayout::*Member>
void ReadAddress(SecureFlashConfig &c, const Json &v, const Where &w)
{
    c.layout.*Member = ReadNumberAs<std::uint32_t>(v, w);
}

const Field<SecureFlashConfig> kSecureFlashFields[] = {
    {"policy", false, [](SecureFlashConfig &c, const Json &v, const Where &w) { c.policy = ReadBool(v, w); }},
    {"descriptor", false,
     [](SecureFlashConfig &c, const Json &v, const Where &w) {
         c.layout.descriptor =
             ReadNumberAs<std::uint32_t>(v, w, 0xFFFFFFFFu - SecureFlashService::kDescriptorSize);
     }},
    {"dataBuffer", false, ReadAddress<&SecureFlashLayout::dataBuffer>},
    {"commandBlock", false, ReadAddress<&SecureFlashLayout::commandBlock>},
    {"policyBuffer", false, ReadAddress<&SecureFlashLayout::policyBuffer>},
    {"chunkRequest", false, ReadAddress<&SecureFlashLayout::chunkRequest>},
    {"chunkBuffer", false, ReadAddress<&SecureFlashLayout::chunkBuffer>},
    {"verifyRequest", false, ReadAddress<&SecureFlashLayout::verifyRequest>},
};

} // namespace

void ParseSecureFlashSection(SecureFlashConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kSecureFlashFields);
}

} // namespace sim
