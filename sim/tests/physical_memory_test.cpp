#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>

#include "sim/core/caller_poison.h"
#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"

namespace {

using PhysicalMemoryTest = BoardTest;

TEST_F(PhysicalMemoryTest, UntouchedMemoryReadsZero)
{
    uintptr_t handle = 0;
    // The address is not page aligned, and the pointer returned stands for exactly that byte, not
    // for the start of its page.
    auto *bytes = static_cast<std::uint8_t *>(MapPhysToLin(0x12345678, 64, &handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 64), std::vector<std::uint8_t>(64, 0));
    UnmapPhysicalMemory(handle, bytes);
}

TEST_F(PhysicalMemoryTest, MappingAcrossPagesIsContiguousAndWritesPersist)
{
    // 3 pages and a bit, starting mid-page.
    const std::uint64_t base = 0x7FFFF800;
    const std::uint32_t length = 3 * 4096 + 100;
    uintptr_t handle = 0;
    auto *bytes = static_cast<std::uint8_t *>(MapPhysToLin(base, length, &handle));
    ASSERT_NE(bytes, nullptr);
    for (std::uint32_t i = 0; i < length; ++i) {
        // Multiplying by the odd number 7 gives 256 different bytes before the pattern repeats, so
        // data shifted by a few bytes would not match.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    UnmapPhysicalMemory(handle, bytes);

    // The base lies 0x800 bytes before 0x80000000, so index 0x800 is the first byte of the second
    // page. Its value is 14337 cut to a byte, which is 1.
    EXPECT_EQ(TheBoard().Memory().Read(base + 0x800, 1)[0], static_cast<std::uint8_t>(0x800 * 7 + 1))
        << "the byte on the first page boundary";
    uintptr_t second = 0;
    auto *again = static_cast<std::uint8_t *>(MapPhysToLin(base + 4000, 200, &second));
    ASSERT_NE(again, nullptr);
    for (std::uint32_t i = 0; i < 200; ++i) {
        ASSERT_EQ(again[i], static_cast<std::uint8_t>((4000 + i) * 7 + 1)) << i;
    }
    UnmapPhysicalMemory(second, again);
    EXPECT_TRUE(TheBoard().Accounting().Clean());
}

TEST_F(PhysicalMemoryTest, OpenMappingsShareTheSameBytes)
{
    uintptr_t a = 0, b = 0;
    auto *first = static_cast<std::uint8_t *>(MapPhysToLin(0xCFFFF000, 0x2000, &a));
    // The second mapping starts 0xFF0 bytes into the first. Its byte 8 is therefore first[0xFF8],
    // and its byte 0x10, at 0xD0000000, is first[0x1000].
    auto *second = static_cast<std::uint8_t *>(MapPhysToLin(0xCFFFFFF0, 0x20, &b));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(a, b);
    first[0xFF8] = 0x42; // lies in both
    EXPECT_EQ(second[0x8], 0x42);
    second[0x10] = 0x43; // next page
    EXPECT_EQ(first[0x1000], 0x43);
    TheBoard().Memory().Write32(0xCFFFFFF0, 0xDEADBEEF);
    std::uint32_t word;
    std::memcpy(&word, second, 4);
    EXPECT_EQ(word, 0xDEADBEEFu) << "the board's own writes reach open mappings";
    UnmapPhysicalMemory(a, first);
    UnmapPhysicalMemory(b, second);
}

// A page the board wrote takes its neighbours in the file along: a wider
// mapping around it later (the BIOS area around a table) is one view, the
// same bytes at the same addresses as a mapping of the page alone.
TEST_F(PhysicalMemoryTest, AMappingAroundAPageTheBoardWroteIsOneViewOfIt)
{
    TheBoard().Memory().Write32(0x7A0F010, 0x12345678);
    uintptr_t wide = 0, narrow = 0;
    auto *area = static_cast<std::uint8_t *>(MapPhysToLin(0x7A00000, 0x20000, &wide));
    auto *page = static_cast<std::uint8_t *>(MapPhysToLin(0x7A0F000, 0x1000, &narrow));
    ASSERT_NE(area, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page, area + 0xF000);
    std::uint32_t word;
    std::memcpy(&word, area + 0xF010, 4);
    EXPECT_EQ(word, 0x12345678u);
    UnmapPhysicalMemory(narrow, page);
    UnmapPhysicalMemory(wide, area);
}

// A caller's view at addresses of its own, once closed, is not what the
// board's own view of the same pages gets (in the sanitizer trees the
// closed view's bytes are out of the callers' reach, the board's are not).
TEST_F(PhysicalMemoryTest, TheBoardsViewOfPagesACallerMappedIsItsOwn)
{
    auto &memory = TheBoard().Memory();
    memory.Write32(0x9040000, 0xA5A5A5A5); // placed before the pages in front of it
    memory.Write32(0x9000000, 0x5A5A5A5A);
    uintptr_t handle = 0;
    auto *caller = static_cast<std::uint8_t *>(MapPhysToLin(0x9000000, 0x60000, &handle));
    ASSERT_NE(caller, nullptr);
    UnmapPhysicalMemory(handle, caller);
    const sim::MemoryView view = memory.View(0x9000000, 0x60000);
    std::uint32_t first = 0, last = 0;
    std::memcpy(&first, view.data(), 4);
    std::memcpy(&last, view.data() + 0x40000, 4);
    EXPECT_EQ(first, 0x5A5A5A5Au);
    EXPECT_EQ(last, 0xA5A5A5A5u);
}

// A wider mapping that starts at the page of one before it shows the pages
// of its own range, though the earlier one was a pointer into the file and
// the wider range's pages do not lie side by side there.
TEST_F(PhysicalMemoryTest, AWiderMappingFromThePageOfAnEarlierOneShowsItsOwnPages)
{
    auto &memory = TheBoard().Memory();
    memory.Write32(0xA040000, 0xA5A5A5A5); // placed before the pages in front of it
    memory.Write32(0xA000000, 0x5A5A5A5A);
    uintptr_t narrow = 0, wide = 0;
    void *page = MapPhysToLin(0xA000000, 0x1000, &narrow);
    ASSERT_NE(page, nullptr);
    UnmapPhysicalMemory(narrow, page);
    auto *area = static_cast<std::uint8_t *>(MapPhysToLin(0xA000000, 0x60000, &wide));
    ASSERT_NE(area, nullptr);
    std::uint32_t first = 0, last = 0;
    std::memcpy(&first, area, 4);
    std::memcpy(&last, area + 0x40000, 4);
    EXPECT_EQ(first, 0x5A5A5A5Au);
    EXPECT_EQ(last, 0xA5A5A5A5u);
    UnmapPhysicalMemory(wide, area);
}

TEST_F(PhysicalMemoryTest, CompareExchangeThroughMappingActsOnSharedWord)
{
    // Like a lock word in a firmware table, seen by two parties.
    const std::uint64_t lockWord = 0x9FFF0010;
    TheBoard().Memory().Write32(lockWord, 0x1);
    uintptr_t ha = 0, hb = 0;
    auto *mine = static_cast<std::uint32_t *>(MapPhysToLin(lockWord, 4, &ha));
    // This mapping starts at the page, 0x10 bytes below the lock word, so the word is four dwords
    // in. The unmap at the end subtracts the 4 again to hand back the pointer that was returned.
    auto *theirs = static_cast<std::uint32_t *>(MapPhysToLin(lockWord & ~0xFFFull, 0x100, &hb)) + 4;
    ASSERT_NE(mine, nullptr);

    std::uint32_t expected = 0x1;
    EXPECT_TRUE(std::atomic_ref<std::uint32_t>(*mine).compare_exchange_strong(expected, 0x3));
    // A failed exchange stores the value it found in expected. The second party still assumes 1,
    // finds the 3 the first one stored, and so fails. With a private copy behind each mapping both
    // would succeed.
    expected = 0x1;
    EXPECT_FALSE(std::atomic_ref<std::uint32_t>(*theirs).compare_exchange_strong(expected, 0x7));
    EXPECT_EQ(expected, 0x3u);
    EXPECT_EQ(TheBoard().Memory().Read32(lockWord), 0x3u);
    UnmapPhysicalMemory(ha, mine);
    UnmapPhysicalMemory(hb, theirs - 4);
}

// A register block that refreshes before a mapping opens and consumes what
// the caller wrote after it closes.
class CountingBlock : public sim::MemoryDevice {
public:
    std::uint32_t opens = 0;
    std::vector<std::uint32_t> consumed;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> openedRanges;

    // Counts the opening and leaves the count in the block's first dword. It starts at 1, so a
    // caller that reads 0 there was served before the refresh.
    void MappingOpened(sim::PhysicalMemory &memory, std::uint64_t address, std::uint64_t length) override
    {
        openedRanges.emplace_back(address, length);
        memory.Write32(0xFD000000, ++opens);
    }
    // Reads the second dword from memory at the time of closing, so it picks up what the caller
    // stored while the mapping was open.
    void MappingClosed(sim::PhysicalMemory &memory, std::uint64_t, std::uint64_t) override
    {
        consumed.push_back(memory.Read32(0xFD000004));
    }
};

TEST_F(PhysicalMemoryTest, DeviceHooksRunAroundEachMappingOfItsRegion)
{
    auto block = std::make_shared<CountingBlock>();
    TheBoard().Memory().Claim(0xFD000000, 0x1000, block, "block");

    uintptr_t handle = 0;
    // The mapping begins 0x10 bytes below the block, so regs[4] is the block's first dword and
    // regs[5] its second. Only the last 0x10 of the 0x20 bytes belong to the region, and that is
    // the range the hook receives.
    auto *regs = static_cast<std::uint32_t *>(MapPhysToLin(0xFCFFFFF0, 0x20, &handle));
    ASSERT_NE(regs, nullptr);
    EXPECT_EQ(regs[4], 1u) << "refreshed before the caller reads";
    regs[5] = 0xC0FFEE;
    EXPECT_TRUE(block->consumed.empty());
    UnmapPhysicalMemory(handle, regs);
    EXPECT_THAT(block->consumed, ::testing::ElementsAre(0xC0FFEEu));
    EXPECT_THAT(block->openedRanges, ::testing::ElementsAre(std::make_pair(0xFD000000ull, 0x10ull)))
        << "the hook gets the part of the mapping inside its region";

    // A mapping elsewhere does not disturb it.
    auto *other = MapPhysToLin(0xFB000000, 4, &handle);
    UnmapPhysicalMemory(handle, other);
    EXPECT_EQ(block->opens, 1u);
}

TEST_F(PhysicalMemoryTest, MappingBeyondTheDecodedSpaceFails)
{
    if (sizeof(uintptr_t) < 8) {
        GTEST_SKIP() << "a 32-bit caller cannot name such an address";
    }
    // A recognisable value, so that the check below can tell that the failed call left the handle
    // alone.
    uintptr_t handle = 0x55;
    EXPECT_EQ(MapPhysToLin(static_cast<uintptr_t>(sim::PhysicalMemory::kLimit), 16, &handle), nullptr);
    EXPECT_EQ(handle, 0x55u);
    EXPECT_TRUE(TheBoard().Log().Records().back().failed);
    EXPECT_TRUE(TheBoard().Accounting().Clean());
}

TEST_F(PhysicalMemoryTest, AMappingWiderThanTheCallersAddressesFails)
{
    if (sizeof(uintptr_t) >= 8) {
        GTEST_SKIP() << "a 64-bit caller has room for any 32-bit length";
    }
    // The page offset and the length together pass 4 GiB: no pointer of
    // this process could address the whole length.
    uintptr_t handle = 0x55;
    // The offset in the page is 2, and 2 + 0xFFFFFFFF = 0x100000001, just above 4 GiB.
    EXPECT_EQ(MapPhysToLin(0x1002, 0xFFFFFFFFu, &handle), nullptr);
    EXPECT_EQ(handle, 0x55u);
    EXPECT_TRUE(TheBoard().Log().Records().back().failed);
    EXPECT_TRUE(TheBoard().Accounting().Clean());
}

TEST_F(PhysicalMemoryTest, AllocatedBlocksAreDistinctZeroedAndMappable)
{
    uintptr_t r1 = 0, r2 = 0;
    uintptr_t p1 = AllocatePhysMemory(0x11000, &r1);
    uintptr_t p2 = AllocatePhysMemory(0x100, &r2);
    ASSERT_NE(p1, 0u);
    ASSERT_NE(p2, 0u);
    EXPECT_EQ(p1 % 4096, 0u);
    EXPECT_GE(p1, sim::PhysAllocator::kDefaultBase);
    EXPECT_TRUE(p2 >= p1 + 0x11000 || p2 + 0x100 <= p1) << "blocks overlap";

    uintptr_t handle = 0;
    auto *bytes = static_cast<std::uint8_t *>(MapPhysToLin(p1, 0x11000, &handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0x10FFF], 0);
    // Fills the block with nonzero bytes so that the zero check after its reuse means something.
    std::memset(bytes, 0xEE, 0x11000);
    UnmapPhysicalMemory(handle, bytes);
    FreePhysMemory(r1);

    // The freed space comes back zeroed.
    uintptr_t r3 = 0;
    // The first block is free while the second is still held. The 0x2000 bytes fit into the
    // 0x11000 just released, and the allocator is expected to start again at the same address.
    uintptr_t p3 = AllocatePhysMemory(0x2000, &r3);
    EXPECT_EQ(p3, p1);
    EXPECT_EQ(TheBoard().Memory().Read(p3, 0x2000), std::vector<std::uint8_t>(0x2000, 0));
    FreePhysMemory(r2);
    FreePhysMemory(r3);
    EXPECT_TRUE(TheBoard().Accounting().Clean());
}

TEST_F(PhysicalMemoryTest, AllocationFailsWhenThePoolIsExhausted)
{
    uintptr_t release = 0;
    // One byte more than the whole pool, so it fails even when nothing else is allocated. Failure
    // is reported as address 0 and leaves no open allocation.
    EXPECT_EQ(AllocatePhysMemory(static_cast<uint32_t>(sim::PhysAllocator::kDefaultSize + 1), &release), 0u);
    EXPECT_TRUE(TheBoard().Accounting().openAllocations.empty());
}

// The memory file holds the pages the board touched, not the decoded
// space: without the flash shown a few pages, with it about the flash.
TEST_F(PhysicalMemoryTest, TheMemoryFileHoldsWhatTheBoardTouched)
{
    constexpr std::uint64_t kMiB = 1 << 20;
    EXPECT_LT(TheBoard().Memory().Held(), 4 * kMiB) << "a board that nobody mapped";
    uintptr_t handle = 0;
    void *flash = MapPhysToLin(0xFE800000, 0x1800000, &handle);
    ASSERT_NE(flash, nullptr);
    UnmapPhysicalMemory(handle, flash);
    EXPECT_LT(TheBoard().Memory().Held(), 28 * kMiB) << "the flash and a few pages";
}

#ifndef _WIN32
// Under a file-size limit a little above the flash the board is built, shows
// the flash and serves mappings elsewhere; a mapping the limit cannot hold
// fails as a refused mapping, not by SIGXFSZ.
TEST_F(PhysicalMemoryTest, AFileSizeLimitAboveTheFlashLeavesTheBoardWorking)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{32u << 20, 32u << 20};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(10);
        }
        signal(SIGXFSZ, SIG_DFL);
        sim::Board &board = sim::Board::Instance();
        board.Reset();
        uintptr_t handle = 0;
        void *flash = MapPhysToLin(0xFE800000, 0x1800000, &handle);
        if (flash == nullptr || static_cast<std::uint8_t *>(flash)[0x17F0000] != '$') {
            _exit(11);
        }
        UnmapPhysicalMemory(handle, flash);
        void *low = MapPhysToLin(0x100000, 0x10000, &handle);
        if (low == nullptr) {
            _exit(12);
        }
        UnmapPhysicalMemory(handle, low);
        if (sizeof(uintptr_t) >= 8 && MapPhysToLin(0x200000000ull, 0x4000000, &handle) != nullptr) {
            _exit(13); // 64 MiB more than the limit allows
        }
        _exit(board.Accounting().Clean() ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

#ifndef _WIN32
// A process forked from this one shares the memory file; pages it placed
// and wrote there are not what this process finds in pages it places
// afterwards: those read 0 (in the rest of a part and in a new part).
TEST_F(PhysicalMemoryTest, PagesAForkedProcessWroteDoNotShowInPagesPlacedHereAfterward)
{
    uintptr_t handle = 0;
    auto *first = static_cast<std::uint8_t *>(MapPhysToLin(0x6000000, 0x10, &handle));
    ASSERT_NE(first, nullptr);
    first[0] = 1;
    UnmapPhysicalMemory(handle, first);
    struct Case {
        uintptr_t child, here;
        std::uint32_t length;
    } cases[] = {{0x6100000, 0x6200000, 0x2000}, {0x7000000, 0x7400000, 0x200000}};
    for (const Case &c : cases) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            uintptr_t own = 0;
            auto *bytes = static_cast<std::uint8_t *>(MapPhysToLin(c.child, c.length, &own));
            if (bytes == nullptr) {
                _exit(1);
            }
            std::memset(bytes, 0xAA, c.length);
            UnmapPhysicalMemory(own, bytes);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        auto *bytes = static_cast<std::uint8_t *>(MapPhysToLin(c.here, c.length, &handle));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + c.length), std::vector<std::uint8_t>(c.length, 0))
            << std::hex << c.here;
        UnmapPhysicalMemory(handle, bytes);
    }
}
#endif

#ifdef SIM_CALLER_POISON
// In the sanitizer trees a mapping is exact to its length: a byte past it,
// inside the same page, and a byte of a closed mapping are out of reach,
// while a byte another open mapping covers stays in reach.
TEST_F(PhysicalMemoryTest, BytesOutsideOpenMappingsAreOutOfReach)
{
    uintptr_t handle = 0, other = 0;
    auto *bytes = static_cast<volatile std::uint8_t *>(MapPhysToLin(0x5000010, 0x10, &handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0xF], 0);
    EXPECT_DEATH((void)bytes[0x10], "use-after-poison");
    EXPECT_DEATH((void)bytes[-1], "use-after-poison");
    auto *wider = static_cast<volatile std::uint8_t *>(MapPhysToLin(0x5000000, 0x40, &other));
    ASSERT_NE(wider, nullptr);
    UnmapPhysicalMemory(handle, const_cast<std::uint8_t *>(bytes));
    EXPECT_EQ(wider[0x10], 0) << "still inside the other mapping";
    EXPECT_DEATH((void)wider[0x40], "use-after-poison");
    UnmapPhysicalMemory(other, const_cast<std::uint8_t *>(wider));
    EXPECT_DEATH((void)wider[0x10], "use-after-poison");
}
#endif

} // namespace
