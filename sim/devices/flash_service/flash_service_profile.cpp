// The "flashService" section: {} (the service's buffers are announced by
// the secure-flash descriptor), or a fault: { "dropWriteAt": flash offset }
// (the first write request of a block at that offset is not served: the
// SMI returns without touching the flash or the status byte).
#include "sim/core/profile_reading.h"
#include "sim/devices/flash_service/flash_service.h"

namespace sim {

namespace {

const Field<FlashServiceConfig> kFlashServiceFields[] = {
    {"dropWriteAt", false,
     [](FlashServiceConfig &c, const Json &v, const Where &w) { c.dropWriteAt = ReadNumberAs<std::uint32_t>(v, w); }},
};

} // namespace

void ParseFlashServiceSection(FlashServiceConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kFlashServiceFields);
}

} // namespace sim
