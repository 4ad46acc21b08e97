// romflash's reading of an input of a fixed size (a capsule, a flash image)
// from a path of any kind: a regular file of any length, a symbolic link to
// one or to nothing, a folder, a FIFO, a missing path. The read answers the
// file's bytes exactly when the path is (or leads to) a regular file of the
// size asked for, and otherwise refuses with the file exit code, never
// reading more than that size. The size asked for stands in for the
// capsule's (a 24 MiB file per input would cost more than the read).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "tools/common/exit_codes.h"
#include "tools/romflash/files.h"

namespace {

namespace fs = std::filesystem;

const fs::path &Folder()
{
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / ("capsule-file-fuzz." + std::to_string(getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

enum class Kind : std::uint8_t { kFile, kLinkToFile, kDanglingLink, kFolder, kFifo, kMissing, kCount };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const auto kind = static_cast<Kind>(input.Take<std::uint8_t>() % static_cast<std::uint8_t>(Kind::kCount));
    const std::size_t wanted = input.Take<std::uint16_t>() % 4097;
    const auto contents = input.Rest();

    std::error_code ignored;
    const fs::path file = Folder() / "input.bin";
    const fs::path link = Folder() / "link.bin";
    fs::remove_all(file, ignored);
    fs::remove(link, ignored);
    fs::path path = file;
    switch (kind) {
    case Kind::kFile:
    case Kind::kLinkToFile: {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(contents.data()), static_cast<std::streamsize>(contents.size()));
        if (kind == Kind::kLinkToFile) {
            fs::create_symlink(file, link);
            path = link;
        }
        break;
    }
    case Kind::kDanglingLink:
        fs::create_symlink(Folder() / "nothing", link);
        path = link;
        break;
    case Kind::kFolder:
        fs::create_directory(file);
        break;
    case Kind::kFifo:
        FuzzCheck(::mkfifo(file.c_str(), 0600) == 0, "cannot make a FIFO");
        break;
    case Kind::kMissing:
    case Kind::kCount:
        break;
    }

    const bool readable = (kind == Kind::kFile || kind == Kind::kLinkToFile) && contents.size() == wanted;
    try {
        const romflash::Bytes bytes = romflash::ReadFileOfSize(path.string(), wanted, "a capsule");
        FuzzCheck(readable, "an input that is not a file of the size asked for was read");
        FuzzCheck(bytes.size() == wanted && std::equal(bytes.begin(), bytes.end(), contents.begin()),
                  "the bytes read are not the file's");
    } catch (const tools::Failure &failure) {
        FuzzCheck(!readable, "a file of the size asked for was refused");
        FuzzCheck(failure.Code() == romflash::kExitFile, "a refusal with another exit code than the file's");
    }
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    const auto seed = [&](const char *name, Kind kind, std::uint16_t wanted, std::size_t length) {
        std::vector<std::uint8_t> s{static_cast<std::uint8_t>(kind)};
        Put(s, wanted);
        for (std::size_t i = 0; i < length; ++i)
            s.push_back(static_cast<std::uint8_t>(i * 7));
        seeds.push_back({name, s});
    };
    seed("file-exact", Kind::kFile, 64, 64);
    seed("file-short", Kind::kFile, 64, 63);
    seed("file-long", Kind::kFile, 64, 65);
    seed("link-exact", Kind::kLinkToFile, 16, 16);
    seed("dangling-link", Kind::kDanglingLink, 16, 0);
    seed("folder", Kind::kFolder, 0, 0);
    seed("fifo", Kind::kFifo, 8, 0);
    seed("missing", Kind::kMissing, 0, 0);
    return seeds;
}
