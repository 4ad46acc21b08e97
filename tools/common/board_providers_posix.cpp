#include "tools/common/board_providers.h"

namespace providers {

BoardProviders LoadBoardProviders(const std::filesystem::path &folder)
{
    // The simulated board's providers depend on its board library by soname
    // only; loading it first from the same folder lets them bind to it.
    const std::filesystem::path board = folder / LibraryFileName("simboard");
    if (FilePresent(board))
        SharedLibrary::Open(board);
    SharedLibrary hwacc = SharedLibrary::Open(folder / LibraryFileName("Hwacc"));
    SharedLibrary kernel32 = SharedLibrary::Open(folder / LibraryFileName("kernel32"));
    const SimBoardControl control = FindSimBoardControl(hwacc);
    return BoardProviders{std::move(hwacc), std::move(kernel32), control};
}

} // namespace providers
