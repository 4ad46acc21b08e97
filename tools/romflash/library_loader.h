// Loads the board's providers (the simulated board by default, configured
// first) and then the update library of this process's width, so that its
// imports bind to them.
#ifndef TOOLS_ROMFLASH_LIBRARY_LOADER_H
#define TOOLS_ROMFLASH_LIBRARY_LOADER_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "include/romwriter.h"

#include "include/hwacc.h"
#include "include/simboard_control.h"
#include "tools/common/machine_options.h"

namespace romflash {

struct LoadOptions {
    std::optional<std::filesystem::path> libDir;  // default providers::DefaultProviderFolder()
    std::optional<std::filesystem::path> library; // default the one of this width in DefaultLibraryFolder()
    std::optional<std::string> board;
    std::optional<std::string> state;
    tools::MachineOptions machine;
    bool json = false;
};

// The exports and the data block of a loaded update library.
struct UpdateLibrary {
    UpdxCheckBiosImage check = nullptr;
    UpdxUpdateBiosFirmware update = nullptr;
    UpdxGetBiosImage getImage = nullptr;
    UpdxCheckBiosSwVersion swVersion = nullptr;
    uint32_t *callerId = nullptr;
    int32_t *blockCount = nullptr;
    const char *message = nullptr; // 128 bytes
    const char *model = nullptr;   // UPDX_mb, 16 bytes
    const char *majorVersion = nullptr;
    const char *minorVersion = nullptr;
    const char *date = nullptr;
};

// The simulated board's control functions; null with other providers.
struct BoardControl {
    decltype(&SimBoard_ReadFlash) readFlash = nullptr;
    decltype(&SimBoard_SetProgressReceiver) setProgressReceiver = nullptr;
    // The simulated board's port write, to set the flash-in-progress
    // marker again when a written flash was not kept.
    decltype(&SetPortVal) setPortVal = nullptr;
};

// Throws Failure (kExitLoad, kExitBoard). Loads the update library only
// when wanted (board-image needs none).
void LoadProviders(const LoadOptions &options, BoardControl &board);
UpdateLibrary LoadUpdateLibrary(const LoadOptions &options);

// The update library's file name for this process's width.
std::string DefaultLibraryName();

} // namespace romflash

#endif
