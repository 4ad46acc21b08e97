// boardctl board: every device of the simulated board, as the board lists
// them, each with the state it describes; what a profile set shows there.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "include/simboard_control.h"
#include "tools/boardctl/tests/boardctl_runner.h"

namespace boardctl_test {
namespace {

using nlohmann::ordered_json;

// Callback for SimBoard_ForEachDevice: context is the vector to fill, and each name is copied into
// a string of its own.
void Collect(const char *text, void *context)
{
    static_cast<std::vector<std::string> *>(context)->emplace_back(text);
}

// The default board's devices, as the board library itself lists them.
std::vector<std::string> BoardDevices()
{
    // If the library does not load, the list stays empty, and the test that uses it stops at its
    // minimum count.
    void *board = dlopen(SIMBOARD_LIB, RTLD_NOW | RTLD_LOCAL);
    if (board == nullptr)
        return {};
    // decltype takes the function's type from the header, so the pointer matches the declaration
    // while the symbol itself is looked up at run time.
    auto configure = reinterpret_cast<decltype(&SimBoard_Configure)>(dlsym(board, "SimBoard_Configure"));
    auto forEach =
        reinterpret_cast<decltype(&SimBoard_ForEachDevice)>(dlsym(board, "SimBoard_ForEachDevice"));
    std::vector<std::string> names;
    // Both symbols must be found before either is called, and devices are listed only after the
    // board was configured; two null arguments select the default board.
    if (configure != nullptr && forEach != nullptr && configure(nullptr, nullptr) == 1)
        forEach(&Collect, &names);
    return names;
}

// Compares three views of the same board: the library's own list, the dump of the whole board and
// the dump of each device alone.
TEST(BoardctlBoardTest, ListsEveryDeviceAndEachDumpsItsState)
{
    const std::vector<std::string> devices = BoardDevices();
    // Guards the loop below, which would check nothing if the list were empty.
    ASSERT_GE(devices.size(), 10u) << "the default board's devices";
    const RunResult all = RunBoardctl({"--json", "board"});
    ASSERT_EQ(all.code, 0) << all.err;
    const ordered_json dump = ordered_json::parse(all.out);
    ASSERT_EQ(dump["count"], devices.size());
    const RunResult text = RunBoardctl({"board"});
    ASSERT_EQ(text.code, 0) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    // Both lists are walked with one index, so the order has to match as well as the names.
    for (size_t i = 0; i < devices.size(); ++i) {
        const ordered_json &entry = dump["devices"][i];
        EXPECT_EQ(entry["name"], devices[i]) << "in build order";
        ASSERT_TRUE(entry["state"].is_object()) << devices[i];
        EXPECT_FALSE(entry["state"].empty()) << devices[i] << " describes nothing";
        EXPECT_TRUE(Contains(lines, devices[i])) << devices[i] << " has no heading\n" << text.out;

        const RunResult one = RunBoardctl({"--json", "board", devices[i]});
        ASSERT_EQ(one.code, 0) << one.err;
        EXPECT_EQ(ordered_json::parse(one.out), entry) << "one device alone dumps as in the whole board";
    }
}

TEST(BoardctlBoardTest, ShowsTheStateTheProfileGave)
{
    const TempFolder dir;
    // The profile changes only what it names: pm1 gets a status, the graphics function is removed
    // by null, and the host bridge gets another device enable value.
    const auto profile = dir.Write("board.json", R"({ "extends": "default",
        "pm1": { "status": "0x8001" },
        "pci": { "graphics": null, "hostBridge": { "deviceEnable": "0x00000009" } } })");
    const RunResult pm1 = RunBoardctl({"--board", profile.string(), "--json", "board", "pm1"});
    ASSERT_EQ(pm1.code, 0) << pm1.err;
    EXPECT_EQ(ordered_json::parse(pm1.out)["state"]["registers"]["PM1 status"], "0x8001") << pm1.out;

    const RunResult pci = RunBoardctl({"--board", profile.string(), "board", "pci"});
    ASSERT_EQ(pci.code, 0) << pci.err;
    const std::vector<std::string> lines = Lines(pci.out);
    EXPECT_TRUE(Contains(lines, "        device enable: 0x00000009")) << pci.out;
    // A PCI function the profile does not mention is still listed, so null took away graphics and
    // not the rest.
    EXPECT_TRUE(Contains(lines, "    0:31.4:")) << pci.out;
    EXPECT_FALSE(Contains(lines, "    0:2.0:")) << "the graphics function was removed\n" << pci.out;
}

TEST(BoardctlBoardTest, SuperIoAndPadsAsAUserTypesThemShowWhatTheProfileSet)
{
    const TempFolder dir;
    // Hex values are given as strings and decimal ones as plain numbers; the profile accepts both.
    const auto profile = dir.Write("board.json", R"({ "extends": "default",
        "superIo": { "registers": [ { "device": "0x0D", "register": "0xE1", "value": "0x1B" } ],
                     "monitor": [ { "bank": 12, "register": "0x35", "value": 44 } ],
                     "pins": [ { "pin": 71, "level": true } ] },
        "pchGpio": { "pads": [ { "label": "test pad", "portId": "0x6D", "offset": "0x800", "dw0": "0x200",
                                 "input": true } ] } })");
    const RunResult sio = RunBoardctl({"--board", profile.string(), "--json", "board", "super-io"});
    ASSERT_EQ(sio.code, 0) << sio.err;
    const ordered_json chip = ordered_json::parse(sio.out)["state"];
    // Rows hold 16 registers and are named by their first. Register 0xE1 is the second byte of row
    // 0xE0, where 1B appears.
    EXPECT_EQ(chip["logicalDevices"]["0x0D"]["0xE0"], "00 1B 00 00 00 00 00 00 00 00 00 00 00 00 00 00")
        << sio.out;
    // Register 0x35 is the sixth byte of row 0x30, and the decimal 44 from the profile shows as
    // 2C.
    EXPECT_EQ(chip["monitor"]["banks"]["12"]["0x30"], "00 00 00 00 00 2C 00 00 00 00 00 00 00 00 00 00");
    EXPECT_NE(chip["gpio"]["7"]["pins"].get<std::string>().find("71:in-high"), std::string::npos) << sio.out;
    EXPECT_EQ(chip["sensors"].size(), 16u);

    const RunResult pads = RunBoardctl({"--board", profile.string(), "--json", "board", "pch-gpio"});
    ASSERT_EQ(pads.code, 0) << pads.err;
    // Without this flag the test would pass if the pad were missing, since the checks in the loop
    // would not run.
    bool found = false;
    // The parsed document needs a name: looping directly over a member of a temporary would leave
    // the loop with a dangling reference.
    const ordered_json gpio = ordered_json::parse(pads.out);
    for (const ordered_json &pad : gpio["state"]["pads"]) {
        if (pad["label"] == "test pad") {
            found = true;
            // The address carries the port id 0x6D above the 16-bit offset 0x0800.
            EXPECT_EQ(pad["address"], "0xE06D0800");
            // The profile sets input to true, but dw0 0x200 has bit 9 set, which turns the
            // receiver off, so the pad reads as output only.
            EXPECT_EQ(pad["buffers"], "output") << "RX disabled: the input level does not show";
            EXPECT_EQ(pad["dw0"], "0x00000200");
        }
    }
    EXPECT_TRUE(found) << pads.out;
}

// The failure is reported twice: as text on standard error that lists the valid names, and as JSON
// on standard output whose code equals the exit code.
TEST(BoardctlBoardTest, AnUnknownDeviceNamesTheDevices)
{
    const RunResult r = RunBoardctl({"--json", "board", "superio9"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("no simulated device 'superio9' (devices: cpu, "), std::string::npos) << r.err;
    EXPECT_EQ(ordered_json::parse(r.out)["error"]["code"], 4) << r.out;
}

} // namespace
} // namespace boardctl_test
