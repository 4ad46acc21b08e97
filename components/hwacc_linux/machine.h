// The machine's own interfaces: I/O ports by the in/out instructions (or,
// under HWACC_ROOT, <root>/dev/port at the port's offset), MSRs through
// /dev/cpu/N/msr, CPUID.
//
// A register-image port write loads the general registers from the seven
// words (which word goes into which register: include/hwacc.h) and then
// writes the value's byte with "out dx, al".
#ifndef COMPONENTS_HWACC_LINUX_MACHINE_H
#define COMPONENTS_HWACC_LINUX_MACHINE_H

#include <cstdint>
#include <string>

namespace hwacc_linux {

class Machine {
public:
    // root: "" for the machine itself.
    explicit Machine(std::string root) : root_(std::move(root)) {}

    // false with the reason (errno text and what to do).
    bool ReadPort(uint32_t port, uint32_t size, uint32_t &value, std::string &reason);
    bool WritePort(uint32_t port, uint32_t size, uint32_t value, std::string &reason);
    bool WritePortWithRegisters(uint32_t port, uint8_t value, const uint32_t words[7], std::string &reason);
    bool ReadMsr(uint32_t index, uint64_t &value, std::string &reason);
    bool WriteMsr(uint32_t index, uint64_t value, std::string &reason);
    static void Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);

private:
    bool PortPermission(uint32_t port, uint32_t size, std::string &reason);
    bool PortFile(std::string &reason);
    bool MsrTransfer(uint32_t index, uint64_t &value, bool write, std::string &reason);

    std::string root_;
    int portFd_ = -1;
};

} // namespace hwacc_linux

#endif
