#include "module_loader.h"

#include <dlfcn.h>

#include <cstdio>

#include "exit_codes.h"
#include "kernel32_host.h"
#include "simboard_control.h"

namespace boardctl {
namespace {

namespace fs = std::filesystem;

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

template <typename Function>
Function *Find(void *handle, const char *name)
{
    return reinterpret_cast<Function *>(dlsym(handle, name));
}

template <typename Function>
Function *Require(void *handle, const char *name, const fs::path &path)
{
    auto *function = Find<Function>(handle, name);
    if (function == nullptr)
        throw Failure(kExitLoad, path.string() + " lacks " + name);
    return function;
}

decltype(&Kernel32_SetDebugSink) g_setDebugSink = nullptr;

void ConfigureBoard(const LoadOptions &options)
{
    auto *configure = Find<decltype(SimBoard_Configure)>(RTLD_DEFAULT, "SimBoard_Configure");
    if (configure == nullptr) {
        if (options.board || options.state) {
            throw Failure(kExitUsage,
                          "--board and --state need the simulated board; these providers are not it");
        }
        return;
    }
    const char *board = options.board ? options.board->c_str() : nullptr;
    const char *state = options.state ? options.state->c_str() : nullptr;
    if (configure(board, state) != 1) {
        auto *lastError = Find<decltype(SimBoard_LastError)>(RTLD_DEFAULT, "SimBoard_LastError");
        const char *reason = lastError != nullptr ? lastError() : nullptr;
        throw Failure(kExitLoad, std::string("the simulated board did not configure: ") +
                                     (reason != nullptr ? reason : "no reason given"));
    }
}

} // namespace

LoadedModule LoadModule(const LoadOptions &options)
{
    const fs::path providers = options.libDir.value_or(options.exeDir / ".." / "sim");
    // The simulated board's providers depend on its control library by
    // soname only; loading it first lets them bind to it.
    if (fs::exists(providers / "libsimboard.so"))
        Open(providers / "libsimboard.so");
    Open(providers / "libHwacc.so");
    void *kernel32 = Open(providers / "libkernel32.so");

    fs::path itemhubPath = options.exeDir / ".." / "lib" / "libItemhub.so";
    if (options.libDir && fs::exists(*options.libDir / "libItemhub.so"))
        itemhubPath = *options.libDir / "libItemhub.so";
    void *itemhub = Open(itemhubPath);
    LoadedModule loaded;
    loaded.itemhub.count = Require<uint32_t(void)>(itemhub, "Itemhub_Count", itemhubPath);
    loaded.itemhub.getEntry =
        Require<uint32_t(uint32_t, ItemhubEntry *)>(itemhub, "Itemhub_GetEntry", itemhubPath);

    ConfigureBoard(options);

    if (options.trace != nullptr) {
        g_setDebugSink = Find<decltype(Kernel32_SetDebugSink)>(kernel32, "Kernel32_SetDebugSink");
        if (g_setDebugSink != nullptr) {
            g_setDebugSink(&DebugTrace::Sink, options.trace);
            loaded.traceAvailable = true;
        } else {
            std::fprintf(stderr, "boardctl: trace not available: %s has no Kernel32_SetDebugSink\n",
                         (providers / "libkernel32.so").c_str());
        }
    }

    Open(options.module.value_or(options.exeDir / ".." / "lib" / "libboardctl32.so"));
    return loaded;
}

void StopTrace()
{
    if (g_setDebugSink != nullptr)
        g_setDebugSink(nullptr, nullptr);
}

} // namespace boardctl
