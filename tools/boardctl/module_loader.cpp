/*
 * Brings up the libraries a board command needs and hands back their entry points in one
 * LoadedModule. LoadModule wraps Load, which sets up the providers, resolves the item host's
 * exports, may start the debug capture and opens the plug-in last. StopReceivers later ends the
 * callbacks this leaves running.
 */
#include "tools/boardctl/module_loader.h"

#include <cstdio>

#include "tools/common/board_setup.h"
#include "tools/common/providers.h"

namespace boardctl {
namespace {

namespace fs = std::filesystem;

LoadedModule Load(const LoadOptions &options)
{
    const providers::BoardProviders loadedProviders =
        tools::SetUpBoard({options.libDir, options.board, options.state, options.machine, options.json}, "boardctl");

    const std::string itemhubName = providers::LibraryFileName("Itemhub");
    fs::path itemhubPath = providers::DefaultLibraryFolder() / itemhubName;
    // The copy in libDir wins only when the file is there, so a libDir that holds just the
    // providers still gets the item host from the default folder.
    if (options.libDir && providers::FilePresent(*options.libDir / itemhubName))
        itemhubPath = *options.libDir / itemhubName;
    const providers::SharedLibrary itemhub = tools::OpenLibrary(itemhubPath);
    LoadedModule loaded;
    loaded.itemhub.count = tools::RequireExport<uint32_t(void)>(itemhub, "Itemhub_Count");
    loaded.itemhub.getEntry =
        tools::RequireExport<uint32_t(uint32_t, ItemhubEntry *)>(itemhub, "Itemhub_GetEntry");
    loaded.forEachVariable = loadedProviders.board.forEachVariable;
    loaded.advanceClock = loadedProviders.board.advanceClock;
    loaded.clearAccessLog = loadedProviders.board.clearAccessLog;
    loaded.boardDump = {loadedProviders.board.forEachDevice, loadedProviders.board.describeDevice};

    if (options.trace != nullptr) {
        loaded.traceAvailable =
            providers::StartDebugCapture(loadedProviders, &DebugTrace::Sink, options.trace);
        // A missing trace is not fatal: the load goes on with traceAvailable false.
        if (!loaded.traceAvailable) {
            const fs::path source =
                loadedProviders.kernel32 ? loadedProviders.kernel32->Path() : loadedProviders.hwacc.Path();
            std::fprintf(stderr, "boardctl: trace not available: %s has no debug output for a host\n",
                         source.string().c_str());
        }
    }

    const fs::path module = providers::PathInFolder(options.module.value_or(
        providers::DefaultLibraryFolder() / providers::LibraryFileName("boardctl32")));
    // The plug-in has to register while it is being opened, so the count is compared across the
    // open: 0 then 1 is a plug-in, 0 then 0 is refused.
    const uint32_t before = loaded.itemhub.count();
    tools::OpenLibrary(module);
    if (loaded.itemhub.count() == before) {
        throw Failure(kExitLoad,
                      module.string() + " registered no item: it is not a plug-in of the item host");
    }
    return loaded;
}

} // namespace

LoadedModule LoadModule(const LoadOptions &options)
{
    // A Failure from Load passes through untouched; only a LoadError is turned into one.
    try {
        return Load(options);
    } catch (const providers::LoadError &error) {
        throw Failure(kExitLoad, error.what());
    }
}

void StopReceivers()
{
    providers::StopDebugCapture();
    tools::StopBoardNotices();
}

} // namespace boardctl
