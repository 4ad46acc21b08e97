/*
 * Brings up the libraries the flasher works through and hands back pointers to their entry points.
 * LoadProviders has to run first: it opens the providers with global symbols and configures the
 * simulated board if there is one. LoadUpdateLibrary then opens the update library and resolves
 * the symbols it must have. Problems are thrown as Failure, and the handles are never closed here,
 * so the pointers stay usable.
 */
#include "library_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <system_error>

#include "exit_codes.h"

namespace romflash {
namespace {

namespace fs = std::filesystem;

void *Open(const fs::path &path)
{
    // RTLD_NOW makes a missing function fail here, not in the middle of a later call. RTLD_GLOBAL
    // exposes the symbols to libraries opened afterwards and to the RTLD_DEFAULT lookups below.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char *reason = dlerror();
        throw Failure(kExitLoad,
                      "cannot load " + path.string() + ": " + (reason != nullptr ? reason : "unknown error"));
    }
    return handle;
}

// T is a function type for entry points and an object type for data. The lookup is by name alone,
// so a T that differs from the library's definition goes unnoticed.
template <typename T>
T *Require(void *handle, const char *name, const fs::path &path)
{
    void *symbol = dlsym(handle, name);
    if (symbol == nullptr)
        throw Failure(kExitLoad, path.string() + " lacks " + name + ": it is not an update library");
    return reinterpret_cast<T *>(symbol);
}

bool Present(const fs::path &file)
{
    // With an error code exists does not throw, and a path that can't be examined counts as
    // absent.
    std::error_code error;
    return fs::exists(file, error);
}

void PrintNotice(const char *text, void *)
{
    std::fprintf(stderr, "romflash: note: %s\n", text != nullptr ? text : "");
}

fs::path LibraryPath(const fs::path &library)
{
    // dlopen looks up a name without a slash in the system's search path. The "./" prefix makes it
    // a file in the current folder.
    return library.native().find('/') == std::string::npos ? fs::path(".") / library : library;
}

} // namespace

const char *DefaultLibraryName()
{
    // A process can load only libraries of its own pointer width.
    return sizeof(void *) == 8 ? "libromwriter64.so" : "libromwriter32.so";
}

void LoadProviders(const LoadOptions &options, BoardControl &board)
{
    const fs::path providers = options.libDir.value_or(options.exeDir / ".." / "sim");
    if (Present(providers / "libsimboard.so"))
        Open(providers / "libsimboard.so");
    Open(providers / "libHwacc.so");
    Open(providers / "libkernel32.so");

    auto *configure = reinterpret_cast<decltype(&SimBoard_Configure)>(dlsym(RTLD_DEFAULT, "SimBoard_Configure"));
    if (configure == nullptr) {
        // Options that would have no effect are refused, not ignored. Without them a board that
        // isn't simulated is accepted, and the control structure is left untouched.
        if (options.board || options.state)
            throw Failure(kExitBoard, "--board and --state need the simulated board; these providers are not it");
        return;
    }
    // Set before configuring, so that notices raised during that step are printed too.
    if (auto *notices = reinterpret_cast<decltype(&SimBoard_SetNoticeReceiver)>(
            dlsym(RTLD_DEFAULT, "SimBoard_SetNoticeReceiver")))
        notices(&PrintNotice, nullptr);
    const char *profile = options.board ? options.board->c_str() : nullptr;
    const char *state = options.state ? options.state->c_str() : nullptr;
    if (configure(profile, state) != 1) {
        auto *lastError = reinterpret_cast<decltype(&SimBoard_LastError)>(dlsym(RTLD_DEFAULT, "SimBoard_LastError"));
        const char *reason = lastError != nullptr ? lastError() : nullptr;
        throw Failure(kExitBoard, std::string("the simulated board did not configure: ") +
                                      (reason != nullptr && reason[0] != '\0' ? reason : "no reason given"));
    }
    // Either lookup may give null on a board without that function, so callers must check before
    // calling.
    board.readFlash = reinterpret_cast<decltype(board.readFlash)>(dlsym(RTLD_DEFAULT, "SimBoard_ReadFlash"));
    board.setProgressReceiver = reinterpret_cast<decltype(board.setProgressReceiver)>(
        dlsym(RTLD_DEFAULT, "SimBoard_SetProgressReceiver"));
}

UpdateLibrary LoadUpdateLibrary(const LoadOptions &options)
{
    const fs::path path = LibraryPath(options.library.value_or(options.exeDir / ".." / "lib" / DefaultLibraryName()));
    void *handle = Open(path);
    UpdateLibrary library;
    library.check = Require<uint32_t(uint8_t *, uintptr_t, uint32_t)>(handle, "UPDX_check_bios_image", path);
    library.update = Require<uint32_t(uint8_t *, uintptr_t, uint32_t)>(handle, "UPDX_update_bios_firmware", path);
    library.getImage = Require<uint32_t(uint8_t *, uint32_t *)>(handle, "UPDX_get_bios_image", path);
    library.swVersion = Require<uint32_t()>(handle, "UPDX_check_bios_sw_version", path);
    library.callerId = Require<uint32_t>(handle, "UPDX_caller_id", path);
    library.blockCount = Require<int32_t>(handle, "UPDX_block_count", path);
    library.message = Require<const char>(handle, "UPDX_message", path);
    library.model = Require<const char>(handle, "UPDX_mb", path);
    library.majorVersion = Require<const char>(handle, "UPDX_major_version", path);
    library.minorVersion = Require<const char>(handle, "UPDX_minor_version", path);
    library.date = Require<const char>(handle, "UPDX_date", path);
    return library;
}

} // namespace romflash
