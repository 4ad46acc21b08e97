// A device built before the global lock's other party records who held the
// lock at each of its accesses: the party is found when first needed.
#include <atomic>
#include <cstdint>
#include <vector>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "sim/core/machine.h"
#include "sim/core/profile.h"
#include "sim/devices/global_lock/global_lock_party.h"
#include "sim/devices/global_lock/global_lock_watch.h"

namespace {

using sim::LockHolder;
using ::testing::ElementsAre;

constexpr std::uint32_t kFacs = 0x7FF02000;
constexpr std::uint32_t kPort = 0x4E;

// A chip that notes the lock's state at each register write.
class LockedChip : public sim::Device, public sim::PortDevice {
public:
    explicit LockedChip(sim::Machine &machine) : Device("lockedChip"), watch_(machine) {}
    std::uint32_t Read(std::uint32_t, std::uint32_t) override { return 0; }
    void Write(std::uint32_t, std::uint32_t, std::uint32_t) override { seen.push_back(watch_.Now().holder); }
    nlohmann::ordered_json Describe() const override { return {{"writes", seen.size()}}; }

    std::vector<LockHolder> seen;

private:
    sim::GlobalLockWatch watch_;
};

// The lock word changed as the program under test does: compare-and-exchange
// through its own mapping of the FACS.
void SetLockWord(std::uint32_t from, std::uint32_t to)
{
    uintptr_t handle = 0;
    auto *facs = static_cast<std::uint8_t *>(MapPhysToLin(kFacs, 24, &handle));
    ASSERT_NE(facs, nullptr);
    std::uint32_t expected = from;
    EXPECT_TRUE(
        std::atomic_ref(*reinterpret_cast<std::uint32_t *>(facs + 16)).compare_exchange_strong(expected, to));
    UnmapPhysicalMemory(handle, facs);
}

class GlobalLockWatchTest : public BoardTest {};

TEST_F(GlobalLockWatchTest, ADeviceBuiltBeforeThePartyRecordsWhoHeldTheLock)
{
    // The board without the party; the chip is built, then the party joins.
    TheBoard().Configure(sim::ParseProfile(R"({ "extends": "default", "globalLockParty": null })"));
    sim::Machine &machine = TheBoard().GetMachine();
    LockedChip chip(machine);
    machine.ports.Attach(kPort, kPort, sim::Unowned<sim::PortDevice>(&chip));
    SetPortVal(kPort, 1, 1);

    auto party = std::make_shared<sim::GlobalLockParty>(machine, sim::GlobalLockPartyConfig{});
    machine.devices.push_back(party);
    SetPortVal(kPort, 2, 1);
    SetLockWord(0, 2);
    SetPortVal(kPort, 3, 1);
    SetLockWord(2, 0);
    ASSERT_TRUE(party->HoldFor(100));
    SetPortVal(kPort, 4, 1);
    TheBoard().Clock().Advance(100);
    SetPortVal(kPort, 5, 1);

    EXPECT_THAT(chip.seen, ElementsAre(LockHolder::kUnknown, LockHolder::kNobody, LockHolder::kCaller,
                                       LockHolder::kParty, LockHolder::kNobody));
    machine.ports.Detach(&chip);
}

TEST_F(GlobalLockWatchTest, WithoutAFacsTheStateIsUnknown)
{
    TheBoard().Configure(
        sim::ParseProfile(R"({ "extends": "default", "acpi": { "facs": { "omit": true } } })"));
    const sim::GlobalLockWatch watch(TheBoard().GetMachine());
    EXPECT_EQ(watch.Now(), sim::GlobalLockState{});
    EXPECT_EQ(sim::LockHolderName(watch.Now().holder), "unknown");
}

} // namespace
