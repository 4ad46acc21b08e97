#include "tools/romflash/commands.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include "include/romwriter.h"

#include "tools/common/exit_codes.h"
#include "tools/romflash/files.h"
#include "tools/romflash/flash_report.h"
#include "tools/romflash/flash_verification.h"
#include "tools/romflash/progress_bar.h"
#include "tools/romflash/result_meanings.h"
#include "tools/common/board_setup.h"
#include "capsule/capsule_format.h"
#include "tools/common/interrupts.h"
#include "tools/common/terminal.h"

namespace romflash {
namespace {

using Json = nlohmann::ordered_json;

// The backup an update takes in the state folder when no --backup is given.
constexpr const char *kBackupFileName = "romflash-backup.bin";

// The flash-in-progress marker: CMOS byte 0x6E, 0x5A while a flash runs.
constexpr uint32_t kCmosIndexPort = 0x70;
constexpr uint32_t kCmosDataPort = 0x71;
constexpr uint32_t kFlashMarkerIndex = 0x6E;
constexpr uint32_t kFlashMarkerSet = 0x5A;

// What one library call answered.
struct Answer {
    // Message and count are copied out of the library's own fields after a call. UpdateCommand
    // makes two calls and prints both answers, so the first must not depend on fields that the
    // second call may change.
    uint32_t result = 0;
    std::string message;
    int32_t blockCount = 0;
};

// A braced list of pairs that start with a string becomes a JSON object, and ordered_json keeps
// the keys in the order written here.
Json AnswerJson(const Answer &answer)
{
    return {{"result", Hex32(answer.result)},
            {"meaning", ResultMeaning(answer.result)},
            {"message", answer.message},
            {"blockCount", answer.blockCount}};
}

std::string AnswerText(const char *what, const Answer &answer)
{
    return std::string(what) + ": " + Hex32(answer.result) + " " + ResultMeaning(answer.result) + "; \"" +
           answer.message + "\"\n";
}

void Print(const std::string &text)
{
    if (std::fputs(text.c_str(), stdout) < 0)
        throw Failure(kExitOutput, "cannot write to standard output");
}

void PrintJson(const Json &json)
{
    Print(json.dump(2) + "\n");
}

// The library's text fields have a fixed width and may fill it without a closing zero, so the scan
// stops at the width too. With width 4, the bytes '1' '2' 0 0 give "12", and '1' '2' '3' '4' give
// all four.
std::string Field(const char *bytes, size_t width)
{
    size_t n = 0;
    while (n < width && bytes[n] != 0)
        ++n;
    return std::string(bytes, n);
}

Json LibraryJson(const UpdateLibrary &library)
{
    return {{"model", Field(library.model, 16)},
            {"version", Field(library.majorVersion, 4) + "." + Field(library.minorVersion, 4)},
            {"date", Field(library.date, 12)}};
}

// The progress records of one call reach this, through the simulated
// board's receiver or, with other providers, as the callback itself.
struct ProgressSink {
    FlashReport report;
    ProgressBar *bar = nullptr;
    // Has to be set whenever bar is, because TakeRecord dereferences it then. It points at the
    // library's live count instead of holding a copy, so the bar gets the current value with each
    // record.
    const int32_t *blockCount = nullptr;
    uint32_t records = 0;
};

// Points into the stack frame of the running command, and is null outside a SinkScope.
ProgressSink *gSink = nullptr;

// Both ways in, the board's receiver and the library's callback, end here. A record that comes
// while no scope is active is dropped.
void TakeRecord(const HwaccProgressRecord &record)
{
    if (gSink == nullptr)
        return;
    ++gSink->records;
    gSink->report.Record(record);
    if (gSink->bar != nullptr)
        gSink->bar->Show(record, *gSink->blockCount);
}

// The context pointer is unused because TakeRecord finds its sink through gSink.
void ReceiveFromBoard(uintptr_t, const HwaccProgressRecord *record, void *)
{
    if (record != nullptr)
        TakeRecord(*record);
}

// The callback value handed to the library: the routine that takes a
// record, for an SEG32_CALLBACK that calls it.
void ProgressRoutine(HwaccProgressRecord record)
{
    TakeRecord(record);
}

// The library takes the callback as an integer, hence the cast of the function's address.
uintptr_t CallbackValue()
{
    return reinterpret_cast<uintptr_t>(&ProgressRoutine);
}

// Keeps references only, so the board and the sink must outlive the scope. The destructor sets
// gSink to null and does not restore an earlier value, so scopes must not be nested.
class SinkScope {
public:
    SinkScope(const BoardControl &board, ProgressSink &sink) : board_(board)
    {
        // The sink is set before the receiver is installed, so the first record already finds it.
        // The destructor goes the other way round and removes the receiver first.
        gSink = &sink;
        if (board_.setProgressReceiver != nullptr)
            board_.setProgressReceiver(&ReceiveFromBoard, nullptr);
    }
    ~SinkScope()
    {
        if (board_.setProgressReceiver != nullptr)
            board_.setProgressReceiver(nullptr, nullptr);
        gSink = nullptr;
    }
    // A copy would clear gSink and the receiver at its own end while the first scope was still in
    // use.
    SinkScope(const SinkScope &) = delete;
    SinkScope &operator=(const SinkScope &) = delete;

private:
    const BoardControl &board_;
};

// The capsule file in a buffer the library may read and change: a file of
// exactly a capsule's size, so the library never reads past its end.
Bytes ReadCapsule(const std::string &path)
{
    return ReadFileOfSize(path, UPDX_CAPSULE_SIZE, "a capsule");
}

// The image inside a capsule the validation accepted: the header's image
// offset (offset 28) puts it wholly inside.
std::span<const uint8_t> CapsuleImage(std::span<const uint8_t> capsule)
{
    const uint32_t offset = uint32_t(capsule[28]) | uint32_t(capsule[29]) << 8 | uint32_t(capsule[30]) << 16 |
                            uint32_t(capsule[31]) << 24;
    return capsule.subspan(offset, UPDX_IMAGE_SIZE);
}

// A refusal of the library goes to standard error too, whatever the report
// on standard output says.
int Refused(const char *what, const std::string &why)
{
    std::fprintf(stderr, "romflash: %s: %s\n", what, why.c_str());
    return kExitRefused;
}

std::string Hint(const Arguments &args, uint32_t result)
{
    return args.machine.machine == tools::Machine::kReal ? RealMachineHint(result) : "";
}

// The bar needs a terminal on standard error and is left out with --json, even when there is one.
bool ShowBar(const Arguments &args)
{
    return !args.noProgress && !args.json && terminal::IsTerminal(stderr);
}

Answer RunCheck(const UpdateLibrary &library, const BoardControl &board, Bytes &capsule,
                uint32_t flags)
{
    ProgressSink sink;
    const SinkScope scope(board, sink);
    Answer answer;
    answer.result = library.check(capsule.data(), CallbackValue(), flags);
    answer.message = Field(library.message, 128);
    answer.blockCount = *library.blockCount;
    return answer;
}

std::string Verdict(const Answer &update, const FlashReport &report, bool &ok)
{
    ok = update.result == UPDX_RESULT_SUCCESS;
    if (!ok)
        return "Update FAILED: " + ResultMeaning(update.result) + ".";
    if (!report.Begun())
        return "Update handed to the firmware: this caller kind leaves the flash to the firmware, which "
               "verified the capsule and writes it itself; the library wrote nothing.";
    uint32_t regions = 0;
    for (const RegionActivity &r : report.Regions())
        regions += r.written != 0 ? 1 : 0;
    if (report.Written() == 0)
        return "Update done: every region was identical; nothing was written.";
    return "Update done: " + std::to_string(report.Written()) + " blocks written in " +
           std::to_string(regions) + " region" + (regions == 1 ? "" : "s") + " (" +
           std::to_string(report.Erased()) + " erased); the other regions were skipped.";
}

// The installed flash, read as a backup is: through the library when the
// board's policy allows it, else (the simulated board) the board's own.
struct FlashCopy {
    Bytes bytes;
    std::string source;  // "the update library", "the simulated board"; "" for none
    std::string whyNot;  // why not through the library (and, with no source, why none)
};

// boardBytes: how much of the flash the simulated board's own read takes
// (the read-back needs only the part it compares; the library reads it all).
FlashCopy ReadInstalledFlash(const UpdateLibrary &library, const BoardControl &board, const char *what,
                             uint32_t boardBytes = UPDX_IMAGE_SIZE)
{
    FlashCopy copy;
    copy.bytes = Buffer(UPDX_IMAGE_SIZE, what);
    uint32_t size = UPDX_IMAGE_SIZE;
    const uint32_t result = library.getImage(copy.bytes.data(), &size);
    if (result == UPDX_RESULT_SUCCESS && size == UPDX_IMAGE_SIZE) {
        copy.source = "the update library";
        return copy;
    }
    const std::string why = result == UPDX_RESULT_BACKUP_REFUSED
                                ? "the board's secure-flash policy forbids reading the flash through the library"
                                : "the library could not read the flash (" + Hex32(result) + " " +
                                      ResultMeaning(result) + ")";
    copy.whyNot = why;
    boardBytes = std::min<uint32_t>(boardBytes, UPDX_IMAGE_SIZE);
    if (board.readFlash != nullptr && board.readFlash(copy.bytes.data(), boardBytes) == UPDX_IMAGE_SIZE) {
        copy.bytes.resize(boardBytes);
        copy.source = "the simulated board";
        return copy;
    }
    copy.bytes.clear();
    return copy;
}

// Where the installed flash is kept before an update writes it.
struct Backup {
    std::string file; // "" for none
    std::string note; // what was done, for the report
};

Backup TakeBackup(const Arguments &args, const UpdateLibrary &library, const BoardControl &board)
{
    Backup backup;
    std::string file = args.backup;
    // A "/" on every system, so the path reads the same on Windows.
    if (file.empty() && !args.state.empty())
        file = args.state + (args.state.ends_with('/') || args.state.ends_with('\\') ? "" : "/") + kBackupFileName;
    if (file.empty()) {
        backup.note = "no backup taken: give --backup FILE or --state DIR";
        return backup;
    }
    const FlashCopy copy = ReadInstalledFlash(library, board, "the backup of the installed flash");
    if (copy.source.empty()) {
        backup.note = "no backup taken: " + copy.whyNot;
        return backup;
    }
    WriteFile(file, copy.bytes);
    backup.file = file;
    backup.note = "backup: the installed flash is in " + ShownPath(file) + ", read from " + copy.source +
                  (copy.whyNot.empty() ? "" : " (" + copy.whyNot + ")");
    return backup;
}

// After a write whose flash the simulated board did not keep: the marker
// that says a flash update did not finish is written again (the library
// cleared it at its end), so the next run says so.
bool SetFlashMarkerAgain(const BoardControl &board)
{
    if (board.setPortVal == nullptr)
        return false;
    board.setPortVal(kCmosIndexPort, kFlashMarkerIndex, 1);
    board.setPortVal(kCmosDataPort, kFlashMarkerSet, 1);
    return true;
}

// The read-back: what was compared with what, and what differed.
struct Verification {
    std::string source; // "" when the flash could not be read back
    std::string whyNot;
    std::vector<RegionMismatch> mismatches;
};

Verification VerifyUpdate(const UpdateLibrary &library, const BoardControl &board,
                          const Bytes &capsule, const FlashReport &report)
{
    Verification verification;
    const FlashCopy flash =
        ReadInstalledFlash(library, board, "the flash read back after the update", ComparedEnd(report));
    if (flash.source.empty()) {
        verification.whyNot = flash.whyNot;
        return verification;
    }
    verification.source = flash.source;
    verification.mismatches = CompareWrittenRegions(report, CapsuleImage(capsule), flash.bytes);
    return verification;
}

Json VerificationJson(const Verification &verification)
{
    Json json = {{"verified", !verification.source.empty() && verification.mismatches.empty()}};
    if (verification.source.empty()) {
        json["why"] = verification.whyNot;
        return json;
    }
    json["readFrom"] = verification.source;
    Json mismatches = Json::array();
    for (const RegionMismatch &m : verification.mismatches)
        mismatches.push_back(MismatchJson(m));
    json["mismatches"] = mismatches;
    return json;
}

std::string VerificationText(const Verification &verification)
{
    if (verification.source.empty())
        return "not verified: the flash could not be read back (" + verification.whyNot + ")\n";
    if (verification.mismatches.empty())
        return "verified: every region written reads back as it was to be written (read from " +
               verification.source + ")\n";
    std::string text = "VERIFICATION FAILED: the flash read back from " + verification.source +
                       " differs from what was written:\n";
    for (const RegionMismatch &m : verification.mismatches)
        text += "  " + MismatchText(m) + "\n";
    return text;
}

// A signal held off during the work: said, and the documented exit code
// once the work is reported (a failure keeps its own code).
int AfterHeldSignal(const char *work, int code)
{
    if (terminal::HeldSignal() == 0)
        return code;
    std::fprintf(stderr, "romflash: %s came during the %s and waited for it; the %s was completed%s\n",
                 terminal::HeldSignalName(), work, work,
                 code == kExitOk ? ", so the run ends as interrupted after completion" : "");
    return code == kExitOk ? kExitInterruptedAfterCompletion : code;
}

} // namespace

int MakeCapsuleCommand(const Arguments &args)
{
    CheckOutput(args.output, args.input, args.state);
    const Bytes image = ReadFileOfSize(args.input, capsule::kImageSize, "a flash image");
    WriteFile(args.output, capsule::MakeCapsule(image));
    if (args.json)
        PrintJson({{"capsule", ShownPath(args.output)},
                   {"image", ShownPath(args.input)},
                   {"size", capsule::kCapsuleSize}});
    else
        Print("capsule " + ShownPath(args.output) + " (" + std::to_string(capsule::kCapsuleSize) +
              " bytes) from " + ShownPath(args.input) + "\n");
    return kExitOk;
}

int CheckCommand(const Arguments &args, const UpdateLibrary &library, const BoardControl &board)
{
    const uint32_t flags = FlagsWord(args);
    *library.callerId = CallerIdValue(args);
    Bytes capsule = ReadCapsule(args.input);
    // The validation run sets the flash-in-progress marker and clears it
    // at its end: an interrupt waits for that end.
    const terminal::HoldOffScope holdOff("\nromflash: the check cannot be interrupted: it ends after the "
                                         "library's validation run\n");
    const Answer check = RunCheck(library, board, capsule, flags);
    tools::RequireStateKept();
    if (args.json) {
        Json json = {{"command", "check"},
                     {"library", LibraryJson(library)},
                     {"callerId", Hex32(*library.callerId)},
                     {"flags", FlagNames(flags)},
                     {"check", AnswerJson(check)}};
        if (terminal::HeldSignal() != 0)
            json["interrupted"] = terminal::HeldSignalName();
        PrintJson(json);
    } else {
        Print(AnswerText("check", check));
        if (check.result == UPDX_RESULT_SUCCESS)
            Print("an update would write at most " + std::to_string(check.blockCount) +
                  " blocks of 4 KiB (every region the flags allow; it skips regions equal to the installed "
                  "flash)\n");
    }
    std::fflush(stdout);
    if (check.result != UPDX_RESULT_SUCCESS)
        return AfterHeldSignal("check", Refused("check", Hex32(check.result) + " " + ResultMeaning(check.result) +
                                                             Hint(args, check.result)));
    return AfterHeldSignal("check", kExitOk);
}

int UpdateCommand(const Arguments &args, const UpdateLibrary &library, const BoardControl &board)
{
    const uint32_t flags = FlagsWord(args);
    *library.callerId = CallerIdValue(args);
    if (!args.backup.empty())
        CheckOutput(args.backup, args.input, args.state);
    Bytes capsule = ReadCapsule(args.input);
    // From the validation run's first CMOS write on, an interrupt waits for
    // the library: neither a flash-in-progress marker left set by a run
    // that wrote nothing nor a flash left half written.
    const terminal::HoldOffScope holdOff("\nromflash: the update cannot be interrupted: it ends after "
                                         "the library has written the flash\n");
    const Answer check = RunCheck(library, board, capsule, flags);
    tools::RequireStateKept();
    Json json = {{"command", "update"},
                 {"library", LibraryJson(library)},
                 {"callerId", Hex32(*library.callerId)},
                 {"flags", FlagNames(flags)},
                 {"check", AnswerJson(check)}};
    if (check.result != UPDX_RESULT_SUCCESS) {
        json["verdict"] = "Update not started: the validation failed.";
        if (args.json)
            PrintJson(json);
        else
            Print(AnswerText("check", check) + "Update not started: the validation failed.\n");
        std::fflush(stdout);
        return AfterHeldSignal("update",
                               Refused("update", "not started: the validation failed (" + Hex32(check.result) +
                                                     " " + ResultMeaning(check.result) + ")" +
                                                     Hint(args, check.result)));
    }
    const Backup backup = [&] {
        try {
            return TakeBackup(args, library, board);
        } catch (const Failure &failure) {
            throw Failure(failure.Code(), std::string(failure.what()) + "; the update was not started");
        }
    }();
    if (!args.json)
        Print(AnswerText("check", check) + backup.note + "\nupdating: up to " + std::to_string(check.blockCount) +
              " blocks to write\n");
    std::fflush(stdout);

    ProgressBar bar(ShowBar(args), check.blockCount);
    ProgressSink sink;
    sink.bar = &bar;
    sink.blockCount = library.blockCount;
    Answer update;
    {
        const SinkScope scope(board, sink);
        update.result = library.update(capsule.data(), CallbackValue(), flags);
    }
    bar.Finish();
    if (sink.report.Begun()) {
        // The flash is known to be written only once the board kept it.
        try {
            tools::RequireStateKept();
        } catch (const Failure &failure) {
            const bool marked = SetFlashMarkerAgain(board);
            throw Failure(failure.Code(),
                          std::string(failure.what()) +
                              (marked ? "; the flash-in-progress marker (CMOS 0x6E) was written again, so "
                                        "the next run says that this update did not finish"
                                      : "; the flash-in-progress marker could not be set again") +
                              (backup.file.empty() ? "" : "; the installed flash is in " + ShownPath(backup.file)));
        }
    } else {
        tools::RequireStateKept();
    }
    update.message = Field(library.message, 128);
    update.blockCount = int32_t(sink.report.Written());
    bool ok = false;
    std::string verdict = Verdict(update, sink.report, ok);
    std::optional<Verification> verification;
    if (ok && sink.report.Begun()) {
        verification = VerifyUpdate(library, board, capsule, sink.report);
        if (!verification->mismatches.empty()) {
            ok = false;
            const bool marked = SetFlashMarkerAgain(board);
            verdict = std::string("Update NOT VERIFIED: the flash does not hold what was written") +
                      (marked ? " (the flash-in-progress marker, CMOS 0x6E, was written again)" : "") + "; " +
                      (backup.file.empty() ? std::string("no backup was taken")
                                           : "the installed flash before the update is in " +
                                                 ShownPath(backup.file)) +
                      ".";
        }
    }
    if (args.json) {
        Json answer = AnswerJson(update);
        answer["blockCount"] = sink.report.Written();
        answer["libraryBlockCount"] = *library.blockCount;
        json["update"] = answer;
        json["backup"] = {{"file", backup.file.empty() ? Json(nullptr) : Json(ShownPath(backup.file))},
                          {"note", backup.note}};
        json["flash"] = sink.report.Json();
        if (verification)
            json["verification"] = VerificationJson(*verification);
        json["verdict"] = verdict;
        json["ok"] = ok;
        if (terminal::HeldSignal() != 0)
            json["interrupted"] = terminal::HeldSignalName();
        PrintJson(json);
    } else {
        Print(AnswerText("update", update) + sink.report.Text() +
              (verification ? VerificationText(*verification) : std::string()) + verdict + "\n");
    }
    std::fflush(stdout);
    int code = kExitOk;
    if (verification && !verification->mismatches.empty()) {
        std::fprintf(stderr, "romflash: update: %s\n", verdict.c_str());
        code = kExitNotVerified;
    } else if (!ok) {
        code = Refused("update", verdict);
    }
    return AfterHeldSignal("update", code);
}

int BackupCommand(const Arguments &args, const UpdateLibrary &library)
{
    CheckOutput(args.output, {}, args.state);
    Bytes buffer = Buffer(UPDX_IMAGE_SIZE, "the backup of the installed flash");
    uint32_t size = uint32_t(buffer.size());
    Answer answer;
    answer.result = library.getImage(buffer.data(), &size);
    answer.message = Field(library.message, 128);
    answer.blockCount = *library.blockCount;
    if (answer.result == UPDX_RESULT_SUCCESS) {
        buffer.resize(size);
        WriteFile(args.output, buffer);
    }
    if (args.json) {
        Json json = {
            {"command", "backup"}, {"library", LibraryJson(library)}, {"backup", AnswerJson(answer)}};
        if (answer.result == UPDX_RESULT_SUCCESS)
            json["file"] = ShownPath(args.output);
        PrintJson(json);
    } else {
        Print(AnswerText("backup", answer));
        if (answer.result == UPDX_RESULT_SUCCESS)
            Print("wrote " + std::to_string(size) + " bytes of the installed flash to " +
                  ShownPath(args.output) + "\n");
        else if (answer.result == UPDX_RESULT_BACKUP_REFUSED)
            Print("the board's secure-flash policy forbids reading the flash back; on the simulated board "
                  "`romflash board-image` gives its contents\n");
    }
    if (answer.result != UPDX_RESULT_SUCCESS)
        return Refused("backup", Hex32(answer.result) + " " + ResultMeaning(answer.result) + Hint(args, answer.result));
    return kExitOk;
}

int BoardImageCommand(const Arguments &args, const BoardControl &board)
{
    CheckOutput(args.output, {}, args.state);
    if (board.readFlash == nullptr)
        throw Failure(kExitBoard, "board-image needs the simulated board; these providers are not it");
    const uint32_t size = board.readFlash(nullptr, 0);
    if (size == 0)
        throw Failure(kExitBoard, "the simulated board has no flash");
    Bytes bytes = Buffer(size, "the simulated flash");
    board.readFlash(bytes.data(), size);
    WriteFile(args.output, bytes);
    if (args.json)
        PrintJson({{"command", "board-image"}, {"file", ShownPath(args.output)}, {"size", size}});
    else
        Print("wrote the simulated flash (" + std::to_string(size) + " bytes) to " + ShownPath(args.output) +
              "\n");
    return kExitOk;
}

} // namespace romflash
