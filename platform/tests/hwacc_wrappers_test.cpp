// The wrappers against a recording Hwacc defined here: each wrapper must
// make exactly one call with the arguments the callers rely on.
#include "platform/hwacc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One recorded library call. For ports a is the port, b the value (0 for a read) and c the size;
// for mappings a is the address or handle, b the length or linear address, and c stays 0. The
// defaulted comparison covers all four members.
struct Call {
    std::string name;
    uintptr_t a, b, c;
    bool operator==(const Call &) const = default;
};

// The fakes at the end of the file are free C functions, so they share their record and their
// answers with the tests through these globals.
std::vector<Call> gCalls;
uint32_t gPortAnswer = 0;
void *gMapAnswer = nullptr;

class HwaccWrappers : public ::testing::Test {
protected:
    // Without this reset a test would find the calls of the one before it in its exact comparison,
    // and would inherit its answers.
    void SetUp() override
    {
        gCalls.clear();
        gPortAnswer = 0;
        gMapAnswer = nullptr;
    }
};

TEST_F(HwaccWrappers, ReadPortByteKeepsOnlyTheLowByte)
{
    // The library hands back a full dword even for a one-byte read; the wrapper must cut
    // 0xDEADBE5A to 0x5A.
    gPortAnswer = 0xDEADBE5A;
    EXPECT_EQ(ReadPortByte(0xA3C), 0x5A);
    EXPECT_EQ(gCalls, (std::vector<Call>{{"GetPortVal", 0xA3C, 0, 1}}));
}

TEST_F(HwaccWrappers, ReadPortDwordReadsFourBytes)
{
    gPortAnswer = 0x12345678;
    EXPECT_EQ(ReadPortDword(0xCFC), 0x12345678u);
    EXPECT_EQ(gCalls, (std::vector<Call>{{"GetPortVal", 0xCFC, 0, 4}}));
}

TEST_F(HwaccWrappers, WritePortByteSendsTheLowByte)
{
    WritePortByte(0xB2, 0x1290);
    EXPECT_EQ(gCalls, (std::vector<Call>{{"SetPortVal", 0xB2, 0x90, 1}}));
}

TEST_F(HwaccWrappers, MapAndUnmapPassArgumentsThrough)
{
    // Only the address matters: the buffer is never read or written, it just gives the fake a real
    // pointer to return.
    static uint8_t window[16];
    gMapAnswer = window;
    uintptr_t handle = 0;
    EXPECT_EQ(MapPhysical(0xE0000, 0x20000, &handle), window);
    EXPECT_EQ(handle, 77u);
    UnmapPhysical(handle, window);
    EXPECT_EQ(gCalls,
              (std::vector<Call>{{"MapPhysToLin", 0xE0000, 0x20000, 0},
                                 {"UnmapPhysicalMemory", 77, reinterpret_cast<uintptr_t>(window), 0}}));
}

TEST_F(HwaccWrappers, FailedMappingIsNull)
{
    // SetUp left the map answer null. The fake still stores 77 as the handle, so the null pointer,
    // not the handle, is the sign of failure.
    uintptr_t handle = 0;
    EXPECT_EQ(MapPhysical(0x1000, 4, &handle), nullptr);
}

} // namespace

extern "C" {

// Takes the place of the library's function at link time, hence the C linkage. Like MapPhysToLin
// below it writes through its output pointer unchecked, so a wrapper has to pass a valid one.
uint32_t GetPortVal(uint32_t port, uint32_t *value, uint32_t size)
{
    gCalls.push_back({"GetPortVal", port, 0, size});
    *value = gPortAnswer;
    return 1;
}

uint32_t SetPortVal(uint32_t port, uint32_t value, uint32_t size)
{
    gCalls.push_back({"SetPortVal", port, value, size});
    return 1;
}

void *MapPhysToLin(uintptr_t physical, uint32_t length, uintptr_t *handle)
{
    gCalls.push_back({"MapPhysToLin", physical, length, 0});
    *handle = 77;
    return gMapAnswer;
}

uint32_t UnmapPhysicalMemory(uintptr_t handle, void *linear)
{
    gCalls.push_back({"UnmapPhysicalMemory", handle, reinterpret_cast<uintptr_t>(linear), 0});
    return 1;
}

} // extern "C"
