#include "tools/romflash/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/common/exit_codes.h"

namespace romflash {

std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure(kExitFile, "cannot read " + path + ": " + std::strerror(errno));
    // Read in blocks: a capsule is 24 MiB, too much to take a character at a time.
    std::vector<uint8_t> bytes;
    constexpr std::size_t kBlock = 1 << 20;
    while (in) {
        const std::size_t done = bytes.size();
        bytes.resize(done + kBlock);
        in.read(reinterpret_cast<char *>(bytes.data() + done), std::streamsize(kBlock));
        bytes.resize(done + std::size_t(in.gcount()));
    }
    if (in.bad())
        throw Failure(kExitFile, "cannot read " + path);
    return bytes;
}

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    const std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw Failure(kExitFile, "cannot write " + path + ": " + std::strerror(errno));
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw Failure(kExitFile, "cannot write " + path);
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::remove(temporary.c_str());
        throw Failure(kExitFile, "cannot write " + path + ": " + error.message());
    }
}

} // namespace romflash
