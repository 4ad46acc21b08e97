// The provider-loading layer over the simulated board's providers: what it
// finds through the hardware-access library, what a load failure says, and
// that debug texts reach the sink only while the capture runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/kernel32.h"
#include "tools/common/providers.h"

namespace {

namespace fs = std::filesystem;

TEST(ProviderPathsTest, NamesAndFoldersFollowTheSystem)
{
    EXPECT_EQ(providers::LibraryFileName("Hwacc"), "libHwacc.so");
    EXPECT_EQ(providers::LibraryFileName("romwriter32"), "libromwriter32.so");
    EXPECT_EQ(providers::DefaultProviderFolder(), providers::ExecutableFolder() / ".." / "sim");
    EXPECT_EQ(providers::DefaultLibraryFolder(), providers::ExecutableFolder() / ".." / "lib");

    struct Case {
        const char *given;
        const char *loaded;
    };
    // A name without a folder is the file in the current folder, never a
    // search of the library path.
    for (const Case &c : {Case{"garb.so", "./garb.so"}, Case{"sub/garb.so", "sub/garb.so"},
                          Case{"/abs/garb.so", "/abs/garb.so"}, Case{"./garb.so", "./garb.so"}}) {
        // Paths compare by their elements, so ./garb.so and garb.so are unequal and the added
        // folder is really checked.
        EXPECT_EQ(providers::PathInFolder(c.given), fs::path(c.loaded)) << c.given;
    }
}

TEST(ProviderLoadTest, AMissingLibraryIsALoadErrorNamingIt)
{
    const fs::path missing = fs::path(SIM_DIR) / "libNoSuchProvider.so";
    try {
        providers::SharedLibrary::Open(missing);
        FAIL() << "opened " << missing;
    } catch (const providers::LoadError &error) {
        const std::string text = error.what();
        // rfind limited to position 0 matches at the start or nowhere: the message must begin with
        // the path, while the reason after the colon may vary.
        EXPECT_EQ(text.rfind("cannot load " + missing.string() + ": ", 0), 0u) << text;
    }
    // A folder without the libraries must fail with the same exception type, not come back as a
    // half-filled BoardProviders.
    EXPECT_THROW(providers::LoadBoardProviders(fs::path(SIM_DIR) / "nowhere"), providers::LoadError);
}

TEST(ProviderLoadTest, TheSimulatedBoardsControlIsFoundThroughItsHardwareAccessLibrary)
{
    const providers::BoardProviders loaded = providers::LoadBoardProviders(SIM_DIR);
    EXPECT_EQ(loaded.hwacc.Path(), fs::path(SIM_DIR) / "libHwacc.so");
    ASSERT_TRUE(loaded.kernel32.has_value());
    EXPECT_EQ(loaded.kernel32->Path(), fs::path(SIM_DIR) / "libkernel32.so");
    // decltype takes only the function's type from the header; the address comes from the opened
    // library.
    EXPECT_NE(loaded.hwacc.Find<decltype(GetPortVal)>("GetPortVal"), nullptr);
    EXPECT_EQ(loaded.hwacc.Symbol("NoSuchExport"), nullptr);

    const providers::SimBoardControl &board = loaded.board;
    EXPECT_NE(board.configure, nullptr);
    EXPECT_NE(board.lastError, nullptr);
    EXPECT_NE(board.setNoticeReceiver, nullptr);
    EXPECT_NE(board.setProgressReceiver, nullptr);
    EXPECT_NE(board.forEachVariable, nullptr);
    EXPECT_NE(board.readFlash, nullptr);
    // configure must return 1 even with two null arguments before readFlash is asked, here with
    // null and 0, for a result above zero.
    ASSERT_EQ(board.configure(nullptr, nullptr), 1u);
    EXPECT_GT(board.readFlash(nullptr, 0), 0u);
}

// The sink handed to StartDebugCapture; context is the test's vector. push_back builds a
// std::string from text, so what is kept does not depend on the caller's buffer.
void Collect(const char *text, void *context)
{
    static_cast<std::vector<std::string> *>(context)->push_back(text);
}

TEST(DebugCaptureTest, TextsReachTheSinkOnlyWhileCaptured)
{
    const providers::BoardProviders loaded = providers::LoadBoardProviders(SIM_DIR);
    auto *output = loaded.kernel32->Find<decltype(OutputDebugStringA)>("OutputDebugStringA");
    ASSERT_NE(output, nullptr);
    std::vector<std::string> texts;
    output("before\n");
    ASSERT_TRUE(providers::StartDebugCapture(loaded, &Collect, &texts));
    output("one\r\n");
    output("two");
    providers::StopDebugCapture();
    output("after\n");
    providers::StopDebugCapture(); // a second stop changes nothing
    // The exact list proves three things at once: order is kept, line ends are passed unchanged,
    // and the texts sent before the start and after the stop are absent.
    EXPECT_EQ(texts, (std::vector<std::string>{"one\r\n", "two"}));

    // Same library and board, but no kernel32: StartDebugCapture must answer false when the
    // optional is empty.
    providers::BoardProviders withoutServices{loaded.hwacc, std::nullopt, loaded.board};
    EXPECT_FALSE(providers::StartDebugCapture(withoutServices, &Collect, &texts));
}

} // namespace
