// A buffer in physical memory that the firmware reaches by its address:
// either one the firmware announced (taken by address) or one the library
// allocated, and the library's mapping of it. Release undoes exactly what
// was done, once.
#ifndef ROMWRITER_FIRMWARE_BUFFER_H
#define ROMWRITER_FIRMWARE_BUFFER_H

#include <stdint.h>

class FirmwareBuffer {
public:
    // Takes the firmware's buffer at address (0: none).
    void Take(uintptr_t address);
    // Allocates size bytes of physically contiguous memory; false without.
    bool Allocate(uint32_t size);
    // Maps size bytes at the address; false when there is no address or
    // the mapping fails.
    bool Map(uint32_t size);
    void Release();

    uintptr_t Physical() const { return physical_; }
    uint32_t Physical32() const { return static_cast<uint32_t>(physical_); }
    uint8_t *Bytes() const { return bytes_; }
    bool Allocated() const { return allocated_; }

private:
    uintptr_t physical_ = 0;
    uintptr_t release_ = 0;
    uintptr_t mapHandle_ = 0;
    uint8_t *bytes_ = nullptr;
    bool allocated_ = false;
};

// A buffer of a firmware service: where the service's descriptor holds its
// 32-bit physical address, and its size.
struct BufferRow {
    uint32_t descriptorOffset;
    uint32_t size;
};

// Where taking a service's buffers stopped: at the address of buffers[index]
// (0 in the descriptor, or no allocation), at its mapping, or done.
struct BufferSetResult {
    enum class Step : uint8_t { kDone, kAddress, kMapping };
    Step step;
    uint32_t index;
    bool Done() const { return step == Step::kDone; }
};

// The buffers of a service, each from the descriptor's address (or, without
// a descriptor, allocated with its size): every address first, then every
// mapping, in row order. What was taken before a failure is kept for the
// caller's Release.
BufferSetResult TakeBuffers(const uint8_t *descriptor, const BufferRow *rows, FirmwareBuffer *buffers,
                            uint32_t count);

template <uint32_t N>
BufferSetResult TakeBuffers(const uint8_t *descriptor, const BufferRow (&rows)[N], FirmwareBuffer (&buffers)[N])
{
    return TakeBuffers(descriptor, rows, buffers, N);
}

#endif
