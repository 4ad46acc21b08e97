/*
 * Drives the board's simulated clock through GetTickCount and Sleep, and through the clock object
 * itself. Both calls move the same clock, while Now() reads it without moving it, so expected
 * values depend on the exact number of calls made. Timers run from inside Sleep, with the clock
 * standing at their own deadline.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/kernel32.h"

namespace {

using ::testing::ElementsAre;
using ClockTest = BoardTest;

TEST_F(ClockTest, SleepAdvancesAndTickCountMovesByTheQuantumOnEveryCall)
{
    const std::uint32_t start = GetTickCount();
    // A call returns the time first and then adds the quantum: the first leaves start + 1, this
    // one start + 2, and the sleep start + 1002.
    EXPECT_EQ(GetTickCount(), start + 1);
    Sleep(1000);
    EXPECT_EQ(GetTickCount(), start + 1002);
    TheBoard().Clock().SetQuantum(5);
    // The new quantum shows one call late, because this call still returns what the previous one
    // left.
    EXPECT_EQ(GetTickCount(), start + 1003);
    EXPECT_EQ(GetTickCount(), start + 1008);
}

TEST_F(ClockTest, SpinOnTheTickCountEndsWithoutSleeping)
{
    // The way a caller waits 10 ms by polling.
    const std::uint32_t start = GetTickCount();
    int polls = 0;
    while (GetTickCount() - start < 10) {
        ++polls;
    }
    // The loop sees differences 1 to 9 and leaves on 10.
    EXPECT_EQ(polls, 9);
}

TEST_F(ClockTest, TickCountWrapsAt32BitsWhileTheClockKeepsCounting)
{
    TheBoard().Clock().Set(0xFFFFFFFEull);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFEu);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
    EXPECT_EQ(GetTickCount(), 0u);
    // Three calls add 3 to 0xFFFFFFFE; the 64-bit clock keeps the carry that the tick count drops.
    EXPECT_EQ(TheBoard().Clock().Now(), 0x100000001ull);
}

TEST_F(ClockTest, TimersFireInDeadlineOrderAtTheirOwnTime)
{
    auto &clock = TheBoard().Clock();
    std::vector<std::string> fired;
    clock.ScheduleAt(50, [&] { fired.push_back("lock released at " + std::to_string(clock.Now())); });
    clock.ScheduleAt(20, [&] {
        fired.push_back("a at " + std::to_string(clock.Now()));
        clock.ScheduleAfter(5, [&] { fired.push_back("chained at " + std::to_string(clock.Now())); });
    });
    auto cancelled = clock.ScheduleAt(30, [&] { fired.push_back("cancelled"); });
    EXPECT_TRUE(clock.Cancel(cancelled));

    Sleep(19);
    EXPECT_TRUE(fired.empty());
    Sleep(1);
    EXPECT_THAT(fired, ElementsAre("a at 20"));
    for (int i = 0; i < 40; ++i) {
        Sleep(1);
    }
    EXPECT_THAT(fired, ElementsAre("a at 20", "chained at 25", "lock released at 50"));
    // 19 + 1 + 40 ms slept; running callbacks adds no time.
    EXPECT_EQ(clock.Now(), 60u);
    EXPECT_EQ(clock.PendingTimers(), 0u);
}

TEST_F(ClockTest, OneLongSleepFiresEveryTimerOnTheWay)
{
    std::vector<std::uint64_t> at;
    for (std::uint64_t t : {300u, 100u, 200u}) {
        TheBoard().Clock().ScheduleAt(t, [&] { at.push_back(TheBoard().Clock().Now()); });
    }
    Sleep(1000);
    EXPECT_THAT(at, ElementsAre(100u, 200u, 300u));
    EXPECT_EQ(TheBoard().Clock().Now(), 1000u);
}

} // namespace
