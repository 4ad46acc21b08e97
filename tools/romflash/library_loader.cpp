#include "tools/romflash/library_loader.h"

#include <cstdio>

#include "tools/romflash/exit_codes.h"
#include "tools/common/providers.h"

namespace romflash {
namespace {

namespace fs = std::filesystem;

template <typename T>
T *Require(const providers::SharedLibrary &library, const char *name)
{
    auto *symbol = library.Find<T>(name);
    if (symbol == nullptr)
        throw Failure(kExitLoad, library.Path().string() + " lacks " + name + ": it is not an update library");
    return symbol;
}

void PrintNotice(const char *text, void *)
{
    std::fprintf(stderr, "romflash: note: %s\n", text != nullptr ? text : "");
}

providers::SharedLibrary Open(const fs::path &path)
{
    try {
        return providers::SharedLibrary::Open(path);
    } catch (const providers::LoadError &error) {
        throw Failure(kExitLoad, error.what());
    }
}

} // namespace

std::string DefaultLibraryName()
{
    return providers::LibraryFileName(sizeof(void *) == 8 ? "romwriter64" : "romwriter32");
}

void LoadProviders(const LoadOptions &options, BoardControl &board)
{
    providers::SimBoardControl control;
    try {
        control = providers::LoadBoardProviders(options.libDir.value_or(providers::DefaultProviderFolder())).board;
    } catch (const providers::LoadError &error) {
        throw Failure(kExitLoad, error.what());
    }
    if (control.configure == nullptr) {
        if (options.board || options.state)
            throw Failure(kExitBoard, "--board and --state need the simulated board; these providers are not it");
        return;
    }
    if (control.setNoticeReceiver != nullptr)
        control.setNoticeReceiver(&PrintNotice, nullptr);
    const char *profile = options.board ? options.board->c_str() : nullptr;
    const char *state = options.state ? options.state->c_str() : nullptr;
    if (control.configure(profile, state) != 1) {
        const char *reason = control.lastError != nullptr ? control.lastError() : nullptr;
        throw Failure(kExitBoard, std::string("the simulated board did not configure: ") +
                                      (reason != nullptr && reason[0] != '\0' ? reason : "no reason given"));
    }
    board.readFlash = control.readFlash;
    board.setProgressReceiver = control.setProgressReceiver;
}

UpdateLibrary LoadUpdateLibrary(const LoadOptions &options)
{
    const fs::path path = providers::PathInFolder(
        options.library.value_or(providers::DefaultLibraryFolder() / DefaultLibraryName()));
    const providers::SharedLibrary handle = Open(path);
    UpdateLibrary library;
    library.check = Require<uint32_t(uint8_t *, uintptr_t, uint32_t)>(handle, "UPDX_check_bios_image");
    library.update = Require<uint32_t(uint8_t *, uintptr_t, uint32_t)>(handle, "UPDX_update_bios_firmware");
    library.getImage = Require<uint32_t(uint8_t *, uint32_t *)>(handle, "UPDX_get_bios_image");
    library.swVersion = Require<uint32_t()>(handle, "UPDX_check_bios_sw_version");
    library.callerId = Require<uint32_t>(handle, "UPDX_caller_id");
    library.blockCount = Require<int32_t>(handle, "UPDX_block_count");
    library.message = Require<const char>(handle, "UPDX_message");
    library.model = Require<const char>(handle, "UPDX_mb");
    library.majorVersion = Require<const char>(handle, "UPDX_major_version");
    library.minorVersion = Require<const char>(handle, "UPDX_minor_version");
    library.date = Require<const char>(handle, "UPDX_date");
    return library;
}

} // namespace romflash
