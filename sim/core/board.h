// The simulated board: one per process, made from the built-in profile on
// first use. The Hwacc and OS-service shims call its operations; tests
// reach its parts to install devices, arm faults and read what happened.
#ifndef SIM_CORE_BOARD_H
#define SIM_CORE_BOARD_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "include/hwacc.h"
#include "sim/core/machine.h"
#include "sim/core/profile.h"

namespace sim {

// Resources still held and releases that did not match anything.
struct AccountingReport {
    std::vector<Mapping> openMappings;
    std::vector<Allocation> openAllocations;
    std::uint32_t badUnmaps = 0; // unknown handle, or pointer not the mapping's
    std::uint32_t badFrees = 0;  // unknown release value or double free
    std::vector<std::string> errors;

    bool Clean() const
    {
        return openMappings.empty() && openAllocations.empty() && badUnmaps == 0 && badFrees == 0;
    }
};

struct ProgressEntry {
    std::uintptr_t callback = 0;
    HwaccProgressRecord record{};
};

using ProgressReceiver = std::function<void(std::uintptr_t callback, const HwaccProgressRecord &record)>;
using NoticeReceiver = std::function<void(const std::string &text)>;
using ReplayStopReceiver = std::function<void(const std::string &text)>;

class TraceRecorder;
class TraceReplay;

class Board {
public:
    // The board of this process (made from the default profile when first
    // used, unless configured first).
    static Board &Instance();

    Board();
    ~Board();
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    // Rebuilds the board from profile: every device, byte, register, fault,
    // log record, capture, timer, error, progress receiver and account is
    // dropped. With a state folder, persisted state is loaded from it. A
    // profile or state folder that fails leaves the board as it was. Strict
    // mode and the notice receiver stay.
    void Configure(const Profile &profile, const std::optional<std::filesystem::path> &stateFolder = {});
    // Configure(DefaultProfile()) without a state folder.
    void Reset();

    // Hold this across several calls to make them one step; the board's own
    // operations take it themselves (it is recursive, so devices may call back).
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(mutex_); }

    const std::string &Name() const { return name_; }

    Machine &GetMachine() { return Built(); }
    PortSpace &Ports() { return Built().ports; }
    PhysicalMemory &Memory() { return Built().memory; }
    MsrSpace &Msrs() { return Built().msrs; }
    CpuidSpace &Cpuid() { return Built().cpuid; }
    PhysAllocator &Allocator() { return Built().allocator; }
    FirmwareTableService &FirmwareTables() { return Built().firmwareTables; }
    StateStore &State() { return Built().state; }
    AccessLog &Log() { return Built().log; }
    AccessFaults &Faults() { return Built().faults; }
    VirtualClock &Clock() { return Built().clock; }
    DebugCapture &Debug() { return Built().debug; }

    // The device of type T the profile built; throws std::logic_error when
    // the board has none.
    template <class T>
    T &Get()
    {
        if (T *device = Built().Find<T>()) {
            return *device;
        }
        throw std::logic_error(std::string("the board has no device of type ") + typeid(T).name());
    }
    template <class T>
    T *Find()
    {
        return Built().Find<T>();
    }
    const std::vector<std::shared_ptr<Device>> &Devices() const { return Built().devices; }

    // Strict: a port no device claims and an MSR no device answers are
    // errors (see Errors()), so a wrong register number does not pass
    // unnoticed. Off by default; test fixtures turn it on.
    void SetStrict(bool strict);
    bool Strict() const { return strict_; }
    // Errors of the callers since the last configuration: bad releases,
    // unclaimed accesses in strict mode, requests a device refused.
    std::vector<std::string> Errors() const;
    std::vector<std::string> TakeErrors();
    // An error found outside the board's own operations (a shim's call that failed).
    void RecordError(std::string text);

    // Keeps what was stored: writes what devices still hold unstored and
    // gives the first failure to keep state since the last configuration
    // (its text names the folder, the file and the system's reason), or
    // nothing when all was kept.
    std::optional<std::string> KeepState();
    // A failure to keep state met by a shim's call to function (also an error).
    void RecordStateFailure(const std::string &function, const std::string &text);
    // Test hook, kept across configurations: called at every point at
    // which the process may die, after each access the board serves and
    // after each step of a state change (null: none).
    void SetStepHook(std::function<void()> hook);

    // Notices to the user (a state folder created, a profile without
    // devices), since the last configuration; also handed to the receiver.
    const std::vector<std::string> &Notices() const { return notices_; }
    void SetNoticeReceiver(NoticeReceiver receiver);

    AccountingReport Accounting() const;
    const std::vector<ProgressEntry> &Progress() const { return progress_; }
    void SetProgressReceiver(ProgressReceiver receiver);

    // Traces (sim/core/trace_text.h), kept across configurations. Recording
    // writes every access the board serves to the file at path (created or
    // emptied); the error's text when it cannot.
    std::optional<std::string> StartRecording(const std::filesystem::path &path);
    // Closes the trace: the first failure to write it, if any.
    std::optional<std::string> StopRecording();
    // Replays the trace at path: "PATH:LINE: reason" when it is none.
    std::optional<std::string> StartReplay(const std::filesystem::path &path);
    // The same from a trace's text, named name in the messages.
    std::optional<std::string> StartReplayOf(std::string_view text, const std::string &name);
    void StopReplay();
    // Nothing when no replay runs or every record of it was matched; the
    // first difference, or the first record left, otherwise.
    std::optional<std::string> FinishReplay() const;
    // Receives the first difference of a replay (null: none).
    void SetReplayStopReceiver(ReplayStopReceiver receiver);

    // Hwacc operations, each appended to the log. *failed set / false: a replay
    // answered that the operation failed (the trace's record says so, or
    // the replay stopped); what the board itself refused shows in the
    // answer as before (a null mapping, a zero address, the log).
    std::uint32_t ReadPort(std::uint32_t port, std::uint32_t size, bool *failed = nullptr);
    bool WritePort(std::uint32_t port, std::uint32_t value, std::uint32_t size);
    bool WritePortWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                                const HwaccRegisterImage &registers);
    void *MapPhysical(std::uint64_t physical, std::uint32_t length, std::uintptr_t *handle);
    bool UnmapPhysical(std::uintptr_t handle, void *linear);
    std::uint64_t ReadMsr(std::uint32_t index, bool *failed = nullptr);
    bool WriteMsr(std::uint32_t index, std::uint64_t value);
    CpuidRegs QueryCpuid(std::uint32_t leaf, std::uint32_t subleaf, bool *failed = nullptr);
    bool DeliverProgress(std::uintptr_t callback, const HwaccProgressRecord &record);
    std::uint64_t AllocatePhysical(std::uint32_t size, std::uintptr_t *release);
    bool FreePhysical(std::uintptr_t release);

    // OS services.
    void OutputDebugString(const char *text);
    void Sleep(std::uint32_t milliseconds);
    std::uint32_t TickCount();
    // Whether GetProcAddress finds GetSystemFirmwareTable.
    bool FirmwareTableServiceAvailable();
    // GetSystemFirmwareTable: the table size (0 when absent); copies only when it fits.
    std::uint32_t FirmwareTable(std::uint32_t provider, std::uint32_t id, void *buffer, std::uint32_t size);

private:
    // The board, made from the default profile when nothing configured it
    // yet (a host that configures it first pays for one build only).
    Machine &Built() const
    {
        if (!machine_) {
            const_cast<Board *>(this)->Reset();
        }
        return *machine_;
    }
    // A port write, with the register image when one was passed.
    bool WritePortAs(AccessKind kind, std::uint32_t port, std::uint32_t value, std::uint32_t size,
                     const HwaccRegisterImage *registers);
    void Note(AccessRecord &&record);
    // While a trace is recorded or replayed (one test on the hot path when
    // neither runs; out of line, so that the operations stay as small as
    // without it): matches the record against the replay, which may answer
    // or fail it, then writes it to the recording. Whether the access stands.
    [[gnu::cold, gnu::noinline]] bool Traced(AccessRecord &record);
    // Installs a parsed replay, or answers error when parsing failed.
    std::optional<std::string> StartParsedReplay(std::unique_ptr<TraceReplay> replay, const std::string &error);
    bool Replayed(AccessRecord &record);
    [[gnu::cold, gnu::noinline]] bool WriteMsrTraced(std::uint32_t index, std::uint64_t value);
    void Recorded(const AccessRecord &record);
    void UpdateTracing() { tracing_ = recorder_ != nullptr || replay_ != nullptr; }
    void Error(std::string text);
    void Notice(const std::string &text);
    void Step() const
    {
        if (stepHook_) {
            stepHook_();
        }
    }

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<Machine> machine_;
    std::string name_;
    bool strict_ = false;
    std::vector<std::string> errors_;
    std::optional<std::string> stateFailure_;
    std::function<void()> stepHook_;
    std::vector<std::string> notices_;
    NoticeReceiver noticeReceiver_;
    std::vector<ProgressEntry> progress_;
    ProgressReceiver progressReceiver_;
    std::uint32_t badUnmaps_ = 0;
    std::uint32_t badFrees_ = 0;
    bool tracing_ = false;
    std::unique_ptr<TraceRecorder> recorder_;
    std::unique_ptr<TraceReplay> replay_;
    ReplayStopReceiver replayStopReceiver_;
};

} // namespace sim

#endif
