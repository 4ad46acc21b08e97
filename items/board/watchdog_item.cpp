#include "items/board/watchdog_item.h"

#include "chips/super_io.h"
#include "platform/global_lock.h"

void C_WATCHDOG_ITEM::SetItem(ItemStatus *status)
{
    using namespace watchdog;
    if (status->value > kLongestCount) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    const uint8_t count = uint8_t(status->value);
    // The configuration space is shared with the other Super I/O users.
    const GlobalLockHolder lock;
    if (!lock.Owned())
        return;
    // Both control bits are cleared first, so a count of 0 leaves them off while any other count
    // turns only bit 3 back on: 0x18 becomes 0x08.
    uint8_t control = uint8_t(ReadSioReg(kControlDevice, kControlRegister) & ~kControlBits);
    if (count != 0)
        control |= kRunning;
    WriteSioReg(kControlDevice, kControlRegister, control);
    uint8_t enable = ReadSioReg(kDevice, kEnableRegister);
    enable = count != 0 ? uint8_t(enable | kEnableBit) : uint8_t(enable & ~kEnableBit);
    WriteSioReg(kDevice, kEnableRegister, enable);
    WriteSioReg(kDevice, kCountRegister, count);
    status->result = ITEM_RESULT_OK;
}
