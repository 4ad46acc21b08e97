// Forgets what the simulated board recorded for one input: the access log,
// every device's transaction log, the debug capture and the callers'
// errors. A target calls it after each input, so that its memory stays
// bounded however long it runs.
#ifndef FUZZ_SUPPORT_BOARD_LOGS_H
#define FUZZ_SUPPORT_BOARD_LOGS_H

#include "sim/core/board.h"
#include "sim/core/debug_capture.h"
#include "sim/devices/cmos/cmos.h"
#include "sim/devices/flash/flash_chip.h"
#include "sim/devices/flash_service/flash_service.h"
#include "sim/devices/global_lock/global_lock_party.h"
#include "sim/devices/graphics_ratio/graphics_ratio.h"
#include "sim/devices/mailbox/variable_mailbox.h"
#include "sim/devices/oc_mailbox/oc_mailbox.h"
#include "sim/devices/pch_gpio/pch_gpio.h"
#include "sim/devices/pci/pci_window.h"
#include "sim/devices/pm1/pm1_event_block.h"
#include "sim/devices/secure_flash/secure_flash_service.h"
#include "sim/devices/smbus/smbus_controller.h"
#include "sim/devices/smi/smi_dispatcher.h"
#include "sim/devices/super_io/super_io_chip.h"
#include "sim/devices/variable_service/variable_service.h"

template <class... Devices>
void ClearDeviceLogs(sim::Board &board)
{
    (
        [&] {
            if (Devices *device = board.Find<Devices>())
                device->Log().Clear();
        }(),
        ...);
}

inline void ClearBoardLogs(sim::Board &board)
{
    board.Log().Clear();
    board.Debug().Clear();
    (void)board.TakeErrors();
    ClearDeviceLogs<sim::Cmos, sim::FlashChip, sim::FlashService, sim::GlobalLockParty, sim::GraphicsRatio,
                    sim::VariableMailbox, sim::OcMailbox, sim::PchGpio, sim::PciWindow, sim::Pm1EventBlock,
                    sim::SecureFlashService, sim::SmbusController, sim::SmiDispatcher, sim::SuperIoChip,
                    sim::VariableService>(board);
}

#endif
