// The order in which a load of the plug-in creates its items, written from
// the item tables once for the unit and the integration tests: every step
// of every chain, and whether it takes the register path.
#ifndef TESTS_SUPPORT_EXPECTED_LOAD_ORDER_H
#define TESTS_SUPPORT_EXPECTED_LOAD_ORDER_H

#include <stdint.h>

#include <iterator>
#include <string>
#include <vector>

struct ExpectedStep {
    uint32_t id;
    bool registered; // register path (traced, offered unless internal); else silent
};

inline constexpr ExpectedStep kExpectedLoadOrder[] = {
    // Group 0x00.
    {0x000600A0, true}, {0x00060001, true}, {0x00060008, true}, {0x00060009, true}, {0x00070005, true},
    {0x0006000C, true},
    // Group 0x03: header, the firmware-variable sub-items, then the named items.
    {0x030600A0, true}, {0x0300FF13, false}, {0x0300FF14, false}, {0x0300FF15, false}, {0x0300FF16, false},
    {0x0300FF17, false}, {0x0300FF19, false}, {0x0300FF1A, false}, {0x0300FF1B, false}, {0x0300FF20, false},
    {0x0300FF21, false}, {0x0300FF22, false}, {0x0300FF23, false}, {0x03FF0001, false}, {0x03FF0002, false},
    {0x03FF0003, false}, {0x03FF0004, false}, {0x03FF0005, false}, {0x03FF0006, false}, {0x03FF0007, false},
    {0x03FF0008, false}, {0x03FF0009, false}, {0x03FF0011, false}, {0x03FF0012, false}, {0x03FF0013, false},
    {0x03FF0014, false}, {0x03FF0015, false}, {0x03FF0016, false}, {0x03FF0017, false}, {0x03FF0018, false},
    {0x03FF0019, false}, {0x03FF0050, false}, {0x03FF0090, false}, {0x03FF0020, false},
    {0x03010011, true}, {0x03010060, true}, {0x030600F0, true}, {0x030600F5, true}, {0x030600F9, true},
    {0x03060013, true}, {0x03060015, true}, {0x030600FD, true}, {0x03060F0A, true}, {0x030D0012, true},
    {0x030D0022, true}, {0x030D0026, true}, {0x030D0028, true},
    {0x03020027, true}, {0x03020019, true}, {0x03020034, true}, {0x03020035, true}, {0x03020036, true},
    {0x03020037, true}, {0x03020038, true}, {0x03020039, true}, {0x03020061, true}, {0x030E0010, true},
    {0x030E0014, true}, {0x030E0016, true}, {0x030E0017, true}, {0x030E0018, true}, {0x030E0020, true},
    {0x030E0021, true}, {0x030E0023, true}, {0x030E0025, true}, {0x030E0019, true}, {0x030E001A, true},
    // Group 0x04.
    {0x040600A0, true}, {0x04070010, true}, {0x04070070, true}, {0x04070060, true}, {0x04070050, true},
    {0x04070040, true}, {0x04060018, true}, {0x04070078, true}, {0x04070068, true}, {0x04070058, true},
    {0x04070048, true}, {0x040D001D, true}, {0x040D007D, true}, {0x040D006D, true}, {0x040D005D, true},
    {0x04060022, true}, {0x040D002B, true}, {0x04070080, false}, {0x04070081, false}, {0x04070082, false},
    {0x04070083, false}, {0x04070084, false}, {0x04070085, false}, {0x04070086, false}, {0x04070087, false},
    {0x04070088, false}, {0x04070089, false}, {0x0407008A, false}, {0x0407008B, false}, {0x0407008C, false},
    {0x0407008D, false}, {0x0407008E, false}, {0x0407008F, false}, {0x0406002C, true}, {0x0406002D, true},
    // Group 0x06.
    {0x060600A0, true}, {0x06030012, true}, {0x06030015, true}, {0x06030020, true}, {0x06030021, true},
    {0x06040013, true}, {0x06040050, true}, {0x06040051, true}, {0x06040059, true}, {0x0604005D, true},
    {0x0604005E, true}, {0x06020011, true}, {0x06020080, true}, {0x06020081, true}, {0x06020082, true},
    {0x06020083, true}, {0x06020091, true},
    // Group 0x09.
    {0x090600A0, true}, {0x09060001, true}, {0x09080000, true},
    // Group 0x0B.
    {0x0B0600A0, true}, {0x0B24FF00, false}, {0x0B24FF16, false}, {0x0B060001, true}, {0x0B060024, true},
    {0x0B070060, true}, {0x0B070061, true}, {0x0B070062, true}, {0x0B070063, true}, {0x0B070064, true},
    {0x0B070065, true}, {0x0B070066, true}, {0x0B070067, true}, {0x0B070068, true}, {0x0B070069, true},
    {0x0B070070, true}, {0x0B070071, true}, {0x0B070072, true}, {0x0B070073, true}, {0x0B070074, true},
    {0x0B070075, true}, {0x0B060055, true}, {0x0B24FF84, false}, {0x0B24FF85, false}, {0x0B24FF86, false},
    {0x0B24FF87, false}, {0x0B24FF88, false}, {0x0B24FF89, false}, {0x0B24FF8A, false}, {0x0B24FF8B, false},
    {0x0B060080, true}, {0x0B060081, true}, {0x0B060082, true}, {0x0B060083, true},
    // Group 0x0E.
    {0x0E0600A0, true}, {0x0E080020, true}, {0x0E080021, true}, {0x0E070022, true}, {0x0E010025, true},
    {0x0E080024, true}, {0x0E080026, true}, {0x0E08002A, true}, {0x0E08002B, true}, {0x0E070072, true},
    {0x0E010075, true},
    // Group 0x10.
    {0x100600A0, true}, {0x10070002, true}, {0x10080003, true}, {0x10080004, true},
    // Group 0x11.
    {0x110600A0, true}, {0x11060007, true},
    // Group 0x13.
    {0x13060040, true}, {0x13060044, true},
};

// The lines constructors trace on the built-in board, as the debugger
// receives them ("\n" sent as "\r\n"), between the two trace lines of
// their registration step; in load order.
struct ExpectedConstructorTrace {
    uint32_t id;
    const char *text;
};

inline constexpr ExpectedConstructorTrace kExpectedConstructorTraces[] = {
    // Group 0x03.
    {0x03010011, "C_OCMR_ITEM_BCLK::C_OCMR_ITEM_BCLK"},
    {0x03010060, "GT_RATIO_ITEM::Constructor Start...\r\n"},
    {0x03010060, "Reg50 = 0x1C1.\r\n"},
    {0x03010060, "Reg54 = 0x24BB.\r\n"},
    {0x03010060, "IGD Present = 0x8086.\r\n"},
    {0x03010060, "GT_RATIO_ITEM::Constructor End...\r\n"},
    {0x030600FD, "C_RING_RATIO_ITEM::Constructor Start...\r\n"},
    {0x030600FD, "C_RING_RATIO_ITEM::Constructor End...\r\n"},
    {0x03020027, "vela90+ _smb_mod_cmd1  : 0x1D, _smb_mod_cmd2  : 0x1E\r\n"},
    {0x03020027, "vela91+ ModeValue1  : 0x50, ModeValue2  : 0x0, dID  : 0x3020027\r\n"},
    {0x03020027, "Reg50 = 0x1C1.\r\n"},
    {0x03020027, "Reg54 = 0x24BB.\r\n"},
    {0x03020027, "IGD Present = 0x8086.\r\n"},
    {0x03020061, "vela90+ _smb_mod_cmd1  : 0x39, _smb_mod_cmd2  : 0x3A\r\n"},
    {0x03020061, "vela91+ ModeValue1  : 0x50, ModeValue2  : 0x0, dID  : 0x3020061\r\n"},
    {0x03020061, "Reg50 = 0x1C1.\r\n"},
    {0x03020061, "Reg54 = 0x24BB.\r\n"},
    {0x03020061, "IGD Present = 0x8086.\r\n"},
    // Group 0x0B.
    {0x0B060024, "C_TURBO_PROFILE::C_TURBO_PROFILE\r\n"},
};

// Each package power item's constructor traces the stored inputs it reads.
inline constexpr uint32_t kPackagePowerItems[] = {0x0B060080, 0x0B060081, 0x0B060082, 0x0B060083};
inline constexpr const char *kPackagePowerInputTraces[] = {
    "CtdpPowerLimit1:125\r\n",      "CtdpPowerLimit2:253\r\n",           "CpuGeneration:1\r\n",
    "NumberOfSupportedCores:8\r\n", "NumberOfSupportedAtomCores:16\r\n", "GetCtdpOptimizeValue:70\r\n",
    "PowerSavingMode:0\r\n",
};

inline std::vector<std::string> ExpectedConstructorTraces(uint32_t id)
{
    std::vector<std::string> lines;
    for (const ExpectedConstructorTrace &trace : kExpectedConstructorTraces) {
        if (trace.id == id)
            lines.push_back(trace.text);
    }
    for (uint32_t item : kPackagePowerItems) {
        if (item == id)
            lines.insert(lines.end(), std::begin(kPackagePowerInputTraces),
                         std::end(kPackagePowerInputTraces));
    }
    return lines;
}

// Every line the constructors trace during a load.
inline size_t ExpectedConstructorTraceCount()
{
    return std::size(kExpectedConstructorTraces) +
           std::size(kPackagePowerItems) * std::size(kPackagePowerInputTraces);
}

// The ids of the register-path steps, in order: what the host receives on
// a board where no constructor finds its feature missing.
inline std::vector<uint32_t> ExpectedRegisteredIds()
{
    std::vector<uint32_t> ids;
    for (const ExpectedStep &step : kExpectedLoadOrder) {
        if (step.registered)
            ids.push_back(step.id);
    }
    return ids;
}

#endif
