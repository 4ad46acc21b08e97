// Pages protected with mprotect; a write to one raises SIGSEGV, whose
// handler lets a trapped write through and hands every other fault to the
// handler that was there before (a sanitizer's, or the default action).
#include "sim/core/write_trap.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sim {

namespace {

struct sigaction gPrevious {};

void OnFault(int signal, siginfo_t *info, void *context)
{
    if (CatchWrite(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
        return;
    }
    if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
        gPrevious.sa_sigaction(signal, info, context);
    } else if (gPrevious.sa_handler == SIG_DFL || gPrevious.sa_handler == SIG_IGN) {
        // The faulting instruction runs again and the default action ends
        // the process, as it would have without this handler.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(SIGSEGV, &fallback, nullptr);
    } else {
        gPrevious.sa_handler(signal);
    }
}

} // namespace

namespace write_trap_system {

std::uintptr_t PageSize()
{
    static const auto size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

bool Protect(std::uintptr_t first, std::uintptr_t end, bool readOnly)
{
    return mprotect(reinterpret_cast<void *>(first), end - first,
                    readOnly ? PROT_READ : PROT_READ | PROT_WRITE) == 0;
}

bool InstallFaultHandler()
{
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGSEGV, &action, &gPrevious) == 0;
}

} // namespace write_trap_system

} // namespace sim
