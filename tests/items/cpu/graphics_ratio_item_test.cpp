// "CPU Graphics Frequency" with and without integrated graphics: the
// graphics domain's MaxOcRatio, the ratio bytes at 0xFEDC5994/98 and the
// stored graphics ratio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/devices/graphics_ratio/graphics_ratio.h"
#include "sim/devices/mailbox/variable_mailbox.h"
#include "tests/items/cpu/cpu_item_calls.h"
#include "tests/support/fresh_process.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace graphics_ratio_item_test {

namespace {

using Exchanges = std::vector<uint32_t>;

// Builds a scenario fragment without outer braces, the same form the other LoadModule calls here
// pass. RatioBytes(40, 33) gives "graphicsRatio": {"limit": 40, "maximum": 33}.
std::string RatioBytes(uint32_t limit, uint32_t maximum)
{
    return R"("graphicsRatio": {"limit": )" + std::to_string(limit) + R"(, "maximum": )" +
           std::to_string(maximum) + "}";
}

TEST(GraphicsRatioItem, ConstructionWithAndWithoutIntegratedGraphics)
{
    for (bool graphics : {true, false}) {
        InFreshProcess([graphics] {
            sim::Board &board = LoadModule(graphics ? "" : R"("pci": {"graphics": null})");
            EXPECT_EQ(IsRegisteredWithHost(0x03010060), graphics);
            // The item can be described in both runs, registered or not. Without graphics it
            // differs by carrying the internal flag.
            const ItemDescriptor d = HostDescribe<ItemKey::kCpuGraphicsFrequency>();
            if (graphics) {
                EXPECT_EQ(d.flags, uint32_t(ITEM_FLAG_DIRECT));
                // The item's value is the ratio minus one, so a maximum ratio of 33 gives the
                // default 32.
                EXPECT_EQ(d.defaultValue, 32u) << "maximum ratio 33";
                EXPECT_EQ(d.count, 60u) << "the capability's ratio limit";
                EXPECT_EQ(d.minimum, 0x02000001u);
            } else {
                EXPECT_EQ(d.flags, ITEM_FLAG_DIRECT | ITEM_FLAG_INTERNAL);
            }
            // Neither loading the module nor describing the item may leave a record in the ratio
            // device's log.
            EXPECT_TRUE(board.Get<sim::GraphicsRatio>().Log().Records().empty());
        });
    }
}

TEST(GraphicsRatioItem, NotSettableRatioHidesTheItem)
{
    InFreshProcess([] {
        // The capability's low byte 0x3C is the ratio limit 60. It still reaches the count below,
        // although the item is hidden.
        LoadModule(R"("ocMailbox": {"domains": [{"domain": 1, "capability": "0x63C"}]})");
        EXPECT_EQ(HostDescribe<ItemKey::kCpuGraphicsFrequency>().flags, ITEM_FLAG_DIRECT | ITEM_FLAG_HIDDEN);
        EXPECT_EQ(HostDescribe<ItemKey::kCpuGraphicsFrequency>().count, 60u);
    });
}

// One state of the three ratio sources and the item value expected from it, which is the chosen
// ratio minus one.
struct ReadingCase {
    const char *what;
    uint32_t maxOcRatio, limit, maximum;
    uint32_t value;
};

// The sources are tried in order: a nonzero MaxOcRatio wins, then a limit byte other than 0xFF,
// then the maximum byte. With 0, 0xFF and 33 the get falls through to 33 and returns 32. With all
// three at 0 the value stays 0 and does not wrap below zero.
TEST(GraphicsRatioItem, GetFromMaxOcRatioThenTheLimitByteThenTheMaximumByte)
{
    const ReadingCase cases[] = {
        {"the mailbox's ratio", 45, 40, 33, 44},
        {"the limit byte", 0, 40, 33, 39},
        {"no limit set: the maximum", 0, 0xFF, 33, 32},
        {"nothing reported reads as 0", 0, 0, 0, 0},
    };
    for (const ReadingCase &c : cases) {
        InFreshProcess([&c] {
            sim::Board &board = LoadModule(RatioBytes(c.limit, c.maximum));
            board.Get<sim::OcMailbox>().SetSettings(1, c.maxOcRatio);
            const ItemStatus got = HostGet<ItemKey::kCpuGraphicsFrequency>();
            EXPECT_EQ(got.result, ITEM_RESULT_OK) << c.what;
            EXPECT_EQ(got.value, c.value) << c.what;
            // One settings read is sent in each case, also when the ratio then comes from the
            // bytes.
            EXPECT_EQ(Commands(board), (Exchanges{0x10})) << c.what;
        });
    }
}

TEST(GraphicsRatioItem, SetRaisesMaxOcRatioWritesTheLimitByteAndStoresOnlyWhenAsked)
{
    for (uint32_t operation : {uint32_t(OPERATION_APPLY), uint32_t(OPERATION_STORE)}) {
        InFreshProcess([operation] {
            sim::Board &board = LoadModule();
            // Value 39 means ratio 40, which has to appear in the settings word's low byte, in the
            // limit byte and, for a store, in field 51.
            const ItemStatus set = HostSet<ItemKey::kCpuGraphicsFrequency>(39, operation);
            EXPECT_EQ(set.result, ITEM_RESULT_OK);
            EXPECT_EQ(set.value, 39u);
            // The settings are read before they are written, since the ratio is only the low byte
            // of a word that also holds the voltage settings.
            EXPECT_EQ(Commands(board), (Exchanges{0x10, 0x11}));
            EXPECT_EQ(*board.Get<sim::OcMailbox>().Settings(1) & 0xFF, 40u);
            EXPECT_EQ(board.Get<sim::GraphicsRatio>().Limit(), 40u);
            EXPECT_EQ(OcmrField(board, 51), operation == OPERATION_STORE ? 40u : 0u);
            // The trace prints the item value in hexadecimal: 39 is 27.
            EXPECT_EQ(Traces(board).back(), "[GT_RATIO_ITEM::SetItem]pStatus->value = 27 \r\n");
        });
    }
}

TEST(GraphicsRatioItem, ValuePastTheCountIsRefusedAndAFailedReadWritesNothing)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        // The count is 60, so 59 is the last value accepted. 60 is the first one refused, and the
        // largest 32-bit value must not wrap to a small ratio when one is added.
        for (uint32_t value : {60u, 255u, 0xFFFFFFFFu})
            EXPECT_EQ(HostSet<ItemKey::kCpuGraphicsFrequency>(value).result, ITEM_RESULT_FAILED) << value;
        // This has to be checked before the injected failure below, because that set does reach
        // the mailbox.
        EXPECT_TRUE(board.Log().Records().empty());
        board.Get<sim::OcMailbox>().InjectCompletion(0x10, 3);
        EXPECT_EQ(HostSet<ItemKey::kCpuGraphicsFrequency>(10).result, ITEM_RESULT_FAILED);
        // 0xFF is the limit byte's untouched state: the set stops at the failed read and never
        // gets to the byte.
        EXPECT_EQ(board.Get<sim::GraphicsRatio>().Limit(), 0xFFu);
        EXPECT_EQ(Traces(board).back(), "[GT_RATIO_ITEM::SetItem]C_GROUP3_CPU_INTERNAL_VOLTAGE::"
                                        "GetInternalVoltage error!!! error code:0x3 \r\n");
    });
}

// The ratio bytes' page or the firmware's mailbox buffer cannot be mapped:
// no reading of ratio 0, no set that answers OK.
TEST(GraphicsRatioItem, ARatioByteOrAStoreThatCannotBeReachedFails)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        board.Get<sim::OcMailbox>().SetSettings(1, 0); // MaxOcRatio 0: the get reads the bytes
        // The range covers the whole 4 KB page around both ratio bytes, so the get and the set
        // below both fail on it.
        board.Faults().FailMappingRange(0xFEDC5000, 0xFEDC5FFF);
        EXPECT_EQ(HostGet<ItemKey::kCpuGraphicsFrequency>(7).result, ITEM_RESULT_FAILED);
        EXPECT_EQ(HostSet<ItemKey::kCpuGraphicsFrequency>(39).result, ITEM_RESULT_FAILED);
        board.TakeErrors();
    });
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        const uint32_t buffer = board.Get<sim::VariableMailbox>().Buffer();
        // Failing the buffer's first address is enough. The set has to report the failure, and the
        // stored field 51 stays 0.
        board.Faults().FailMappingRange(buffer, buffer);
        EXPECT_EQ(HostSet<ItemKey::kCpuGraphicsFrequency>(39, OPERATION_STORE).result, ITEM_RESULT_FAILED);
        EXPECT_EQ(OcmrField(board, 51), 0u);
        board.TakeErrors();
    });
}

} // namespace

} // namespace graphics_ratio_item_test
