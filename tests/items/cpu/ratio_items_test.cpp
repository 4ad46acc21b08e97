// The ratio items on simulated processors: what their constructors decide
// from the MSRs, CPUID and the mailbox, what a staged set and a commit
// write to the ratio-limit MSRs, the mailbox and the firmware variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/items/cpu/cpu_item_calls.h"
#include "tests/support/fresh_process.h"

namespace {

using Exchanges = std::vector<uint32_t>;

// Wraps the entries in a complete "cpu" section, so a case that also needs another processor
// setting, such as the programmable-limits switch, writes out the whole section itself.
std::string Msrs(const std::string &entries)
{
    return R"("cpu": {"msr": [)" + entries + "]}";
}

// One processor setup and what the constructors must make of it. Flags are compared as a whole
// word, so an expected 0 means that no flag at all is set. The efficient-core flags and the cache
// minimum have no column and are not compared.
struct ConstructionCase {
    const char *what;
    std::string sections;
    uint32_t performanceMinimum, performanceCount, performanceFlags;
    uint32_t efficientMinimum, efficientCount;
    uint32_t cacheCount, cacheFlags;
};

// A count covers both ends of the range: highest ratio - minimum + 1. Capability byte 0x55 is 85,
// so 85 - 36 + 1 = 50 for performance cores and 85 - 8 + 1 = 78 for efficient ones; the ring's
// 0x32 is 50, giving 43. The flex value 0xE2800 holds 0x28 = 40 in bits 8-15, which raises both
// core minimums to 40 and leaves 85 - 40 + 1 = 46. On the locked rows MSR 0x620 at 0x82D gives 45
// - 8 + 1 = 38, and a hardware ratio below the minimum, such as 20 under 36, still leaves a count
// of 1.
const ConstructionCase kConstruction[] = {
    {"unlocked: the highest ratio from the capability", "", 36, 50, 0, 8, 78, 43, 0},
    {"locked: byte 0 of the ratio-limit MSRs and MSR 0x620", Msrs(R"({"index": "0x194", "value": 0})"), 36,
     23, 0, 8, 36, 42, 0},
    {"flex ratio set", Msrs(R"({"index": "0x194", "value": "0xE2800"})"), 40, 46, 0, 40, 46, 43, 0},
    {"flex ratio with turbo disabled", Msrs(R"({"index": "0x194", "value": "0xE2800"},
        {"index": "0x1A0", "value": "0x4000850089"})"),
     36, 50, 0, 8, 78, 43, 0},
    {"turbo ratio limits not programmable",
     R"("cpu": {"programmableRatioLimits": false, "msr": [{"index": "0x194", "value": "0xE2800"}]})", 36, 50,
     ITEM_FLAG_HIDDEN, 8, 78, 43, 0},
    {"no turbo in CPUID leaf 6",
     R"("cpu": {"cpuid": [{"leaf": "0x6", "eax": "0x00DFCFF5", "ebx": 2, "ecx": "0x409", "edx": 3}]})", 36,
     50, ITEM_FLAG_HIDDEN, 8, 78, 43, 0},
    {"core ratio not settable, cache ratio not settable",
     R"("ocMailbox": {"domains": [{"domain": 0, "capability": "0x655"}, {"domain": 2, "capability": "0x632"}]})",
     36, 50, ITEM_FLAG_HIDDEN, 8, 78, 76, ITEM_FLAG_INTERNAL},
    {"locked with MSR 0x620 at 45",
     Msrs(R"({"index": "0x194", "value": 0}, {"index": "0x620", "value": "0x82D"})"), 36, 23, 0, 8, 36, 38,
     0},
    {"hardware ratios below the minimum",
     Msrs(R"({"index": "0x194", "value": 0}, {"index": "0x1AD", "value": "0x14"},
        {"index": "0x650", "value": "0x05"}, {"index": "0x620", "value": "0x805"})"),
     36, 1, 0, 8, 1, 1, 0},
    {"capability read fails: the count as registered",
     R"("ocMailbox": {"completionCodes": [{"command": 1, "code": 5}]})", 36, 76, 0, 8, 76, 76,
     ITEM_FLAG_INTERNAL},
};

TEST(RatioItems, ConstructorsDecideFromTheProcessor)
{
    for (const ConstructionCase &c : kConstruction) {
        InFreshProcess([&c] {
            LoadModule(c.sections);
            const ItemDescriptor p = HostDescribe<ItemKey::kPerformanceCoreRatio>();
            EXPECT_EQ(p.minimum, c.performanceMinimum) << c.what;
            EXPECT_EQ(p.count, c.performanceCount) << c.what;
            EXPECT_EQ(p.flags, c.performanceFlags) << c.what;
            const ItemDescriptor e = HostDescribe<ItemKey::kEfficientCoreRatio>();
            EXPECT_EQ(e.minimum, c.efficientMinimum) << c.what;
            EXPECT_EQ(e.count, c.efficientCount) << c.what;
            const ItemDescriptor r = HostDescribe<ItemKey::kCpuCacheRatio>();
            EXPECT_EQ(r.count, c.cacheCount) << c.what;
            EXPECT_EQ(r.flags, c.cacheFlags) << c.what;
            const ItemDescriptor d = HostDescribe<ItemKey::kDefaultPerformanceCoreRatio>();
            EXPECT_EQ(d.minimum, 8u) << c.what << ": the default ratios keep the registered range";
            EXPECT_EQ(d.count, 76u) << c.what;
        });
    }
}

TEST(RatioItems, SelectorsCountTheCoresAndTakeTheLowByte)
{
    for (bool efficient : {true, false}) {
        InFreshProcess([efficient] {
            sim::Board &board = LoadModule(efficient ? "" : kNoEfficientCores);
            EXPECT_EQ(HostDescribe<ItemKey::kPerformanceCoreSelect>().count, 8u);
            EXPECT_EQ(HostDescribe<ItemKey::kEfficientCoreSelect>().count, efficient ? 16u : 0u);
            EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreSelect>(0x1203).result, ITEM_RESULT_OK);
            EXPECT_EQ(HostGet<ItemKey::kPerformanceCoreSelect>().value, 3u);
            EXPECT_TRUE(board.Log().Records().empty()) << "a selector touches no hardware";
        });
    }
}

TEST(RatioItems, GetReadsTheSelectedCoresRatioAsAnIndex)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        board.Get<sim::Cpu>().SetMsr(0x1AD, 0x4041424344454647);
        board.Get<sim::Cpu>().SetMsr(0x650, 0x2021222324252627);
        HostSet<ItemKey::kPerformanceCoreSelect>(3);
        HostSet<ItemKey::kEfficientCoreSelect>(6);
        EXPECT_EQ(HostGet<ItemKey::kPerformanceCoreRatio>().value, 0x44u - 36);
        EXPECT_EQ(HostGet<ItemKey::kEfficientCoreRatio>().value, 0x21u - 8);
        EXPECT_EQ(HostGet<ItemKey::kDefaultPerformanceCoreRatio>().value, 55u - 8) << "sub-item of core 3";
        HostSet<ItemKey::kPerformanceCoreSelect>(0xFF);
        const ItemStatus all = HostGet<ItemKey::kPerformanceCoreRatio>(0x1234);
        EXPECT_EQ(all.result, ITEM_RESULT_OK);
        EXPECT_EQ(all.value, 0x1234u) << "selector 0xFF: value as passed";
        board.Get<sim::Cpu>().SetMsr(0x1A0, uint64_t{1} << 38);
        HostSet<ItemKey::kPerformanceCoreSelect>(0);
        EXPECT_EQ(HostGet<ItemKey::kPerformanceCoreRatio>(9).value, 0u) << "turbo disabled";
        EXPECT_EQ(HostGet<ItemKey::kDefaultPerformanceCoreRatio>(9).value, 0u);
        EXPECT_EQ(HostGet<ItemKey::kEfficientCoreRatio>(9).value, 0u);
        EXPECT_TRUE(MsrWrites(board, 0x1AD).empty());
    });
}

TEST(RatioItems, PerCoreApplyStagesUntilTheCommitWhichChangesOnlyStagedBytes)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        const uint64_t before = Msr(board, 0x1AD);
        HostSet<ItemKey::kPerformanceCoreSelect>(0);
        EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(60 - 36).result, ITEM_RESULT_OK);
        HostSet<ItemKey::kPerformanceCoreSelect>(2);
        EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(62 - 36).result, ITEM_RESULT_OK);
        EXPECT_EQ(Msr(board, 0x1AD), before) << "staged only";
        EXPECT_TRUE(board.Log().Select({sim::AccessKind::kMsrWrite}).empty());
        HostSet<ItemKey::kPerformanceCoreSelect>(0xFF);
        EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(0).result, ITEM_RESULT_OK);
        EXPECT_EQ(MsrWrites(board, 0x1AD), std::vector<uint64_t>{(before & ~0xFF00FFull) | 0x3E003Cull});
        EXPECT_EQ(Commands(board), (Exchanges{0x10, 0x11}));
        EXPECT_EQ(*board.Get<sim::OcMailbox>().Settings(0) & 0xFF, 62u) << "MaxOcRatio: the highest staged";
        EXPECT_EQ(OcmrField(board, 54), 0u) << "nothing stored";
        ExpectBoardClean(board);
    });
}

TEST(RatioItems, CommitOnALockedProcessorWritesTheMsrWithoutAnExchange)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule(kLockedProcessor);
        HostSet<ItemKey::kPerformanceCoreSelect>(1);
        EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(2).result, ITEM_RESULT_OK);
        HostSet<ItemKey::kPerformanceCoreSelect>(0xFF);
        EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(0).result, ITEM_RESULT_OK);
        EXPECT_EQ(MsrWrites(board, 0x1AD).size(), 1u);
        EXPECT_EQ(Msr(board, 0x1AD) >> 8 & 0xFF, 38u);
        EXPECT_TRUE(Commands(board).empty());
    });
}

TEST(RatioItems, MaxOcRatioComesFromTheCountedPerformanceCoresOnly)
{
    const std::string sixCores = R"("variables": [{"name": "VARSTORE_OCMR_SETTINGS_AP_DATA_NAME",
        "guid": "A3A3B874-7636-4182-BA1E-F52C584494E3",
        "fields": [{"offset": 0, "label": "Performance-core count", "value": 6}]}])";
    InFreshProcess([&sixCores] {
        sim::Board &board = LoadModule(sixCores);
        const uint32_t staged[][2] = {{1, 50}, {6, 70}, {7, 71}};
        for (const auto &s : staged) {
            HostSet<ItemKey::kPerformanceCoreSelect>(s[0]);
            HostSet<ItemKey::kPerformanceCoreRatio>(s[1] - 36);
        }
        HostSet<ItemKey::kPerformanceCoreSelect>(0xFF);
        EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(0).result, ITEM_RESULT_OK);
        EXPECT_EQ(Msr(board, 0x1AD) >> 48, 0x4746u) << "entries 6 and 7 are written to the MSR";
        EXPECT_EQ(*board.Get<sim::OcMailbox>().Settings(0) & 0xFF, 50u);
    });
    InFreshProcess([&sixCores] {
        sim::Board &board = LoadModule(sixCores);
        HostSet<ItemKey::kPerformanceCoreSelect>(7);
        HostSet<ItemKey::kPerformanceCoreRatio>(71 - 36);
        HostSet<ItemKey::kPerformanceCoreSelect>(0xFF);
        EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(0).result, ITEM_RESULT_OK);
        EXPECT_TRUE(Commands(board).empty())
            << "nothing staged for the counted cores: MaxOcRatio is not set to 0";
        EXPECT_EQ(*board.Get<sim::OcMailbox>().Settings(0) & 0xFF, 0x3Au);
    });
}

TEST(RatioItems, StoreStagesThenACommitWritesTheVariableAndTheRatioMode)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        HostSet<ItemKey::kPerformanceCoreSelect>(1);
        HostSet<ItemKey::kPerformanceCoreRatio>(60 - 36, OPERATION_STORE);
        HostSet<ItemKey::kEfficientCoreSelect>(3);
        HostSet<ItemKey::kEfficientCoreRatio>(45 - 8, OPERATION_STORE);
        EXPECT_EQ(OcmrField(board, 55), 0u) << "staged only";
        HostSet<ItemKey::kPerformanceCoreSelect>(0xFF);
        HostSet<ItemKey::kEfficientCoreSelect>(0xFF);
        EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(0, OPERATION_STORE).result, ITEM_RESULT_OK);
        EXPECT_EQ(HostSet<ItemKey::kEfficientCoreRatio>(0, OPERATION_STORE).result, ITEM_RESULT_OK);
        EXPECT_EQ(OcmrField(board, 55), 60u);
        EXPECT_EQ(OcmrField(board, 54), 0u) << "only staged cores";
        EXPECT_EQ(OcmrField(board, 53), 2u) << "per-core ratio mode";
        EXPECT_EQ(OcmrField(board, 75), 45u);
        EXPECT_EQ(OcmrField(board, 71), 2u);
        EXPECT_TRUE(board.Log().Select({sim::AccessKind::kMsrWrite}).empty());
        EXPECT_TRUE(Commands(board).empty());
    });
}

TEST(RatioItems, ApplyCommitAfterStoreOnlySetsWritesTheStoredRatiosNotTheMsr)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        HostSet<ItemKey::kPerformanceCoreSelect>(4);
        HostSet<ItemKey::kPerformanceCoreRatio>(61 - 36, OPERATION_STORE);
        HostSet<ItemKey::kPerformanceCoreSelect>(0xFF);
        ItemStatus commit = HostSet<ItemKey::kPerformanceCoreRatio>(0, OPERATION_APPLY);
        EXPECT_EQ(commit.result, ITEM_RESULT_OK);
        EXPECT_EQ(commit.operation, uint32_t(OPERATION_STORE)) << "handed on as a store";
        EXPECT_EQ(OcmrField(board, 58), 61u);
        EXPECT_EQ(OcmrField(board, 53), 0u) << "the mode only by a storing commit";
        EXPECT_TRUE(MsrWrites(board, 0x1AD).empty());
        // The flag is back at 0: the next apply commit writes the MSR.
        HostSet<ItemKey::kPerformanceCoreRatio>(0, OPERATION_APPLY);
        EXPECT_EQ(MsrWrites(board, 0x1AD).size(), 1u);
    });
}

// A commit whose first store cannot reach the firmware (its mailbox buffer
// is not mapped) fails, though the later stores went through, whichever
// commit carries them.
TEST(RatioItems, ACommitWithAStoreThatDidNotReachTheFirmwareFails)
{
    for (const uint32_t operation : {uint32_t(OPERATION_STORE), uint32_t(OPERATION_APPLY)}) {
        InFreshProcess([operation] {
            sim::Board &board = LoadModule();
            for (const uint32_t core : {4u, 5u}) {
                HostSet<ItemKey::kPerformanceCoreSelect>(core);
                HostSet<ItemKey::kPerformanceCoreRatio>(61 - 36, OPERATION_STORE);
            }
            HostSet<ItemKey::kPerformanceCoreSelect>(0xFF);
            board.Faults().FailMapping(sim::CallWindow::At(1));
            EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(0, operation).result, ITEM_RESULT_FAILED)
                << operation;
            EXPECT_EQ(OcmrField(board, 58), 0u) << operation << ": core 4's store";
            EXPECT_EQ(OcmrField(board, 59), 61u) << operation << ": core 5's store";
        });
    }
}

TEST(RatioItems, IndexPastTheRangeOrSelectorPastTheCoresStagesNothing)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        const uint64_t before = Msr(board, 0x1AD);
        HostSet<ItemKey::kPerformanceCoreSelect>(0);
        for (uint32_t index : {50u, 220u, 0xFFFFFFFFu}) {
            EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(index).result, ITEM_RESULT_FAILED) << index;
            EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(index, OPERATION_STORE).result,
                      ITEM_RESULT_FAILED)
                << index;
        }
        HostSet<ItemKey::kPerformanceCoreSelect>(8);
        EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(1).result, ITEM_RESULT_FAILED);
        HostSet<ItemKey::kPerformanceCoreSelect>(0xFF);
        HostSet<ItemKey::kPerformanceCoreRatio>(0, OPERATION_APPLY);
        EXPECT_EQ(Msr(board, 0x1AD), before) << "nothing was staged";
        HostSet<ItemKey::kPerformanceCoreRatio>(0, OPERATION_STORE);
        EXPECT_EQ(OcmrField(board, 54), 0u);
    });
}

TEST(RatioItems, EfficientCommitWritesMsr0x650AndNoExchange)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        HostSet<ItemKey::kEfficientCoreSelect>(7);
        HostSet<ItemKey::kEfficientCoreRatio>(40 - 8);
        HostSet<ItemKey::kEfficientCoreSelect>(0xFF);
        EXPECT_EQ(HostSet<ItemKey::kEfficientCoreRatio>(0).result, ITEM_RESULT_OK);
        EXPECT_EQ(Msr(board, 0x650), 0x282B2B2B2B2B2B2Bull);
        EXPECT_TRUE(Commands(board).empty());
    });
}

TEST(RatioItems, FailedSettingsReadAfterTheMsrWriteFailsTheCommit)
{
    InFreshProcess([] {
        sim::Board &board =
            LoadModule(R"("ocMailbox": {"completionCodes": [{"command": "0x10", "code": 6}]})");
        HostSet<ItemKey::kPerformanceCoreSelect>(0);
        HostSet<ItemKey::kPerformanceCoreRatio>(1);
        HostSet<ItemKey::kPerformanceCoreSelect>(0xFF);
        board.Debug().Clear();
        EXPECT_EQ(HostSet<ItemKey::kPerformanceCoreRatio>(0).result, ITEM_RESULT_FAILED);
        EXPECT_EQ(Msr(board, 0x1AD) & 0xFF, 37u) << "the MSR stays written";
        EXPECT_EQ(Traces(board).back(),
                  "[C_TURBO_RATIO_ITEM::SetItem]C_GROUP3_CPU_INTERNAL_VOLTAGE::GetInternalVoltage"
                  " error!!! error code:0x6 \r\n");
    });
}

TEST(RatioItems, DefaultRatiosCannotBeSet)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        EXPECT_EQ(HostSet<ItemKey::kDefaultPerformanceCoreRatio>(3).result, ITEM_RESULT_NOT_HANDLED);
        EXPECT_TRUE(board.Log().Records().empty());
    });
}

TEST(CacheRatio, GetAndSetBothRingFieldsAndTheRingMaxOcRatio)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        board.Get<sim::Cpu>().SetMsr(0x620, 0xABCD00000000A0B1ull);
        EXPECT_EQ(HostGet<ItemKey::kCpuCacheRatio>().value, 0x31u - 8);
        EXPECT_EQ(HostSet<ItemKey::kCpuCacheRatio>(45 - 8, 0).result, ITEM_RESULT_OK);
        EXPECT_EQ(Msr(board, 0x620), 0xABCD00000000ADADull) << "bits 0-6 and 8-14; the others kept";
        EXPECT_EQ(Commands(board), (Exchanges{0x10, 0x11}));
        EXPECT_EQ(*board.Get<sim::OcMailbox>().Settings(2), 45u);
        ExpectBoardClean(board);
    });
}

TEST(CacheRatio, RatioThatDoesNotFitSevenBitsOrPastTheCountIsRefused)
{
    const std::string wideRing = R"("ocMailbox": {"domains": [{"domain": 2, "capability": "0x7FF"}]})";
    InFreshProcess([&wideRing] {
        sim::Board &board = LoadModule(wideRing);
        EXPECT_EQ(HostDescribe<ItemKey::kCpuCacheRatio>().count, 248u);
        EXPECT_EQ(HostSet<ItemKey::kCpuCacheRatio>(127 - 8).result, ITEM_RESULT_OK);
        EXPECT_EQ(Msr(board, 0x620) & 0x7F7F, 0x7F7Fu);
        board.Log().Clear();
        for (uint32_t index : {128u - 8, 247u, 248u})
            EXPECT_EQ(HostSet<ItemKey::kCpuCacheRatio>(index).result, ITEM_RESULT_FAILED) << index;
        EXPECT_TRUE(board.Log().Records().empty());
    });
}

TEST(CacheRatio, FailedSettingsWriteIsTracedAndFails)
{
    InFreshProcess([] {
        sim::Board &board =
            LoadModule(R"("ocMailbox": {"completionCodes": [{"command": "0x11", "code": 3}]})");
        EXPECT_EQ(HostSet<ItemKey::kCpuCacheRatio>(2).result, ITEM_RESULT_FAILED);
        EXPECT_EQ(Msr(board, 0x620) & 0x7F, 10u);
        EXPECT_EQ(Traces(board).back(),
                  "[C_RING_RATIO_ITEM::SetItem]C_GROUP3_CPU_INTERNAL_VOLTAGE::SetInternalVoltage"
                  " error!!! error code:0x3 \r\n");
    });
}

} // namespace
