#include "tools/romflash/library_loader.h"

#include "capsule/capsule_format.h"
#include "tools/common/board_setup.h"
#include "tools/common/exit_codes.h"
#include "tools/common/file_limits.h"
#include "tools/common/providers.h"

namespace romflash {
namespace {

namespace fs = std::filesystem;

constexpr const char *kNotUpdateLibrary = ": it is not an update library";

// T is the type of the export itself, a function type or a data type, and the result points to it.
// For a character array T is const char, so the result points to its first character.
template <typename T>
T *Require(const providers::SharedLibrary &library, const char *name)
{
    return tools::RequireExport<T>(library, name, kNotUpdateLibrary);
}

} // namespace

std::string DefaultLibraryName()
{
    // A process can load only libraries of its own pointer width, so the width of a pointer picks
    // the name.
    return providers::LibraryFileName(sizeof(void *) == 8 ? "romwriter64" : "romwriter32");
}

void LoadProviders(const LoadOptions &options, BoardControl &board)
{
    // The simulated board keeps its flash whole in the state folder: a
    // file-size limit below that would fail the first update part way.
    const std::optional<uint64_t> limit = tools::FileSizeLimit();
    if (options.state && limit && *limit < capsule::kImageSize)
        throw Failure(kExitBoard, "state folder " + *options.state + ": the file-size limit of this process is " +
                                      std::to_string(*limit) + " bytes (ulimit -f), less than the " +
                                      std::to_string(capsule::kImageSize) +
                                      " bytes of the flash the simulated board keeps there");
    const providers::BoardProviders loaded =
        tools::SetUpBoard({options.libDir, options.board, options.state, options.machine, options.json}, "romflash");
    board.readFlash = loaded.board.readFlash;
    board.setProgressReceiver = loaded.board.setProgressReceiver;
    if (loaded.board.configure != nullptr)
        board.setPortVal = loaded.hwacc.Find<uint32_t(uint32_t, uint32_t, uint32_t)>("SetPortVal");
}

UpdateLibrary LoadUpdateLibrary(const LoadOptions &options)
{
    // value_or works out the default path even when options.library is set.
    const fs::path path = providers::PathInFolder(
        options.library.value_or(providers::DefaultLibraryFolder() / DefaultLibraryName()));
    const providers::SharedLibrary handle = tools::OpenLibrary(path);
    UpdateLibrary library;
    library.check = Require<uint32_t(uint8_t *, uintptr_t, uint32_t)>(handle, "UPDX_check_bios_image");
    library.update = Require<uint32_t(uint8_t *, uintptr_t, uint32_t)>(handle, "UPDX_update_bios_firmware");
    library.getImage = Require<uint32_t(uint8_t *, uint32_t *)>(handle, "UPDX_get_bios_image");
    library.swVersion = Require<uint32_t()>(handle, "UPDX_check_bios_sw_version");
    // From here on the exports are data, not functions: the pointers lead to the library's own
    // variables, so a read through them sees their current value.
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
