// The simulated firmware's state folder as the host tools hand it over
// (--state DIR): files of any name and contents, including names that are
// not encoded keys, keys of no device, and values of the wrong size. The
// board either loads the folder or refuses it with an error the tools can
// show; a loaded board answers for every variable it holds, and holds what
// the folder's files hold: every variable and the CMOS whose file the
// input wrote read as that file's bytes.
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "sim/core/board.h"
#include "sim/core/profile.h"
#include "sim/core/guid.h"
#include "sim/core/state_store.h"
#include "sim/devices/cmos/cmos.h"
#include "sim/devices/variables/variable_store.h"
#include "include/simboard_control.h"

namespace {

// The state folder of this process, removed when it ends.
const std::filesystem::path &Folder()
{
    static const struct Made {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("state-files-fuzz." + std::to_string(getpid()));
        ~Made()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

const sim::Profile &TheProfile()
{
    static const sim::Profile profile = sim::DefaultProfile();
    return profile;
}

// The bytes of the folder's file for key, if the input wrote one.
std::optional<std::vector<std::uint8_t>> FileOf(const std::string &key)
{
    const std::filesystem::path path = Folder() / (sim::EncodeStateKey(key) + sim::StateStore::kFileSuffix);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CountVariable(const SimBoardVariable *variable, void *context)
{
    FuzzCheck(variable->name != nullptr && variable->guid != nullptr, "a variable without name or GUID");
    FuzzCheck(variable->size == 0 || variable->data != nullptr, "a variable without its bytes");
    ++*static_cast<std::uint32_t *>(context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    std::filesystem::create_directories(Folder());

    // Files: name length, name, contents length, contents. A name that is
    // no file name ("", ".", "..", with '/' or NUL) is skipped.
    const std::uint8_t files = input.Take<std::uint8_t>() % 8;
    for (std::uint8_t i = 0; i < files && !input.Empty(); ++i) {
        const auto nameBytes = input.Bytes(input.Take<std::uint8_t>() % 64);
        std::string name(nameBytes.begin(), nameBytes.end());
        const auto contents = input.Bytes(input.Take<std::uint16_t>());
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of(std::string("/\0", 2)) != std::string::npos)
            continue;
        std::ofstream out(Folder() / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(contents.data()),
                  static_cast<std::streamsize>(contents.size()));
    }

    sim::Board &board = sim::Board::Instance();
    try {
        board.Configure(TheProfile(), Folder());
    } catch (const std::exception &) {
        return 0; // refused, with a message; the board stays as it was
    }
    std::uint32_t visited = 0;
    const std::uint32_t count = SimBoard_ForEachVariable(CountVariable, &visited);
    FuzzCheck(count == visited, "the variable count differs from the variables visited");
    for (const sim::Variable *variable : board.Get<sim::VariableStore>().All()) {
        if (const auto file = FileOf(sim::VariableStore::StateKey(variable->name, variable->guid)))
            FuzzCheck(*file == variable->data, "a variable differs from its state file");
    }
    if (const auto file = FileOf(sim::Cmos::kStateKey)) {
        const sim::Cmos &cmos = board.Get<sim::Cmos>();
        FuzzCheck(file->size() == sim::Cmos::kSize, "a CMOS file of the wrong size was loaded");
        for (std::size_t i = 0; i < file->size(); ++i)
            FuzzCheck(cmos.Byte(static_cast<std::uint8_t>(i)) == (*file)[i], "the CMOS differs from its state file");
    }
    return 0;
}

namespace {

void AddFile(std::vector<std::uint8_t> &s, std::string_view name, const std::vector<std::uint8_t> &contents)
{
    ++s[0];
    s.push_back(static_cast<std::uint8_t>(name.size()));
    PutBytes(s, name);
    Put(s, static_cast<std::uint16_t>(contents.size()));
    s.insert(s.end(), contents.begin(), contents.end());
}

} // namespace

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    seeds.push_back({"empty-folder", {0}});
    // What the board itself stores: its CMOS and a variable, by their keys.
    std::vector<std::uint8_t> stored{0};
    AddFile(stored, sim::EncodeStateKey(sim::Cmos::kStateKey) + sim::StateStore::kFileSuffix,
            std::vector<std::uint8_t>(128, 0));
    const sim::Guid setup = sim::Guid::Of("EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9");
    AddFile(stored,
            sim::EncodeStateKey(sim::VariableStore::StateKey(u"Setup", setup)) + sim::StateStore::kFileSuffix,
            std::vector<std::uint8_t>(64, 1));
    seeds.push_back({"board-state", stored});
    std::vector<std::uint8_t> odd{0};
    AddFile(odd, "%zz.state", {1, 2, 3});
    AddFile(odd, "flash.state", {0xFF});
    AddFile(odd, ".simboard-tmp.1.1.cmos", {0});
    seeds.push_back({"odd-names", odd});
    return seeds;
}
