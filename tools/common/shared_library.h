// A shared library loaded by path and kept for the life of the process,
// and where a host program finds its providers and deliverables.
#ifndef TOOLS_COMMON_SHARED_LIBRARY_H
#define TOOLS_COMMON_SHARED_LIBRARY_H

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace providers {

// A library that did not load, or a file that could not be looked for;
// what() says which and why.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SharedLibrary {
public:
    // Loads the library at path with its symbols global (Linux) so that a
    // library loaded later binds to them. Throws LoadError "cannot load
    // <path>: <reason>". Never unloaded: copies share the one loading.
    static SharedLibrary Open(const std::filesystem::path &path);

    // The exported function or data of that name; null when absent.
    void *Symbol(const char *name) const;

    template <typename T>
    T *Find(const char *name) const
    {
        return reinterpret_cast<T *>(Symbol(name));
    }

    const std::filesystem::path &Path() const { return path_; }

private:
    SharedLibrary(void *handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}

    void *handle_;
    std::filesystem::path path_;
};

// The file name of a library of that base name on this system:
// "Hwacc" is "libHwacc.so" on Linux, "Hwacc.dll" on Windows.
std::string LibraryFileName(std::string_view base);

// The folder of the running program (the current folder when the system
// does not say).
std::filesystem::path ExecutableFolder();

// Where the hardware-access (and on Linux the OS-services) providers are by
// default: <exe>/../sim on Linux, beside the program on Windows.
std::filesystem::path DefaultProviderFolder();

// Where the item host and the deliverables are by default: <exe>/../lib on
// Linux, beside the program on Windows.
std::filesystem::path DefaultLibraryFolder();

// A path given without a folder means the file in the current folder, not a
// search of the system's library path: "garb.so" becomes "./garb.so".
std::filesystem::path PathInFolder(const std::filesystem::path &path);

// Whether a file is there to be loaded. A folder that cannot be searched
// (no permission, a name too long, a symbolic-link loop) throws LoadError
// "cannot look for <file>: <reason>".
bool FilePresent(const std::filesystem::path &file);

} // namespace providers

#endif
