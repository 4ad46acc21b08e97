// An I/O object for chip tests: it records every access in order and
// answers reads from per-address scripts (the last answer repeats; an
// address without a script reads 0), so that a chip's sequence can be
// checked without a board.
#ifndef CHIPS_TESTS_RECORDING_IO_H
#define CHIPS_TESTS_RECORDING_IO_H

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <vector>

#include "chips/register_io.h"
#include "platform/hardware_status.h"

struct IoAccess {
    enum Kind : std::uint8_t { kPortIn, kPortOut, kMsrRead, kMsrWrite, kMemoryRead, kMemoryWrite } kind;
    std::uint32_t address;
    std::uint64_t value;
    bool operator==(const IoAccess &) const = default;
};

inline void PrintTo(const IoAccess &a, std::ostream *out)
{
    static const char *const kNames[] = {"in", "out", "rdmsr", "wrmsr", "read", "write"};
    *out << kNames[a.kind] << std::hex << " 0x" << a.address << " = 0x" << a.value;
}

class RecordingIo final : public RegisterIo {
public:
    // Reads of port (or MSR, or memory address) answer these, in turn.
    void Answer(std::uint32_t address, std::vector<std::uint64_t> values)
    {
        for (std::uint64_t v : values)
            answers_[address].push_back(v);
    }
    // Memory accesses at address fail (kStatusInvalidParameter).
    void FailMemory(std::uint32_t address) { failing_[address] = true; }

    const std::vector<IoAccess> &Accesses() const { return accesses_; }
    std::vector<IoAccess> Of(IoAccess::Kind kind) const
    {
        std::vector<IoAccess> out;
        for (const IoAccess &a : accesses_)
            if (a.kind == kind)
                out.push_back(a);
        return out;
    }
    void Clear() { accesses_.clear(); }

    std::uint8_t ReadPort(std::uint16_t port) override
    {
        return static_cast<std::uint8_t>(Next(IoAccess::kPortIn, port));
    }
    void WritePort(std::uint16_t port, std::uint8_t value) override
    {
        accesses_.push_back({IoAccess::kPortOut, port, value});
    }
    std::uint64_t ReadMsr(std::uint32_t index) override { return Next(IoAccess::kMsrRead, index); }
    void WriteMsr(std::uint32_t index, std::uint64_t value) override
    {
        accesses_.push_back({IoAccess::kMsrWrite, index, value});
    }
    std::uint32_t ReadMemory(std::uint32_t address, std::uint32_t, std::uint32_t *value) override
    {
        if (failing_[address])
            return kStatusInvalidParameter;
        *value = static_cast<std::uint32_t>(Next(IoAccess::kMemoryRead, address));
        return kStatusSuccess;
    }
    std::uint32_t WriteMemory(std::uint32_t address, std::uint32_t, std::uint32_t value) override
    {
        if (failing_[address])
            return kStatusInvalidParameter;
        accesses_.push_back({IoAccess::kMemoryWrite, address, value});
        return kStatusSuccess;
    }

private:
    std::uint64_t Next(IoAccess::Kind kind, std::uint32_t address)
    {
        std::uint64_t value = 0;
        std::deque<std::uint64_t> &queue = answers_[address];
        if (!queue.empty()) {
            value = queue.front();
            if (queue.size() > 1)
                queue.pop_front();
        }
        accesses_.push_back({kind, address, value});
        return value;
    }

    std::vector<IoAccess> accesses_;
    std::map<std::uint32_t, std::deque<std::uint64_t>> answers_;
    std::map<std::uint32_t, bool> failing_;
};

#endif
