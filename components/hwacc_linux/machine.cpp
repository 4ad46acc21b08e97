#include "components/hwacc_linux/machine.h"

#include <cerrno>
#include <cpuid.h>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/io.h>
#include <unistd.h>

extern "C" void HwaccOutWithRegisters(const uint32_t *words, uint32_t port, uint32_t value);

namespace hwacc_linux {
namespace {

std::string MachineError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

inline uint8_t InByte(uint16_t port)
{
    uint8_t value;
    __asm__ volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline uint32_t InDword(uint16_t port)
{
    uint32_t value;
    __asm__ volatile("inl %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void OutByte(uint16_t port, uint8_t value)
{
    __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

inline void OutDword(uint16_t port, uint32_t value)
{
    __asm__ volatile("outl %0, %1" : : "a"(value), "Nd"(port));
}

// The calling thread held on the processor it runs on for one MSR access.
class PinnedToCurrentCpu {
public:
    PinnedToCurrentCpu()
    {
        cpu_ = sched_getcpu();
        if (cpu_ < 0 || sched_getaffinity(0, sizeof saved_, &saved_) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu_, &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~PinnedToCurrentCpu()
    {
        if (pinned_)
            sched_setaffinity(0, sizeof saved_, &saved_);
    }
    PinnedToCurrentCpu(const PinnedToCurrentCpu &) = delete;
    PinnedToCurrentCpu &operator=(const PinnedToCurrentCpu &) = delete;
    int Cpu() const { return cpu_; }
    bool Pinned() const { return pinned_; }

private:
    int cpu_ = -1;
    bool pinned_ = false;
    cpu_set_t saved_{};
};

// Ports are 1 or 4 bytes wide, all of them inside the 64 KiB port space.
bool PortAccessFits(uint32_t port, uint32_t size, std::string &reason)
{
    if (size != 1 && size != 4) {
        reason = "size " + std::to_string(size) + " is not 1 or 4";
        return false;
    }
    if (port > 0xFFFF || port + size > 0x10000) {
        reason = "port beyond 0xFFFF";
        return false;
    }
    return true;
}

} // namespace

bool Machine::PortFile(std::string &reason)
{
    if (portFd_ >= 0)
        return true;
    const std::string path = root_ + "/dev/port";
    portFd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (portFd_ < 0) {
        reason = MachineError(path);
        return false;
    }
    return true;
}

bool Machine::PortPermission(uint32_t port, uint32_t size, std::string &reason)
{
    // The I/O privilege level and the port bitmap belong to the calling
    // thread, so each thread asks for its own.
    static thread_local bool ioplDone = false;
    if (ioplDone)
        return true;
    if (port + size <= 0x400) {
        if (ioperm(port, size, 1) == 0)
            return true;
        reason = MachineError("ioperm") + " (run as root)";
        return false;
    }
    if (iopl(3) == 0) {
        ioplDone = true;
        return true;
    }
    reason = MachineError("iopl") + " (run as root)";
    return false;
}

bool Machine::ReadPort(uint32_t port, uint32_t size, uint32_t &value, std::string &reason)
{
    if (!PortAccessFits(port, size, reason))
        return false;
    if (!root_.empty()) {
        if (!PortFile(reason))
            return false;
        uint8_t bytes[4] = {};
        const ssize_t got = ::pread(portFd_, bytes, size, off_t(port));
        if (got != ssize_t(size)) {
            reason = got < 0 ? MachineError(root_ + "/dev/port") : "short read of " + root_ + "/dev/port";
            return false;
        }
        value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        return true;
    }
    if (!PortPermission(port, size, reason))
        return false;
    value = size == 1 ? InByte(uint16_t(port)) : InDword(uint16_t(port));
    return true;
}

bool Machine::WritePort(uint32_t port, uint32_t size, uint32_t value, std::string &reason)
{
    if (!PortAccessFits(port, size, reason))
        return false;
    if (!root_.empty()) {
        if (!PortFile(reason))
            return false;
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        const ssize_t put = ::pwrite(portFd_, bytes, size, off_t(port));
        if (put != ssize_t(size)) {
            reason = put < 0 ? MachineError(root_ + "/dev/port") : "short write of " + root_ + "/dev/port";
            return false;
        }
        return true;
    }
    if (!PortPermission(port, size, reason))
        return false;
    if (size == 1)
        OutByte(uint16_t(port), uint8_t(value));
    else
        OutDword(uint16_t(port), value);
    return true;
}

bool Machine::WritePortWithRegisters(uint32_t port, uint8_t value, const uint32_t words[7], std::string &reason)
{
    // Under a root the registers only reach the trace.
    if (!root_.empty())
        return WritePort(port, 1, value, reason);
    if (port > 0xFFFF) {
        reason = "port beyond 0xFFFF";
        return false;
    }
    if (!PortPermission(port, 1, reason))
        return false;
    HwaccOutWithRegisters(words, port, value);
    return true;
}

bool Machine::MsrTransfer(uint32_t index, uint64_t &value, bool write, std::string &reason)
{
    const PinnedToCurrentCpu pin;
    if (pin.Cpu() < 0) {
        reason = MachineError("sched_getcpu");
        return false;
    }
    if (!pin.Pinned()) {
        reason = MachineError("sched_setaffinity");
        return false;
    }
    const std::string path = root_ + "/dev/cpu/" + std::to_string(pin.Cpu()) + "/msr";
    const int fd = ::open(path.c_str(), (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        reason = errno == ENOENT ? path + ": msr module not loaded: modprobe msr" : MachineError(path);
        return false;
    }
    const ssize_t done = write ? ::pwrite(fd, &value, sizeof value, off_t(index))
                               : ::pread(fd, &value, sizeof value, off_t(index));
    const int error = errno;
    ::close(fd);
    if (done != ssize_t(sizeof value)) {
        errno = error;
        reason = done < 0 ? MachineError(path) : "short transfer on " + path;
        return false;
    }
    return true;
}

bool Machine::ReadMsr(uint32_t index, uint64_t &value, std::string &reason)
{
    return MsrTransfer(index, value, false, reason);
}

bool Machine::WriteMsr(uint32_t index, uint64_t value, std::string &reason)
{
    return MsrTransfer(index, value, true, reason);
}

void Machine::Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4])
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subleaf, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
}

} // namespace hwacc_linux
