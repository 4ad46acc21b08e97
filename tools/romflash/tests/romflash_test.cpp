// romflash over the simulated board, as a new user goes: the board's image,
// a capsule built from it, a region changed, checked and updated, and the
// report and the board's image showing exactly that region rewritten;
// backups under and without a secure-flash policy; refusals that end in a
// non-zero exit with the code, its meaning and the library's text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/romflash/tests/romflash_runner.h"

namespace {

using romflash_test::ReadBytes;
using romflash_test::RunRomflash;
using romflash_test::TempFolder;
using romflash_test::WriteBytes;
using Json = nlohmann::json;

constexpr size_t kImageSize = 0x1800000;
constexpr size_t kCapsuleSize = 0x1801000;
constexpr const char *kNoPolicyProfile = R"({"extends": "default", "secureFlash": {"policy": false}})";

// A board's image and capsules from it, with a state folder so that one
// run's flash is the next run's.
class RomflashBoard : public testing::Test {
protected:
    std::vector<std::string> On(std::vector<std::string> args) const
    {
        args.push_back("--state");
        args.push_back(dir_.File("state"));
        if (!profile_.empty()) {
            args.push_back("--board");
            args.push_back(profile_);
        }
        return args;
    }
    void UseProfile(const std::string &json) { profile_ = dir_.Write("profile.json", json); }
    std::vector<uint8_t> BoardImage() const
    {
        const auto run = RunRomflash(On({"board-image", dir_.File("board.bin")}));
        EXPECT_EQ(run.code, 0) << run.err;
        return ReadBytes(dir_.File("board.bin"));
    }
    std::string CapsuleOf(const std::vector<uint8_t> &image, const std::string &name) const
    {
        WriteBytes(dir_.File(name + ".bin"), image);
        const auto run = RunRomflash({"make-capsule", dir_.File(name + ".bin"), dir_.File(name + ".cap")});
        EXPECT_EQ(run.code, 0) << run.err;
        return dir_.File(name + ".cap");
    }
    const TempFolder &Dir() const { return dir_; }

private:
    TempFolder dir_;
    std::string profile_;
};

const Json &Region(const Json &report, int number)
{
    for (const Json &r : report["flash"]["regions"]) {
        if (r["region"] == number)
            return r;
    }
    static const Json none;
    return none;
}

TEST_F(RomflashBoard, UpdateOfOneChangedRegionRewritesExactlyThatRegion)
{
    std::vector<uint8_t> image = BoardImage();
    ASSERT_EQ(image.size(), kImageSize);
    image[0x1590000 + 0x1234] ^= 0x5A; // region 2
    const std::string capsule = CapsuleOf(image, "changed");
    EXPECT_EQ(ReadBytes(capsule).size(), kCapsuleSize);

    const auto check = RunRomflash(On({"check", capsule}));
    EXPECT_EQ(check.code, 0) << check.err;
    EXPECT_NE(check.out.find("check: 0x00000000 success; \"Image validation sucessfully completed. \""),
              std::string::npos)
        << check.out;

    const auto update = RunRomflash(On({"update", capsule, "--json"}));
    ASSERT_EQ(update.code, 0) << update.err << update.out;
    const Json report = Json::parse(update.out);
    EXPECT_EQ(report["update"]["result"], "0x00000000");
    EXPECT_EQ(report["update"]["message"], "BIOS update successfully completed. ");
    EXPECT_EQ(report["ok"], true);
    EXPECT_EQ(Region(report, 2)["action"], "erased and written");
    EXPECT_EQ(Region(report, 2)["written"], 368);
    for (int skipped : {1, 3, 4, 5, 7, 8, 9})
        EXPECT_EQ(Region(report, skipped)["action"], "skipped") << "region " << skipped;
    // The NVRAM regions are always erased and rewritten.
    EXPECT_EQ(Region(report, 6)["written"], 96);
    EXPECT_EQ(Region(report, 6)["erased"], 192);

    // The image's "SICF" record is merged into the installed area, which is
    // written as merged blocks whenever the image brings one.
    EXPECT_EQ(Region(report, 10)["written"], 4);
    std::vector<uint8_t> after = BoardImage();
    constexpr size_t kSicfArea = 0x864000;
    std::copy(image.begin() + kSicfArea, image.begin() + kSicfArea + 0x4000, after.begin() + kSicfArea);
    EXPECT_TRUE(after == image) << "the board holds the new image";
}

TEST_F(RomflashBoard, UpdateTextReportNamesEveryRegionAndAVerdict)
{
    const std::string capsule = CapsuleOf(BoardImage(), "same");
    const auto update = RunRomflash(On({"update", capsule}));
    ASSERT_EQ(update.code, 0) << update.err << update.out;
    EXPECT_NE(update.out.find("check: 0x00000000 success"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("update: 0x00000000 success; \"BIOS update successfully completed. \""),
              std::string::npos)
        << update.out;
    for (const char *row : {"top megabyte", "0x01700000", "0x00830000,0x00800000", "BSA_ block", "SICF"})
        EXPECT_NE(update.out.find(row), std::string::npos) << row;
    EXPECT_NE(update.out.find("Update done:"), std::string::npos) << update.out;

    // The rows by flash offset, each with its size; the legend says why an
    // update of the installed image still writes the NVRAM and "SICF" area.
    std::vector<unsigned long> offsets;
    std::istringstream lines(update.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("0x"))
            offsets.push_back(std::stoul(line.substr(0, 10), nullptr, 16));
    }
    EXPECT_EQ(offsets.size(), 10u) << update.out;
    EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end())) << update.out;
    EXPECT_NE(update.out.find("0x00830000,0x00800000  192+192 KiB"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("The library rewrites the NVRAM regions and the\nmerged \"SICF\" area on every "
                              "update"),
              std::string::npos)
        << update.out;
}

TEST_F(RomflashBoard, TamperedCapsuleIsRefusedAndNothingIsWritten)
{
    const std::vector<uint8_t> image = BoardImage();
    const std::string capsule = CapsuleOf(image, "good");
    std::vector<uint8_t> bytes = ReadBytes(capsule);
    bytes[0x1000 + 0x1590000] ^= 1;
    WriteBytes(Dir().File("tampered.cap"), bytes);
    const auto update = RunRomflash(On({"update", Dir().File("tampered.cap")}));
    EXPECT_EQ(update.code, 4);
    EXPECT_NE(update.out.find("0x80001002"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("Security verification failed."), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("Update not started"), std::string::npos) << update.out;
    EXPECT_TRUE(BoardImage() == image);
}

TEST_F(RomflashBoard, BackupIsRefusedUnderThePolicyAndWorksWithoutIt)
{
    const auto refused = RunRomflash(On({"backup", Dir().File("backup.bin")}));
    EXPECT_EQ(refused.code, 4);
    EXPECT_NE(refused.out.find("BIOS backup is not supported due to security policy."), std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find("0x80001004"), std::string::npos);

    UseProfile(kNoPolicyProfile);
    const auto backup = RunRomflash(On({"backup", Dir().File("backup.bin"), "--json"}));
    ASSERT_EQ(backup.code, 0) << backup.err << backup.out;
    EXPECT_EQ(Json::parse(backup.out)["backup"]["message"], "Image read successfully completed.");
    EXPECT_TRUE(ReadBytes(Dir().File("backup.bin")) == BoardImage());

    // Without a policy every validation is refused.
    const std::string capsule = CapsuleOf(BoardImage(), "image");
    const auto check = RunRomflash(On({"check", capsule}));
    EXPECT_EQ(check.code, 4);
    EXPECT_NE(check.out.find("0x80001002"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("Image integrity check failed."), std::string::npos) << check.out;
}

struct UsageCase {
    std::vector<std::string> args;
    int code;
    const char *says;
};

TEST(Romflash, UsageAndFileErrorsEndWithTheirCodes)
{
    const TempFolder dir;
    const std::string small = dir.Write("small.bin", "not an image");
    const UsageCase cases[] = {
        {{"check"}, 2, "CAPSULE"},
        {{"check", small, "--caller-id", "banana"}, 2, "not a 32-bit number"},
        {{"flash", small}, 2, ""},
        {{"make-capsule", small, dir.File("out.cap")}, 5, "a flash image has"},
        {{"check", dir.File("missing.cap")}, 5, "cannot read"},
        {{"backup", dir.File("b.bin"), "--lib-dir", dir.File("nowhere")}, 3, "cannot load"},
        // On the real machine the flash services need --allow-writes, refused
        // before anything loads (the folder named has no libraries at all).
        {{"update", small, "--machine", "real", "--lib-dir", dir.File("nowhere")},
         10,
         "romflash: update refused: an update writes the flash, and on the real machine that needs --allow-writes"},
        {{"backup", dir.File("b.bin"), "--machine", "real", "--lib-dir", dir.File("nowhere")},
         10,
         "romflash: backup refused: a backup asks the firmware for the flash"},
        {{"check", small, "--machine", "real", "--lib-dir", dir.File("nowhere")},
         10,
         "romflash: check refused: a check hands the capsule to the firmware"},
        {{"check", small, "--machine", "real", "--allow-writes", "--state", dir.File("st")}, 2, "need the simulated board"},
    };
    for (const UsageCase &c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const auto run = RunRomflash(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST(Romflash, CallerKindThatLeavesTheFlashToTheFirmwareWritesNothing)
{
    TempFolder dir;
    const std::vector<std::string> state = {"--state", dir.File("state")};
    auto withState = [&](std::vector<std::string> args) {
        args.insert(args.end(), state.begin(), state.end());
        return args;
    };
    ASSERT_EQ(RunRomflash(withState({"board-image", dir.File("board.bin")})).code, 0);
    ASSERT_EQ(RunRomflash({"make-capsule", dir.File("board.bin"), dir.File("board.cap")}).code, 0);
    const auto update =
        RunRomflash(withState({"update", dir.File("board.cap"), "--caller-id", "0x0200", "--json"}));
    ASSERT_EQ(update.code, 0) << update.err << update.out;
    const Json report = Json::parse(update.out);
    EXPECT_EQ(report["flash"]["written"], 0);
    EXPECT_EQ(report["flash"]["begun"], false);
    EXPECT_EQ(report["update"]["message"], "Image integrity check failed.");
}

} // namespace

namespace {

namespace fs = std::filesystem;

struct FileCase {
    const char *what;
    std::vector<std::string> args;
    int code;
    const char *says;
};

// Outputs are regular files or new paths, never what a path leads to; an
// input of a fixed size is a regular file of that size, never read whole
// before its size is known; paths are shown as bytes, escaped.
TEST(RomflashFiles, OutputsAndInputsThatAreNotPlainFilesAreRefused)
{
    const TempFolder dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string target = dir.Write("target", "keep");
    const std::string link = dir.File("link");
    fs::create_symlink(target, link);
    const std::string folder = dir.File("folder");
    fs::create_directory(folder);
    const std::string image = dir.File("image.bin");
    WriteBytes(image, std::vector<uint8_t>(kImageSize, 0xFF));
    const std::string sparse = dir.File("sparse.cap");
    WriteBytes(sparse, {});
    fs::resize_file(sparse, uintmax_t{2} << 30);
    const std::string shortCapsule = dir.Write("short.cap", "not a capsule");
    const std::string latin1 = dir.File("caf\xE9\x1B.cap");

    const FileCase cases[] = {
        {"board image to a FIFO",
         {"board-image", fifo},
         5,
         "is a FIFO: romflash writes only to a regular file"},
        {"board image to a symbolic link", {"board-image", link}, 5, "is a symbolic link"},
        {"board image to a folder", {"board-image", folder}, 5, "is a folder"},
        {"capsule over its own image", {"make-capsule", image, image}, 5, "is the input"},
        {"capsule to a FIFO", {"make-capsule", image, fifo}, 5, "is a FIFO"},
        {"backup to a symbolic link", {"backup", link}, 5, "is a symbolic link"},
        {"check of a FIFO", {"check", fifo}, 5, "is a FIFO, not a capsule file"},
        {"check of a 2 GiB sparse file",
         {"check", sparse},
         5,
         "has 2147483648 bytes; a capsule has 25169920"},
        {"check of a short file", {"check", shortCapsule}, 5, "has 13 bytes; a capsule has"},
        {"capsule from a folder",
         {"make-capsule", folder, dir.File("x.cap")},
         5,
         "is a folder, not a flash image"},
        {"a path's bytes escaped", {"check", latin1}, 5, "caf\\xE9\\x1B.cap"},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool json : {false, true}) {
            std::vector<std::string> args = c.args;
            if (json)
                args.push_back("--json");
            const auto run = RunRomflash(args);
            EXPECT_EQ(run.code, c.code) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
            if (json) {
                const Json error = Json::parse(run.out, nullptr, false);
                ASSERT_FALSE(error.is_discarded()) << run.out;
                EXPECT_NE(error["error"]["message"].get<std::string>().find(c.says), std::string::npos);
            }
        }
    }
    EXPECT_EQ(fs::symlink_status(link).type(), fs::file_type::symlink);
    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(ReadBytes(image), std::vector<uint8_t>(kImageSize, 0xFF));
    EXPECT_FALSE(fs::exists(dir.File("x.cap")));
}

// A signal during the update waits for the library: the report is whole,
// the changed region written, and the run ends as interrupted after
// completion (exit 9).
TEST_F(RomflashBoard, SignalsDuringTheUpdateWaitForTheLibrary)
{
    std::vector<uint8_t> image = BoardImage();
    ASSERT_EQ(image.size(), kImageSize);
    const std::string notice =
        "romflash: the update cannot be interrupted: it ends after the library has written the flash\n";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const size_t changed = 0x1590000 + 0x1234 + size_t(signal); // region 2
        image[changed] ^= 0x5A;
        const std::string capsule = CapsuleOf(image, "changed" + std::to_string(signal));
        const auto run =
            romflash_test::RunSignalledAfter(On({"update", capsule, "--no-progress"}), "updating:", signal);
        EXPECT_EQ(run.code, 9) << run.err;
        EXPECT_NE(run.out.find("Update done: "), std::string::npos) << run.out;
        const size_t said = run.err.find(notice);
        EXPECT_NE(said, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(notice, said + 1), std::string::npos) << run.err;
        EXPECT_EQ(BoardImage().at(changed), image[changed]);
    }
}

TEST(RomflashFiles, APathThatIsNotUtf8IsKeptInTheJsonAnswer)
{
    const TempFolder dir;
    const std::string out = dir.File("\xFF.bin");
    const auto run = RunRomflash({"--json", "board-image", out});
    ASSERT_EQ(run.code, 0) << run.err;
    const Json answer = Json::parse(run.out);
    EXPECT_EQ(answer["file"], dir.File("\\xFF.bin"));
    EXPECT_EQ(ReadBytes(out).size(), kImageSize);
}

struct CommandLineCase {
    const char *what;
    std::vector<std::string> args;
    int code;
    const char *says; // on standard error
};

TEST(RomflashCommandLine, UsageMistakesAndFailuresReachStandardError)
{
    const TempFolder dir;
    const CommandLineCase cases[] = {
        {"unknown command",
         {"frob"},
         2,
         "romflash: unknown command 'frob' (commands: board-image, make-capsule, check, update, backup; see "
         "--help)"},
        {"no command", {}, 2, "romflash: a command is required"},
        {"help of an unknown command", {"regions", "--help"}, 2, "romflash: unknown command 'regions'"},
        {"empty state folder", {"--state", "", "board-image", dir.File("b.bin")}, 2, "must not be empty"},
        {"empty library", {"backup", dir.File("b.bin"), "--library", ""}, 2, "must not be empty"},
        {"empty board", {"--board", "", "board-image", dir.File("b.bin")}, 2, "must not be empty"},
        {"empty provider folder",
         {"--lib-dir", "", "board-image", dir.File("b.bin")},
         2,
         "must not be empty"},
        {"backup refused by the policy", {"backup", dir.File("b.bin")}, 4, "romflash: backup: 0x"},
    };
    for (const CommandLineCase &c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = RunRomflash(c.args, "/dev/null");
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST(RomflashCommandLine, HelpListsTheCommandsInTheOrderOfUse)
{
    const auto run = RunRomflash({"--help"});
    ASSERT_EQ(run.code, 0) << run.err;
    size_t at = 0;
    for (const char *command : {"board-image", "make-capsule", "check", "update", "backup"}) {
        const size_t found = run.out.find(std::string("  ") + command + " ", at);
        ASSERT_NE(found, std::string::npos) << command << "\n" << run.out;
        at = found;
    }
    EXPECT_NE(run.out.find("[default: nothing is kept; every run starts from the profile's board]"),
              std::string::npos)
        << run.out;
}

// Each command's page names its files as the usage line does and ends with
// every exit code.
TEST(RomflashCommandLine, CommandPagesNameTheirFilesAndListTheExitCodes)
{
    const struct {
        const char *command;
        const char *usage;
    } pages[] = {
        {"board-image", "romflash board-image [OPTIONS] FILE"},
        {"make-capsule", "romflash make-capsule [OPTIONS] IMAGE CAPSULE"},
        {"check", "romflash check [OPTIONS] CAPSULE"},
        {"update", "romflash update [OPTIONS] CAPSULE"},
        {"backup", "romflash backup [OPTIONS] FILE"},
    };
    for (const auto &page : pages) {
        SCOPED_TRACE(page.command);
        const auto run = RunRomflash({page.command, "--help"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find(page.usage), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("TEXT"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("REQUIRED"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("  8  the flash read back after the update differs from what was written"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("  9  interrupted after completion"), std::string::npos) << run.out;
    }
}

TEST(RomflashCommandLine, HelpThatCannotBeWrittenFails)
{
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--help"}, {"check", "--help"}}) {
        const auto run = RunRomflash(args, "/dev/full");
        EXPECT_EQ(run.code, 7) << args.front() << run.err;
        EXPECT_NE(run.err.find("cannot write the output"), std::string::npos) << run.err;
    }
}

} // namespace

namespace {

// The words of a shell line, split at spaces outside double quotes; a
// comment ("  # ...") ends it.
std::vector<std::string> ShellWords(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == '#' && !quoted && (i == 0 || line[i - 1] == ' ')) {
            break;
        } else if (c == ' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

// Every romflash command the README shows runs on the default board, in
// the README's order, in one folder (the files one makes, the next reads).
TEST(RomflashReadme, EveryCommandShownRunsOnTheDefaultBoard)
{
    std::ifstream in(README_FILE);
    std::vector<std::vector<std::string>> commands;
    bool inShell = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("```"))
            inShell = !inShell && line == "```sh";
        else if (inShell && line.starts_with("romflash "))
            commands.push_back(ShellWords(line.substr(9)));
    }
    ASSERT_GT(commands.size(), 3u) << "no romflash commands found in " << README_FILE;
    const TempFolder dir;
    dir.Write("no-policy.json", kNoPolicyProfile);
    for (std::vector<std::string> args : commands) {
        std::string shown;
        for (std::string &word : args) {
            shown += word + " ";
            // The README's file names, in the test's folder.
            if (word.find('.') != std::string::npos && !word.starts_with("-") && !word.starts_with("0x"))
                word = dir.File(word);
        }
        SCOPED_TRACE(shown);
        const auto run = RunRomflash(args);
        EXPECT_EQ(run.code, 0) << run.err << run.out;
    }
}

} // namespace

namespace {

using romflash_test::RunRomflashWith;
using romflash_test::TempFolder;

// On the real machine's library over a folder standing for "/": the board's
// identity, a sparse physical memory, no huge page to be had (the tree has no
// pagemap). The validation cannot set up the firmware's buffers, and
// romflash says what to configure.
TEST(Romflash, RealMachineWithoutContiguousMemorySaysWhatToConfigure)
{
    const TempFolder root;
    fs::create_directories(root.Path() / "sys/class/dmi/id");
    fs::create_directories(root.Path() / "dev");
    root.Write("sys/class/dmi/id/board_vendor", "ZENT\n");
    root.Write("sys/class/dmi/id/board_name", "MODEL TK77-B R5\n");
    // Up to the end of the flash window below 4 GiB.
    fs::resize_file(root.Write("dev/mem", ""), uint64_t{1} << 32);
    const TempFolder dir;
    // A capsule's size, all zeros: the buffers are set up before it is read.
    const std::string capsule = dir.Write("zeros.cap", "");
    fs::resize_file(capsule, 25169920);
    const std::string rootPath = root.Path().string();
    const auto run = RunRomflashWith({"check", capsule, "--machine", "real", "--allow-writes"},
                                     [&] { setenv("HWACC_ROOT", rootPath.c_str(), 1); });
    EXPECT_EQ(run.code, 4) << run.err;
    EXPECT_NE(run.err.find("reserve some (sudo sysctl vm.nr_hugepages=4) and run as root"), std::string::npos)
        << run.err;
}

} // namespace
