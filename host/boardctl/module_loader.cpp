/*
 * Loads the libraries in the order they depend on each other and gathers the functions the host
 * needs from them. The providers come first, then the item host library; the board is configured
 * and the trace connected before the plug-in is opened, because the plug-in registers its items
 * while it loads. A required library or function that is missing throws Failure. Handles are never
 * closed, so the collected function pointers stay valid for the rest of the process. The two
 * setters kept in globals let the callbacks be disconnected at the end.
 */
#include "module_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <system_error>

#include "exit_codes.h"
#include "item_text.h"
#include "kernel32_host.h"

namespace boardctl {
namespace {

namespace fs = std::filesystem;

// RTLD_NOW resolves every function at once, so a missing one fails here with a reason and not in
// the middle of a command. RTLD_GLOBAL lets libraries opened later bind to this one, and lets
// ConfigureBoard find symbols without a handle.
void *Open(const fs::path &path)
{
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        throw Failure(kExitLoad,
                      "cannot load " + path.string() + ": " + (reason != nullptr ? reason : "unknown error"));
    }
    return handle;
}

// For optional functions: gives null when the name is missing. Function is a function type,
// usually from decltype, which uses only the declaration and so does not tie the program to the
// library at link time.
template <typename Function>
Function *Find(void *handle, const char *name)
{
    return reinterpret_cast<Function *>(dlsym(handle, name));
}

// For functions the host cannot do without: a missing one ends the run and names the library and
// the function.
template <typename Function>
Function *Require(void *handle, const char *name, const fs::path &path)
{
    auto *function = Find<Function>(handle, name);
    if (function == nullptr)
        throw Failure(kExitLoad, path.string() + " lacks " + name);
    return function;
}

// Whether a file is there to be loaded. A folder that cannot be searched
// (no permission, a name too long, a symlink loop) is a load failure that
// says why, not an exception.
bool Present(const fs::path &file)
{
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // Two errors only mean that the file is not there. If the folder is itself a plain file, for
    // instance, the answer is false and the caller goes on.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        throw Failure(kExitLoad, "cannot look for " + file.string() + ": " + error.message());
    return fs::exists(status);
}

// Both stay null until the loader finds the function, and remain null with providers that lack it.
decltype(&Kernel32_SetDebugSink) gSetDebugSink = nullptr;
decltype(&SimBoard_SetNoticeReceiver) gSetNoticeReceiver = nullptr;

void PrintNotice(const char *text, void *)
{
    std::fprintf(stderr, "boardctl: note: %s\n", itemhost::EscapeText(text != nullptr ? text : "").c_str());
}

// The simulated board's control functions, when the providers are its.
void ConfigureBoard(const LoadOptions &options, LoadedModule &loaded)
{
    auto *configure = Find<decltype(SimBoard_Configure)>(RTLD_DEFAULT, "SimBoard_Configure");
    if (configure == nullptr) {
        // Other providers are fine as long as nothing was asked of the simulated board; otherwise
        // the options would be ignored without a word.
        if (options.board || options.state) {
            throw Failure(kExitBoard,
                          "--board and --state need the simulated board; these providers are not it");
        }
        return;
    }
    // Before the configure, which may already have something to say.
    gSetNoticeReceiver =
        Find<decltype(SimBoard_SetNoticeReceiver)>(RTLD_DEFAULT, "SimBoard_SetNoticeReceiver");
    if (gSetNoticeReceiver != nullptr)
        gSetNoticeReceiver(&PrintNotice, nullptr);
    loaded.forEachVariable =
        Find<decltype(SimBoard_ForEachVariable)>(RTLD_DEFAULT, "SimBoard_ForEachVariable");

    // Null stands for an option that was not given. The pointers borrow from options, which
    // outlives the call.
    const char *board = options.board ? options.board->c_str() : nullptr;
    const char *state = options.state ? options.state->c_str() : nullptr;
    if (configure(board, state) != 1) {
        // The function that gives the reason may be missing, and its text may be null or empty;
        // each case ends in "no reason given".
        auto *lastError = Find<decltype(SimBoard_LastError)>(RTLD_DEFAULT, "SimBoard_LastError");
        const char *reason = lastError != nullptr ? lastError() : nullptr;
        throw Failure(kExitBoard, std::string("the simulated board did not configure: ") +
                                      (reason != nullptr && reason[0] != '\0' ? reason : "no reason given"));
    }
}

} // namespace

// dlopen searches the system's library folders for a name without a slash. "plug.so" therefore
// becomes "./plug.so", the file in the current folder, while a name with a slash is kept.
fs::path ModulePath(const fs::path &module)
{
    return module.native().find('/') == std::string::npos ? fs::path(".") / module : module;
}

LoadedModule LoadModule(const LoadOptions &options)
{
    const fs::path providers = options.libDir.value_or(options.exeDir / ".." / "sim");
    // The simulated board's providers depend on its control library by
    // soname only; loading it first lets them bind to it.
    if (Present(providers / "libsimboard.so"))
        Open(providers / "libsimboard.so");
    Open(providers / "libHwacc.so");
    void *kernel32 = Open(providers / "libkernel32.so");

    // The item host library beside the executable is the default; one in the folder given by the
    // user takes its place, but only if it exists there.
    fs::path itemhubPath = options.exeDir / ".." / "lib" / "libItemhub.so";
    if (options.libDir && Present(*options.libDir / "libItemhub.so"))
        itemhubPath = *options.libDir / "libItemhub.so";
    void *itemhub = Open(itemhubPath);
    LoadedModule loaded;
    loaded.itemhub.count = Require<uint32_t(void)>(itemhub, "Itemhub_Count", itemhubPath);
    loaded.itemhub.getEntry =
        Require<uint32_t(uint32_t, ItemhubEntry *)>(itemhub, "Itemhub_GetEntry", itemhubPath);

    ConfigureBoard(options, loaded);

    // Connected before the plug-in is opened, so that output from its loading is traced as well. A
    // provider without the function costs only a note, and the run goes on.
    if (options.trace != nullptr) {
        gSetDebugSink = Find<decltype(Kernel32_SetDebugSink)>(kernel32, "Kernel32_SetDebugSink");
        if (gSetDebugSink != nullptr) {
            gSetDebugSink(&DebugTrace::Sink, options.trace);
            loaded.traceAvailable = true;
        } else {
            std::fprintf(stderr, "boardctl: trace not available: %s has no debug output for a host\n",
                         (providers / "libkernel32.so").c_str());
        }
    }

    const fs::path module =
        ModulePath(options.module.value_or(options.exeDir / ".." / "lib" / "libboardctl32.so"));
    // Loading is the only step between the two counts, so an equal count means that this library
    // registered nothing, such as 0 before and 0 after for an ordinary shared library.
    const uint32_t before = loaded.itemhub.count();
    Open(module);
    if (loaded.itemhub.count() == before) {
        throw Failure(kExitLoad,
                      module.string() + " registered no item: it is not a plug-in of the item host");
    }
    return loaded;
}

// Replaces both callbacks with null. It may be called after a load that failed halfway, as a
// setter that was never found is skipped.
void StopReceivers()
{
    if (gSetDebugSink != nullptr)
        gSetDebugSink(nullptr, nullptr);
    if (gSetNoticeReceiver != nullptr)
        gSetNoticeReceiver(nullptr, nullptr);
}

} // namespace boardctl
