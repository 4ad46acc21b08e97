/*
 * Carries out port, memory, MSR, CPUID, allocation and OS-service calls on the parts of the
 * simulated board. A hardware operation takes the lock, builds an access record, asks the armed
 * faults where it has any, acts on the part concerned and logs the record. Port and MSR writes are
 * logged before they take effect, while reads, mappings and allocations are logged once their
 * result is known. Releases that match nothing are counted and described for accounting() instead
 * of being thrown, and configure() replaces the contents of all the parts in one locked step.
 */
#include "sim/board/board.h"

#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// The longest result is "0x", 16 digits and the NUL, 19 characters in all, so 24 are enough.
std::string hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

// The language runs the initialisation of a local static once, even when several threads make the
// first call together.
Board &Board::instance()
{
    // Never destroyed: a module unloading late in process exit may still
    // reach the board.
    static Board *const board = new Board;
    return *board;
}

Board::Board()
{
    reset();
}

void Board::reset()
{
    configure(defaultProfile());
}

void Board::configure(const Profile &profile, const std::optional<std::filesystem::path> &stateFolder)
{
    // Held to the end, so an operation that takes the lock meets either the old board or the
    // finished new one.
    auto guard = lock();
    // Everything that can fail comes first, so a bad profile or state folder
    // leaves the board as it was.
    for (const auto &blob : profile.memory) {
        // The first test keeps the subtraction in the second from wrapping, and no sum is formed
        // that could overflow. A blob ending exactly at kLimit is accepted.
        if (blob.address > PhysicalMemory::kLimit ||
            blob.bytes.size() > PhysicalMemory::kLimit - blob.address) {
            throw ProfileError("profile: memory blob at " + hex(blob.address) +
                               " lies beyond the decoded space");
        }
    }
    // The allocator and the state store are built as locals, so an exception from either leaves
    // the members untouched; they are moved or copied in further down.
    PhysAllocator allocator;
    if (profile.allocationPool) {
        allocator.configure(profile.allocationPool->base, profile.allocationPool->size);
    }
    StateStore state;
    state.attach(stateFolder);

    name_ = profile.name;
    ports_.clear();
    memory_.clear();
    msrs_.clear();
    cpuid_.clear();
    firmwareTables_.clear();
    // A new log also restores the initial enabled setting, which clear() would leave alone.
    log_ = AccessLog{};
    faults_.clear();
    clock_.reset(profile.clockStartMs);
    clock_.setQuantum(profile.tickQuantumMs);
    debug_.clear();
    progress_.clear();
    progressReceiver_ = nullptr;
    badUnmaps_ = badFrees_ = 0;
    errors_.clear();
    state_ = std::move(state);

    allocator_ = allocator;
    for (const auto &entry : profile.cpuid) {
        cpuid_.set(entry.leaf, entry.subleaf, entry.regs);
    }
    for (const auto &entry : profile.msr) {
        msrs_.set(entry.index, entry.value);
    }
    // A new latch is made each time, so a reference taken from profilePorts() before this call no
    // longer refers to the board's latch.
    profilePorts_ = std::make_shared<LatchDevice>();
    for (const auto &entry : profile.ports) {
        // One byte goes to each port, lowest first: value 0x1234 with size 2 at port 0x80 puts
        // 0x34 at 0x80 and 0x12 at 0x81.
        for (std::uint32_t i = 0; i < entry.size; ++i) {
            profilePorts_->set(entry.port + i, static_cast<std::uint8_t>(entry.value >> (8 * i)),
                               entry.readOnly);
        }
        ports_.attach(entry.port, entry.port + entry.size - 1, profilePorts_, "profile");
    }
    for (const auto &blob : profile.memory) {
        memory_.write(blob.address, blob.bytes);
    }
    for (const auto &table : profile.firmwareTables) {
        firmwareTables_.set(table.provider, table.id, table.bytes);
    }
}

void Board::note(AccessRecord record)
{
    log_.append(std::move(record));
}

void Board::error(std::string text)
{
    errors_.push_back(std::move(text));
}

// Locks mutex_ directly because lock() is not const. The result holds copies, so it is a snapshot
// that later calls do not change.
Accounting Board::accounting() const
{
    std::lock_guard guard(mutex_);
    return Accounting{memory_.openMappings(), allocator_.open(), badUnmaps_, badFrees_, errors_};
}

void Board::setProgressReceiver(ProgressReceiver receiver)
{
    auto guard = lock();
    progressReceiver_ = std::move(receiver);
}

std::uint32_t Board::readPort(std::uint32_t port, std::uint32_t size)
{
    auto guard = lock();
    AccessRecord record = AccessRecord::of(AccessKind::PortRead, port, size);
    std::uint32_t value = 0;
    // A forced read never reaches the device, so it has no side effects there; the value is cut to
    // the width of the access.
    if (auto forced = faults_.portRead(port)) {
        value = *forced & PortSpace::sizeMask(size);
        record.note = "fault: forced read";
    } else {
        value = ports_.read(port, size);
        if (!ports_.deviceAt(port)) {
            record.note = "unclaimed port";
        }
    }
    // The record needs the value, so it is logged after the device has answered; any access the
    // device makes meanwhile stands ahead of it in the log.
    record.value = value;
    note(std::move(record));
    return value;
}

void Board::writePort(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    writePortAs(AccessKind::PortWrite, port, value, size, nullptr);
}

void Board::writePortWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                                   const HwaccRegisterImage &registers)
{
    writePortAs(AccessKind::PortWriteRegisters, port, value, size, &registers);
}

// Serves both kinds of port write; a null registers pointer marks the plain one.
void Board::writePortAs(AccessKind kind, std::uint32_t port, std::uint32_t value, std::uint32_t size,
                        const HwaccRegisterImage *registers)
{
    auto guard = lock();
    // Masked before the record is built, so the log and the device see the same value.
    value &= PortSpace::sizeMask(size);
    AccessRecord record = AccessRecord::of(kind, port, size, value);
    if (registers != nullptr) {
        // The size comes from the source, so record.words must have room for the whole register
        // image.
        std::memcpy(record.words.data(), registers->word, sizeof registers->word);
    }
    // Asked once and kept, so the note in the log and the early return below cannot disagree.
    bool dropped = faults_.portWriteDropped(port);
    if (dropped) {
        record.note = "fault: write dropped";
    } else if (!ports_.deviceAt(port)) {
        record.note = "unclaimed port";
    }
    // Logged before the device sees it, so whatever the device does in turn
    // follows the write in the log.
    note(std::move(record));
    if (dropped) {
        return;
    }
    if (registers != nullptr) {
        ports_.writeWithRegisters(port, value, size, *registers);
    } else {
        ports_.write(port, value, size);
    }
}

void *Board::mapPhysical(std::uint64_t physical, std::uint32_t length, std::uintptr_t *handle)
{
    auto guard = lock();
    AccessRecord record = AccessRecord::of(AccessKind::Map, physical, 0, 0, length);
    const Mapping *mapping = nullptr;
    // The fault is asked first, so a refused request never creates a mapping that would count as
    // open. On either failure the caller gets null and *handle is left unwritten.
    if (faults_.mappingFails(physical, length)) {
        record.note = "fault: mapping refused";
    } else if (!(mapping = memory_.map(physical, length))) {
        record.note = "outside the decoded space";
    }
    if (!mapping) {
        record.failed = true;
        note(std::move(record));
        return nullptr;
    }
    if (handle) {
        *handle = mapping->handle;
    }
    // The handle is logged as the value here and in unmapPhysical, which lets a reader pair the
    // two records.
    record.value = mapping->handle;
    note(std::move(record));
    return mapping->linear;
}

void Board::unmapPhysical(std::uintptr_t handle, void *linear)
{
    auto guard = lock();
    AccessRecord record = AccessRecord::of(AccessKind::Unmap, 0, 0, handle);
    // Looked up before the unmap, while the entry is still listed. A known handle with the wrong
    // pointer therefore logs its address and length, yet is marked as failed.
    for (const auto &open : memory_.openMappings()) {
        if (open.handle == handle) {
            record.address = open.physical;
            record.length = open.length;
        }
    }
    if (!memory_.unmap(handle, linear)) {
        record.failed = true;
        record.note = "unknown mapping";
        ++badUnmaps_;
        error("UnmapPhysicalMemory of unknown handle " + hex(handle) + " / pointer " +
              hex(reinterpret_cast<std::uintptr_t>(linear)));
    }
    note(std::move(record));
}

std::uint64_t Board::readMsr(std::uint32_t index)
{
    auto guard = lock();
    MsrAccess access = msrs_.read(index);
    AccessRecord record = AccessRecord::of(AccessKind::MsrRead, index, 8, access.value);
    if (!access.known) {
        record.note = "unknown MSR";
    }
    note(std::move(record));
    return access.value;
}

void Board::writeMsr(std::uint32_t index, std::uint64_t value)
{
    auto guard = lock();
    AccessRecord record = AccessRecord::of(AccessKind::MsrWrite, index, 8, value);
    if (!msrs_.holds(index)) {
        record.note = "unknown MSR: write ignored";
    }
    // Logged first so that a device's own accesses follow the write.
    note(std::move(record));
    msrs_.write(index, value);
}

CpuidRegs Board::queryCpuid(std::uint32_t leaf, std::uint32_t subleaf)
{
    auto guard = lock();
    auto [regs, known] = cpuid_.query(leaf, subleaf);
    // The subleaf travels in the record's width field, and the four registers fill the first four
    // words.
    AccessRecord record = AccessRecord::of(AccessKind::Cpuid, leaf, subleaf);
    std::copy(regs.begin(), regs.end(), record.words.begin());
    if (!known) {
        record.note = "unknown leaf";
    }
    note(std::move(record));
    return regs;
}

void Board::deliverProgress(std::uintptr_t callback, const HwaccProgressRecord &progressRecord)
{
    ProgressReceiver receiver;
    {
        auto guard = lock();
        AccessRecord record = AccessRecord::of(AccessKind::ProgressCallback, callback);
        record.words = {progressRecord.dataBuffer,
                        progressRecord.offset,
                        progressRecord.length,
                        progressRecord.checksum,
                        progressRecord.operation,
                        0,
                        0};
        note(std::move(record));
        progress_.push_back(ProgressEntry{callback, progressRecord});
        // Copied under the lock, so another thread may replace the receiver while this one is
        // being called. A caller that already holds the recursive lock keeps it during the call.
        receiver = progressReceiver_;
    }
    // Outside the lock: the receiver is the host's code.
    if (receiver) {
        receiver(callback, progressRecord);
    }
}

std::uint64_t Board::allocatePhysical(std::uint32_t size, std::uintptr_t *release)
{
    auto guard = lock();
    AccessRecord record = AccessRecord::of(AccessKind::Allocate, 0, 0, 0, size);
    // The place is chosen first so that the fault can judge it by address and size; the block is
    // taken only after that.
    auto place = allocator_.place(size);
    if (!place) {
        record.note = "pool exhausted";
    } else if (faults_.allocationFails(*place, size)) {
        record.note = "fault: allocation refused";
        // Emptying place sends a refused allocation down the same failure path as an exhausted
        // pool: 0 is returned and *release is not written.
        place.reset();
    }
    if (!place) {
        record.failed = true;
        note(std::move(record));
        return 0;
    }
    Allocation block = allocator_.take(*place, size);
    // Cleared on each allocation, so bytes written earlier at these addresses do not show through.
    memory_.zero(block.physical, size);
    if (release) {
        *release = block.release;
    }
    record.address = block.physical;
    record.value = block.release;
    note(std::move(record));
    return block.physical;
}

void Board::freePhysical(std::uintptr_t release)
{
    auto guard = lock();
    AccessRecord record = AccessRecord::of(AccessKind::Free, 0, 0, release);
    // A successful give returns the block, whose address and size complete the record; the caller
    // passes only the release value.
    if (auto block = allocator_.give(release)) {
        record.address = block->physical;
        record.length = block->size;
    } else {
        record.failed = true;
        record.note = "unknown release value";
        ++badFrees_;
        error("FreePhysMemory of unknown or freed block " + hex(release));
    }
    note(std::move(record));
}

void Board::outputDebugString(const char *text)
{
    auto guard = lock();
    // A null text is captured as an empty one, since building a std::string from null is
    // undefined.
    debug_.append(text ? text : "");
}

// Moves the virtual clock on by the requested time; the call is not logged.
void Board::sleep(std::uint32_t milliseconds)
{
    auto guard = lock();
    clock_.advance(milliseconds);
}

std::uint32_t Board::tickCount()
{
    auto guard = lock();
    return clock_.tick();
}

std::uint32_t Board::firmwareTable(std::uint32_t provider, std::uint32_t id, void *buffer, std::uint32_t size)
{
    auto guard = lock();
    // The record holds the table id as address, the buffer size as width and the provider as
    // value.
    AccessRecord record = AccessRecord::of(AccessKind::FirmwareTable, id, size, provider);
    auto table = firmwareTables_.find(provider, id);
    std::uint32_t result = 0;
    if (!table) {
        record.failed = true;
        record.note = "no such table";
    } else {
        // The full size is returned whether or not anything is copied. For a 36-byte table, a call
        // with a null buffer returns 36, and a second call with 36 bytes of room gets the data.
        result = static_cast<std::uint32_t>(table->size());
        if (buffer && size >= result) {
            std::memcpy(buffer, table->data(), result);
        } else {
            record.note = "buffer too small";
        }
    }
    record.length = result;
    note(std::move(record));
    return result;
}

} // namespace sim
