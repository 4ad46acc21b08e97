#include "sim/core/board.h"
#include "sim/core/device.h"
#include "sim/core/trace_recorder.h"
#include "sim/core/trace_replay.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace sim {

namespace {

constexpr const char *kUnknownMsrWrite = "unknown MSR: write ignored";

} // namespace

Board &Board::Instance()
{
    // Never destroyed: a module unloading late in process exit may still
    // reach the board.
    static Board *const board = new Board;
    return *board;
}

Board::Board() = default;
Board::~Board() = default;

void Board::Reset()
{
    Configure(DefaultProfile());
}

void Board::Configure(const Profile &profile, const std::optional<std::filesystem::path> &stateFolder)
{
    auto guard = Lock();
    if (machine_) {
        for (const auto &device : machine_->devices) {
            try {
                device->Persist();
            } catch (const std::exception &error) {
                Error(std::string("state of ") + device->Name() + " not stored: " + error.what());
            }
        }
    }
    // The new board is built aside and takes over only once every part of
    // it was made, so a bad profile or state folder leaves the board as it was.
    for (const auto &blob : profile.memory) {
        if (blob.address > PhysicalMemory::kLimit ||
            blob.bytes.size() > PhysicalMemory::kLimit - blob.address) {
            throw ProfileError("profile: memory blob at " + HexText(blob.address) +
                               " lies beyond the decoded space");
        }
    }
    auto machine = std::make_unique<Machine>();
    std::vector<std::string> notices, errors;
    machine->notice = [&notices](const std::string &text) { notices.push_back(text); };
    machine->error = [&errors](const std::string &text) { errors.push_back(text); };
    machine->strictError = [this, &errors](const std::string &text) {
        if (strict_) {
            errors.push_back(text);
        }
    };
    Machine *built = machine.get();
    machine->state.SetNoticeReceiver([built](const std::string &text) { built->Notice(text); });
    machine->state.SetStepHook([this] { Step(); });
    machine->state.Attach(stateFolder);
    machine->clock.Reset(profile.clockStartMs);
    machine->clock.SetQuantum(profile.tickQuantumMs);
    if (profile.allocationPool) {
        machine->allocator.Configure(profile.allocationPool->base, profile.allocationPool->size);
    }
    for (const auto &blob : profile.memory) {
        machine->memory.Write(blob.address, blob.bytes);
    }
    for (const auto &table : profile.firmwareTables) {
        machine->firmwareTables.Set(table.provider, table.id, table.bytes);
    }
    for (const auto &factory : DeviceFactories()) {
        auto it = profile.devices.find(std::string(factory.section));
        if (it != profile.devices.end()) {
            machine->devices.push_back(it->second->Build(*machine));
        }
    }
    if (profile.devices.empty()) {
        // Named by its name, or by its file where it has none.
        const std::string named = !profile.name.empty()     ? "profile \"" + profile.name + "\""
                                  : !profile.source.empty() ? "profile " + profile.source
                                                            : std::string("the profile");
        machine->Notice(named + " defines no device: without \"extends\": \"default\" a profile replaces "
                                "the built-in board");
    }

    machine->notice = [this](const std::string &text) { Notice(text); };
    machine->error = [this](const std::string &text) { Error(text); };
    machine->strictError = [this](const std::string &text) {
        if (strict_) {
            Error(text);
        }
    };
    auto previous = std::move(machine_);
    machine_ = std::move(machine);
    name_ = profile.name;
    errors_ = std::move(errors);
    stateFailure_.reset();
    notices_.clear();
    progress_.clear();
    progressReceiver_ = nullptr;
    badUnmaps_ = badFrees_ = 0;
    previous.reset();
    for (const auto &text : notices) {
        Notice(text);
    }
}

void Board::SetStrict(bool strict)
{
    auto guard = Lock();
    strict_ = strict;
}

std::vector<std::string> Board::Errors() const
{
    std::lock_guard guard(mutex_);
    return errors_;
}

std::vector<std::string> Board::TakeErrors()
{
    auto guard = Lock();
    return std::exchange(errors_, {});
}

void Board::RecordError(std::string text)
{
    auto guard = Lock();
    Error(std::move(text));
}

void Board::SetNoticeReceiver(NoticeReceiver receiver)
{
    auto guard = Lock();
    noticeReceiver_ = std::move(receiver);
}

// The receiver runs with the lock held, unlike the progress receiver.
void Board::Notice(const std::string &text)
{
    notices_.push_back(text);
    if (noticeReceiver_) {
        noticeReceiver_(text);
    }
}

void Board::Note(AccessRecord &&record)
{
    AccessLog &log = Built().log;
    if (log.Enabled()) {
        log.Append(std::move(record));
    }
    Step();
}

std::optional<std::string> Board::KeepState()
{
    auto guard = Lock();
    for (const auto &device : Built().devices) {
        try {
            device->Persist();
        } catch (const std::exception &error) {
            if (!stateFailure_) {
                stateFailure_ = error.what();
            }
        }
    }
    return stateFailure_;
}

void Board::RecordStateFailure(const std::string &function, const std::string &text)
{
    auto guard = Lock();
    // The first cause is kept; later ones show up in the error list alone.
    if (!stateFailure_) {
        stateFailure_ = text;
    }
    Error(function + " failed: " + text);
}

void Board::SetStepHook(std::function<void()> hook)
{
    auto guard = Lock();
    stepHook_ = std::move(hook);
}

void Board::Error(std::string text)
{
    errors_.push_back(std::move(text));
}

AccountingReport Board::Accounting() const
{
    std::lock_guard guard(mutex_);
    return AccountingReport{Built().memory.OpenMappings(), Built().allocator.Open(), badUnmaps_,
                            badFrees_, errors_};
}

void Board::SetProgressReceiver(ProgressReceiver receiver)
{
    auto guard = Lock();
    progressReceiver_ = std::move(receiver);
}

std::uint32_t Board::ReadPort(std::uint32_t port, std::uint32_t size, bool *failed)
{
    auto guard = Lock();
    AccessRecord record = AccessRecord::Of(AccessKind::kPortRead, port, size);
    std::uint32_t value = 0;
    if (auto forced = Built().faults.PortRead(port)) {
        value = *forced & PortSpace::SizeMask(size);
        record.note = "fault: forced read";
    } else {
        if (!Built().ports.Claimed(port, size)) {
            record.note = "unclaimed port";
            if (strict_) {
                Error("GetPortVal of unclaimed port " + HexText(port) + " (size " + std::to_string(size) + ")");
            }
        }
        value = Built().ports.Read(port, size);
    }
    record.value = value;
    if (tracing_) [[unlikely]] {
        if (!Traced(record) && failed) {
            *failed = true;
        }
        value = static_cast<std::uint32_t>(record.value);
    }
    Note(std::move(record));
    return value;
}

bool Board::WritePort(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    return WritePortAs(AccessKind::kPortWrite, port, value, size, nullptr);
}

bool Board::WritePortWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                                   const HwaccRegisterImage &registers)
{
    return WritePortAs(AccessKind::kPortWriteRegisters, port, value, size, &registers);
}

bool Board::WritePortAs(AccessKind kind, std::uint32_t port, std::uint32_t value, std::uint32_t size,
                        const HwaccRegisterImage *registers)
{
    auto guard = Lock();
    value &= PortSpace::SizeMask(size);
    AccessRecord record = AccessRecord::Of(kind, port, size, value);
    if (registers != nullptr) {
        std::memcpy(record.words.data(), registers->word, sizeof registers->word);
    }
    bool dropped = Built().faults.PortWriteDropped(port);
    if (dropped) {
        record.note = "fault: write dropped";
    } else if (!Built().ports.Claimed(port, size)) {
        record.note = "unclaimed port";
        if (strict_) {
            Error(std::string(AccessKindName(kind)) + " of unclaimed port " + HexText(port) + " (size " +
                  std::to_string(size) + ", value " + HexText(value) + ")");
        }
    }
    // A write a replay fails reaches no device.
    bool stands = true;
    if (tracing_) [[unlikely]] {
        stands = Traced(record);
    }
    // Logged before the device sees it, so whatever the device does in turn
    // follows the write in the log.
    Note(std::move(record));
    if (dropped || !stands) {
        return stands;
    }
    if (registers != nullptr) {
        Built().ports.WriteWithRegisters(port, value, size, *registers);
    } else {
        Built().ports.Write(port, value, size);
    }
    return true;
}

void *Board::MapPhysical(std::uint64_t physical, std::uint32_t length, std::uintptr_t *handle)
{
    auto guard = Lock();
    AccessRecord record = AccessRecord::Of(AccessKind::kMap, physical, 0, 0, length);
    const Mapping *mapping = nullptr;
    if (Built().faults.MappingFails(physical, length)) {
        record.note = "fault: mapping refused";
    } else if (!(mapping = Built().memory.Map(physical, length))) {
        record.note = "outside the decoded space";
    }
    if (!mapping) {
        record.failed = true;
        if (tracing_) [[unlikely]] {
            Traced(record);
        }
        Note(std::move(record));
        return nullptr;
    }
    record.value = mapping->handle;
    if (tracing_) [[unlikely]] {
        if (!Traced(record)) {
            // Where the trace's mapping failed, the caller gets none.
            Built().memory.Unmap(mapping->handle, mapping->linear);
            Note(std::move(record));
            return nullptr;
        }
    }
    if (handle) {
        *handle = mapping->handle;
    }
    Note(std::move(record));
    return mapping->linear;
}

bool Board::UnmapPhysical(std::uintptr_t handle, void *linear)
{
    auto guard = Lock();
    AccessRecord record = AccessRecord::Of(AccessKind::kUnmap, 0, 0, handle);
    if (const Mapping *open = Built().memory.OpenMapping(handle)) {
        record.address = open->physical;
        record.length = open->length;
    }
    if (!Built().memory.Unmap(handle, linear)) {
        record.failed = true;
        record.note = "unknown mapping";
        ++badUnmaps_;
        Error("UnmapPhysicalMemory of unknown handle " + HexText(handle) + " / pointer " +
              HexText(reinterpret_cast<std::uintptr_t>(linear)));
    }
    bool stands = true;
    if (tracing_) [[unlikely]] {
        stands = Traced(record);
    }
    Note(std::move(record));
    return stands;
}

std::uint64_t Board::ReadMsr(std::uint32_t index, bool *failed)
{
    auto guard = Lock();
    MsrAccess access = Built().msrs.Read(index);
    AccessRecord record = AccessRecord::Of(AccessKind::kMsrRead, index, 8, access.value);
    if (!access.known) {
        record.note = "unknown MSR";
        if (strict_) {
            Error("Hwacc_ReadMSR of unknown MSR " + HexText(index));
        }
    }
    std::uint64_t value = access.value;
    if (tracing_) [[unlikely]] {
        if (!Traced(record) && failed) {
            *failed = true;
        }
        value = record.value;
    }
    Note(std::move(record));
    return value;
}

bool Board::WriteMsr(std::uint32_t index, std::uint64_t value)
{
    auto guard = Lock();
    if (tracing_) [[unlikely]] {
        return WriteMsrTraced(index, value);
    }
    // Logged first so that a device's own accesses follow the write; the
    // note is added once the write found (or did not find) its register.
    const std::size_t position =
        Built().log.Append(AccessRecord::Of(AccessKind::kMsrWrite, index, 8, value));
    Step();
    if (!Built().msrs.Write(index, value)) {
        Built().log.SetNote(position, kUnknownMsrWrite);
        if (strict_) {
            Error("Hwacc_WriteMSR of unknown MSR " + HexText(index) + " (value " + HexText(value) + ")");
        }
    }
    return true;
}

bool Board::WriteMsrTraced(std::uint32_t index, std::uint64_t value)
{
    AccessRecord record = AccessRecord::Of(AccessKind::kMsrWrite, index, 8, value);
    // A write a replay fails reaches no register.
    const bool stands = !replay_ || Replayed(record);
    const std::size_t position = Built().log.Append(record);
    Step();
    if (stands && !Built().msrs.Write(index, value)) {
        Built().log.SetNote(position, kUnknownMsrWrite);
        record.note = kUnknownMsrWrite;
        if (strict_) {
            Error("Hwacc_WriteMSR of unknown MSR " + HexText(index) + " (value " + HexText(value) + ")");
        }
    }
    // The trace's line once the note is known.
    if (recorder_) {
        Recorded(record);
    }
    return stands;
}

CpuidRegs Board::QueryCpuid(std::uint32_t leaf, std::uint32_t subleaf, bool *failed)
{
    auto guard = Lock();
    auto [regs, known] = Built().cpuid.Query(leaf, subleaf);
    AccessRecord record = AccessRecord::Of(AccessKind::kCpuid, leaf, subleaf);
    std::copy(regs.begin(), regs.end(), record.words.begin());
    if (!known) {
        record.note = "unknown leaf";
    }
    if (tracing_) [[unlikely]] {
        if (!Traced(record) && failed) {
            *failed = true;
        }
        std::copy_n(record.words.begin(), regs.size(), regs.begin());
    }
    Note(std::move(record));
    return regs;
}

bool Board::DeliverProgress(std::uintptr_t callback, const HwaccProgressRecord &progressRecord)
{
    ProgressReceiver receiver;
    {
        auto guard = Lock();
        AccessRecord record = AccessRecord::Of(AccessKind::kProgressCallback, callback);
        record.words = {progressRecord.dataBuffer,
                        progressRecord.offset,
                        progressRecord.length,
                        progressRecord.checksum,
                        progressRecord.operation,
                        0,
                        0};
        if (tracing_) [[unlikely]] {
            if (!Traced(record)) {
                // Failed in the trace (or the replay stopped): not delivered.
                Note(std::move(record));
                return false;
            }
        }
        Note(std::move(record));
        progress_.push_back(ProgressEntry{callback, progressRecord});
        receiver = progressReceiver_;
    }
    // Outside the lock: the receiver is the host's code.
    if (receiver) {
        receiver(callback, progressRecord);
    }
    return true;
}

std::uint64_t Board::AllocatePhysical(std::uint32_t size, std::uintptr_t *release)
{
    auto guard = Lock();
    AccessRecord record = AccessRecord::Of(AccessKind::kAllocate, 0, 0, 0, size);
    auto place = Built().allocator.Place(size);
    if (!place) {
        record.note = "pool exhausted";
    } else if (Built().faults.AllocationFails(*place, size)) {
        record.note = "fault: allocation refused";
        place.reset();
    }
    if (!place) {
        record.failed = true;
        if (tracing_) [[unlikely]] {
            Traced(record);
        }
        Note(std::move(record));
        return 0;
    }
    Allocation block = Built().allocator.Take(*place, size);
    Built().memory.Zero(block.physical, size);
    record.address = block.physical;
    record.value = block.release;
    if (tracing_) [[unlikely]] {
        if (!Traced(record)) {
            // Where the trace's allocation failed, the caller gets none.
            Built().allocator.Give(block.release);
            Note(std::move(record));
            return 0;
        }
    }
    if (release) {
        *release = block.release;
    }
    Note(std::move(record));
    return block.physical;
}

bool Board::FreePhysical(std::uintptr_t release)
{
    auto guard = Lock();
    AccessRecord record = AccessRecord::Of(AccessKind::kFree, 0, 0, release);
    if (auto block = Built().allocator.Give(release)) {
        record.address = block->physical;
        record.length = block->size;
    } else {
        record.failed = true;
        record.note = "unknown release value";
        ++badFrees_;
        Error("FreePhysMemory of unknown or freed block " + HexText(release));
    }
    bool stands = true;
    if (tracing_) [[unlikely]] {
        stands = Traced(record);
    }
    Note(std::move(record));
    return stands;
}

void Board::OutputDebugString(const char *text)
{
    auto guard = Lock();
    Built().debug.Append(text ? text : "");
}

void Board::Sleep(std::uint32_t milliseconds)
{
    auto guard = Lock();
    Built().clock.Advance(milliseconds);
}

std::uint32_t Board::TickCount()
{
    auto guard = Lock();
    return Built().clock.Tick();
}

bool Board::FirmwareTableServiceAvailable()
{
    auto guard = Lock();
    return Built().firmwareTables.Available();
}

std::uint32_t Board::FirmwareTable(std::uint32_t provider, std::uint32_t id, void *buffer, std::uint32_t size)
{
    auto guard = Lock();
    AccessRecord record = AccessRecord::Of(AccessKind::kFirmwareTable, id, size, provider);
    auto table = Built().firmwareTables.Find(provider, id);
    std::uint32_t result = 0;
    if (!table) {
        record.failed = true;
        record.note = "no such table";
    } else {
        result = static_cast<std::uint32_t>(table->size());
        if (buffer && size >= result) {
            std::memcpy(buffer, table->data(), result);
        } else {
            record.note = "buffer too small";
        }
    }
    record.length = result;
    if (tracing_) [[unlikely]] {
        if (!Traced(record)) {
            result = 0;
        }
    }
    Note(std::move(record));
    return result;
}

bool Board::Traced(AccessRecord &record)
{
    const bool stands = !replay_ || Replayed(record);
    if (recorder_) {
        Recorded(record);
    }
    return stands;
}

bool Board::Replayed(AccessRecord &record)
{
    TraceReplay::Outcome outcome = replay_->Match(record);
    if (outcome.stop && replayStopReceiver_) {
        // Under the board's lock: a host that ends the run here (flushes
        // its output, exits) sees no later access.
        replayStopReceiver_(*outcome.stop);
    }
    return outcome.stands;
}

void Board::Recorded(const AccessRecord &record)
{
    if (auto failure = recorder_->Write(record)) {
        Error(*failure);
    }
}

std::optional<std::string> Board::StartRecording(const std::filesystem::path &path)
{
    auto guard = Lock();
    std::optional<std::string> failure = StopRecording();
    std::string error;
    recorder_ = TraceRecorder::Open(path, error);
    UpdateTracing();
    if (!recorder_) {
        return error;
    }
    if (failure) {
        Error(*failure);
    }
    return std::nullopt;
}

std::optional<std::string> Board::StopRecording()
{
    auto guard = Lock();
    if (!recorder_) {
        return std::nullopt;
    }
    std::optional<std::string> failure = recorder_->Close();
    recorder_.reset();
    UpdateTracing();
    return failure;
}

std::optional<std::string> Board::StartReplay(const std::filesystem::path &path)
{
    std::string error;
    return StartParsedReplay(TraceReplay::Load(path, error), error);
}

std::optional<std::string> Board::StartReplayOf(std::string_view text, const std::string &name)
{
    std::string error;
    return StartParsedReplay(TraceReplay::FromText(text, name, error), error);
}

std::optional<std::string> Board::StartParsedReplay(std::unique_ptr<TraceReplay> replay, const std::string &error)
{
    if (!replay) {
        return error;
    }
    auto guard = Lock();
    replay_ = std::move(replay);
    UpdateTracing();
    return std::nullopt;
}

void Board::StopReplay()
{
    auto guard = Lock();
    replay_.reset();
    UpdateTracing();
}

std::optional<std::string> Board::FinishReplay() const
{
    std::lock_guard guard(mutex_);
    if (!replay_) {
        return std::nullopt;
    }
    return replay_->Finish();
}

void Board::SetReplayStopReceiver(ReplayStopReceiver receiver)
{
    auto guard = Lock();
    replayStopReceiver_ = std::move(receiver);
}

} // namespace sim
