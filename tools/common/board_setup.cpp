#include "tools/common/board_setup.h"

#include <cstdio>

#include "tools/item_format/item_text.h"

namespace tools {
namespace {

decltype(&SimBoard_SetNoticeReceiver) gSetNoticeReceiver = nullptr;
decltype(&SimBoard_KeepState) gKeepState = nullptr;
decltype(&SimBoard_LastError) gLastError = nullptr;

void PrintNotice(const char *text, void *context)
{
    std::fprintf(stderr, "%s: note: %s\n", static_cast<const char *>(context),
                 itemhost::EscapeStrayBytes(text != nullptr ? text : "").c_str());
}

} // namespace

providers::BoardProviders SetUpBoard(const BoardOptions &options, const char *tool)
{
    providers::BoardProviders loaded = [&] {
        try {
            return providers::LoadBoardProviders(options.libDir.value_or(providers::DefaultProviderFolder()));
        } catch (const providers::LoadError &error) {
            throw Failure(kExitLoad, error.what());
        }
    }();
    const providers::SimBoardControl &board = loaded.board;
    if (board.configure == nullptr) {
        if (options.board || options.state)
            throw Failure(kExitBoard,
                          "--board and --state need the simulated board; these providers are not it");
        return loaded;
    }
    // Before the configure, which may already have something to say.
    gSetNoticeReceiver = board.setNoticeReceiver;
    if (gSetNoticeReceiver != nullptr)
        gSetNoticeReceiver(&PrintNotice, const_cast<char *>(tool));

    const char *profile = options.board ? options.board->c_str() : nullptr;
    const char *state = options.state ? options.state->c_str() : nullptr;
    if (board.configure(profile, state) != 1) {
        const char *reason = board.lastError != nullptr ? board.lastError() : nullptr;
        throw Failure(kExitBoard, std::string("the simulated board did not configure: ") +
                                      (reason != nullptr && reason[0] != '\0' ? reason : "no reason given"));
    }
    gKeepState = board.keepState;
    gLastError = board.lastError;
    return loaded;
}

void RequireStateKept()
{
    if (gKeepState == nullptr || gKeepState() == 1)
        return;
    const char *reason = gLastError != nullptr ? gLastError() : nullptr;
    throw Failure(kExitBoard, reason != nullptr && reason[0] != '\0'
                                  ? std::string(reason)
                                  : std::string("the simulated board's state was not kept (no reason given)"));
}

void StopBoardNotices()
{
    if (gSetNoticeReceiver != nullptr)
        gSetNoticeReceiver(nullptr, nullptr);
}

providers::SharedLibrary OpenLibrary(const std::filesystem::path &path)
{
    try {
        return providers::SharedLibrary::Open(path);
    } catch (const providers::LoadError &error) {
        throw Failure(kExitLoad, error.what());
    }
}

} // namespace tools
