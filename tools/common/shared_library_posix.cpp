#include <dlfcn.h>

#include <system_error>

#include "tools/common/shared_library.h"

namespace providers {

namespace fs = std::filesystem;

SharedLibrary SharedLibrary::Open(const fs::path &path)
{
    // Global, so that a library loaded later binds its soname dependencies
    // to this one; now, so that a missing symbol fails here, not later.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        throw LoadError("cannot load " + path.string() + ": " + (reason != nullptr ? reason : "unknown error"));
    }
    return SharedLibrary(handle, path);
}

void *SharedLibrary::Symbol(const char *name) const
{
    // A handle's lookup covers the library and its dependencies.
    return dlsym(handle_, name);
}

std::string LibraryFileName(std::string_view base)
{
    return "lib" + std::string(base) + ".so";
}

fs::path ExecutableFolder()
{
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path(error) : exe.parent_path();
}

fs::path DefaultProviderFolder()
{
    return ExecutableFolder() / ".." / "sim";
}

fs::path DefaultLibraryFolder()
{
    return ExecutableFolder() / ".." / "lib";
}

} // namespace providers
