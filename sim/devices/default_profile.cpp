// The built-in board: an Intel hybrid-core desktop processor (8 performance
// and 16 efficient cores) with its chipset's power-management block and SMI
// port, the PCI configuration window (host bridge, integrated graphics,
// SMBus controller), the graphics ratio bytes, ACPI tables, and firmware with the variable mailbox over a UEFI
// variable store that holds every variable the utility reads, each large
// enough for every field in use; the 24 MiB firmware flash with the
// secure-flash, flash and variable services on the SMI port, and CMOS.
// The Super I/O readings hold still for the first 5 s of virtual time and
// move after it (ramps and steps, no noise), so that runs whose clocks
// differ a little (a Wine run's Sleep is the system's) read alike.
#include "sim/core/profile.h"

namespace sim {

namespace {

// The json delimiter is needed because labels such as "CPU temperature limit (degrees C)" contain
// a parenthesis followed by a quote, which would end a plain raw string. Everything up to the
// closing delimiter is data, so a C++ comment placed inside would become part of the JSON.
// Hexadecimal numbers are quoted because JSON has no hex literals. A field has to fit its
// variable: offset 1296 with size 2 ends at byte 1298 of 1536. Some facts appear twice and should
// change together, such as the core counts 8 and 16 at offsets 0 and 1 and again at 17 and 18.
constexpr std::string_view kDefaultProfile = R"json({
  "name": "hybrid-core desktop board",
  "tickQuantumMs": 1,
  "cpu": {
    "cpuid": [
      { "leaf": "0x0", "eax": "0x00000020", "ebx": "0x756E6547", "ecx": "0x6C65746E", "edx": "0x49656E69" },
      { "leaf": "0x1", "eax": "0x000B0671", "ebx": "0x00800800", "ecx": "0x7FFAFBFF", "edx": "0xBFEBFBFF" },
      { "leaf": "0x6", "eax": "0x00DFCFF7", "ebx": "0x00000002", "ecx": "0x00000409", "edx": "0x00000003" },
      { "leaf": "0x7", "subleaf": 0, "eax": "0x00000002", "ebx": "0x239CA7EB", "ecx": "0x98C027AC", "edx": "0xFC1CC410" },
      { "leaf": "0x1A", "eax": "0x40000001" }
    ],
    "msr": [
      { "index": "0xCE",  "value": "0x0008080030002400" },
      { "index": "0x194", "value": "0x00000000000E0000" },
      { "index": "0x1A0", "value": "0x0000000000850089" },
      { "index": "0x1A2", "value": "0x0000000000640000" },
      { "index": "0x1AD", "value": "0x3737373737373A3A" },
      { "index": "0x620", "value": "0x0000000000000831" },
      { "index": "0x650", "value": "0x2B2B2B2B2B2B2B2B" }
    ]
  },
  "ocMailbox": {
    "domains": [
      { "domain": 0, "capability": "0x00000755", "settings": "0x0000003A" },
      { "domain": 1, "capability": "0x0000073C", "settings": "0x00000000" },
      { "domain": 2, "capability": "0x00000732", "settings": "0x00000031" },
      { "domain": 4, "capability": "0x00000600", "settings": "0x00050000" },
      { "domain": 5, "capability": "0x00000600", "settings": "0x00000000" }
    ],
    "fivr": "0x0000000C",
    "avx": "0x00000005",
    "baseClock": 100000
  },
  "packagePower": {
    "powerUnit": "0x00000000000A0E03",
    "powerLimit": "0x000087E8000083E8",
    "powerInfo": "0x00000FA0014003E8",
    "packageWatts": 45
  },
  "ports": [
    { "port": "0x80", "value": "0x00" },
    { "port": "0xE0", "value": "0x00" }
  ],
  "pm1": { "port": "0x1800", "globalLockEnable": true, "smiEnable": "0x00000023" },
  "smi": { "port": "0xB2" },
  "pci": {
    "hostBridge": { "deviceId": "0xA700", "graphicsControl": "0x000001C1", "deviceEnable": "0x000024BB" },
    "graphics": { "deviceId": "0xA780" },
    "smbus": { "deviceId": "0x7A23", "base": "0xEFA0" }
  },
  "smbus": {
    "devices": [
      { "address": "0x20", "label": "processor voltage regulator controller",
        "registers": { "0x0B": "0x55", "0x0C": "0x55", "0x0D": "0x66", "0x0E": "0x66", "0x0F": "0x53",
                       "0x10": "0x53", "0x11": "0x35", "0x12": "0x30", "0x14": "0xAB", "0x19": "0x40",
                       "0x1D": "0x50", "0x2D": "0x33", "0x2E": "0x66", "0x32": "0x91", "0x37": "0x85",
                       "0x39": "0x50" } },
      { "address": "0x10", "label": "auxiliary regulator (memory controller, input, PLL rails)" },
      { "address": "0x15", "label": "auxiliary regulator (chipset rails)" },
      { "address": "0x48", "label": "memory module 1 PMIC",
        "registers": { "0x1C": "0x24", "0x1E": "0x24", "0x1F": "0x24", "0x21": "0x78", "0x25": "0x78",
                       "0x27": "0x78", "0x29": "0x10", "0x2A": "0x11", "0x2B": "0x42" } },
      { "address": "0x49", "label": "memory module 2 PMIC",
        "registers": { "0x1C": "0x24", "0x1E": "0x24", "0x1F": "0x24", "0x21": "0x78", "0x25": "0x78",
                       "0x27": "0x78", "0x29": "0x10", "0x2A": "0x11", "0x2B": "0x42" } }
    ]
  },
  "graphicsRatio": { "limit": "0xFF", "maximum": 33 },
  "variables": [
    { "name": "Setup", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "size": 4096,
      "fields": [
        { "offset": 2, "label": "Fast Boot", "value": 0 },
        { "offset": 83, "label": "PCI Express Native Power Management", "value": 1 },
        { "offset": 84, "label": "Native ASPM", "value": 0 },
        { "offset": "0xCFE", "label": "Boot mode afer G3", "value": 0 }
      ] },
    { "name": "ZentBreezeSetupData", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "size": 140,
      "fields": [
        { "offset": 0, "label": "CPU Fan control setting", "value": 0 },
        { "offset": 7, "label": "CPU Fan lower speed limit", "value": 2 },
        { "offset": 28, "label": "SYS Fan control setting", "value": 0 },
        { "offset": 35, "label": "SYS Fan lower speed limit", "value": 1 },
        { "offset": 56, "label": "AUX1 Fan control setting", "value": 0 },
        { "offset": 63, "label": "AUX1 Fan lower speed limit", "value": 1 },
        { "offset": 84, "label": "AUX2 Fan control setting", "value": 0 },
        { "offset": 91, "label": "AUX2 Fan lower speed limit", "value": 1 },
        { "offset": 112, "label": "AUX3 Fan control setting", "value": 0 },
        { "offset": 119, "label": "AUX3 Fan lower speed limit", "value": 0 }
      ] },
    { "name": "ZentFanSetupFeatures", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "size": 6,
      "fields": [
        { "offset": 0, "label": "CPU Fan detected mode", "value": 1 },
        { "offset": 1, "label": "SYS Fan detected mode", "value": 1 },
        { "offset": 3, "label": "AUX1 Fan detected mode", "value": 2 },
        { "offset": 4, "label": "AUX2 Fan detected mode", "value": 2 },
        { "offset": 5, "label": "AUX3 Fan detected mode", "value": 1 }
      ] },
    { "name": "ZentHwmDeviceStatus", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "size": 32,
      "fields": [
        { "offset": 13, "label": "Chassis Fan 1 header status", "value": 1 },
        { "offset": 21, "label": "Chassis Fan 2 header status", "value": 1 }
      ] },
    { "name": "SetupLedData", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "size": 8,
      "fields": [
        { "offset": 3, "label": "RGB LED S0 switch mode", "value": 0 },
        { "offset": 4, "label": "RGB LED S5 switch mode", "value": 1 }
      ] },
    { "name": "CpuSetup", "guid": "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", "size": 1024,
      "fields": [
        { "offset": 10, "label": "Intel(R) SpeedStep(tm)", "value": 1 },
        { "offset": 21, "label": "CPU C states", "value": 1 },
        { "offset": 76, "label": "Package C State Limit", "value": "0xFF" }
      ] },
    { "name": "PchSetup", "guid": "4570B7F1-ADE8-4943-8DC3-406472842384", "size": 2048,
      "fields": [
        { "offset": 83, "label": "Hot Plug 1", "value": 0 },
        { "offset": 84, "label": "Hot Plug 2", "value": 0 },
        { "offset": 85, "label": "Hot Plug 3", "value": 0 },
        { "offset": 86, "label": "Hot Plug 4", "value": 0 },
        { "offset": 87, "label": "Hot Plug 5", "value": 0 },
        { "offset": 88, "label": "Hot Plug 6", "value": 0 },
        { "offset": 284, "label": "ASPM", "value": 4 },
        { "offset": 1304, "label": "DMI Link ASPM Control", "value": 2 }
      ] },
    { "name": "SaSetup", "guid": "72C5E28C-7783-43A1-8767-FAD73FCCAFA4", "size": 1024,
      "fields": [
        { "offset": 173, "label": "DMI Gen3 ASPM", "value": 2 },
        { "offset": 174, "label": "DMI ASPM", "value": 2 },
        { "offset": 891, "label": "PEG - ASPM", "value": 3 }
      ] },
    { "name": "VARSTORE_OCMR_SETTINGS_NAME", "guid": "A3A3B874-7636-4182-BA1E-F52C584494E3", "size": 1536,
      "fields": [
        { "offset": 0, "label": "Nova Overclocking", "value": 0 },
        { "offset": 1, "size": 4, "label": "BCLK Frequency (kHz)", "value": 100000 },
        { "offset": 48, "label": "Turbo profile", "value": 0 },
        { "offset": 49, "label": "Turbo profile is 0", "value": 1 },
        { "offset": 51, "label": "Graphics ratio", "value": 0 },
        { "offset": 53, "label": "Performance-core ratio mode", "value": 0 },
        { "offset": 54, "label": "Performance core 0 ratio", "value": 0 },
        { "offset": 55, "label": "Performance core 1 ratio", "value": 0 },
        { "offset": 56, "label": "Performance core 2 ratio", "value": 0 },
        { "offset": 57, "label": "Performance core 3 ratio", "value": 0 },
        { "offset": 58, "label": "Performance core 4 ratio", "value": 0 },
        { "offset": 59, "label": "Performance core 5 ratio", "value": 0 },
        { "offset": 60, "label": "Performance core 6 ratio", "value": 0 },
        { "offset": 61, "label": "Performance core 7 ratio", "value": 0 },
        { "offset": 71, "label": "Efficient-core ratio mode", "value": 0 },
        { "offset": 72, "label": "Efficient core 0 ratio", "value": 0 },
        { "offset": 73, "label": "Efficient core 1 ratio", "value": 0 },
        { "offset": 74, "label": "Efficient core 2 ratio", "value": 0 },
        { "offset": 75, "label": "Efficient core 3 ratio", "value": 0 },
        { "offset": 76, "label": "Efficient core 4 ratio", "value": 0 },
        { "offset": 77, "label": "Efficient core 5 ratio", "value": 0 },
        { "offset": 78, "label": "Efficient core 6 ratio", "value": 0 },
        { "offset": 79, "label": "Efficient core 7 ratio", "value": 0 },
        { "offset": 333, "label": "Actual VRM Core Voltage", "value": 0 },
        { "offset": 351, "label": "CPU Graphics Voltage", "value": 0 },
        { "offset": 381, "size": 2, "label": "CPU Input Voltage", "value": 0 },
        { "offset": 391, "size": 2, "label": "CPU 1.8V Small Rail", "value": 0 },
        { "offset": 393, "size": 2, "label": "PLL Termination Voltage", "value": 0 },
        { "offset": 401, "size": 2, "label": "Memory Controller Voltage", "value": 0 },
        { "offset": 413, "label": "DRAM voltage step mode", "value": 1 },
        { "offset": 518, "size": 2, "label": "PCH 1.05V Primary Voltage", "value": 0 },
        { "offset": 520, "size": 2, "label": "PCH Core Voltage", "value": 0 },
        { "offset": 522, "size": 2, "label": "PCH 1.8V Primary Voltage", "value": 0 },
        { "offset": 1102, "size": 2, "label": "PL1 override", "value": 0 },
        { "offset": 1106, "size": 2, "label": "PL2 override", "value": 0 },
        { "offset": 1280, "label": "CPU Load-line Calibration", "value": 0 },
        { "offset": 1281, "label": "CPU Current Capability", "value": 0 },
        { "offset": 1283, "label": "CPU VRM Switching Frequency", "value": 0 },
        { "offset": 1284, "size": 2, "label": "Fixed CPU VRM Switching Frequency", "value": 35 },
        { "offset": 1288, "label": "CPU Power Duty Control", "value": 0 },
        { "offset": 1289, "label": "CPU Power Phase Control", "value": 0 },
        { "offset": 1293, "label": "CPU Graphics Load-line Calibration", "value": 0 },
        { "offset": 1294, "label": "CPU Graphics Current Capability", "value": 0 },
        { "offset": 1295, "label": "CPU Graphics VRM Switching Frequency", "value": 0 },
        { "offset": 1296, "size": 2, "label": "Fixed CPU Graphics Switching Frequency", "value": 30 }
      ] },
    { "name": "VARSTORE_OCMR_SETTINGS_AP_DATA_NAME", "guid": "A3A3B874-7636-4182-BA1E-F52C584494E3", "size": 32,
      "fields": [
        { "offset": 0, "label": "Performance-core count", "value": 8 },
        { "offset": 1, "label": "Efficient-core count", "value": 16 },
        { "offset": 2, "label": "Default ratio of performance core 0", "value": 58 },
        { "offset": 3, "label": "Default ratio of performance core 1", "value": 58 },
        { "offset": 4, "label": "Default ratio of performance core 2", "value": 55 },
        { "offset": 5, "label": "Default ratio of performance core 3", "value": 55 },
        { "offset": 6, "label": "Default ratio of performance core 4", "value": 55 },
        { "offset": 7, "label": "Default ratio of performance core 5", "value": 55 },
        { "offset": 8, "label": "Default ratio of performance core 6", "value": 55 },
        { "offset": 9, "label": "Default ratio of performance core 7", "value": 55 },
        { "offset": 10, "label": "Reserved (sub-item 0x0300FF22)", "value": 0 },
        { "offset": 11, "label": "Lowest efficient-core ratio", "value": 8 },
        { "offset": 12, "size": 2, "label": "CtdpPowerLimit1", "value": 125 },
        { "offset": 14, "size": 2, "label": "CtdpPowerLimit2", "value": 253 },
        { "offset": 16, "label": "CpuGeneration", "value": 1 },
        { "offset": 17, "label": "NumberOfSupportedCores", "value": 8 },
        { "offset": 18, "label": "NumberOfSupportedAtomCores", "value": 16 },
        { "offset": 19, "label": "PowerSavingMode", "value": 0 }
      ] },
    { "name": "CpuTempMaxLimit", "guid": "4034591C-48EA-4CDC-864F-E7CB61CFD0F2", "size": 1,
      "fields": [ { "offset": 0, "label": "CPU temperature limit (degrees C)", "value": 100 } ] },
    { "name": "FTMActiveFlag", "guid": "4034591C-48EA-4CDC-864F-E7CB61CFD0F2", "size": 1,
      "fields": [ { "offset": 0, "label": "FTM active", "value": 0 } ] },
    { "name": "OsIndications", "guid": "8BE4DF61-93CA-11D2-AA0D-00E098032B8C", "size": 8,
      "fields": [ { "offset": 0, "label": "OsIndications (bit 0: boot to the firmware setup)", "value": 0 } ] }
  ],
  "variableMailbox": { "buffer": "0x7FE00000", "smiValue": "0x90" },
  "cmos": {},
  "pchGpio": {
    "communities": [ "0x69", "0x6A", "0x6B", "0x6C", "0x6D", "0x6E" ],
    "pads": [
      { "label": "CPU fan sense", "portId": "0x6D", "offset": "0x800", "dw0": "0x00000100", "input": true },
      { "label": "Chassis fan 1 sense", "portId": "0x6B", "offset": "0x960", "dw0": "0x00000100", "input": true },
      { "label": "Chassis fan 2 sense", "portId": "0x6D", "offset": "0xA10", "dw0": "0x00000100", "input": false },
      { "label": "Chassis fan 3 sense", "portId": "0x6B", "offset": "0x920", "dw0": "0x00000100", "input": true },
      { "label": "AIO pump sense", "portId": "0x6D", "offset": "0x850", "dw0": "0x00000100", "input": false },
      { "label": "PCH 1.8V primary select 0", "portId": "0x69", "offset": "0x850", "dw0": "0x00000200" },
      { "label": "PCH 1.8V primary select 1", "portId": "0x6A", "offset": "0x7F0", "dw0": "0x00000200" }
    ]
  },
  "superIo": {
    "registers": [
      { "device": "0x07", "register": "0x28", "value": "0x10" },
      { "device": "0x0D", "register": "0x2C", "value": "0x08" },
      { "device": "0x07", "register": "0x30", "value": "0x00" },
      { "device": "0x08", "register": "0x30", "value": "0x00" },
      { "device": "0x09", "register": "0x30", "value": "0x00" },
      { "device": "0x07", "register": "0xE0", "value": "0xFF" },
      { "device": "0x07", "register": "0xE4", "value": "0xFF" },
      { "device": "0x07", "register": "0xE8", "value": "0xFF" },
      { "device": "0x07", "register": "0xF4", "value": "0xFF" },
      { "device": "0x08", "register": "0xE0", "value": "0xFF" },
      { "device": "0x08", "register": "0xF0", "value": "0xFF" },
      { "device": "0x09", "register": "0xE0", "value": "0xFF" },
      { "device": "0x09", "register": "0xE4", "value": "0xFF" },
      { "device": "0x09", "register": "0xF0", "value": "0xFF" },
      { "device": "0x09", "register": "0xF4", "value": "0xFF" },
      { "device": "0x0D", "register": "0xE1", "value": "0x00" },
      { "device": "0x0D", "register": "0xF0", "value": "0x00" }
    ],
    "monitor": [
      { "bank": 1, "register": "0x00", "value": "0x21" },
      { "bank": 2, "register": "0x00", "value": "0x3C" },
      { "bank": 8, "register": "0x00", "value": "0x21" },
      { "bank": 9, "register": "0x00", "value": "0x21" },
      { "bank": 10, "register": "0x00", "value": "0x3C" },
      { "bank": 1, "register": "0x1D", "value": "0x1F" },
      { "bank": 8, "register": "0x1D", "value": "0x1F" },
      { "bank": 9, "register": "0x1D", "value": "0x1F" },
      { "bank": 10, "register": "0x1D", "value": "0x1F" },
      { "bank": 1, "register": "0x1E", "value": "0x1F" },
      { "bank": 8, "register": "0x1E", "value": "0x1F" },
      { "bank": 9, "register": "0x1E", "value": "0x1F" },
      { "bank": 10, "register": "0x1E", "value": "0x1F" }
    ],
    "pins": [
      { "pin": 3, "level": true },
      { "pin": 52, "level": true }
    ],
    "sensors": [
      { "label": "CPU", "kind": "temperature", "register": "0x71",
        "value": { "ramp": { "from": 45, "to": 62, "startMs": 5000, "durationMs": 60000 } } },
      { "label": "CPU Package", "kind": "temperature", "register": "0x52",
        "value": { "ramp": { "from": 48, "to": 66, "startMs": 5000, "durationMs": 60000 } } },
      { "label": "Motherboard", "kind": "temperature", "register": "0x10",
        "value": { "step": { "before": 32, "after": 34, "atMs": 30000 } } },
      { "label": "VRM Thermistor", "kind": "temperature", "register": "0x12",
        "value": { "ramp": { "from": 41, "to": 55, "startMs": 5000, "durationMs": 120000 } } },
      { "label": "CPU Fan", "kind": "fan", "register": "0x3C",
        "value": { "ramp": { "from": 1450, "to": 2100, "startMs": 5000, "durationMs": 60000 } } },
      { "label": "CPU OPT Fan", "kind": "fan", "register": "0x3E", "value": 0 },
      { "label": "Chassis Fan 1", "kind": "fan", "register": "0x3A",
        "value": { "ramp": { "from": 980, "to": 1300, "startMs": 5000, "durationMs": 60000 } } },
      { "label": "Chassis Fan 2", "kind": "fan", "register": "0x40",
        "value": { "step": { "before": 1020, "after": 1180, "atMs": 10000 } } },
      { "label": "Chassis Fan 3", "kind": "fan", "register": "0x42", "value": 0 },
      { "label": "AIO Pump", "kind": "fan", "register": "0x44",
        "value": { "ramp": { "from": 2600, "to": 2900, "startMs": 5000, "durationMs": 60000 } } },
      { "label": "CPU Core Voltage (pin, 1009/909 divider)", "kind": "voltage", "register": "0x00",
        "value": { "ramp": { "from": 1081, "to": 1180, "startMs": 5000, "durationMs": 60000 } } },
      { "label": "+12V (pin, 12:1 divider)", "kind": "voltage", "register": "0x04",
        "value": { "step": { "before": 1000, "after": 992, "atMs": 20000 } } },
      { "label": "+5V (pin, 5:1 divider)", "kind": "voltage", "register": "0x01", "value": 1000 },
      { "label": "+3.3V", "kind": "voltage", "register": "0x03", "value": 3300 },
      { "label": "Memory Controller Voltage", "kind": "voltage", "register": "0x0A", "value": 1200 },
      { "label": "CPU System Agent Voltage (pin, 2:1 divider)", "kind": "voltage", "register": "0x0D", "value": 525 }
    ]
  },
  "flash": { "model": "MODEL-TK77-B-R5", "customer": "ZENT", "project": "Q7R42", "refusal": 0 },
  "secureFlash": {
    "policy": true,
    "descriptor": "0x7FC00000",
    "dataBuffer": "0x7FC10000",
    "commandBlock": "0x7FC01000",
    "policyBuffer": "0x7FC02000",
    "chunkRequest": "0x7FC03000",
    "chunkBuffer": "0x7FC30000",
    "verifyRequest": "0x7FC04000"
  },
  "flashService": {},
  "variableService": {
    "descriptor": "0x7FC80000",
    "command": "0x7FC81000",
    "request": "0x7FC82000",
    "nameBuffer": "0x7FC83000",
    "dataBuffer": "0x7FCA0000"
  },
  "acpi": {
    "rsdp": { "address": "0xF05B0" },
    "rsdt": { "address": "0x7FF00000" },
    "fadt": { "address": "0x7FF01000" },
    "facs": { "address": "0x7FF02000", "globalLock": 0 },
    "dsdt": { "address": "0x7FF03000" },
    "filler": { "address": "0x7FF04000" },
    "firmwareTableService": true
  },
  "globalLockParty": {}
})json";

} // namespace

// Hands out the profile as text, not as a parsed object. The compiler does not check the JSON, so
// a missing comma or a misspelled key in it still builds and can show up only when the text is
// read. Sections may be empty objects: "cmos": {} lists no bytes, so that RAM starts as zeros,
// without the flash marker, unless a stored image exists.
std::string_view DefaultProfileJson()
{
    // The view points at a string literal, which lives as long as the program, so callers may keep
    // it without copying and have nothing to free. Every call returns the same unchanging text.
    return kDefaultProfile;
}

} // namespace sim
