// The "flashService" section: {} (the service has no settings; its
// buffers are announced by the secure-flash descriptor).
#include "sim/core/profile_reading.h"
#include "sim/devices/flash_service/flash_service.h"

namespace sim {

void ParseFlashServiceSection(FlashServiceConfig &, const Json &value, const Where &where)
{
    if (!value.is_object() || !value.empty()) {
        ProfileFail(where, "the flash service takes no keys: expected {}");
    }
}

} // namespace sim
