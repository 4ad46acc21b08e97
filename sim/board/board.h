// The simulated board: one per process, made from the built-in profile on
// first use. The Hwacc and OS-service shims call its operations; tests
// reach its parts to install devices, arm faults and read what happened.
#ifndef SIM_BOARD_BOARD_H
#define SIM_BOARD_BOARD_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hwacc.h"
#include "sim/board/access_log.h"
#include "sim/board/cpuid_table.h"
#include "sim/board/debug_capture.h"
#include "sim/board/faults.h"
#include "sim/board/firmware_tables.h"
#include "sim/board/latch_device.h"
#include "sim/board/msr_space.h"
#include "sim/board/phys_allocator.h"
#include "sim/board/physical_memory.h"
#include "sim/board/port_space.h"
#include "sim/board/profile.h"
#include "sim/board/state_store.h"
#include "sim/board/virtual_clock.h"

namespace sim {

// Resources still held and releases that did not match anything.
struct Accounting {
    std::vector<Mapping> openMappings;
    std::vector<Allocation> openAllocations;
    std::uint32_t badUnmaps = 0; // unknown handle, or pointer not the mapping's
    std::uint32_t badFrees = 0;  // unknown release value or double free
    std::vector<std::string> errors;

    bool clean() const
    {
        return openMappings.empty() && openAllocations.empty() && badUnmaps == 0 && badFrees == 0;
    }
};

struct ProgressEntry {
    std::uintptr_t callback = 0;
    HwaccProgressRecord record{};
};

using ProgressReceiver = std::function<void(std::uintptr_t callback, const HwaccProgressRecord &record)>;

class Board {
public:
    // The board of this process (made from the default profile on first use).
    static Board &instance();

    Board();
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    // Rebuilds the board from profile: every device, byte, register, fault,
    // log record, capture, timer, receiver and account is dropped first.
    // With a state folder, persisted state is loaded from it.
    void configure(const Profile &profile, const std::optional<std::filesystem::path> &stateFolder = {});
    // configure(defaultProfile()) without a state folder.
    void reset();

    // Hold this across several calls to make them one step; the board's own
    // operations take it themselves (it is recursive, so devices may call back).
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

    const std::string &name() const { return name_; }

    PortSpace &ports() { return ports_; }
    PhysicalMemory &memory() { return memory_; }
    MsrSpace &msrs() { return msrs_; }
    CpuidTable &cpuid() { return cpuid_; }
    PhysAllocator &allocator() { return allocator_; }
    FirmwareTables &firmwareTables() { return firmwareTables_; }
    StateStore &state() { return state_; }
    AccessLog &log() { return log_; }
    Faults &faults() { return faults_; }
    VirtualClock &clock() { return clock_; }
    DebugCapture &debug() { return debug_; }
    // The latch holding the profile's fixed port values.
    LatchDevice &profilePorts() { return *profilePorts_; }

    Accounting accounting() const;
    const std::vector<ProgressEntry> &progress() const { return progress_; }
    void setProgressReceiver(ProgressReceiver receiver);

    // Hwacc operations, each appended to the log.
    std::uint32_t readPort(std::uint32_t port, std::uint32_t size);
    void writePort(std::uint32_t port, std::uint32_t value, std::uint32_t size);
    void writePortWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                                const HwaccRegisterImage &registers);
    void *mapPhysical(std::uint64_t physical, std::uint32_t length, std::uintptr_t *handle);
    void unmapPhysical(std::uintptr_t handle, void *linear);
    std::uint64_t readMsr(std::uint32_t index);
    void writeMsr(std::uint32_t index, std::uint64_t value);
    CpuidRegs queryCpuid(std::uint32_t leaf, std::uint32_t subleaf);
    void deliverProgress(std::uintptr_t callback, const HwaccProgressRecord &record);
    std::uint64_t allocatePhysical(std::uint32_t size, std::uintptr_t *release);
    void freePhysical(std::uintptr_t release);

    // OS services.
    void outputDebugString(const char *text);
    void sleep(std::uint32_t milliseconds);
    std::uint32_t tickCount();
    // GetSystemFirmwareTable: the table size (0 when absent); copies only when it fits.
    std::uint32_t firmwareTable(std::uint32_t provider, std::uint32_t id, void *buffer, std::uint32_t size);

private:
    // A port write, with the register image when one was passed.
    void writePortAs(AccessKind kind, std::uint32_t port, std::uint32_t value, std::uint32_t size,
                     const HwaccRegisterImage *registers);
    void note(AccessRecord record);
    void error(std::string text);

    mutable std::recursive_mutex mutex_;
    std::string name_;
    PortSpace ports_;
    PhysicalMemory memory_;
    MsrSpace msrs_;
    CpuidTable cpuid_;
    PhysAllocator allocator_;
    FirmwareTables firmwareTables_;
    StateStore state_;
    AccessLog log_;
    Faults faults_;
    VirtualClock clock_;
    DebugCapture debug_;
    std::shared_ptr<LatchDevice> profilePorts_;
    std::vector<ProgressEntry> progress_;
    ProgressReceiver progressReceiver_;
    std::uint32_t badUnmaps_ = 0;
    std::uint32_t badFrees_ = 0;
    std::vector<std::string> errors_;
};

} // namespace sim

#endif
