// The C control API of the simulated board (simboard_control.h).
#pragma GCC visibility push(default)
#include "sim/simboard_control.h"
#pragma GCC visibility pop

#include <exception>
#include <string>

#include "sim/board/board.h"

namespace {

std::string &lastError()
{
    static std::string text;
    return text;
}

} // namespace

extern "C" uint32_t SimBoard_Configure(const char *profilePath, const char *stateDir)
{
    try {
        sim::Profile profile = profilePath ? sim::loadProfile(profilePath) : sim::defaultProfile();
        std::optional<std::filesystem::path> folder;
        if (stateDir) {
            folder = stateDir;
        }
        sim::Board::instance().configure(profile, folder);
        lastError().clear();
        return 1;
    } catch (const std::exception &error) {
        lastError() = error.what();
        return 0;
    }
}

extern "C" const char *SimBoard_LastError(void)
{
    return lastError().c_str();
}

extern "C" void SimBoard_SetProgressReceiver(SimBoardProgressReceiver receiver, void *context)
{
    if (!receiver) {
        sim::Board::instance().setProgressReceiver(nullptr);
        return;
    }
    sim::Board::instance().setProgressReceiver(
        [receiver, context](std::uintptr_t callback, const HwaccProgressRecord &record) {
            receiver(callback, &record, context);
        });
}
