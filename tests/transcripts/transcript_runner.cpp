// Runs one scenario of a deliverable on the simulated board and writes its
// transcript: what the host received, the modules' debug texts and every
// access that reached the board. The same program is built for Linux and
// for Windows; the Windows transcript must equal the Linux one.
//
//   transcript_runner SCENARIO [--library PATH] [--providers DIR]
//
// Scenarios: module-load, stored-setting (boardctl32, 32-bit only),
// validation, update (the update library of the program's width).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "include/romwriter.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "include/itemhub.h"
#include "include/itemhub_host.h"
#include "tools/common/providers.h"
#include "capsule/capsule_format.h"
#include "include/simboard_control.h"
#include "tests/transcripts/transcript.h"

namespace {

namespace fs = std::filesystem;
using transcript::Line;

// The built-in board without the OS firmware-table service, so the product
// reads the ACPI tables from physical memory on both systems (under Wine the
// service serves no ACPI table), with a package drawing no power and sensors
// that hold still: under Wine the module sleeps and counts ticks on the
// system's clock, which the board's virtual clock does not follow, so a drawn
// power would read 0 there and a moving reading would be sampled at another
// virtual time.
constexpr const char *kProfile =
    R"({"extends": "default", "acpi": {"firmwareTableService": false}, "packagePower": {"packageWatts": 0}, )"
    R"("superIo": {"sensors": [)"
    R"({"label": "CPU", "kind": "temperature", "register": "0x71", "value": 45}, )"
    R"({"label": "CPU Package", "kind": "temperature", "register": "0x52", "value": 48}, )"
    R"({"label": "Motherboard", "kind": "temperature", "register": "0x10", "value": 32}, )"
    R"({"label": "VRM Thermistor", "kind": "temperature", "register": "0x12", "value": 41}, )"
    R"({"label": "CPU Fan", "kind": "fan", "register": "0x3C", "value": 1450}, )"
    R"({"label": "Chassis Fan 1", "kind": "fan", "register": "0x3A", "value": 980}, )"
    R"({"label": "Chassis Fan 2", "kind": "fan", "register": "0x40", "value": 1020}, )"
    R"({"label": "AIO Pump", "kind": "fan", "register": "0x44", "value": 2600}, )"
    R"({"label": "CPU Core Voltage", "kind": "voltage", "register": "0x00", "value": 1081}, )"
    R"({"label": "+12V", "kind": "voltage", "register": "0x04", "value": 1000}]}})";

// The two systems name this call differently and give it a signed result. The number is used just
// for the name of the temporary profile in Session.
uint32_t ProcessId()
{
#ifdef _WIN32
    return uint32_t(_getpid());
#else
    return uint32_t(getpid());
#endif
}

// Filled by main from the arguments. A path left unset means the default folder, which LibraryPath
// and the Session constructor put in when they need it.
struct Options {
    std::string scenario;
    std::optional<fs::path> library;
    std::optional<fs::path> providers;
};

// The order of the members matters: log and trace are constructed from board, and C++ initialises
// members in the order they are declared, so board has to stay first. They are destroyed in
// reverse, so both are gone before the board they were made from. The log also keeps a reference
// to this board, so a copied Session would still point at the first one.
struct Session {
    providers::BoardProviders board;
    transcript::AccessLog log;
    transcript::TraceCapture trace;

    // Brings the board to a known state before a scenario loads its module: the profile is
    // configured first, strict mode is turned on after it, and the log is cleared last, so that
    // what the setup itself did does not appear in the transcript.
    explicit Session(const Options &options)
        : board(providers::LoadBoardProviders(options.providers.value_or(providers::DefaultProviderFolder()))),
          log(board), trace(board)
    {
        // One file per process: runs of several scenarios go on at once.
        const fs::path profile =
            fs::temp_directory_path() / ("transcript_runner_" + std::to_string(ProcessId()) + ".json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file. With a named stream the text could still sit in a buffer when configure opens
        // the file.
        std::ofstream(profile) << kProfile;
        // An answer other than 1 counts as a failure. The board's own error text goes into the
        // exception, which main prints before it returns 1.
        if (board.board.configure(profile.string().c_str(), nullptr) != 1)
            throw std::runtime_error(std::string("the board did not configure: ") + board.board.lastError());
        fs::remove(profile);
        board.hwacc.Find<decltype(SimBoard_SetStrict)>("SimBoard_SetStrict")(1);
        log.Clear();
    }

    // What the board refused of its callers (strict: every access no device
    // claims) ends every transcript; any such error fails the run.
    int Finish()
    {
        // The board takes a plain function pointer and a context. No context is needed here,
        // because Line writes straight to stdout.
        struct Visit {
            static void Error(const char *text, void *) { Line("board error %s", transcript::Quoted(text).c_str()); }
        };
        // The callback runs during this call, so the lines with the errors come before the line
        // with their count.
        const uint32_t errors =
            board.hwacc.Find<decltype(SimBoard_TakeErrors)>("SimBoard_TakeErrors")(&Visit::Error, nullptr);
        Line("board errors: %u", errors);
        // This becomes the scenario's result and, through main, the exit code of the process.
        return errors == 0 ? 0 : 1;
    }
};

// A path from --library wins over the default. It is used as given, while the default is put
// together from the folder and the system's file name for the base name.
fs::path LibraryPath(const Options &options, const char *base)
{
    return options.library.value_or(providers::DefaultLibraryFolder() / providers::LibraryFileName(base));
}

// --- boardctl32 ---

struct Itemhub {
    // The pointer types are taken from the functions declared in the header, so a changed
    // declaration changes them here too.
    decltype(&Itemhub_Count) count = nullptr;
    decltype(&Itemhub_GetEntry) getEntry = nullptr;
};

// The library is static so that it is opened on the first call and kept until the program ends.
// The returned pointers lead into it and would dangle if it were closed on return.
Itemhub LoadItemhub()
{
    static const providers::SharedLibrary library =
        providers::SharedLibrary::Open(providers::DefaultLibraryFolder() / providers::LibraryFileName("Itemhub"));
    return {library.Find<decltype(Itemhub_Count)>("Itemhub_Count"),
            library.Find<decltype(Itemhub_GetEntry)>("Itemhub_GetEntry")};
}

// Goes through the items by index and returns the first one whose descriptor carries the id, or
// nullopt when none does.
std::optional<ItemhubEntry> FindItem(const Itemhub &hub, uint32_t id)
{
    for (uint32_t i = 0; i < hub.count(); ++i) {
        ItemhubEntry entry{};
        ItemDescriptor descriptor{};
        // The comma operator makes describe fill the descriptor before its id is compared. The &&
        // before it keeps describe from being called on an entry that getEntry did not deliver.
        if (hub.getEntry(i, &entry) == 1 && (entry.describe(&descriptor), descriptor.id == id))
            return entry;
    }
    return std::nullopt;
}

// Value and operation are shown as eight hex digits, result and length in decimal: a value of 26
// reads 0000001A.
void Status(const char *what, const ItemStatus &status)
{
    Line("%s: result %d value %08X operation %08X length %u", what, status.result, status.value, status.operation,
         status.length);
}

// The order is part of the test: the Session configures the board before the module is opened, so
// what the module does while it loads already reaches the configured board and is logged. The
// items are counted after the load.
int ModuleLoad(const Options &options)
{
    Session session(options);
    const Itemhub hub = LoadItemhub();
    providers::SharedLibrary::Open(LibraryPath(options, "boardctl32"));
    Line("registered %u items", hub.count());
    for (uint32_t i = 0; i < hub.count(); ++i) {
        ItemhubEntry entry{};
        ItemDescriptor descriptor{};
        hub.getEntry(i, &entry);
        entry.describe(&descriptor);
        transcript::Descriptor(descriptor);
        // A new zeroed status for each item, so that a field which a get leaves alone shows 0 and
        // not the answer of the item before.
        ItemStatus status{};
        entry.get(&status);
        Status("get", status);
    }
    session.trace.Write("load and first gets");
    session.log.Write("load and first gets");
    return session.Finish();
}

// A setting of the firmware's "CpuSetup" variable stored and read back.
int StoredSetting(const Options &options)
{
    constexpr uint32_t kSpeedStep = 0x0B070060;
    Session session(options);
    const Itemhub hub = LoadItemhub();
    providers::SharedLibrary::Open(LibraryPath(options, "boardctl32"));
    const std::optional<ItemhubEntry> item = FindItem(hub, kSpeedStep);
    if (!item)
        throw std::runtime_error("item 0B070060 is not registered");
    session.trace.Write("load");
    // Drops the accesses made while the module loaded, so that the log written below starts with
    // the first get.
    session.log.Clear();

    ItemStatus status{};
    item->get(&status);
    Status("get before", status);
    // Picks a value that differs from the present one, so that the set has something to change: 0
    // becomes 1, and 1 or any other value becomes 0.
    const uint32_t stored = status.value == 0 ? 1 : 0;
    // Cleared before it is used as input, so that nothing from the answer of the get is sent along
    // with the set.
    status = ItemStatus{};
    status.value = stored;
    status.operation = OPERATION_STORE;
    item->set(&status);
    Status("set with store", status);
    // Cleared again, so that "get after" shows what the item answers and not what was just sent to
    // it.
    status = ItemStatus{};
    item->get(&status);
    Status("get after", status);
    session.trace.Write("get, set, get");
    session.log.Write("get, set, get");

    struct Visit {
        static void Variable(const SimBoardVariable *variable, void *)
        {
            std::string name;
            // The name is a list of 16-bit units that ends with 0. Units outside ASCII become '?',
            // which is enough here because the name is just compared with an ASCII one.
            for (const uint16_t *c = variable->name; *c != 0; ++c)
                name += char(*c < 0x80 ? *c : '?');
            if (name != "CpuSetup")
                return;
            Line("variable CpuSetup size %u", variable->size);
            // Rows of 32 bytes, each led by its offset in hex. The inner loop also stops at the
            // variable's size, so the last row may be shorter: 40 bytes give row 0000 with 32
            // bytes and row 0020 with 8.
            for (uint32_t row = 0; row < variable->size; row += 32) {
                std::string bytes;
                for (uint32_t i = row; i < row + 32 && i < variable->size; ++i) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02X", variable->data[i]);
                    bytes += hex;
                }
                Line("  %04X %s", row, bytes.c_str());
            }
        }
    };
    session.board.board.forEachVariable(&Visit::Variable, nullptr);
    return session.Finish();
}

// --- the update library ---

struct UpdateLibrary {
    // Two functions with the same parameters and three pointers to variables inside the library.
    // Reading through the pointers after a call gives what the library holds at that moment.
    UpdxCheckBiosImage check = nullptr;
    UpdxUpdateBiosFirmware update = nullptr;
    uint32_t *callerId = nullptr;
    int32_t *blockCount = nullptr;
    const char *message = nullptr;
};

// The size of a pointer tells the width of this program, and a library of the same width is needed
// to load it. The handle is static so that the pointers stay valid; the path of the first call
// therefore holds for the whole run.
UpdateLibrary LoadUpdateLibrary(const Options &options)
{
    static const providers::SharedLibrary library =
        providers::SharedLibrary::Open(LibraryPath(options, sizeof(void *) == 8 ? "romwriter64" : "romwriter32"));
    return {library.Find<uint32_t(uint8_t *, uintptr_t, uint32_t)>("UPDX_check_bios_image"),
            library.Find<uint32_t(uint8_t *, uintptr_t, uint32_t)>("UPDX_update_bios_firmware"),
            library.Find<uint32_t>("UPDX_caller_id"), library.Find<int32_t>("UPDX_block_count"),
            library.Find<const char>("UPDX_message")};
}

// Prints a record that the board hands over. The callback arrives as a number and is printed, not
// called; the cast makes it fit %llX in 32-bit and 64-bit builds alike.
void Progress(uintptr_t callback, const HwaccProgressRecord *r, void *)
{
    Line("progress callback %llX buffer %08X offset %08X length %08X checksum %08X operation %02X",
         static_cast<unsigned long long>(callback), r->dataBuffer, r->offset, r->length, r->checksum, r->operation);
}

// The region covers 0x14C0000 to 0x14CFFFF, and ChangedCapsule alters the byte at 0x14C0100. Both
// constants are also used by the comparison in Validation, so they have to keep enclosing the
// altered byte.
constexpr size_t kChangedRegion = 0x14C0000; // region 5
constexpr size_t kChangedRegionSize = 0x10000;

// The installed image with one byte of region 5 changed, as a capsule.
std::vector<uint8_t> ChangedCapsule(const Session &session)
{
    std::vector<uint8_t> image(capsule::kImageSize);
    if (session.board.board.readFlash(image.data(), uint32_t(image.size())) != capsule::kImageSize)
        throw std::runtime_error("the board has no 24 MiB flash");
    // XOR with a value other than zero changes the byte whatever it held, FF to A5 for example, so
    // the image differs from the flash in exactly this byte.
    image[kChangedRegion + 0x100] ^= 0x5A;
    return capsule::MakeCapsule(image);
}

// The block count and the message are read in here, after the library call in the argument list
// has returned, so they belong to that call.
void Result(const char *what, uint32_t result, const UpdateLibrary &library)
{
    Line("%s: result %08X block count %d message %s", what, result, *library.blockCount,
         transcript::Quoted(library.message).c_str());
}

// A plain number and not the address of a function in this program. It is passed to check and
// update as their second argument.
constexpr uintptr_t kCallback = 0x5EC0;

// Serves both scenarios: the check runs in either case, and with update set the same capsule
// buffer then goes to the update as well.
int Validation(const Options &options, bool update)
{
    Session session(options);
    const UpdateLibrary library = LoadUpdateLibrary(options);
    std::vector<uint8_t> capsule = ChangedCapsule(session);
    session.board.board.setProgressReceiver(&Progress, nullptr);
    // Drops the accesses made so far, the reading of the flash for the capsule among them, so that
    // the log shows the check.
    session.log.Clear();
    *library.callerId = 0x0100;
    Result("check", library.check(capsule.data(), kCallback, 0), library);
    session.log.Write("check");
    if (!update)
        return session.Finish();
    Result("update", library.update(capsule.data(), kCallback, 0), library);
    session.log.Write("update");
    // The changed region is now the image's: it was written.
    std::vector<uint8_t> flash(capsule::kImageSize);
    session.board.board.readFlash(flash.data(), uint32_t(flash.size()));
    // The capsule has a header of kHeaderSize bytes before the image, so an offset in the flash is
    // found that much further on in the capsule. The whole region is compared, not just the
    // altered byte.
    const bool written = std::memcmp(flash.data() + kChangedRegion, capsule.data() + capsule::kHeaderSize +
                                     kChangedRegion, kChangedRegionSize) == 0;
    Line("region 5 of the flash equals the image: %s", written ? "yes" : "no");
    if (!written)
        return 1;
    return session.Finish();
}

// std::function lets plain functions and the lambdas that fix the update flag stand in one table.
struct Scenario {
    const char *name;
    std::function<int(const Options &)> run;
};

const Scenario kScenarios[] = {
    {"module-load", ModuleLoad},
    {"stored-setting", StoredSetting},
    {"validation", [](const Options &o) { return Validation(o, false); }},
    {"update", [](const Options &o) { return Validation(o, true); }},
};

} // namespace

// Returns the scenario's own result, 1 when it throws, and 2 when the command line is wrong. The
// options may stand before or after the scenario's name.
int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option in last place has no value to take and falls through to the branches below. It
        // then counts as a scenario name or as an unexpected argument, and both end with 2.
        if ((argument == "--library" || argument == "--providers") && i + 1 < argc)
            (argument == "--library" ? options.library : options.providers) = fs::path(argv[++i]);
        else if (options.scenario.empty())
            options.scenario = argument;
        else {
            std::fprintf(stderr, "transcript_runner: unexpected argument %s\n", argument.c_str());
            return 2;
        }
    }
    for (const Scenario &scenario : kScenarios) {
        if (options.scenario != scenario.name)
            continue;
        try {
            Line("scenario %s", scenario.name);
            const int status = scenario.run(options);
            std::fflush(stdout);
            return status;
        } catch (const std::exception &error) {
            // stdout is buffered, so it is flushed before the message goes to stderr; the
            // transcript up to the failure then comes first when both reach one terminal.
            std::fflush(stdout);
            std::fprintf(stderr, "transcript_runner: %s\n", error.what());
            return 1;
        }
    }
    // Reached when the name matches no scenario, and also when no name was given.
    std::fprintf(stderr, "usage: transcript_runner module-load|stored-setting|validation|update "
                         "[--library PATH] [--providers DIR]\n");
    return 2;
}
