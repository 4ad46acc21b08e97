// A chip's registers as the bus sees them: registers of 1, 2 or 4 bytes at
// byte offsets, each with bits a write leaves alone (read only), bits a 1
// clears (write 1 to clear) and bits that always read 0 (self-clearing: a
// 1 written only reaches the register's hook). A host access of any size
// is split over the registers it covers; bytes no register covers read
// 0xFF and ignore writes.
//
//   RegisterFile file(0x34);
//   file.Define({.offset = 0, .width = 2, .name = "status", .writeOneToClear = 0xFFFF});
//   file.Define({.offset = 0x30, .width = 4, .name = "smi", .selfClearing = 0x80});
//   file.DefineBytes(0x40, 16, "ram");                  // 16 plain byte registers
//   file.OnWrite(0x30, [](const RegisterAccess &a) { ... a.value, a.before, a.after ... });
//   file.OnRead(0x20, [&](std::uint32_t) { return sensor.RoundedAt(clock); });
//   file.Observe([](const RegisterAccess &a) { ... every read and write ... });
//   file.Get(0x30); file.Set(0x30, v);                   // the board's side: no masks, no hooks
//   file.Read(offset, size); file.Write(offset, value, size);   // the host's side
//
// IndexDataPorts puts a file of byte registers behind an index port and a
// data port (CMOS, a Super I/O's configuration or hardware-monitor ports);
// RegisterPorts decodes a file directly at consecutive ports (a PM1 block).
#ifndef SIM_CORE_REGISTER_FILE_H
#define SIM_CORE_REGISTER_FILE_H

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/port_space.h"

namespace sim {

struct RegisterLayout {
    std::uint32_t offset = 0;
    std::uint32_t width = 1; // bytes: 1, 2 or 4
    std::string name = {};
    std::uint32_t value = 0; // at definition
    std::uint32_t readOnly = 0;
    std::uint32_t writeOneToClear = 0;
    std::uint32_t selfClearing = 0;
};

// One host access as it fell on one register.
struct RegisterAccess {
    bool write = false;
    std::uint32_t offset = 0; // the register's
    std::string_view name;
    std::uint32_t mask = 0;   // the register bits the access covered
    std::uint32_t value = 0;  // write: the bits written; read: the bits read (register position)
    std::uint32_t before = 0; // the register before the access
    std::uint32_t after = 0;  // ... and after it (a write's hook has run)
};

class RegisterFile {
public:
    using WriteHook = std::function<void(const RegisterAccess &)>;
    // Gives the value a host read sees, from the stored one.
    using ReadHook = std::function<std::uint32_t(std::uint32_t stored)>;
    using Observer = std::function<void(const RegisterAccess &)>;

    // Decodes offsets [0, size).
    explicit RegisterFile(std::uint32_t size);

    // Throws std::logic_error for a register outside the file, over
    // another, or of a width other than 1, 2, 4.
    RegisterFile &Define(RegisterLayout layout);
    // count byte registers from first, named "<name>[i]".
    RegisterFile &DefineBytes(std::uint32_t first, std::uint32_t count, const std::string &name = "byte",
                              std::uint32_t readOnly = 0);

    // Runs after a host write took effect; it may Set registers (the
    // access's after is then re-read for the observers).
    void OnWrite(std::uint32_t offset, WriteHook hook);
    void OnRead(std::uint32_t offset, ReadHook hook);
    // Told of every host read and write, register by register, after the hooks.
    void Observe(Observer observer);

    bool Defines(std::uint32_t offset) const;
    std::uint32_t Size() const { return static_cast<std::uint32_t>(byteOwner_.size()); }
    std::uint32_t Get(std::uint32_t offset) const;
    void Set(std::uint32_t offset, std::uint32_t value);
    // What a host read of the register at offset would see (its read hook
    // run), without telling the observers.
    std::uint32_t Peek(std::uint32_t offset) const;
    // The register covering offset (its first byte or any other), or null.
    const RegisterLayout *LayoutAt(std::uint32_t offset) const;
    // Every register in offset order.
    const std::vector<RegisterLayout> &Layouts() const { return layouts_; }

    // Host access of size 1, 2 or 4 bytes at offset, little-endian.
    std::uint32_t Read(std::uint32_t offset, std::uint32_t size);
    void Write(std::uint32_t offset, std::uint32_t value, std::uint32_t size);

private:
    struct Register {
        RegisterLayout layout;
        std::uint32_t value = 0;
        WriteHook onWrite;
        ReadHook onRead;
    };
    // The register holding offset (its first byte or any other), or null.
    Register *At(std::uint32_t offset)
    {
        if (offset >= byteOwner_.size() || byteOwner_[offset] < 0) {
            return nullptr;
        }
        return &registers_[static_cast<std::size_t>(byteOwner_[offset])];
    }
    const Register *At(std::uint32_t offset) const { return const_cast<RegisterFile *>(this)->At(offset); }
    Register &Named(std::uint32_t offset, const char *what);
    void Notify(const RegisterAccess &access) const;

    std::vector<Register> registers_;
    std::vector<RegisterLayout> layouts_;
    std::vector<int> byteOwner_; // register index per byte, -1 for none
    // A list: an observer may add observers while it runs, and those
    // already there stay where they are.
    std::list<Observer> observers_;
};

// Every register by name with its stored value as hex ({"PM1 status": "0x0001"}).
nlohmann::ordered_json DescribeRegisters(const RegisterFile &file);

// A file of byte registers behind an index port and a data port. The
// index port reads back what was written there; the data port reaches the
// register (index & indexMask) of the file selected now (a chip with banks
// or logical devices switches files with Select).
class IndexDataPorts : public PortDevice {
public:
    IndexDataPorts(RegisterFile &file, std::uint32_t indexPort, std::uint32_t dataPort,
                   std::uint8_t indexMask = 0xFF);

    std::uint32_t IndexPort() const { return indexPort_; }
    std::uint32_t DataPort() const { return dataPort_; }
    // As written, the bits outside the mask included.
    std::uint8_t Index() const { return index_; }
    void SetIndex(std::uint8_t index) { index_ = index; }
    void Select(RegisterFile &file) { file_ = &file; }
    RegisterFile &Selected() const { return *file_; }

    std::uint32_t Read(std::uint32_t port, std::uint32_t size) override;
    void Write(std::uint32_t port, std::uint32_t value, std::uint32_t size) override;

private:
    RegisterFile *file_;
    std::uint32_t indexPort_;
    std::uint32_t dataPort_;
    std::uint8_t indexMask_;
    std::uint8_t index_ = 0;
};

// A register file decoded at ports base .. base + Size() - 1.
class RegisterPorts : public PortDevice {
public:
    RegisterPorts(RegisterFile &file, std::uint32_t base) : file_(file), base_(base) {}

    std::uint32_t Read(std::uint32_t port, std::uint32_t size) override;
    void Write(std::uint32_t port, std::uint32_t value, std::uint32_t size) override;

private:
    RegisterFile &file_;
    std::uint32_t base_;
};

} // namespace sim

#endif
