#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "sim/core/utf16.h"
#include "sim/devices/variables/variable_store.h"
#include "include/simboard_control.h"
#include "sim/tests/temp_folder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using VariableStoreTest = BoardTest;

const char *const kSetupGuid = "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9";
const char *const kOcmrGuid = "A3A3B874-7636-4182-BA1E-F52C584494E3";

// The result is empty when the variable is missing or the range runs past its end. Comparing it
// with a number then fails, so a missing variable is not mistaken for one that holds 0. The store
// is fetched anew for each read, which keeps this usable after Configure or Reset.
std::optional<std::uint64_t> Field(const char *name, const char *guid, std::uint32_t offset,
                                   std::uint32_t size)
{
    return sim::Board::Instance().Get<sim::VariableStore>().ReadField(sim::Utf16FromUtf8(name),
                                                                      sim::Guid::Of(guid), offset, size);
}

// The default board holds every variable the utility reads, each large
// enough for the farthest field in use, with plausible contents there.
struct DefaultField {
    // One row stands for one field, so a variable with several fields appears in several rows,
    // each time with the same size.
    const char *name;
    const char *guid;
    std::uint32_t size; // of the variable
    // Both count bytes, and offset plus fieldSize must stay within size: the row at 1296 with 2
    // bytes ends at 1298 of 1536, while a 1-byte variable is filled by its only field.
    std::uint32_t offset, fieldSize;
    std::uint64_t value;
};

// The 22 rows name 13 different variables, the number the first test expects the store to hold. A
// variable added to the default board therefore needs a row here and a new count there.
const DefaultField kDefaultFields[] = {
    {"Setup", kSetupGuid, 4096, 2, 1, 0},
    {"Setup", kSetupGuid, 4096, 84, 1, 0},
    {"Setup", kSetupGuid, 4096, 0xCFE, 1, 0},
    {"ZentBreezeSetupData", kSetupGuid, 140, 7, 1, 2},
    {"ZentBreezeSetupData", kSetupGuid, 140, 119, 1, 0},
    {"ZentFanSetupFeatures", kSetupGuid, 6, 5, 1, 1},
    {"ZentHwmDeviceStatus", kSetupGuid, 32, 21, 1, 1},
    {"SetupLedData", kSetupGuid, 8, 4, 1, 1},
    {"CpuSetup", "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", 1024, 10, 1, 1},
    {"CpuSetup", "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", 1024, 76, 1, 0xFF},
    {"PchSetup", "4570B7F1-ADE8-4943-8DC3-406472842384", 2048, 1304, 1, 2},
    {"PchSetup", "4570B7F1-ADE8-4943-8DC3-406472842384", 2048, 86, 1, 0},
    {"SaSetup", "72C5E28C-7783-43A1-8767-FAD73FCCAFA4", 1024, 891, 1, 3},
    {"VARSTORE_OCMR_SETTINGS_NAME", kOcmrGuid, 1536, 0x35, 1, 0},
    {"VARSTORE_OCMR_SETTINGS_NAME", kOcmrGuid, 1536, 1, 4, 100000},
    {"VARSTORE_OCMR_SETTINGS_NAME", kOcmrGuid, 1536, 1296, 2, 30},
    {"VARSTORE_OCMR_SETTINGS_AP_DATA_NAME", kOcmrGuid, 32, 1, 1, 16},
    {"VARSTORE_OCMR_SETTINGS_AP_DATA_NAME", kOcmrGuid, 32, 14, 2, 253},
    {"VARSTORE_OCMR_SETTINGS_AP_DATA_NAME", kOcmrGuid, 32, 19, 1, 0},
    {"CpuTempMaxLimit", "4034591C-48EA-4CDC-864F-E7CB61CFD0F2", 1, 0, 1, 100},
    {"FTMActiveFlag", "4034591C-48EA-4CDC-864F-E7CB61CFD0F2", 1, 0, 1, 0},
    {"OsIndications", "8BE4DF61-93CA-11D2-AA0D-00E098032B8C", 8, 0, 1, 0},
};

// Each row is checked twice over: the value through ReadField, and the size and field description
// through the record that Find returns.
TEST_F(VariableStoreTest, DefaultBoardHoldsEveryVariableWithItsFieldsDocumented)
{
    const auto &store = TheBoard().Get<sim::VariableStore>();
    for (const auto &expected : kDefaultFields) {
        SCOPED_TRACE(std::string(expected.name) + " offset " + std::to_string(expected.offset));
        const sim::Variable *variable =
            store.Find(sim::Utf16FromUtf8(expected.name), sim::Guid::Of(expected.guid));
        // Fatal, because the pointer is dereferenced from the next line on.
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(variable->data.size(), expected.size);
        EXPECT_EQ(Field(expected.name, expected.guid, expected.offset, expected.fieldSize), expected.value);
        // The search goes by offset alone, so a description with the wrong size is found and
        // reported as a size mismatch, not as a missing field.
        const auto documented =
            std::find_if(variable->fields.begin(), variable->fields.end(),
                         [&](const auto &field) { return field.offset == expected.offset; });
        ASSERT_NE(documented, variable->fields.end());
        EXPECT_EQ(documented->size, expected.fieldSize);
        EXPECT_FALSE(documented->label.empty());
    }
    // The loop cannot notice a variable that the table lacks; the total does.
    EXPECT_EQ(store.All().size(), 13u);
    // Offset 4095 is the last byte of the 4096, so a 2-byte read there needs one byte too many and
    // gives no value instead of a shortened one.
    EXPECT_FALSE(Field("Setup", kSetupGuid, 4095, 2)) << "a field past the end";
    EXPECT_FALSE(Field("Setup", kOcmrGuid, 0, 1)) << "the name under another GUID";
}

TEST_F(VariableStoreTest, ProfileChangesAddsAndRemovesVariablesOverTheDefault)
{
    // The json delimiter is needed because the label "SpeedStep(tm)" contains a closing bracket
    // followed by a quote, which would end a plain raw string. CpuSetup gives no size since it
    // changes a variable of the default board, while Fresh is new and has to give one.
    TheBoard().Configure(sim::ParseProfile(R"json({ "extends": "default", "variables": [
        { "name": "CpuSetup", "guid": "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32",
          "fields": [ { "offset": 10, "label": "Intel(R) SpeedStep(tm)", "value": 0 },
                      { "offset": 200, "size": 2, "label": "Extra", "value": "0x1234" } ] },
        { "name": "Fresh", "guid": "00000000-0000-0000-0000-000000000001", "size": 4, "bytes": "01 02" },
        { "name": "Setup", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "remove": true } ] })json"));
    EXPECT_EQ(Field("CpuSetup", "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", 10, 1), 0u);
    EXPECT_EQ(Field("CpuSetup", "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", 21, 1), 1u) << "other fields stay";
    // The value was written as a hexadecimal string, which the profile takes as well as a plain
    // number.
    EXPECT_EQ(Field("CpuSetup", "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", 200, 2), 0x1234u);
    // Two bytes are given for a size of 4, and the rest read as zero. The lowest address holds the
    // lowest byte: 0x01 + 0x02 * 0x100 = 0x0201.
    EXPECT_EQ(Field("Fresh", "00000000-0000-0000-0000-000000000001", 0, 4), 0x0201u);
    EXPECT_FALSE(Field("Setup", kSetupGuid, 2, 1));
}

// The first string is the JSON array placed under "variables"; the second is a part of the error
// text that must name the place of the mistake.
struct BadVariables {
    const char *variables;
    const char *message;
};

class BadVariablesTest : public BoardTest, public ::testing::WithParamInterface<BadVariables> {};

// Besides the message this checks that a refused profile leaves the board as it was, so Configure
// must not apply a part of a profile before it has found the whole of it valid.
TEST_P(BadVariablesTest, AreRefusedNamingTheVariable)
{
    const std::string json =
        std::string(R"({ "extends": "default", "variables": )") + GetParam().variables + "}";
    try {
        TheBoard().Configure(sim::ParseProfile(json));
        // FAIL returns from the test, so the last check is not reached when the profile was
        // accepted.
        FAIL() << "accepted";
    } catch (const sim::ProfileError &error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
    // 1 is the default value.
    EXPECT_EQ(Field("CpuSetup", "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", 10, 1), 1u)
        << "the board is unchanged";
}

// Each case breaks one rule, several of them just past the limit: a GUID whose last group has 11
// digits instead of 12, a field at 3 + 2 = 5 in a size of 4, five bytes for a size of 4, 256 in a
// field that is 1 byte wide because no size is given, and 65537 against a maximum of 65536.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadVariablesTest,
    ::testing::Values(
        BadVariables{R"([ { "name": "New", "guid": "00000000-0000-0000-0000-000000000001" } ])",
                     "variables[0]: missing key \"size\""},
        BadVariables{R"([ { "name": "New", "guid": "00000000-0000-0000-0000-00000000001", "size": 1 } ])",
                     "variables[0].guid: \"00000000-0000-0000-0000-00000000001\" is not a GUID"},
        BadVariables{R"([ { "name": "New", "guid": "00000000-0000-0000-0000-000000000001", "size": 4,
                            "fields": [ { "offset": 3, "size": 2, "label": "Wide" } ] } ])",
                     "variables \"New\": field \"Wide\" at offset 3 runs past the variable's size 4"},
        BadVariables{
            R"([ { "name": "New", "guid": "00000000-0000-0000-0000-000000000001", "size": 4, "bytes": "0102030405" } ])",
            "variables \"New\": bytes run past the variable's size"},
        BadVariables{R"([ { "name": "New", "guid": "00000000-0000-0000-0000-000000000001", "size": 4,
                            "fields": [ { "offset": 0, "label": "A", "value": 256 } ] } ])",
                     "variables[0].fields[0].value: does not fit in 1 byte(s)"},
        BadVariables{R"([ { "name": "New", "guid": "00000000-0000-0000-0000-000000000001", "size": 4,
                            "fields": [ { "offset": 0, "label": "A" }, { "offset": 0, "label": "B" } ] } ])",
                     "variables[0].fields[1]: offset 0 is given twice"},
        BadVariables{R"([ { "name": "A", "guid": "00000000-0000-0000-0000-000000000001", "size": 1 },
                          { "name": "A", "guid": "00000000-0000-0000-0000-000000000001", "size": 2 } ])",
                     "variables[1]: variable \"A\" 00000000-0000-0000-0000-000000000001 is given twice"},
        BadVariables{R"([ { "name": "", "guid": "00000000-0000-0000-0000-000000000001", "size": 1 } ])",
                     "variables[0].name: a variable name has 1 to 255 characters"},
        BadVariables{R"([ { "name": "A", "guid": "00000000-0000-0000-0000-000000000001", "size": 65537 } ])",
                     "variables[0].size: 65537 is out of range (at most 0x10000)"}));

// The default for CpuSetup offset 10 is 1, so the 0 written here can be told from a fresh board in
// the later reads.
TEST_F(VariableStoreTest, ChangesPersistInTheStateFolderAndALaterRunStartsFromThem)
{
    TempFolder folder;
    const auto cpuSetup = sim::Utf16FromUtf8("CpuSetup");
    const auto guid = sim::Guid::Of("B08F97FF-E6E8-4193-A997-5E9E9B0ADB32");
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    ASSERT_TRUE(TheBoard().Get<sim::VariableStore>().WriteField(cpuSetup, guid, 10, 1, 0));
    // 1023 + 2 = 1025 runs past the 1024 bytes, and the write is refused by its return value, not
    // by an exception.
    EXPECT_FALSE(TheBoard().Get<sim::VariableStore>().WriteField(cpuSetup, guid, 1023, 2, 0));
    EXPECT_TRUE(
        std::filesystem::exists(TheBoard().State().PathOf(sim::VariableStore::StateKey(cpuSetup, guid))));

    // The same profile would give 1 at offset 10 again; the 0 can only come from the folder.
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    EXPECT_EQ(Field("CpuSetup", "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", 10, 1), 0u);
    EXPECT_EQ(Field("CpuSetup", "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", 21, 1), 1u);

    TheBoard().Reset();
    EXPECT_EQ(Field("CpuSetup", "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", 10, 1), 1u)
        << "without the folder the board starts from the defaults";
}

// The third write hits the variable that the second one has already saved. The state on disk must
// then still hold the second write in full, not a half-written file and not the defaults.
TEST_F(VariableStoreTest, ACrashBetweenTwoWritesLosesNeitherTheOldNorTheNewContents)
{
    TempFolder folder;
    const auto guid = sim::Guid::Of("B08F97FF-E6E8-4193-A997-5E9E9B0ADB32");
    const auto pchGuid = sim::Guid::Of("4570B7F1-ADE8-4943-8DC3-406472842384");
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    // This reference is used only until the next Configure; the reads after that go through Field.
    auto &store = TheBoard().Get<sim::VariableStore>();
    ASSERT_TRUE(store.WriteField(sim::Utf16FromUtf8("CpuSetup"), guid, 21, 1, 0));
    ASSERT_TRUE(store.WriteField(sim::Utf16FromUtf8("PchSetup"), pchGuid, 284, 1, 2));
    // This affects the next state write, so it has to follow the two writes that must succeed.
    TheBoard().State().InterruptNextWriteAfter(100);
    EXPECT_THROW(store.WriteField(sim::Utf16FromUtf8("PchSetup"), pchGuid, 1304, 1, 0),
                 sim::StateWriteInterrupted);
    EXPECT_EQ(Field("PchSetup", "4570B7F1-ADE8-4943-8DC3-406472842384", 1304, 1), 2u)
        << "the interrupted write changed nothing in memory";

    // The next run, as after a crash at that point.
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    EXPECT_EQ(Field("CpuSetup", "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", 21, 1), 0u) << "the first write";
    // This offset was set by an earlier write to the same variable, so it shows that the file
    // saved before the interruption is still readable.
    EXPECT_EQ(Field("PchSetup", "4570B7F1-ADE8-4943-8DC3-406472842384", 284, 1), 2u) << "the second write";
    EXPECT_EQ(Field("PchSetup", "4570B7F1-ADE8-4943-8DC3-406472842384", 1304, 1), 2u) << "the old contents";
}

// The default profile has no variable of this name, so the second Configure can learn of it from
// the folder alone.
TEST_F(VariableStoreTest, AVariableOnlyTheStateFolderKnowsIsKept)
{
    TempFolder folder;
    const auto guid = sim::Guid::Of("4034591C-48EA-4CDC-864F-E7CB61CFD0F2");
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    TheBoard().Get<sim::VariableStore>().SetVariable(u"Made", guid, {7, 8});
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    // The bytes 7 and 8 read as 7 + 8 * 0x100 = 0x0807.
    EXPECT_EQ(Field("Made", "4034591C-48EA-4CDC-864F-E7CB61CFD0F2", 0, 2), 0x0807u);
}

// Holds copies, so the list does not depend on the callback's pointers once the callback has
// returned.
struct Visited {
    std::string name;
    std::string guid;
    std::uint32_t size;
    std::vector<std::string> fields; // "offset/size label"
};

// The context must point to a std::vector<Visited>; nothing checks the cast. Records are appended,
// so a vector used for several visits keeps the earlier ones.
void Collect(const SimBoardVariable *variable, void *context)
{
    Visited visited;
    // The control interface's name is read as UTF-16 units up to a terminating zero.
    visited.name = sim::Utf8FromUtf16(reinterpret_cast<const char16_t *>(variable->name));
    sim::Guid guid;
    std::copy(variable->guid, variable->guid + 16, guid.bytes.begin());
    visited.guid = guid.Text();
    visited.size = variable->size;
    for (std::uint32_t i = 0; i < variable->fieldCount; ++i) {
        visited.fields.push_back(std::to_string(variable->fields[i].offset) + "/" +
                                 std::to_string(variable->fields[i].size) + " " + variable->fields[i].label);
    }
    static_cast<std::vector<Visited> *>(context)->push_back(visited);
}

TEST_F(VariableStoreTest, ControlApiVisitsEveryVariableByNameThenGuidWithItsFields)
{
    // Two more GUIDs under the name Setup make 13 + 2 = 15 variables and put one entry on each
    // side of the default one.
    TheBoard().Configure(sim::ParseProfile(R"({ "extends": "default", "variables": [
        { "name": "Setup", "guid": "00000000-0000-0000-0000-000000000002", "size": 1 },
        { "name": "Setup", "guid": "FFFFFFFF-0000-0000-0000-000000000000", "size": 1 } ] })"));
    std::vector<Visited> seen;
    EXPECT_EQ(SimBoard_ForEachVariable(Collect, &seen), 15u);
    std::vector<std::string> order;
    for (const auto &variable : seen) {
        order.push_back(variable.name + " " + variable.guid);
    }
    // Names compare first and a shorter name goes before a longer one that begins with it, so all
    // three Setup entries come before SetupLedData.
    EXPECT_THAT(
        order,
        ElementsAre(
            "CpuSetup B08F97FF-E6E8-4193-A997-5E9E9B0ADB32",
            "CpuTempMaxLimit 4034591C-48EA-4CDC-864F-E7CB61CFD0F2",
            "FTMActiveFlag 4034591C-48EA-4CDC-864F-E7CB61CFD0F2",
            "OsIndications 8BE4DF61-93CA-11D2-AA0D-00E098032B8C",
            "PchSetup 4570B7F1-ADE8-4943-8DC3-406472842384", "SaSetup 72C5E28C-7783-43A1-8767-FAD73FCCAFA4",
            // GUIDs compare in their UEFI bytes: 00 00.. before 43 D6 87 EC.. before FF FF...
            "Setup 00000000-0000-0000-0000-000000000002", "Setup EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",
            "Setup FFFFFFFF-0000-0000-0000-000000000000", "SetupLedData " + std::string(kSetupGuid),
            "VARSTORE_OCMR_SETTINGS_AP_DATA_NAME " + std::string(kOcmrGuid),
            "VARSTORE_OCMR_SETTINGS_NAME " + std::string(kOcmrGuid),
            "ZentBreezeSetupData " + std::string(kSetupGuid),
            "ZentFanSetupFeatures " + std::string(kSetupGuid),
            "ZentHwmDeviceStatus " + std::string(kSetupGuid)));
    EXPECT_EQ(seen[0].size, 1024u);
    EXPECT_THAT(seen[0].fields, ElementsAre("10/1 Intel(R) SpeedStep(tm)", "21/1 CPU C states",
                                            "76/1 Package C State Limit"));
    // Without a callback the call still returns the count, which lets a caller size its storage
    // first.
    EXPECT_EQ(SimBoard_ForEachVariable(nullptr, nullptr), 15u);

    // A null section takes the inherited device off the board.
    TheBoard().Configure(sim::ParseProfile(
        R"({ "extends": "default", "variables": null, "variableMailbox": null, "variableService": null })"));
    // Only the count is checked here, as seen still holds the 15 records of the first visit.
    EXPECT_EQ(SimBoard_ForEachVariable(Collect, &seen), 0u) << "a board without the store";
}

} // namespace
