// Ordered record of every hardware access the board served.
#ifndef SIM_CORE_ACCESS_LOG_H
#define SIM_CORE_ACCESS_LOG_H

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One kind per Hwacc operation, plus the firmware-table query of the OS services.
enum class AccessKind : std::uint8_t {
    kPortRead,           // GetPortVal
    kPortWrite,          // SetPortVal
    kPortWriteRegisters, // SetPortValReg
    kMap,                // MapPhysToLin
    kUnmap,              // UnmapPhysicalMemory
    kMsrRead,            // Hwacc_ReadMSR
    kMsrWrite,           // Hwacc_WriteMSR
    kCpuid,              // Hwacc_Cpuid
    kProgressCallback,   // SEG32_CALLBACK
    kAllocate,           // AllocatePhysMemory
    kFree,               // FreePhysMemory
    kFirmwareTable,      // GetSystemFirmwareTable
};

std::string_view AccessKindName(AccessKind kind);
// The kind of that name (AccessKindName's inverse); nothing for another text.
std::optional<AccessKind> AccessKindFromName(std::string_view name);

// address: port, physical address, MSR index, CPUID leaf, callback value,
//          firmware-table id.
// width:   access size in bytes (ports 1/2/4, MSR 8); CPUID: the subleaf.
// value:   value written or read; Map/Unmap: the handle; Allocate/Free: the
//          release value; FirmwareTable: the provider.
// length:  mapping length, allocation size, table size returned.
// words:   CPUID eax..edx, or the register image of SetPortValReg, or the
//          progress record (dataBuffer, offset, length, checksum, operation).
struct AccessRecord {
    AccessKind kind{};
    std::uint64_t address = 0;
    std::uint32_t width = 0;
    std::uint64_t value = 0;
    std::uint32_t length = 0;
    std::array<std::uint32_t, 7> words{};
    bool failed = false; // the operation failed (fault, bad handle, no memory)
    std::string note;    // why, when something was unusual ("unknown MSR", "fault")

    static AccessRecord Of(AccessKind kind, std::uint64_t address = 0, std::uint32_t width = 0,
                           std::uint64_t value = 0, std::uint32_t length = 0)
    {
        AccessRecord record;
        record.kind = kind;
        record.address = address;
        record.width = width;
        record.value = value;
        record.length = length;
        return record;
    }

    // Compares what reached the hardware; the note is ignored.
    bool operator==(const AccessRecord &other) const;
};

std::ostream &operator<<(std::ostream &out, const AccessRecord &record);
std::string Describe(const AccessRecord &record);

class AccessLog {
public:
    static constexpr std::size_t kNotKept = static_cast<std::size_t>(-1);

    // The record's position, or kNotKept while the log is switched off.
    std::size_t Append(AccessRecord record);
    // Adds a note to the record at position (ignored for kNotKept).
    void SetNote(std::size_t position, std::string note);
    void Clear();
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    const std::vector<AccessRecord> &Records() const { return records_; }
    std::vector<AccessRecord> Select(std::initializer_list<AccessKind> kinds) const;
    std::vector<AccessRecord> Select(const std::function<bool(const AccessRecord &)> &keep) const;
    // Port reads and writes of one port, in order.
    std::vector<AccessRecord> Port(std::uint32_t port) const;

private:
    std::vector<AccessRecord> records_;
    bool enabled_ = true;
};

// Short constructors for expected records in tests.
AccessRecord PortRead(std::uint32_t port, std::uint32_t size, std::uint32_t value);
AccessRecord PortWrite(std::uint32_t port, std::uint32_t size, std::uint32_t value);
AccessRecord MsrRead(std::uint32_t index, std::uint64_t value);
AccessRecord MsrWrite(std::uint32_t index, std::uint64_t value);

} // namespace sim

#endif
