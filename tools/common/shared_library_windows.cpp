#include <windows.h>

#include <string>
#include <system_error>

#include "tools/common/shared_library.h"

namespace providers {
namespace {

namespace fs = std::filesystem;

// The system's text for an error code, without its line end.
std::string ErrorText(DWORD code)
{
    char *text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length != 0 && text != nullptr ? std::string(text, length) : "unknown error";
    if (text != nullptr)
        LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message + " (error " + std::to_string(code) + ")";
}

} // namespace

SharedLibrary SharedLibrary::Open(const fs::path &path)
{
    // The library's own imports are looked for in its folder first; an
    // import whose module name is loaded already binds to that module. No
    // dialog box for a missing dependency: the reason goes to the caller.
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module =
        LoadLibraryExW((error ? path : absolute).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD code = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (module == nullptr)
        throw LoadError("cannot load " + path.string() + ": " + ErrorText(code));
    return SharedLibrary(reinterpret_cast<void *>(module), path);
}

void *SharedLibrary::Symbol(const char *name) const
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string LibraryFileName(std::string_view base)
{
    return std::string(base) + ".dll";
}

fs::path ExecutableFolder()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            std::error_code error;
            return fs::current_path(error);
        }
        if (length < name.size()) {
            name.resize(length);
            return fs::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

fs::path DefaultProviderFolder()
{
    return ExecutableFolder();
}

fs::path DefaultLibraryFolder()
{
    return ExecutableFolder();
}

} // namespace providers
