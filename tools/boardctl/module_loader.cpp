#include "tools/boardctl/module_loader.h"

#include <cstdio>

#include "tools/boardctl/exit_codes.h"
#include "tools/item_format/item_text.h"
#include "tools/common/providers.h"

namespace boardctl {
namespace {

namespace fs = std::filesystem;

decltype(&SimBoard_SetNoticeReceiver) gSetNoticeReceiver = nullptr;

template <typename Function>
Function *Require(const providers::SharedLibrary &library, const char *name)
{
    auto *function = library.Find<Function>(name);
    if (function == nullptr)
        throw Failure(kExitLoad, library.Path().string() + " lacks " + name);
    return function;
}

void PrintNotice(const char *text, void *)
{
    std::fprintf(stderr, "boardctl: note: %s\n", itemhost::EscapeText(text != nullptr ? text : "").c_str());
}

// The simulated board, when the providers are its.
void ConfigureBoard(const LoadOptions &options, const providers::SimBoardControl &board, LoadedModule &loaded)
{
    if (board.configure == nullptr) {
        if (options.board || options.state) {
            throw Failure(kExitBoard,
                          "--board and --state need the simulated board; these providers are not it");
        }
        return;
    }
    // Before the configure, which may already have something to say.
    gSetNoticeReceiver = board.setNoticeReceiver;
    if (gSetNoticeReceiver != nullptr)
        gSetNoticeReceiver(&PrintNotice, nullptr);
    loaded.forEachVariable = board.forEachVariable;

    const char *profile = options.board ? options.board->c_str() : nullptr;
    const char *state = options.state ? options.state->c_str() : nullptr;
    if (board.configure(profile, state) != 1) {
        const char *reason = board.lastError != nullptr ? board.lastError() : nullptr;
        throw Failure(kExitBoard, std::string("the simulated board did not configure: ") +
                                      (reason != nullptr && reason[0] != '\0' ? reason : "no reason given"));
    }
}

LoadedModule Load(const LoadOptions &options)
{
    const fs::path folder = options.libDir.value_or(providers::DefaultProviderFolder());
    const providers::BoardProviders loadedProviders = providers::LoadBoardProviders(folder);

    const std::string itemhubName = providers::LibraryFileName("Itemhub");
    fs::path itemhubPath = providers::DefaultLibraryFolder() / itemhubName;
    if (options.libDir && providers::FilePresent(*options.libDir / itemhubName))
        itemhubPath = *options.libDir / itemhubName;
    const providers::SharedLibrary itemhub = providers::SharedLibrary::Open(itemhubPath);
    LoadedModule loaded;
    loaded.itemhub.count = Require<uint32_t(void)>(itemhub, "Itemhub_Count");
    loaded.itemhub.getEntry = Require<uint32_t(uint32_t, ItemhubEntry *)>(itemhub, "Itemhub_GetEntry");

    ConfigureBoard(options, loadedProviders.board, loaded);

    if (options.trace != nullptr) {
        loaded.traceAvailable = providers::StartDebugCapture(loadedProviders, &DebugTrace::Sink, options.trace);
        if (!loaded.traceAvailable) {
            const fs::path source = loadedProviders.kernel32 ? loadedProviders.kernel32->Path()
                                                             : loadedProviders.hwacc.Path();
            std::fprintf(stderr, "boardctl: trace not available: %s has no debug output for a host\n",
                         source.string().c_str());
        }
    }

    const fs::path module = providers::PathInFolder(
        options.module.value_or(providers::DefaultLibraryFolder() / providers::LibraryFileName("boardctl32")));
    const uint32_t before = loaded.itemhub.count();
    providers::SharedLibrary::Open(module);
    if (loaded.itemhub.count() == before) {
        throw Failure(kExitLoad,
                      module.string() + " registered no item: it is not a plug-in of the item host");
    }
    return loaded;
}

} // namespace

LoadedModule LoadModule(const LoadOptions &options)
{
    try {
        return Load(options);
    } catch (const providers::LoadError &error) {
        throw Failure(kExitLoad, error.what());
    }
}

void StopReceivers()
{
    providers::StopDebugCapture();
    if (gSetNoticeReceiver != nullptr)
        gSetNoticeReceiver(nullptr, nullptr);
}

} // namespace boardctl
