// The way a host reaches the board: dlopen of the shims by path, the
// control API found through the Hwacc handle.
#include <dlfcn.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "sim/tests/board_fixture.h"

namespace {

using ShimLoadingTest = BoardTest;

TEST_F(ShimLoadingTest, HostFindsHwaccAndTheControlApiThroughOneHandle)
{
    // RTLD_NOW resolves the functions at load, so one that is missing fails here with a dlerror
    // text; RTLD_LOCAL keeps the library's names out of global lookup, leaving the handle as the
    // way to them.
    void *hwacc = dlopen(SIM_OUTPUT_DIR "/libHwacc.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(hwacc, nullptr) << dlerror();
    auto configure =
        reinterpret_cast<uint32_t (*)(const char *, const char *)>(dlsym(hwacc, "SimBoard_Configure"));
    auto getPort = reinterpret_cast<uint32_t (*)(uint32_t, uint32_t *, uint32_t)>(dlsym(hwacc, "GetPortVal"));
    ASSERT_NE(configure, nullptr);
    ASSERT_NE(getPort, nullptr);
    EXPECT_EQ(configure(nullptr, nullptr), 1u);
    // Starts at 0xFF so that reading 0x00 proves the call wrote to it.
    std::uint32_t value = 0xFF;
    getPort(0x80, &value, 1);
    EXPECT_EQ(value, 0x00u) << "the default board's POST port";
    // The access made through the handle shows up in the log of the board linked into the test; a
    // second copy of the board would leave this log empty.
    EXPECT_EQ(TheBoard().Log().Records().size(), 1u) << "the same board as the one linked in";
    for (const char *name : {"SimBoard_ForEachAccess", "SimBoard_ClearAccessLog", "SimBoard_DescribeAccess",
                             "SimBoard_SetStrict", "SimBoard_TakeErrors", "SimBoard_ForEachDevice",
                             "SimBoard_DescribeDevice", "SimBoard_AdvanceClock"}) {
        EXPECT_NE(dlsym(hwacc, name), nullptr) << name;
    }
    dlclose(hwacc);

    void *os = dlopen(SIM_OUTPUT_DIR "/libkernel32.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(os, nullptr) << dlerror();
    EXPECT_NE(dlsym(os, "GetSystemFirmwareTable"), nullptr);
    EXPECT_NE(dlsym(os, "Kernel32_SetDebugFile"), nullptr);
    dlclose(os);
}

} // namespace
