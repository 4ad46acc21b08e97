// The read table against what the plug-in writes on the simulated board:
// every write of a get of every item passes; a stored set and an applied
// set write what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/hwacc_linux/read_table.h"
#include "include/simboard_control.h"
#include "tools/common/board_setup.h"
#include "tools/item_client/item_client.h"

namespace {

using hwacc_policy::Space;

struct Asked {
    Space space;
    uint64_t address;
    uint64_t value;
    std::string text;
};

void Collect(const SimBoardAccess *access, void *context)
{
    auto &writes = *static_cast<std::vector<Asked> *>(context);
    const std::string kind = access->kind;
    char text[160];
    std::snprintf(text, sizeof text, "%s 0x%llX value 0x%llX", access->kind,
                  static_cast<unsigned long long>(access->address), static_cast<unsigned long long>(access->value));
    if (kind == "SetPortVal" || kind == "SetPortValReg")
        writes.push_back({Space::kPort, access->address, access->value, text});
    else if (kind == "Hwacc_WriteMSR")
        writes.push_back({Space::kMsr, access->address, access->value, text});
}

class ReadTableOnTheSimulatedBoard : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tools::BoardOptions options;
        options.libDir = std::filesystem::path(HWACC_SIM_FOLDER);
        providers_ = new providers::BoardProviders(tools::SetUpBoard(options, "read_table_sim_test"));
        itemhub_ = new providers::SharedLibrary(tools::OpenLibrary(HWACC_ITEMHUB));
        api_.count = itemhub_->Find<uint32_t(void)>("Itemhub_Count");
        api_.getEntry = itemhub_->Find<uint32_t(uint32_t, ItemhubEntry *)>("Itemhub_GetEntry");
        module_ = new providers::SharedLibrary(tools::OpenLibrary(HWACC_PLUGIN));
    }

    // The board's firmware locations, as the library finds them.
    static hwacc_policy::Firmware Firmware() { return {0xEFA0, 0x1800, 0xB2, 0x7FF02000, 0x7FE00000}; }

    // The mailbox block's command as the board holds it now.
    static bool BoardCommand(uint64_t physical, uint32_t *command, void *)
    {
        auto map = providers_->hwacc.Find<decltype(MapPhysToLin)>("MapPhysToLin");
        auto unmap = providers_->hwacc.Find<decltype(UnmapPhysicalMemory)>("UnmapPhysicalMemory");
        uintptr_t handle = 0;
        void *bytes = map(uintptr_t(physical), 4, &handle);
        if (bytes == nullptr)
            return false;
        std::memcpy(command, bytes, 4);
        unmap(handle, bytes);
        return true;
    }

    // The writes since the last call, each checked in order; the refused ones.
    static std::vector<std::string> Refused(hwacc_policy::ReadTable &table, size_t *count = nullptr)
    {
        std::vector<Asked> writes;
        providers_->hwacc.Find<decltype(SimBoard_ForEachAccess)>("SimBoard_ForEachAccess")(&Collect, &writes);
        providers_->hwacc.Find<decltype(SimBoard_ClearAccessLog)>("SimBoard_ClearAccessLog")();
        std::vector<std::string> refused;
        for (const Asked &write : writes) {
            if (table.Allows(write.space, write.address, write.value) == nullptr)
                refused.push_back(write.text);
        }
        if (count != nullptr)
            *count += writes.size();
        return refused;
    }

    static providers::BoardProviders *providers_;
    static providers::SharedLibrary *itemhub_;
    static providers::SharedLibrary *module_;
    static itemhost::ItemhubApi api_;
};

providers::BoardProviders *ReadTableOnTheSimulatedBoard::providers_ = nullptr;
providers::SharedLibrary *ReadTableOnTheSimulatedBoard::itemhub_ = nullptr;
providers::SharedLibrary *ReadTableOnTheSimulatedBoard::module_ = nullptr;
itemhost::ItemhubApi ReadTableOnTheSimulatedBoard::api_;

TEST_F(ReadTableOnTheSimulatedBoard, ReadsPassAndSetsAreRefused)
{
    hwacc_policy::ReadTable table(Firmware(), &BoardCommand, nullptr);
    // Loading: the constructors' reads. Their mailbox requests ran before
    // the test could follow the block request by request, so their SMIs
    // are not judged here.
    for (const std::string &text : Refused(table)) {
        if (text != "SetPortVal 0xB2 value 0x90")
            ADD_FAILURE() << "loading wrote " << text;
    }
    const itemhost::ItemClient client(api_);
    ASSERT_GT(client.Items().size(), 100u);
    size_t writes = 0;
    for (const itemhost::HostItem &item : client.Items()) {
        client.Get(item);
        for (const std::string &text : Refused(table, &writes))
            ADD_FAILURE() << "get of item " << std::hex << item.view.raw.id << " wrote " << text;
    }
    EXPECT_GT(writes, 300u) << "the gets wrote little: the board is not the one the table was made for";

    // A stored setting: its mailbox write request and SMI.
    const itemhost::FindResult speedStep = client.Find("0x0B070060");
    ASSERT_NE(speedStep.item, nullptr) << speedStep.error;
    client.Set(*speedStep.item, 0, OPERATION_STORE);
    const std::vector<std::string> stored = Refused(table);
    EXPECT_EQ(stored, std::vector<std::string>{"SetPortVal 0xB2 value 0x90"});

    // An applied ratio: the mailbox's write command.
    const itemhost::FindResult avx = client.Find("0x03060F0A");
    ASSERT_NE(avx.item, nullptr) << avx.error;
    client.Set(*avx.item, 2, OPERATION_APPLY);
    const std::vector<std::string> applied = Refused(table);
    EXPECT_FALSE(applied.empty());
    for (const std::string &text : applied)
        EXPECT_EQ(text.rfind("Hwacc_WriteMSR 0x150", 0), 0u) << text;
}

} // namespace
