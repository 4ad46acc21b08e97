#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "board_fixture.h"
#include "sim/simboard_control.h"
#include "temp_folder.h"

namespace {

using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> filesIn(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

Bytes fileBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StateStoreTest, ValuesSurviveIntoASecondStoreOnTheSameFolder)
{
    TempFolder folder;
    const std::string odd = "Setup/{EC87D643-EBA4-4BB5} %.";
    {
        sim::StateStore first;
        first.attach(folder.path());
        first.set("flash", Bytes{0xFF, 0x00, 0x5A});
        first.set(odd, Bytes{1});
        first.set("gone", Bytes{2});
        first.set("flash", Bytes{0xFF, 0x00});
        first.erase("gone");
    }
    sim::StateStore second;
    second.attach(folder.path());
    EXPECT_THAT(second.keys(), ElementsAre(odd, "flash"));
    EXPECT_EQ(second.get("flash"), (Bytes{0xFF, 0x00}));
    EXPECT_EQ(second.get(odd), Bytes{1});
    EXPECT_FALSE(second.get("gone"));
    for (const auto &name : filesIn(folder.path())) {
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_TRUE(name.ends_with(sim::StateStore::kFileSuffix)) << name;
    }
}

TEST(StateStoreTest, InterruptedWriteLeavesThePreviousContents)
{
    TempFolder folder;
    const Bytes before(4096, 0x11), after(4096, 0x22);
    {
        sim::StateStore store;
        store.attach(folder.path());
        store.set("nvram", before);
        store.interruptNextWriteAfter(1000);
        EXPECT_THROW(store.set("nvram", after), sim::StateWriteInterrupted);
        EXPECT_EQ(store.get("nvram"), before);
        // The file under the key's name was never touched.
        EXPECT_EQ(fileBytes(store.pathOf("nvram")), before);
    }
    sim::StateStore next;
    next.attach(folder.path());
    EXPECT_EQ(next.get("nvram"), before);
    EXPECT_THAT(filesIn(folder.path()), ElementsAre("nvram.state")) << "the partial temporary file is gone";
}

TEST(StateStoreTest, WithoutAFolderNothingIsWritten)
{
    sim::StateStore store;
    store.attach(std::nullopt);
    store.set("k", Bytes{1});
    EXPECT_EQ(store.get("k"), Bytes{1});
    EXPECT_FALSE(store.folder());
}

TEST(StateStoreTest, KeyEncodingRoundTrips)
{
    for (const std::string key : {"plain", "with space", "%41", "Setup\x01\xFF", ""}) {
        EXPECT_EQ(sim::decodeStateKey(sim::encodeStateKey(key)), key);
    }
    EXPECT_FALSE(sim::decodeStateKey("bad%4"));
    EXPECT_FALSE(sim::decodeStateKey("bad%G1"));
}

using BoardStateTest = BoardTest;

TEST_F(BoardStateTest, ConfigureLoadsTheFolderAndAResetDetachesIt)
{
    TempFolder folder;
    ASSERT_EQ(SimBoard_Configure(nullptr, folder.path().c_str()), 1u) << SimBoard_LastError();
    board().state().set("CpuSetup", Bytes{1, 2, 3});

    // A second tool run.
    ASSERT_EQ(SimBoard_Configure(nullptr, folder.path().c_str()), 1u);
    EXPECT_EQ(board().state().get("CpuSetup"), (Bytes{1, 2, 3}));

    board().reset();
    EXPECT_FALSE(board().state().get("CpuSetup"));
    board().state().set("CpuSetup", Bytes{9});
    ASSERT_EQ(SimBoard_Configure(nullptr, folder.path().c_str()), 1u);
    EXPECT_EQ(board().state().get("CpuSetup"), (Bytes{1, 2, 3}))
        << "a board without a folder persists nothing";
}

} // namespace
