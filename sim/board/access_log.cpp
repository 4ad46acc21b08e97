/*
 * Keeps the board's accesses in the order they were appended, picks records out by kind, port or
 * predicate, and turns them into text. The free functions at the end build records with the same
 * field layout the board logs, so that expected and logged accesses can be compared with
 * operator==.
 */
#include "sim/board/access_log.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace sim {

namespace {

struct KindName {
    AccessKind kind;
    std::string_view name;
};

constexpr KindName kKindNames[] = {
    {AccessKind::PortRead, "GetPortVal"},
    {AccessKind::PortWrite, "SetPortVal"},
    {AccessKind::PortWriteRegisters, "SetPortValReg"},
    {AccessKind::Map, "MapPhysToLin"},
    {AccessKind::Unmap, "UnmapPhysicalMemory"},
    {AccessKind::MsrRead, "Hwacc_ReadMSR"},
    {AccessKind::MsrWrite, "Hwacc_WriteMSR"},
    {AccessKind::Cpuid, "Hwacc_Cpuid"},
    {AccessKind::ProgressCallback, "SEG32_CALLBACK"},
    {AccessKind::Allocate, "AllocatePhysMemory"},
    {AccessKind::Free, "FreePhysMemory"},
    {AccessKind::FirmwareTable, "GetSystemFirmwareTable"},
};

} // namespace

// Searches the table in order; a kind without a row gives "?" rather than an error.
std::string_view accessKindName(AccessKind kind)
{
    for (const auto &entry : kKindNames) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return "?";
}

// The note is left out, so a logged record marked "unclaimed port" still equals one built by
// portRead with the same values.
bool AccessRecord::operator==(const AccessRecord &other) const
{
    return kind == other.kind && address == other.address && width == other.width && value == other.value &&
           length == other.length && words == other.words && failed == other.failed;
}

std::string describe(const AccessRecord &record)
{
    char text[256];
    // The name goes through a std::string because %s needs a terminating NUL, which a string_view
    // does not promise.
    std::snprintf(text, sizeof text, "%s(addr=0x%llX width=%u value=0x%llX length=%u%s)",
                  std::string(accessKindName(record.kind)).c_str(),
                  static_cast<unsigned long long>(record.address), record.width,
                  static_cast<unsigned long long>(record.value), record.length,
                  record.failed ? " failed" : "");
    std::string out = text;
    // Only these kinds have their words filled in by the board, so the others are printed without
    // them.
    if (record.kind == AccessKind::Cpuid || record.kind == AccessKind::PortWriteRegisters ||
        record.kind == AccessKind::ProgressCallback) {
        out += " words=";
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
    return out << describe(record);
}

// While logging is disabled the record is dropped, not kept for later.
void AccessLog::append(AccessRecord record)
{
    if (enabled_) {
        records_.push_back(std::move(record));
    }
}

// Leaves the enabled setting as it was.
void AccessLog::clear()
{
    records_.clear();
}

void AccessLog::setEnabled(bool enabled)
{
    enabled_ = enabled;
}

// The lambda may hold kinds by reference because the other overload has finished with it before
// this one returns.
std::vector<AccessRecord> AccessLog::select(std::initializer_list<AccessKind> kinds) const
{
    return select([&](const AccessRecord &record) {
        return std::find(kinds.begin(), kinds.end(), record.kind) != kinds.end();
    });
}

// Returns copies in log order, which stay valid after the log grows or is cleared.
std::vector<AccessRecord> AccessLog::select(const std::function<bool(const AccessRecord &)> &keep) const
{
    std::vector<AccessRecord> out;
    std::copy_if(records_.begin(), records_.end(), std::back_inserter(out), keep);
    return out;
}

// Compares the starting port only: a 4-byte access at 0xCF8 is not found under 0xCF9.
std::vector<AccessRecord> AccessLog::port(std::uint32_t portNumber) const
{
    return select([&](const AccessRecord &record) {
        return (record.kind == AccessKind::PortRead || record.kind == AccessKind::PortWrite ||
                record.kind == AccessKind::PortWriteRegisters) &&
               record.address == portNumber;
    });
}

AccessRecord portRead(std::uint32_t port, std::uint32_t size, std::uint32_t value)
{
    return AccessRecord::of(AccessKind::PortRead, port, size, value);
}

AccessRecord portWrite(std::uint32_t port, std::uint32_t size, std::uint32_t value)
{
    return AccessRecord::of(AccessKind::PortWrite, port, size, value);
}

// MSR records carry a width of 8 bytes, as Board::readMsr and Board::writeMsr log them.
AccessRecord msrRead(std::uint32_t index, std::uint64_t value)
{
    return AccessRecord::of(AccessKind::MsrRead, index, 8, value);
}

AccessRecord msrWrite(std::uint32_t index, std::uint64_t value)
{
    return AccessRecord::of(AccessKind::MsrWrite, index, 8, value);
}

} // namespace sim
