// The I/O object through which every chip reaches the hardware: byte ports,
// model-specific registers and memory-mapped registers. HwaccIo, the
// default, is the hardware-access library; a test passes an object of its
// own that records or answers the accesses, so that a chip's sequences can
// be checked without a board.
//
// Port and MSR accesses cannot fail here: the library's status for them
// has no defined meaning, and the values are taken as read. A memory access
// maps its page first and answers kStatusInvalidParameter, nothing read or
// written, when the page cannot be mapped.
#ifndef CHIPS_REGISTER_IO_H
#define CHIPS_REGISTER_IO_H

#include <stdint.h>

class RegisterIo {
public:
    virtual uint8_t ReadPort(uint16_t port) = 0;
    virtual void WritePort(uint16_t port, uint8_t value) = 0;
    virtual uint64_t ReadMsr(uint32_t index) = 0;
    virtual void WriteMsr(uint32_t index, uint64_t value) = 0;
    // width is 1, 2 or 4 bytes; *value is untouched on failure.
    virtual uint32_t ReadMemory(uint32_t address, uint32_t width, uint32_t *value) = 0;
    virtual uint32_t WriteMemory(uint32_t address, uint32_t width, uint32_t value) = 0;

protected:
    ~RegisterIo() = default;
};

class HwaccIo final : public RegisterIo {
public:
    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;
    uint64_t ReadMsr(uint32_t index) override;
    void WriteMsr(uint32_t index, uint64_t value) override;
    uint32_t ReadMemory(uint32_t address, uint32_t width, uint32_t *value) override;
    uint32_t WriteMemory(uint32_t address, uint32_t width, uint32_t value) override;
};

// The hardware-access library, the default I/O object of every chip.
RegisterIo &Hwacc();

#endif
