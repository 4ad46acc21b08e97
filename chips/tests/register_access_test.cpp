// Memory-mapped registers, PCI configuration addresses and the graphics
// probes against the simulated board's memory: which page was mapped, what
// the caller got, what memory holds afterwards, what was traced.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chips/graphics_probe.h"
#include "chips/mmio.h"
#include "chips/pci_config.h"
#include "chips/registers.h"
#include "platform/hardware_status.h"
#include "tests/support/board_scenario.h"

namespace {

struct Mapping {
    uint64_t address;
    uint32_t length;
    bool operator==(const Mapping &) const = default;
};

void PrintTo(const Mapping &m, std::ostream *out)
{
    *out << std::hex << "map 0x" << m.address << "+0x" << m.length;
}

struct AccessCase {
    const char *label;
    const char *memory;                            // profile "memory" entries
    uint32_t failMapping;                          // 1-based map call that fails, 0 for none
    std::function<uint32_t(uint32_t *value)> call; // value: what a read returned
    uint32_t status;
    std::optional<uint32_t> value; // what a read gave the caller
    std::vector<Mapping> maps; // attempted, in order
    uint64_t checkAddress;     // a dword of memory afterwards (0: none)
    uint32_t checkValue;
    const char *pci = nullptr; // the profile's "pci" section, when not the built-in one
};

template <class Value>
uint32_t Returned(uint32_t (*read)(uint32_t, Value *), uint32_t address, uint32_t *out)
{
    Value value = static_cast<Value>(0xCCCCCCCC);
    const uint32_t status = read(address, &value);
    *out = value;
    return status;
}

constexpr auto kNoValue = std::nullopt; // a write: nothing comes back

// clang-format off
const AccessCase kCases[] = {
    {"the graphics ratio byte at 0xFEDC5994: page 0xFEDC5000 (offset 0x994)", "[]", 0,
     [](uint32_t *v) { return Returned(ReadMmioByte, 0xFEDC5994, v); },
     kStatusSuccess, kNoValue, {{0xFEDC5000, 0x1000}}, 0, 0},
    {"byte: page and offset", R"([{"address": "0xFD6E0994", "bytes": "5A A5"}])", 0,
     [](uint32_t *v) { return Returned(ReadMmioByte, 0xFD6E0994, v); },
     kStatusSuccess, 0x5A, {{0xFD6E0000, 0x1000}}, 0, 0},
    {"word", R"([{"address": "0xFD6E0998", "bytes": "34 12 FF"}])", 0,
     [](uint32_t *v) { return Returned(ReadMmioWord, 0xFD6E0998, v); },
     kStatusSuccess, 0x1234, {{0xFD6E0000, 0x1000}}, 0, 0},
    {"dword write reaches memory", "[]", 0,
     [](uint32_t *) { return MemoryRegister<uint32_t>{0xFD6E0040}.Write(0xA1B2C3D4); },
     kStatusSuccess, kNoValue, {{0xFD6E0000, 0x1000}}, 0xFD6E0040, 0xA1B2C3D4},
    {"byte write touches one byte", R"([{"address": "0xFD6E0040", "bytes": "11 22 33 44"}])", 0,
     [](uint32_t *) { return WriteMmioByte(0xFD6E0041, 0x99); },
     kStatusSuccess, kNoValue, {{0xFD6E0000, 0x1000}}, 0xFD6E0040, 0x44339911},
    {"a dword across the page end maps both pages",
     R"([{"address": "0xFD6E0FFE", "bytes": "01 02 03 04"}])", 0,
     [](uint32_t *v) { return Returned(ReadMmioDword, 0xFD6E0FFE, v); },
     kStatusSuccess, 0x04030201, {{0xFD6E0000, 0x2000}}, 0, 0},
    {"failed mapping: status, output zeroed", R"([{"address": "0xFD6E0994", "bytes": "5A"}])", 1,
     [](uint32_t *v) { return Returned(ReadMmioDword, 0xFD6E0994, v); },
     kStatusInvalidParameter, 0, {{0xFD6E0000, 0x1000}}, 0, 0},
    {"failed mapping: nothing written", R"([{"address": "0xFD6E0040", "bytes": "11 22 33 44"}])", 1,
     [](uint32_t *) { return MemoryRegister<uint32_t>{0xFD6E0040}.Write(0); },
     kStatusInvalidParameter, kNoValue, {{0xFD6E0000, 0x1000}}, 0xFD6E0040, 0x44332211},
    {"PCI 0:2.0 offset 0 is 0xC0010000", "[]", 0,
     [](uint32_t *v)
         { uint16_t w = 0xCCCC; const uint32_t s = ReadPciWord(0, 2, 0, 0, &w); *v = w; return s; },
     kStatusSuccess, 0x10DE, {{0xC0010000, 0x1000}}, 0, 0, R"({"graphics": {"vendorId": "0x10DE"}})"},
    {"PCI 0:0.0 offset 0x54 is 0xC0000054", "[]", 0,
     [](uint32_t *v) { return ReadPciDword(0, 0, 0, 0x54, v); },
     kStatusSuccess, 0x10, {{0xC0000000, 0x1000}}, 0, 0, R"({"hostBridge": {"deviceEnable": "0x10"}})"},
    {"every field at its top: 255:31.7 offset 0xFFC, an absent function", "[]", 0,
     [](uint32_t *v) { return ReadPciDword(255, 31, 7, 0xFFC, v); },
     kStatusSuccess, 0xFFFFFFFF, {{0xCFFFF000, 0x1000}}, 0, 0},
    {"bus 1, device 31, function 4", "[]", 0,
     [](uint32_t *v)
         { uint8_t b = 0xCC; const uint32_t s = ReadPciByte(1, 31, 4, 0x20, &b); *v = b; return s; },
     kStatusSuccess, kNoValue, {{0xC01FC000, 0x1000}}, 0, 0},
    {"device 32 is refused, nothing mapped", "[]", 0,
     [](uint32_t *v) { return ReadPciDword(0, 32, 0, 0, v); },
     kStatusInvalidParameter, 0, {}, 0, 0},
    {"offset 0x1000 is refused", "[]", 0,
     [](uint32_t *v) { return ReadPciDword(0, 0, 0, 0x1000, v); },
     kStatusInvalidParameter, 0, {}, 0, 0},
    {"PCI read through a failed mapping", "[]", 1,
     [](uint32_t *v)
         { uint8_t b = 0xCC; const uint32_t s = ReadPciByte(0, 31, 4, 0x20, &b); *v = b; return s; },
     kStatusInvalidParameter, 0, {{0xC00FC000, 0x1000}}, 0, 0},
};
// clang-format on

class RegisterAccess : public testing::TestWithParam<AccessCase> {};

TEST_P(RegisterAccess, MapsThePageAndReadsOrWritesOnce)
{
    const AccessCase &c = GetParam();
    std::string sections = std::string(R"("memory": )") + c.memory;
    if (c.pci != nullptr)
        sections += std::string(R"(, "pci": )") + c.pci;
    sim::Board &board = StartBoard(sections);
    if (c.failMapping != 0)
        board.Faults().FailMapping(sim::CallWindow::At(c.failMapping));
    uint32_t value = 0xCCCCCCCC;
    EXPECT_EQ(c.call(&value), c.status) << c.label;
    if (c.value) {
        EXPECT_EQ(value, *c.value) << c.label;
    }

    std::vector<Mapping> maps;
    for (const sim::AccessRecord &r : board.Log().Select({sim::AccessKind::kMap}))
        maps.push_back({r.address, r.length});
    EXPECT_EQ(maps, c.maps) << c.label;
    if (c.checkAddress != 0) {
        EXPECT_EQ(board.Memory().Read32(c.checkAddress), c.checkValue) << c.label;
    }
    ExpectBoardClean(board); // every successful mapping was released
}

INSTANTIATE_TEST_SUITE_P(Cases, RegisterAccess, testing::ValuesIn(kCases));

struct ProbeCase {
    const char *label;
    uint32_t register50; // host bridge registers 0x50 and 0x54
    uint32_t register54;
    uint32_t failMapping;
    uint8_t detected;
    std::vector<std::string> trace;
};

const ProbeCase kProbeCases[] = {
    {"0x50 bit 1 set: not in use whatever 0x54 holds", 0x2, 0x10, 0, 0,
     {"Reg50 = 0x2.\r\n", "Reg54 = 0x10.\r\n"}},
    {"0x50 = 0 and 0x54 bit 4: in use", 0, 0x10, 0, 1, {"Reg50 = 0x0.\r\n", "Reg54 = 0x10.\r\n"}},
    {"0x54 bit 4 clear: not in use", 0xFFFFFFFD, 0xFFFFFFEF, 0, 0,
     {"Reg50 = 0xFFFFFFFD.\r\n", "Reg54 = 0xFFFFFFEF.\r\n"}},
    {"a failed read of 0x54 counts as 0", 0, 0x10, 2, 0, {"Reg50 = 0x0.\r\n", "Reg54 = 0x0.\r\n"}},
};

class GraphicsDetection : public testing::TestWithParam<ProbeCase> {};

TEST_P(GraphicsDetection, DecidesFromTheHostBridgeRegisters)
{
    const ProbeCase &c = GetParam();
    sim::Board &board = StartBoard(R"("pci": {"hostBridge": {"graphicsControl": )" +
                                   std::to_string(c.register50) + R"(, "deviceEnable": )" +
                                   std::to_string(c.register54) + "}}");
    board.Debug().Clear();
    if (c.failMapping != 0)
        board.Faults().FailMapping(sim::CallWindow::At(c.failMapping));
    IGD_OR_OGD = 0xEE;
    DetectIntegratedGraphics(&IGD_OR_OGD);
    EXPECT_EQ(IGD_OR_OGD, c.detected) << c.label;
    EXPECT_EQ(board.Debug().Texts(), c.trace) << c.label;
    ExpectBoardClean(board);
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphicsDetection, testing::ValuesIn(kProbeCases));

TEST(GraphicsVendorId, ReadsDevice2AndTracesIt)
{
    for (const bool fail : {false, true}) {
        sim::Board &board = StartBoard(R"("pci": {"graphics": {"vendorId": "0x8086"}})");
        board.Debug().Clear();
        if (fail)
            board.Faults().FailMapping(sim::CallWindow::At(1));
        uint16_t vendor = 0xCCCC;
        ReadGraphicsVendorId(&vendor);
        EXPECT_EQ(vendor, fail ? 0 : kIntelVendorId);
        EXPECT_EQ(board.Debug().Texts(),
                  std::vector<std::string>{fail ? "IGD Present = 0x0.\r\n" : "IGD Present = 0x8086.\r\n"});
        ExpectBoardClean(board);
    }
}

} // namespace
