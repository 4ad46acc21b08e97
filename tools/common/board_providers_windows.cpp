#include "tools/common/board_providers.h"

namespace providers {

BoardProviders LoadBoardProviders(const std::filesystem::path &folder)
{
    // A deliverable's import of Hwacc.dll binds to the module of that name
    // loaded here. The OS services are the system's own.
    SharedLibrary hwacc = SharedLibrary::Open(folder / LibraryFileName("Hwacc"));
    const SimBoardControl control = FindSimBoardControl(hwacc);
    return BoardProviders{std::move(hwacc), std::nullopt, control};
}

} // namespace providers
