// The C control API of the simulated board (simboard_control.h).
#pragma GCC visibility push(default)
#include "include/simboard_control.h"
#pragma GCC visibility pop

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/board.h"
#include "sim/devices/flash/flash_chip.h"
#include "sim/devices/variables/variable_store.h"

namespace {

// Lets a C host set up, inspect and steer the simulated board, turning C++ strings, containers and
// exceptions into C records, return codes and visitor calls. The configure, keep-state, record and
// replay functions put the reason for a failure into one shared string, which SimBoard_LastError
// hands out. The functions that list variables, accesses and devices first copy what they need
// under the board's lock, then release it and call the visitor. A visitor must copy the texts and
// data it wants to keep, because those copies go away when the listing function returns.
std::string &LastError()
{
    static std::string text;
    return text;
}

// A variable copied out of the store, with the C records pointing into it.
struct VisitedVariable {
    std::u16string name; // NUL-terminated by c_str()
    std::array<std::uint8_t, 16> guid;
    std::vector<std::uint8_t> data;
    std::vector<std::string> labels;
    std::vector<SimBoardVariableField> fields;
};

} // namespace

extern "C" uint32_t SimBoard_Configure(const char *profilePath, const char *stateDir)
{
    try {
        sim::Profile profile = profilePath ? sim::LoadProfile(profilePath) : sim::DefaultProfile();
        std::optional<std::filesystem::path> folder;
        // A null stateDir leaves the optional empty; a path must not be built from a null pointer.
        if (stateDir) {
            folder = stateDir;
        }
        sim::Board::Instance().Configure(profile, folder);
        // Only a successful configure clears the text. The other functions leave an older failure
        // in place when they succeed, so the text means something only after a return of 0.
        LastError().clear();
        return 1;
    } catch (const std::exception &error) {
        LastError() = error.what();
        return 0;
    }
}

// The pointer leads into the shared string, so the next stored failure or successful configure can
// invalidate it. Copy the text to keep it.
extern "C" const char *SimBoard_LastError(void)
{
    return LastError().c_str();
}

extern "C" uint32_t SimBoard_KeepState(void)
{
    try {
        // Failure arrives in two ways, as a returned text or as an exception; both end as 0 with
        // the reason in LastError().
        if (auto failure = sim::Board::Instance().KeepState()) {
            LastError() = *failure;
            return 0;
        }
        return 1;
    } catch (const std::exception &error) {
        LastError() = error.what();
        return 0;
    }
}

extern "C" void SimBoard_SetProgressReceiver(SimBoardProgressReceiver receiver, void *context)
{
    // Null needs its own branch: a lambda wrapped around a null pointer would look like an
    // installed receiver and crash when called.
    if (!receiver) {
        sim::Board::Instance().SetProgressReceiver(nullptr);
        return;
    }
    // The context pointer is captured as it is, so what it points to must live as long as the
    // receiver stays installed.
    sim::Board::Instance().SetProgressReceiver(
        [receiver, context](std::uintptr_t callback, const HwaccProgressRecord &record) {
            receiver(callback, &record, context);
        });
}

extern "C" void SimBoard_SetNoticeReceiver(SimBoardNoticeReceiver receiver, void *context)
{
    if (!receiver) {
        sim::Board::Instance().SetNoticeReceiver(nullptr);
        return;
    }
    sim::Board::Instance().SetNoticeReceiver(
        [receiver, context](const std::string &text) { receiver(text.c_str(), context); });
}

// Returns the number of variables even when visit is null, and 0 when the board has no variable
// store.
extern "C" uint32_t SimBoard_ForEachVariable(SimBoardVariableVisitor visit, void *context)
{
    // A copy, visited without the board's lock: the visitor may call the board.
    std::vector<VisitedVariable> copies;
    {
        sim::Board &board = sim::Board::Instance();
        auto guard = board.Lock();
        if (auto *store = board.Find<sim::VariableStore>()) {
            for (const sim::Variable *variable : store->All()) {
                VisitedVariable copy{variable->name, variable->guid.bytes, variable->data, {}, {}};
                for (const auto &field : variable->fields) {
                    copy.labels.push_back(field.label);
                }
                copies.push_back(std::move(copy));
                // The labels stay null for now. They are filled in once the list has stopped
                // growing, so no text address is taken while a copy can still move.
                for (std::size_t i = 0; i < variable->fields.size(); ++i) {
                    copies.back().fields.push_back(
                        SimBoardVariableField{variable->fields[i].offset, variable->fields[i].size, nullptr});
                }
            }
        }
    }
    // The copies no longer move from here on, so pointers into their names, labels and data hold
    // until the function returns.
    for (auto &copy : copies) {
        for (std::size_t i = 0; i < copy.fields.size(); ++i) {
            copy.fields[i].label = copy.labels[i].c_str();
        }
        const SimBoardVariable variable{reinterpret_cast<const uint16_t *>(copy.name.c_str()),
                                        copy.guid.data(),
                                        copy.data.data(),
                                        static_cast<uint32_t>(copy.data.size()),
                                        copy.fields.data(),
                                        static_cast<uint32_t>(copy.fields.size())};
        if (visit) {
            visit(&variable, context);
        }
    }
    return static_cast<uint32_t>(copies.size());
}

extern "C" uint32_t SimBoard_ReadFlash(uint8_t *buffer, uint32_t size)
{
    sim::Board &board = sim::Board::Instance();
    auto guard = board.Lock();
    const auto *chip = board.Find<sim::FlashChip>();
    if (!chip) {
        return 0;
    }
    // A null buffer skips the copy, which lets a host ask for the flash size alone.
    if (buffer) {
        const auto &bytes = chip->Bytes();
        std::copy_n(bytes.begin(), std::min<std::size_t>(size, bytes.size()), buffer);
    }
    // This is the full flash size and not the number of bytes copied: a 16-byte buffer receives 16
    // bytes, yet the result is still kSize.
    return sim::FlashChip::kSize;
}

namespace {

// The result borrows the note's characters from the record, so the record must outlive it.
SimBoardAccess ToC(const sim::AccessRecord &record)
{
    SimBoardAccess access{};
    access.address = record.address;
    access.value = record.value;
    access.width = record.width;
    access.length = record.length;
    std::copy(record.words.begin(), record.words.end(), access.words);
    access.failed = record.failed ? 1 : 0;
    // The names are string literals: NUL-terminated, and valid for good.
    access.kind = sim::AccessKindName(record.kind).data();
    access.note = record.note.c_str();
    return access;
}

} // namespace

extern "C" uint32_t SimBoard_ForEachAccess(SimBoardAccessVisitor visit, void *context)
{
    // A copy, visited without the board's lock: the visitor may call the board.
    std::vector<sim::AccessRecord> records;
    {
        sim::Board &board = sim::Board::Instance();
        auto guard = board.Lock();
        // Copying the whole log fixes the set to be visited: accesses made by the visitor go into
        // the board's log and do not lengthen the loop or the returned count.
        records = board.Log().Records();
    }
    if (visit) {
        for (const auto &record : records) {
            const SimBoardAccess access = ToC(record);
            visit(&access, context);
        }
    }
    return static_cast<uint32_t>(records.size());
}

extern "C" void SimBoard_ClearAccessLog(void)
{
    sim::Board &board = sim::Board::Instance();
    auto guard = board.Lock();
    board.Log().Clear();
}

// Rebuilds a C++ record from the C one so that sim::Describe can word it. Returns the full text
// length without the terminator, whatever the buffer holds: a 49-character text with size 11
// stores 10 characters and a NUL, and returns 49. A host can ask for the length first and then
// pass a buffer one byte larger.
extern "C" uint32_t SimBoard_DescribeAccess(const SimBoardAccess *access, char *buffer, uint32_t size)
{
    std::string text;
    if (access && access->kind) {
        // An unknown kind leaves the text empty, so the buffer becomes an empty string and the
        // result is 0.
        if (auto kind = sim::AccessKindFromName(access->kind)) {
            sim::AccessRecord record =
                sim::AccessRecord::Of(*kind, access->address, access->width, access->value, access->length);
            std::copy(std::begin(access->words), std::end(access->words), record.words.begin());
            record.failed = access->failed != 0;
            // A std::string cannot be assigned from a null pointer, so a missing note becomes an
            // empty one.
            record.note = access->note ? access->note : "";
            text = sim::Describe(record);
        }
    }
    // The size test also protects size - 1 below, which would wrap round to a huge value for 0.
    if (buffer && size > 0) {
        const std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return static_cast<uint32_t>(text.size());
}

extern "C" void SimBoard_AdvanceClock(uint32_t ms)
{
    sim::Board::Instance().Clock().Advance(ms);
}

extern "C" void SimBoard_SetStrict(uint32_t strict)
{
    sim::Board::Instance().SetStrict(strict != 0);
}

extern "C" uint32_t SimBoard_TakeErrors(SimBoardTextVisitor visit, void *context)
{
    // The errors leave the board here, so a null visitor still discards them and learns only their
    // number.
    const std::vector<std::string> errors = sim::Board::Instance().TakeErrors();
    if (visit) {
        for (const auto &text : errors) {
            visit(text.c_str(), context);
        }
    }
    return static_cast<uint32_t>(errors.size());
}

extern "C" uint32_t SimBoard_ForEachDevice(SimBoardTextVisitor visit, void *context)
{
    std::vector<std::string> names;
    {
        sim::Board &board = sim::Board::Instance();
        auto guard = board.Lock();
        for (const auto &device : board.Devices()) {
            names.push_back(device->Name());
        }
    }
    if (visit) {
        for (const auto &name : names) {
            visit(name.c_str(), context);
        }
    }
    return static_cast<uint32_t>(names.size());
}

extern "C" uint32_t SimBoard_DescribeDevice(const char *name, SimBoardTextVisitor visit, void *context)
{
    if (!name) {
        return 0;
    }
    std::optional<std::string> text;
    {
        sim::Board &board = sim::Board::Instance();
        auto guard = board.Lock();
        for (const auto &device : board.Devices()) {
            if (device->Name() == name) {
                // An indent of -1 gives compact JSON on one line. The replace handler substitutes
                // invalid UTF-8, where the default handler would throw, and no try block here
                // would stop that exception from leaving a C function.
                text =
                    device->Describe().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
                break;
            }
        }
    }
    if (!text) {
        return 0;
    }
    // With a null visitor the call only tells whether a device of that name exists.
    if (visit) {
        visit(text->c_str(), context);
    }
    return 1;
}

extern "C" uint32_t SimBoard_Record(const char *path)
{
    try {
        sim::Board &board = sim::Board::Instance();
        // A path starts a recording and null stops it; either way a returned text means failure.
        const std::optional<std::string> failure = path ? board.StartRecording(path) : board.StopRecording();
        if (failure) {
            LastError() = *failure;
            return 0;
        }
        return 1;
    } catch (const std::exception &error) {
        LastError() = error.what();
        return 0;
    }
}

extern "C" uint32_t SimBoard_Replay(const char *path)
{
    try {
        sim::Board &board = sim::Board::Instance();
        // Null ends the replay and returns 1 with no verdict; SimBoard_FinishReplay is the call
        // that can report a failure at the end.
        if (!path) {
            board.StopReplay();
            return 1;
        }
        if (const std::optional<std::string> failure = board.StartReplay(path)) {
            LastError() = *failure;
            return 0;
        }
        return 1;
    } catch (const std::exception &error) {
        LastError() = error.what();
        return 0;
    }
}

extern "C" uint32_t SimBoard_FinishReplay(void)
{
    try {
        if (const std::optional<std::string> failure = sim::Board::Instance().FinishReplay()) {
            LastError() = *failure;
            return 0;
        }
        return 1;
    } catch (const std::exception &error) {
        LastError() = error.what();
        return 0;
    }
}

extern "C" void SimBoard_SetReplayStopReceiver(SimBoardReplayStopReceiver receiver, void *context)
{
    if (!receiver) {
        sim::Board::Instance().SetReplayStopReceiver(nullptr);
        return;
    }
    sim::Board::Instance().SetReplayStopReceiver(
        [receiver, context](const std::string &text) { receiver(text.c_str(), context); });
}
