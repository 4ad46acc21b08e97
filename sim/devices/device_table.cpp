// Every device of the board by its profile section, in build order: a
// device may use the ones before it (the mailbox registers with the SMI
// dispatcher and serves the variable store; the ACPI tables publish what
// the devices before them announced; the flash service writes the flash
// chip once the secure-flash service verified a capsule; devices with PCI
// functions register them with the PCI window; the global-lock party
// shares the FACS and watches the PM1 block).
#include "sim/core/device_section.h"
#include "sim/devices/acpi/acpi_tables.h"
#include "sim/devices/cmos/cmos.h"
#include "sim/devices/cpu/cpu.h"
#include "sim/devices/flash/flash_chip.h"
#include "sim/devices/flash_service/flash_service.h"
#include "sim/devices/global_lock/global_lock_party.h"
#include "sim/devices/graphics_ratio/graphics_ratio.h"
#include "sim/devices/latch/latch_device.h"
#include "sim/devices/mailbox/variable_mailbox.h"
#include "sim/devices/oc_mailbox/oc_mailbox.h"
#include "sim/devices/package_power/package_power.h"
#include "sim/devices/pch_gpio/pch_gpio.h"
#include "sim/devices/pci/pci_window.h"
#include "sim/devices/pm1/pm1_event_block.h"
#include "sim/devices/secure_flash/secure_flash_service.h"
#include "sim/devices/smbus/smbus_controller.h"
#include "sim/devices/smi/smi_dispatcher.h"
#include "sim/devices/super_io/super_io_chip.h"
#include "sim/devices/variable_service/variable_service.h"
#include "sim/devices/variables/variable_store.h"

namespace sim {

namespace {

const DeviceFactory kDeviceFactories[] = {
    {"cpu", MakeSection<SectionOf<CpuConfig, Cpu, ParseCpuSection>>},
    {"ocMailbox", MakeSection<SectionOf<OcMailboxConfig, OcMailbox, ParseOcMailboxSection>>},
    {"packagePower", MakeSection<SectionOf<PackagePowerConfig, PackagePower, ParsePackagePowerSection>>},
    {"ports", MakeSection<SectionOf<PortsConfig, LatchDevice, ParsePortsSection>>},
    {"pm1", MakeSection<SectionOf<Pm1Config, Pm1EventBlock, ParsePm1Section>>},
    {"pci", MakeSection<SectionOf<PciConfig, PciWindow, ParsePciSection>>},
    {"smbus", MakeSection<SectionOf<SmbusConfig, SmbusController, ParseSmbusSection>>},
    {"graphicsRatio", MakeSection<SectionOf<GraphicsRatioConfig, GraphicsRatio, ParseGraphicsRatioSection>>},
    {"smi", MakeSection<SectionOf<SmiConfig, SmiDispatcher, ParseSmiSection>>},
    {"variables", MakeSection<SectionOf<VariablesConfig, VariableStore, ParseVariablesSection>>},
    {"variableMailbox", MakeSection<SectionOf<MailboxConfig, VariableMailbox, ParseMailboxSection>>},
    {"cmos", MakeSection<SectionOf<CmosConfig, Cmos, ParseCmosSection>>},
    {"pchGpio", MakeSection<SectionOf<PchGpioConfig, PchGpio, ParsePchGpioSection>>},
    {"superIo", MakeSection<SectionOf<SuperIoConfig, SuperIoChip, ParseSuperIoSection>>},
    {"flash", MakeSection<SectionOf<FlashConfig, FlashChip, ParseFlashSection>>},
    {"secureFlash", MakeSection<SectionOf<SecureFlashConfig, SecureFlashService, ParseSecureFlashSection>>},
    {"flashService", MakeSection<SectionOf<FlashServiceConfig, FlashService, ParseFlashServiceSection>>},
    {"variableService",
     MakeSection<SectionOf<VariableServiceConfig, VariableService, ParseVariableServiceSection>>},
    {"acpi", MakeSection<SectionOf<AcpiConfig, AcpiTables, ParseAcpiSection>>},
    {"globalLockParty",
     MakeSection<SectionOf<GlobalLockPartyConfig, GlobalLockParty, ParseGlobalLockPartySection>>},
};

} // namespace

std::span<const DeviceFactory> DeviceFactories()
{
    return kDeviceFactories;
}

} // namespace sim
