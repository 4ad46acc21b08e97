// The operations of include/hwacc.h over the real machine. Each is served
// under the library's lock, recorded when a trace is asked for, and lets no
// exception out. A port or MSR access that fails or is refused returns 0; a
// port read then leaves all ones of its size (a floating bus), an MSR read
// leaves the caller's buffer as it was.
#pragma GCC visibility push(default)
#include "include/hwacc.h"
#pragma GCC visibility pop

#include <cstdio>
#include <string>

#include "components/hwacc_linux/library_state.h"

using hwacc_linux::LibraryState;
using hwacc_linux::State;
using hwacc_policy::Space;

namespace {

template <class Result, class Call>
Result Guarded(Result failure, Call &&call) noexcept
{
    try {
        LibraryState &state = State();
        const std::lock_guard<std::mutex> hold(state.mutex);
        return call(state);
    } catch (...) {
        return failure;
    }
}

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

uint32_t SizeMask(uint32_t size)
{
    return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1u;
}

} // namespace

extern "C" {

uint32_t GetPortVal(uint32_t port, uint32_t *value, uint32_t size)
{
    return Guarded(uint32_t{0}, [&](LibraryState &state) -> uint32_t {
        std::string note;
        uint32_t read = 0;
        const bool ok = state.Available(note) && state.machine.ReadPort(port, size, read, note);
        if (!ok) {
            if (note.rfind("unavailable", 0) != 0)
                state.Log("GetPortVal port " + Hex(port) + ": " + note);
            read = SizeMask(size);
        }
        if (value != nullptr)
            *value = size >= 4 ? read : ((*value & ~SizeMask(size)) | (read & SizeMask(size)));
        state.recorder.Line("GetPortVal", port, size, read, 0, nullptr, !ok, note);
        return ok ? 1u : 0u;
    });
}

uint32_t SetPortVal(uint32_t port, uint32_t value, uint32_t size)
{
    return Guarded(uint32_t{0}, [&](LibraryState &state) -> uint32_t {
        std::string note;
        value &= SizeMask(size);
        bool ok = state.WriteAllowed(Space::kPort, port, value, size, "SetPortVal", note);
        if (ok && !state.machine.WritePort(port, size, value, note)) {
            state.Log("SetPortVal port " + Hex(port) + ": " + note);
            ok = false;
        }
        state.recorder.Line("SetPortVal", port, size, value, 0, nullptr, !ok, note);
        return ok ? 1u : 0u;
    });
}

uint32_t SetPortValReg(uint16_t port, uint8_t value, uint8_t size, HwaccRegisterImage regs)
{
    return Guarded(uint32_t{0}, [&](LibraryState &state) -> uint32_t {
        std::string note;
        bool ok = size == 1;
        if (!ok)
            note = "size " + std::to_string(size) + " is not 1";
        ok = ok && state.WriteAllowed(Space::kPort, port, value, 1, "SetPortValReg", note);
        if (ok && !state.machine.WritePortWithRegisters(port, value, regs.word, note)) {
            state.Log("SetPortValReg port " + Hex(port) + ": " + note);
            ok = false;
        }
        state.recorder.Line("SetPortValReg", port, size, value, 0, regs.word, !ok, note);
        return ok ? 1u : 0u;
    });
}

void *MapPhysToLin(uintptr_t physical, uint32_t length, uintptr_t *handle)
{
    return Guarded(static_cast<void *>(nullptr), [&](LibraryState &state) -> void * {
        hwacc_linux::PhysicalMemory::Mapping mapping;
        std::string note;
        const bool ok = state.memory.Map(physical, length, state.MappingShared(physical, length), mapping, note);
        if (!ok)
            state.LogOnce("MapPhysToLin " + std::to_string(length) + " bytes at physical " + Hex(physical) +
                          " refused: " + note);
        else if (!mapping.shared)
            note = "private copy";
        if (handle != nullptr)
            *handle = ok ? mapping.handle : 0;
        state.recorder.Line("MapPhysToLin", physical, 0, ok ? mapping.handle : 0, length, nullptr, !ok, note);
        return ok ? mapping.linear : nullptr;
    });
}

uint32_t UnmapPhysicalMemory(uintptr_t handle, void *linear)
{
    return Guarded(uint32_t{0}, [&](LibraryState &state) -> uint32_t {
        uint64_t physical = 0;
        uint32_t length = 0;
        std::string note;
        const bool ok = state.memory.Unmap(handle, linear, physical, length, note);
        if (!ok)
            state.Log("UnmapPhysicalMemory handle " + Hex(handle) + ": " + note);
        state.recorder.Line("UnmapPhysicalMemory", physical, 0, handle, length, nullptr, !ok, note);
        return ok ? 1u : 0u;
    });
}

uint32_t Hwacc_ReadMSR(uint32_t index, uint32_t *value)
{
    return Guarded(uint32_t{0}, [&](LibraryState &state) -> uint32_t {
        std::string note;
        uint64_t read = 0;
        const bool ok = state.Available(note) && state.machine.ReadMsr(index, read, note);
        if (!ok && note.rfind("unavailable", 0) != 0)
            state.Log("Hwacc_ReadMSR " + Hex(index) + ": " + note);
        if (ok && value != nullptr) {
            value[0] = uint32_t(read);
            value[1] = uint32_t(read >> 32);
        }
        state.recorder.Line("Hwacc_ReadMSR", index, 8, read, 0, nullptr, !ok, note);
        return ok ? 1u : 0u;
    });
}

uint32_t Hwacc_WriteMSR(uint32_t index, uint32_t *value)
{
    if (value == nullptr)
        return 0;
    return Guarded(uint32_t{0}, [&](LibraryState &state) -> uint32_t {
        std::string note;
        const uint64_t written = uint64_t{value[0]} | uint64_t{value[1]} << 32;
        bool ok = state.WriteAllowed(Space::kMsr, index, written, 1, "Hwacc_WriteMSR", note);
        if (ok && !state.machine.WriteMsr(index, written, note)) {
            state.Log("Hwacc_WriteMSR " + Hex(index) + ": " + note);
            ok = false;
        }
        state.recorder.Line("Hwacc_WriteMSR", index, 8, written, 0, nullptr, !ok, note);
        return ok ? 1u : 0u;
    });
}

uint32_t Hwacc_Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t *regs)
{
    return Guarded(uint32_t{0}, [&](LibraryState &state) -> uint32_t {
        uint32_t words[7] = {};
        hwacc_linux::Machine::Cpuid(leaf, subleaf, words);
        if (regs != nullptr) {
            for (int i = 0; i < 4; ++i)
                regs[i] = words[i];
        }
        state.recorder.Line("Hwacc_Cpuid", leaf, subleaf, 0, 0, words, false, "");
        return 1u;
    });
}

void SEG32_CALLBACK(uintptr_t callback, HwaccProgressRecord record)
{
    using Routine = void (*)(HwaccProgressRecord);
    const Routine routine = Guarded(Routine{nullptr}, [&](LibraryState &state) -> Routine {
        const uint32_t words[7] = {record.dataBuffer, record.offset, record.length, record.checksum,
                                   record.operation, 0, 0};
        state.recorder.Line("SEG32_CALLBACK", callback, 0, 0, 0, words, callback == 0,
                            callback == 0 ? "no callback" : "");
        return reinterpret_cast<Routine>(callback);
    });
    // Outside the lock: the routine is the host's code.
    if (routine != nullptr)
        routine(record);
}

uintptr_t AllocatePhysMemory(uint32_t size, uintptr_t *release)
{
    return Guarded(uintptr_t{0}, [&](LibraryState &state) -> uintptr_t {
        uint64_t physical = 0;
        uintptr_t value = 0;
        std::string note;
        const bool ok = state.memory.Allocate(size, physical, value, note);
        if (!ok)
            state.LogOnce("AllocatePhysMemory " + std::to_string(size) + " bytes: " + note);
        if (release != nullptr)
            *release = value;
        state.recorder.Line("AllocatePhysMemory", physical, 0, value, size, nullptr, !ok, note);
        return ok ? uintptr_t(physical) : 0;
    });
}

void FreePhysMemory(uintptr_t release)
{
    Guarded(0, [&](LibraryState &state) -> int {
        uint64_t physical = 0;
        uint32_t size = 0;
        std::string note;
        const bool ok = state.memory.Free(release, physical, size, note);
        if (!ok)
            state.Log("FreePhysMemory " + Hex(release) + ": " + note);
        state.recorder.Line("FreePhysMemory", physical, 0, release, size, nullptr, !ok, note);
        return 0;
    });
}

} // extern "C"
