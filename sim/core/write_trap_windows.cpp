// Pages protected with VirtualProtect; a write to one raises an access
// violation, which a vectored exception handler lets through when a trap
// holds the address and passes on otherwise.
#include "sim/core/write_trap.h"

#include <windows.h>

namespace sim {

namespace {

LONG CALLBACK OnFault(EXCEPTION_POINTERS *exception)
{
    const EXCEPTION_RECORD &record = *exception->ExceptionRecord;
    // ExceptionInformation[0] is 1 for a write, [1] the address written.
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2 &&
        record.ExceptionInformation[0] == 1 &&
        CatchWrite(static_cast<std::uintptr_t>(record.ExceptionInformation[1]))) {
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

namespace write_trap_system {

std::uintptr_t PageSize()
{
    static const std::uintptr_t size = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return static_cast<std::uintptr_t>(info.dwPageSize);
    }();
    return size;
}

bool Protect(std::uintptr_t first, std::uintptr_t end, bool readOnly)
{
    DWORD previous = 0;
    return VirtualProtect(reinterpret_cast<void *>(first), end - first,
                          readOnly ? PAGE_READONLY : PAGE_READWRITE, &previous) != 0;
}

bool InstallFaultHandler()
{
    return AddVectoredExceptionHandler(1, OnFault) != nullptr;
}

} // namespace write_trap_system

} // namespace sim
