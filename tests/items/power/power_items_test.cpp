// Groups 0x09 and 0x0B loaded on the simulated board: what the items read
// and store through the firmware's variable mailbox, and what the host
// receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/item_harness.h"

namespace {

// Every stored-setting row of group 0x0B and the field it reads.
struct FieldRow {
    ItemStatus (*get)(uint32_t);
    const char16_t *variable;
    uint32_t offset;
};

// The rows match kPreset further down, row for row, in variable and offset, so a field that moves
// has to change in both tables. An offset means something only with its variable: 83 and 84 occur
// in both Setup and PchSetup.
const FieldRow kSetupFields[] = {
    {HostGet<ItemKey::kSpeedStep>, u"CpuSetup", 10},
    {HostGet<ItemKey::kCpuCStates>, u"CpuSetup", 21},
    {HostGet<ItemKey::kPackageCStateLimit>, u"CpuSetup", 76},
    {HostGet<ItemKey::kPciExpressNativePowerManagement>, u"Setup", 83},
    {HostGet<ItemKey::kNativeAspm>, u"Setup", 84},
    {HostGet<ItemKey::kDmiLinkAspmControl>, u"PchSetup", 1304},
    {HostGet<ItemKey::kAspm>, u"PchSetup", 284},
    {HostGet<ItemKey::kDmiAspm>, u"SaSetup", 174},
    {HostGet<ItemKey::kDmiGen3Aspm>, u"SaSetup", 173},
    {HostGet<ItemKey::kPegAspm>, u"SaSetup", 891},
    {HostGet<ItemKey::kHotPlug1>, u"PchSetup", 83},
    {HostGet<ItemKey::kHotPlug2>, u"PchSetup", 84},
    {HostGet<ItemKey::kHotPlug3>, u"PchSetup", 85},
    {HostGet<ItemKey::kHotPlug4>, u"PchSetup", 86},
    {HostGet<ItemKey::kHotPlug5>, u"PchSetup", 87},
    {HostGet<ItemKey::kHotPlug6>, u"PchSetup", 88},
};

TEST(SetupItems, EachReadsItsOwnFieldOnce)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        EXPECT_TRUE(MailboxRequests(board).empty()) << "nothing is read until asked";
        for (const FieldRow &row : kSetupFields) {
            StoreField(board, row.variable, row.offset, 0x40 + row.offset % 7);
            ClearMailboxRequests(board);
            for (int round = 0; round < 2; ++round) {
                const ItemStatus got = row.get(0);
                EXPECT_EQ(got.result, ITEM_RESULT_OK);
                EXPECT_EQ(got.value, 0x40 + row.offset % 7);
            }
            const std::u16string variable = row.variable;
            EXPECT_EQ(MailboxRequests(board), (std::vector<VariableRequest>{
                                                  {variable, row.offset, 1, 0x40 + row.offset % 7, false}}));
        }
        ExpectBoardClean(board);
    });
}

// The first get fills the cache with the stored 1, so the set has to replace the cached value as
// well as the field. A stale cache would answer 1 again, and a dropped cache would add a third
// request to the list.
TEST(SetupItems, StoreWritesThroughAndLaterGetsAnswerFromTheCache)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        EXPECT_EQ(HostGet<ItemKey::kSpeedStep>().value, 1u);
        EXPECT_EQ(HostSet<ItemKey::kSpeedStep>(0, OPERATION_STORE).result, ITEM_RESULT_OK);
        const ItemStatus got = HostGet<ItemKey::kSpeedStep>();
        EXPECT_EQ(got.value, 0u);
        EXPECT_EQ(got.result, ITEM_RESULT_OK | ITEM_RESULT_DEFAULT) << "0 is the item's default";
        EXPECT_EQ(MailboxRequests(board), (std::vector<VariableRequest>{{u"CpuSetup", 10, 1, 1, false},
                                                                        {u"CpuSetup", 10, 1, 0, true}}));
        EXPECT_EQ(StoredField(board, u"CpuSetup", 10), 0u);
        ExpectBoardClean(board);
    });
}

TEST(SetupItems, SetWithoutStoreChangesNothing)
{
    // Neither no operation bit nor the apply bit alone may store. Each value gets its own process
    // because the get at the end fills the item's cache.
    for (uint32_t operation : {0u, uint32_t(OPERATION_APPLY)}) {
        InFreshProcess([operation] {
            sim::Board &board = LoadModuleOn();
            EXPECT_EQ(HostSet<ItemKey::kCpuCStates>(0, operation).result, ITEM_RESULT_OK);
            // This has to come before the get, which sends a read request of its own.
            EXPECT_TRUE(MailboxRequests(board).empty()) << operation;
            EXPECT_EQ(HostGet<ItemKey::kCpuCStates>().value, 1u) << "the stored value, read now";
            EXPECT_EQ(StoredField(board, u"CpuSetup", 21), 1u);
        });
    }
}

// A missing mailbox is not reported as an error: the get succeeds with 0, and because 0 is this
// item's default the default flag is set too.
TEST(SetupItems, WithoutMailboxEverySettingReadsZeroAndIsCached)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn(R"("acpi": {"dsdt": {"omitNames": ["RAMB"]}})");
        const ItemStatus got = HostGet<ItemKey::kSpeedStep>();
        EXPECT_EQ(got.value, 0u);
        EXPECT_EQ(got.result, ITEM_RESULT_OK | ITEM_RESULT_DEFAULT);
        // Clearing here leaves only the second get in the log, so a new attempt to find the
        // mailbox would be seen.
        board.Log().Clear();
        EXPECT_EQ(HostGet<ItemKey::kSpeedStep>().value, 0u);
        EXPECT_TRUE(board.Log().Records().empty()) << "the 0 was cached";
        // This item derives its value from the two C-state items. They read 0 here instead of 1
        // and 6, so the answer is 0.
        EXPECT_EQ(HostGet<ItemKey::kSetPowerSaveCState>().value, 0u);
        ExpectBoardClean(board);
    });
}

// The preset in the order it is written: variable, offset, value when set
// to a non-zero request, value when set to 0.
struct PresetRow {
    const char16_t *variable;
    uint32_t offset;
    uint32_t on, off;
};

// The order matters because the whole request list is compared with it. Some fields do not depend
// on the request: SpeedStep stays 1 and the six hot-plug bytes are 0 either way. Switching off
// puts 0xFF, not 0, into both C-state fields.
const PresetRow kPreset[] = {
    {u"CpuSetup", 10, 1, 1}, {u"CpuSetup", 21, 1, 0xFF}, {u"CpuSetup", 76, 6, 0xFF}, {u"Setup", 83, 1, 1},
    {u"Setup", 84, 1, 0},    {u"PchSetup", 1304, 2, 0},  {u"PchSetup", 284, 2, 4},   {u"SaSetup", 174, 2, 0},
    {u"SaSetup", 173, 2, 0}, {u"SaSetup", 891, 3, 0},    {u"PchSetup", 83, 0, 0},    {u"PchSetup", 84, 0, 0},
    {u"PchSetup", 85, 0, 0}, {u"PchSetup", 86, 0, 0},    {u"PchSetup", 87, 0, 0},    {u"PchSetup", 88, 0, 0},
};

std::vector<VariableRequest> PresetWrites(bool on)
{
    std::vector<VariableRequest> writes;
    for (const PresetRow &row : kPreset)
        writes.push_back({row.variable, row.offset, 1, on ? row.on : row.off, true});
    return writes;
}

// Request 5 must write the same preset as request 1, since only zero or non-zero counts; the set
// trace still prints the raw 5. The later get compares the cached C-state values with 1 and 6:
// after an "on" request they match and give 1, after "off" both are 0xFF and give 0.
TEST(PowerSaveCState, WritesTheSixteenFieldsInOrderAndDerivesItsValueFromTheCaches)
{
    struct Case {
        uint32_t request;
        bool on;
    };
    for (const Case c : {Case{1, true}, Case{5, true}, Case{0, false}}) {
        InFreshProcess([c] {
            sim::Board &board = LoadModuleOn();
            EXPECT_EQ(HostSet<ItemKey::kSetPowerSaveCState>(c.request, OPERATION_STORE).result,
                      ITEM_RESULT_OK);
            EXPECT_EQ(MailboxRequests(board), PresetWrites(c.on)) << "request " << c.request;
            // Without this the sixteen writes would still be listed, and the check that the get
            // sends no request could not work.
            ClearMailboxRequests(board);
            const ItemStatus got = HostGet<ItemKey::kSetPowerSaveCState>();
            EXPECT_EQ(got.value, c.on ? 1u : 0u);
            EXPECT_TRUE(MailboxRequests(board).empty()) << "the C-state items answer from their caches";
            for (const PresetRow &row : kPreset)
                EXPECT_EQ(StoredField(board, row.variable, row.offset), c.on ? row.on : row.off);
            // One set and one get have run, each leaving one trace. The get's trace shows the
            // package limit, 0x6 or 0xFF, rather than the 1 or 0 that the host receives.
            const std::vector<std::string> traces = board.Debug().Texts();
            ASSERT_EQ(traces.size(), 2u);
            EXPECT_EQ(traces[0], "C_POWER_SAVE_C_STATE set =" + std::to_string(c.request) + "\r\n");
            EXPECT_EQ(traces[1],
                      c.on ? "C_POWER_SAVE_C_STATE get =0x6\r\n" : "C_POWER_SAVE_C_STATE get =0xFF\r\n");
            ExpectBoardClean(board);
        });
    }
}

TEST(PowerSaveCState, ReadsOneOnlyWhenBothCStateFieldsHoldThePreset)
{
    struct Case {
        uint32_t cStates, limit, expected;
    };
    // The second and third case each spoil one of the two fields, so a check of only one of them
    // would fail here.
    for (const Case c : {Case{1, 6, 1}, Case{0, 6, 0}, Case{1, 5, 0}}) {
        InFreshProcess([c] {
            sim::Board &board = LoadModuleOn();
            StoreField(board, u"CpuSetup", 21, c.cStates);
            StoreField(board, u"CpuSetup", 76, c.limit);
            EXPECT_EQ(HostGet<ItemKey::kSetPowerSaveCState>().value, c.expected)
                << c.cStates << "/" << c.limit;
            // Both fields are read in every case, even when one of them already rules out the
            // preset.
            EXPECT_EQ(MailboxRequests(board).size(), 2u);
        });
    }
}

TEST(SetTurboProfile, StoresTheProfileNumberAndItsZeroFlag)
{
    struct Case {
        uint32_t request, profile, zeroFlag;
    };
    // Request 0 stores profile 0 and flag 1. Requests 2 and 0x12 both store profile 2 and flag 0,
    // so the upper digit of 0x12 does not reach the field.
    for (const Case c : {Case{0, 0, 1}, Case{2, 2, 0}, Case{0x12, 2, 0}}) {
        InFreshProcess([c] {
            sim::Board &board = LoadModuleOn();
            const ItemStatus set = HostSet<ItemKey::kSetTurboProfile>(c.request, OPERATION_STORE);
            EXPECT_EQ(set.result, ITEM_RESULT_OK);
            EXPECT_EQ(set.value, c.zeroFlag) << "the host's record keeps the second byte written";
            // The profile byte goes out first and the flag second. That order also decides which
            // value is left in the host's record.
            EXPECT_EQ(
                MailboxRequests(board),
                (std::vector<VariableRequest>{{u"VARSTORE_OCMR_SETTINGS_NAME", 0x30, 1, c.profile, true},
                                              {u"VARSTORE_OCMR_SETTINGS_NAME", 0x31, 1, c.zeroFlag, true}}));
            EXPECT_EQ(HostGet<ItemKey::kSetTurboProfile>().value, 1u) << "always reads back 1";
            EXPECT_EQ(board.Debug().Texts(),
                      (std::vector<std::string>{"C_TURBO_PROFILE::SetItem\r\n",
                                                "apply TURBO_PROFILE_SETTINGS Done\r\n",
                                                "C_TURBO_PROFILE::GetItem\r\n"}));
            ExpectBoardClean(board);
        });
    }
}

// The set reports success and traces "Done" even when it has stored nothing, so the trace is no
// sign of a write.
TEST(SetTurboProfile, WithoutStoreOnlyTraces)
{
    for (uint32_t operation : {0u, uint32_t(OPERATION_APPLY)}) {
        InFreshProcess([operation] {
            sim::Board &board = LoadModuleOn();
            EXPECT_EQ(HostSet<ItemKey::kSetTurboProfile>(3, operation).result, ITEM_RESULT_OK);
            EXPECT_TRUE(MailboxRequests(board).empty());
            EXPECT_EQ(board.Debug().Texts(),
                      (std::vector<std::string>{"C_TURBO_PROFILE::SetItem\r\n",
                                                "apply TURBO_PROFILE_SETTINGS Done\r\n"}));
        });
    }
}

TEST(SystemPerformance, HoldsTheLowByteInMemoryOnly)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        EXPECT_EQ(HostGet<ItemKey::kSystemPerformance>().value, 0u);
        // The operation word is 0, yet the value is kept, unlike in the stored settings. Of 0x1FF
        // only the low byte 0xFF remains.
        EXPECT_EQ(HostSet<ItemKey::kSystemPerformance>(0x1FF, 0).result, ITEM_RESULT_OK);
        EXPECT_EQ(HostGet<ItemKey::kSystemPerformance>().value, 0xFFu);
        EXPECT_TRUE(board.Log().Records().empty()) << "no hardware, no firmware";
    });
}

TEST(CustomizedRatioSetting, ReportsTwoAndIgnoresFF)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        // The field holds 1, but the item answers 2 in both rounds. The field is still read, once.
        StoreField(board, u"VARSTORE_OCMR_SETTINGS_NAME", 0x35, 1);
        for (int round = 0; round < 2; ++round) {
            const ItemStatus got = HostGet<ItemKey::kCustomizedRatioSetting>();
            EXPECT_EQ(got.value, 2u);
            EXPECT_EQ(got.result, ITEM_RESULT_OK);
        }
        EXPECT_EQ(MailboxRequests(board),
                  (std::vector<VariableRequest>{{u"VARSTORE_OCMR_SETTINGS_NAME", 0x35, 1, 1, false}}));
        ClearMailboxRequests(board);
        EXPECT_EQ(HostSet<ItemKey::kCustomizedRatioSetting>(0xFF, OPERATION_STORE).result, ITEM_RESULT_OK);
        EXPECT_TRUE(MailboxRequests(board).empty());
        // The ignored value is compared in full width: 0x1FF is not 0xFF, so it is written,
        // although the one-byte field then ends up holding 0xFF.
        EXPECT_EQ(HostSet<ItemKey::kCustomizedRatioSetting>(0x1FF, OPERATION_STORE).result, ITEM_RESULT_OK);
        EXPECT_EQ(MailboxRequests(board),
                  (std::vector<VariableRequest>{{u"VARSTORE_OCMR_SETTINGS_NAME", 0x35, 1, 0x1FF, true}}));
        EXPECT_EQ(StoredField(board, u"VARSTORE_OCMR_SETTINGS_NAME", 0x35), 0xFFu) << "the byte of the value";
        ExpectBoardClean(board);
    });
}

TEST(CustomizedRatioSetting, IsInternalOnAProcessorWithoutProgrammableTurboRatios)
{
    // The two values differ only in bit 28, which decides whether the item is offered to the host.
    for (const char *platformInfo : {"0x20002400", "0x30002400"}) {
        InFreshProcess([platformInfo] {
            LoadModuleOn(std::string(R"("cpu": {"msr": [{"index": "0xCE", "value": ")") + platformInfo +
                         "\"}]}");
            const bool programmable = std::string(platformInfo) == "0x30002400";
            // Registration depends on the processor, the object does not: it can be described and
            // read in both cases.
            ASSERT_NE(ItemSlot<ItemKey::kCustomizedRatioSetting>, nullptr) << "the object exists either way";
            ItemDescriptor d{};
            ItemSlot<ItemKey::kCustomizedRatioSetting>->Describe(&d);
            EXPECT_EQ(d.flags, programmable ? ITEM_FLAG_HIDDEN : ITEM_FLAG_HIDDEN | ITEM_FLAG_INTERNAL);
            EXPECT_EQ(IsRegisteredWithHost(0x09060001), programmable);
            EXPECT_EQ(HostGet<ItemKey::kCustomizedRatioSetting>().value, 2u);
        });
    }
}

TEST(NovaOverclocking, OffersFourNamedModesAndNeverAnswersDefault)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        ItemDescriptor d{};
        ItemSlot<ItemKey::kNovaOverclocking>->Describe(&d);
        // The loop below reads six entries, so a different count has to end the test here. The
        // list is indexed by the item's value, and the null entries mark 2 and 4 as values without
        // a name.
        ASSERT_EQ(d.count, 6u);
        const auto *options = reinterpret_cast<const char *const *>(d.options);
        const char *expected[] = {"Auto", "Manual", nullptr, "Profile", nullptr, "Memory EPP"};
        for (uint32_t i = 0; i < 6; ++i) {
            if (expected[i] == nullptr)
                EXPECT_EQ(options[i], nullptr) << i;
            else
                EXPECT_STREQ(options[i], expected[i]) << i;
        }
        const ItemStatus got = HostGet<ItemKey::kNovaOverclocking>();
        EXPECT_EQ(got.value, 0u);
        EXPECT_EQ(got.result, ITEM_RESULT_OK) << "0 equals the default, still 1";
        // Value 5 is the "Memory EPP" entry, the last index in the list.
        EXPECT_EQ(HostSet<ItemKey::kNovaOverclocking>(5, OPERATION_STORE).result, ITEM_RESULT_OK);
        EXPECT_EQ(StoredField(board, u"VARSTORE_OCMR_SETTINGS_NAME", 0), 5u);
        ExpectBoardClean(board);
    });
}

TEST(SubItems, StoreFieldsOfTheirSizeForTheItemsThatUseThem)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        // The package power inputs are read at load: a store writes its two bytes.
        ItemStatus status{};
        status.value = 0x1234;
        status.operation = OPERATION_STORE;
        ItemSlot<ItemKey::kPowerLimit2Override>->SetItem(&status);
        EXPECT_EQ(StoredField(board, u"VARSTORE_OCMR_SETTINGS_NAME", 1106, 2), 0x1234u);
        // A sub-item no constructor reads at load.
        status = {};
        ItemSlot<ItemKey::kApSettingsByte10>->GetItem(&status);
        EXPECT_EQ(MailboxRequests(board),
                  (std::vector<VariableRequest>{
                      {u"VARSTORE_OCMR_SETTINGS_NAME", 1106, 2, 0x1234, true},
                      {u"VARSTORE_OCMR_SETTINGS_AP_DATA_NAME", 10, 1, status.value, false}}));
        ExpectBoardClean(board);
    });
}

// Sets that store through sub-items fail when a store did not reach the
// firmware (no SMI command port: the requests are never served).
TEST(StoringSets, FailWhenAStoreDidNotReachTheFirmware)
{
    struct Case {
        const char *what;
        ItemStatus (*set)(uint32_t, uint32_t);
        uint32_t value;
    };
    const Case cases[] = {
        {"Power Save C-State preset", HostSet<ItemKey::kSetPowerSaveCState>, 1},
        {"turbo profile", HostSet<ItemKey::kSetTurboProfile>, 2},
        {"PPT Ctrl mode", HostSet<ItemKey::kPptCtrl>, 0},
    };
    InFreshProcess([&cases] {
        sim::Board &board = LoadModuleOn(R"("acpi": {"fadt": {"smiCommandPort": 0}})");
        for (const Case &c : cases) {
            EXPECT_EQ(c.set(c.value, OPERATION_STORE | OPERATION_APPLY).result, ITEM_RESULT_FAILED) << c.what;
        }
        EXPECT_TRUE(MailboxRequests(board).empty());
    });
}

} // namespace
