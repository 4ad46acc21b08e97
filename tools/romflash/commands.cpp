#include "tools/romflash/commands.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include "include/romwriter.h"

#include "tools/common/exit_codes.h"
#include "tools/romflash/files.h"
#include "tools/romflash/flash_report.h"
#include "tools/romflash/progress_bar.h"
#include "tools/romflash/result_meanings.h"
#include "tools/common/board_setup.h"
#include "capsule/capsule_format.h"
#include "tools/common/interrupts.h"
#include "tools/common/terminal.h"

namespace romflash {
namespace {

using Json = nlohmann::ordered_json;

// What one library call answered.
struct Answer {
    uint32_t result = 0;
    std::string message;
    int32_t blockCount = 0;
};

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
    const int32_t *blockCount = nullptr;
    uint32_t records = 0;
};

ProgressSink *gSink = nullptr;

void TakeRecord(const HwaccProgressRecord &record)
{
    if (gSink == nullptr)
        return;
    ++gSink->records;
    gSink->report.Record(record);
    if (gSink->bar != nullptr)
        gSink->bar->Show(record, *gSink->blockCount);
}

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

uintptr_t CallbackValue()
{
    return reinterpret_cast<uintptr_t>(&ProgressRoutine);
}

class SinkScope {
public:
    SinkScope(const BoardControl &board, ProgressSink &sink) : board_(board)
    {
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
    SinkScope(const SinkScope &) = delete;
    SinkScope &operator=(const SinkScope &) = delete;

private:
    const BoardControl &board_;
};

// The capsule file in a buffer the library may read and change: a file of
// exactly a capsule's size, so the library never reads past its end.
std::vector<uint8_t> ReadCapsule(const std::string &path)
{
    return ReadFileOfSize(path, UPDX_CAPSULE_SIZE, "a capsule");
}

// A refusal of the library goes to standard error too, whatever the report
// on standard output says.
int Refused(const char *what, const std::string &why)
{
    std::fprintf(stderr, "romflash: %s: %s\n", what, why.c_str());
    return kExitRefused;
}

bool ShowBar(const Arguments &args)
{
    return !args.noProgress && !args.json && terminal::IsTerminal(stderr);
}

Answer RunCheck(const UpdateLibrary &library, const BoardControl &board, std::vector<uint8_t> &capsule,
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
        return "Update accepted: the firmware verified the capsule and the library ended there, writing "
               "nothing itself (this caller kind leaves the flashing to the firmware).";
    uint32_t regions = 0;
    for (const RegionActivity &r : report.Regions())
        regions += r.written != 0 ? 1 : 0;
    if (report.Written() == 0)
        return "Update done: every region was identical; nothing was written.";
    return "Update done: " + std::to_string(report.Written()) + " blocks written in " +
           std::to_string(regions) + " region" + (regions == 1 ? "" : "s") + " (" +
           std::to_string(report.Erased()) + " erased); the other regions were skipped.";
}

} // namespace

int MakeCapsuleCommand(const Arguments &args)
{
    CheckOutput(args.output, args.input);
    const std::vector<uint8_t> image = ReadFileOfSize(args.input, capsule::kImageSize, "a flash image");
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
    std::vector<uint8_t> capsule = ReadCapsule(args.input);
    const Answer check = RunCheck(library, board, capsule, flags);
    tools::RequireStateKept();
    if (args.json) {
        PrintJson({{"command", "check"},
                   {"library", LibraryJson(library)},
                   {"callerId", Hex32(*library.callerId)},
                   {"flags", FlagNames(flags)},
                   {"check", AnswerJson(check)}});
    } else {
        Print(AnswerText("check", check));
        if (check.result == UPDX_RESULT_SUCCESS)
            Print("an update would write " + std::to_string(check.blockCount) + " blocks of 4 KiB\n");
    }
    if (check.result != UPDX_RESULT_SUCCESS)
        return Refused("check", Hex32(check.result) + " " + ResultMeaning(check.result));
    return kExitOk;
}

int UpdateCommand(const Arguments &args, const UpdateLibrary &library, const BoardControl &board)
{
    const uint32_t flags = FlagsWord(args);
    *library.callerId = CallerIdValue(args);
    std::vector<uint8_t> capsule = ReadCapsule(args.input);
    const Answer check = RunCheck(library, board, capsule, flags);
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
        return Refused("update", "not started: the validation failed (" + Hex32(check.result) + " " +
                                     ResultMeaning(check.result) + ")");
    }
    // From here on an interrupt waits for the library: a flash left half
    // written does not start.
    std::optional<terminal::HoldOffScope> holdOff(
        std::in_place, "\nromflash: the update cannot be interrupted: it ends after "
                       "the library has written the flash\n");
    if (!args.json)
        Print(AnswerText("check", check) + "updating: up to " + std::to_string(check.blockCount) +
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
    tools::RequireStateKept();
    update.message = Field(library.message, 128);
    update.blockCount = *library.blockCount;
    bool ok = false;
    const std::string verdict = Verdict(update, sink.report, ok);
    if (args.json) {
        json["update"] = AnswerJson(update);
        json["flash"] = sink.report.Json();
        json["verdict"] = verdict;
        json["ok"] = ok;
        PrintJson(json);
    } else {
        Print(AnswerText("update", update) + sink.report.Text() + verdict + "\n");
    }
    const int code = ok ? kExitOk : Refused("update", verdict);
    // A signal after the scope ends the process at once; one held in it now.
    holdOff.reset();
    terminal::ActOnHeldSignal();
    return code;
}

int BackupCommand(const Arguments &args, const UpdateLibrary &library)
{
    CheckOutput(args.output);
    std::vector<uint8_t> buffer(UPDX_IMAGE_SIZE);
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
        return Refused("backup", Hex32(answer.result) + " " + ResultMeaning(answer.result));
    return kExitOk;
}

int BoardImageCommand(const Arguments &args, const BoardControl &board)
{
    CheckOutput(args.output);
    if (board.readFlash == nullptr)
        throw Failure(kExitBoard, "board-image needs the simulated board; these providers are not it");
    const uint32_t size = board.readFlash(nullptr, 0);
    if (size == 0)
        throw Failure(kExitBoard, "the simulated board has no flash");
    std::vector<uint8_t> bytes(size);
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
