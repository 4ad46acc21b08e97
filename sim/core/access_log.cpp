#include "sim/core/access_log.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace sim {

namespace {

struct AccessKindText {
    AccessKind kind;
    std::string_view name;
};

constexpr AccessKindText kAccessKindNames[] = {
    {AccessKind::kPortRead, "GetPortVal"},
    {AccessKind::kPortWrite, "SetPortVal"},
    {AccessKind::kPortWriteRegisters, "SetPortValReg"},
    {AccessKind::kMap, "MapPhysToLin"},
    {AccessKind::kUnmap, "UnmapPhysicalMemory"},
    {AccessKind::kMsrRead, "Hwacc_ReadMSR"},
    {AccessKind::kMsrWrite, "Hwacc_WriteMSR"},
    {AccessKind::kCpuid, "Hwacc_Cpuid"},
    {AccessKind::kProgressCallback, "SEG32_CALLBACK"},
    {AccessKind::kAllocate, "AllocatePhysMemory"},
    {AccessKind::kFree, "FreePhysMemory"},
    {AccessKind::kFirmwareTable, "GetSystemFirmwareTable"},
};

} // namespace

std::string_view AccessKindName(AccessKind kind)
{
    for (const auto &entry : kAccessKindNames) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return "?";
}

std::optional<AccessKind> AccessKindFromName(std::string_view name)
{
    for (const auto &entry : kAccessKindNames) {
        if (entry.name == name) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

// words is compared for every kind, so an expected CPUID record has to carry its register values
// to match.
bool AccessRecord::operator==(const AccessRecord &other) const
{
    return kind == other.kind && address == other.address && width == other.width && value == other.value &&
           length == other.length && words == other.words && failed == other.failed;
}

std::string Describe(const AccessRecord &record)
{
    // snprintf cuts off at the buffer size, so a longer line is shortened. PortRead(0x70, 1, 0x5A)
    // gives "GetPortVal(addr=0x70 width=1 value=0x5A length=0)".
    char text[256];
    std::snprintf(text, sizeof text, "%s(addr=0x%llX width=%u value=0x%llX length=%u%s)",
                  std::string(AccessKindName(record.kind)).c_str(),
                  static_cast<unsigned long long>(record.address), record.width,
                  static_cast<unsigned long long>(record.value), record.length,
                  record.failed ? " failed" : "");
    std::string out = text;
    if (record.kind == AccessKind::kCpuid || record.kind == AccessKind::kPortWriteRegisters ||
        record.kind == AccessKind::kProgressCallback) {
        out += " words=";
        // All seven words are printed, including those the kind leaves at zero.
        for (auto word : record.words) {
            std::snprintf(text, sizeof text, "%08X ", word);
            out += text;
        }
    }
    if (!record.note.empty()) {
        out += " [" + record.note + "]";
    }
    return out;
}

std::ostream &operator<<(std::ostream &out, const AccessRecord &record)
{
    return out << Describe(record);
}

std::size_t AccessLog::Append(AccessRecord record)
{
    if (!enabled_) {
        return kNotKept;
    }
    records_.push_back(std::move(record));
    return records_.size() - 1;
}

void AccessLog::SetNote(std::size_t position, std::string note)
{
    // kNotKept is the largest size_t, so this one test also turns it away.
    if (position < records_.size()) {
        records_[position].note = std::move(note);
    }
}

void AccessLog::Clear()
{
    records_.clear();
}

void AccessLog::SetEnabled(bool enabled)
{
    enabled_ = enabled;
}

std::vector<AccessRecord> AccessLog::Select(std::initializer_list<AccessKind> kinds) const
{
    return Select([&](const AccessRecord &record) {
        return std::find(kinds.begin(), kinds.end(), record.kind) != kinds.end();
    });
}

std::vector<AccessRecord> AccessLog::Select(const std::function<bool(const AccessRecord &)> &keep) const
{
    std::vector<AccessRecord> out;
    std::copy_if(records_.begin(), records_.end(), std::back_inserter(out), keep);
    return out;
}

std::vector<AccessRecord> AccessLog::Port(std::uint32_t portNumber) const
{
    // The kind test is needed because all kinds share the address field: MSR 0x70 would otherwise
    // match port 0x70. An access is found by its first port alone, so a 2-byte read at 0x70 does
    // not show up under 0x71.
    return Select([&](const AccessRecord &record) {
        return (record.kind == AccessKind::kPortRead || record.kind == AccessKind::kPortWrite ||
                record.kind == AccessKind::kPortWriteRegisters) &&
               record.address == portNumber;
    });
}

AccessRecord PortRead(std::uint32_t port, std::uint32_t size, std::uint32_t value)
{
    return AccessRecord::Of(AccessKind::kPortRead, port, size, value);
}

// The board logs a written value after masking it to the access size, so an expected record needs
// the masked value to compare equal.
AccessRecord PortWrite(std::uint32_t port, std::uint32_t size, std::uint32_t value)
{
    return AccessRecord::Of(AccessKind::kPortWrite, port, size, value);
}

AccessRecord MsrRead(std::uint32_t index, std::uint64_t value)
{
    return AccessRecord::Of(AccessKind::kMsrRead, index, 8, value);
}

AccessRecord MsrWrite(std::uint32_t index, std::uint64_t value)
{
    return AccessRecord::Of(AccessKind::kMsrWrite, index, 8, value);
}

} // namespace sim
