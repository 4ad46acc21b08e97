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

std::vector<std::string> FilesIn(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

Bytes FileBytes(const std::filesystem::path &path)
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
        first.Attach(folder.Path());
        first.Set("flash", Bytes{0xFF, 0x00, 0x5A});
        first.Set(odd, Bytes{1});
        first.Set("gone", Bytes{2});
        first.Set("flash", Bytes{0xFF, 0x00});
        first.Erase("gone");
    }
    sim::StateStore second;
    second.Attach(folder.Path());
    EXPECT_THAT(second.Keys(), ElementsAre(odd, "flash"));
    EXPECT_EQ(second.Get("flash"), (Bytes{0xFF, 0x00}));
    EXPECT_EQ(second.Get(odd), Bytes{1});
    EXPECT_FALSE(second.Get("gone"));
    for (const auto &name : FilesIn(folder.Path())) {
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
        store.Attach(folder.Path());
        store.Set("nvram", before);
        store.InterruptNextWriteAfter(1000);
        EXPECT_THROW(store.Set("nvram", after), sim::StateWriteInterrupted);
        EXPECT_EQ(store.Get("nvram"), before);
        // The file under the key's name was never touched.
        EXPECT_EQ(FileBytes(store.PathOf("nvram")), before);
    }
    sim::StateStore next;
    next.Attach(folder.Path());
    EXPECT_EQ(next.Get("nvram"), before);
    EXPECT_THAT(FilesIn(folder.Path()), ElementsAre("nvram.state")) << "the partial temporary file is gone";
}

TEST(StateStoreTest, WithoutAFolderNothingIsWritten)
{
    sim::StateStore store;
    store.Attach(std::nullopt);
    store.Set("k", Bytes{1});
    EXPECT_EQ(store.Get("k"), Bytes{1});
    EXPECT_FALSE(store.Folder());
}

TEST(StateStoreTest, KeyEncodingRoundTrips)
{
    for (const std::string key : {"plain", "with space", "%41", "Setup\x01\xFF", ""}) {
        EXPECT_EQ(sim::DecodeStateKey(sim::EncodeStateKey(key)), key);
    }
    EXPECT_FALSE(sim::DecodeStateKey("bad%4"));
    EXPECT_FALSE(sim::DecodeStateKey("bad%G1"));
}

using BoardStateTest = BoardTest;

TEST_F(BoardStateTest, ConfigureLoadsTheFolderAndAResetDetachesIt)
{
    TempFolder folder;
    ASSERT_EQ(SimBoard_Configure(nullptr, folder.Path().c_str()), 1u) << SimBoard_LastError();
    TheBoard().State().Set("CpuSetup", Bytes{1, 2, 3});

    // A second tool run.
    ASSERT_EQ(SimBoard_Configure(nullptr, folder.Path().c_str()), 1u);
    EXPECT_EQ(TheBoard().State().Get("CpuSetup"), (Bytes{1, 2, 3}));

    TheBoard().Reset();
    EXPECT_FALSE(TheBoard().State().Get("CpuSetup"));
    TheBoard().State().Set("CpuSetup", Bytes{9});
    ASSERT_EQ(SimBoard_Configure(nullptr, folder.Path().c_str()), 1u);
    EXPECT_EQ(TheBoard().State().Get("CpuSetup"), (Bytes{1, 2, 3}))
        << "a board without a folder persists nothing";
}

} // namespace
