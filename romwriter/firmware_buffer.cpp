/*
 * Tracks one physical buffer from Take or Allocate through Map to Release, and remembers which of
 * these steps need undoing.
 */
#include "romwriter/firmware_buffer.h"

#include "platform/hardware_access.h"

void FirmwareBuffer::Take(uintptr_t address)
{
    physical_ = address;
    allocated_ = false;
}

bool FirmwareBuffer::Allocate(uint32_t size)
{
    physical_ = AllocatePhysMemory(size, &release_);
    allocated_ = physical_ != 0;
    return allocated_;
}

bool FirmwareBuffer::Map(uint32_t size)
{
    if (physical_ == 0)
        return false;
    bytes_ = static_cast<uint8_t *>(MapPhysical(physical_, size, &mapHandle_));
    return bytes_ != nullptr;
}

void FirmwareBuffer::Release()
{
    if (bytes_ != nullptr)
        UnmapPhysical(mapHandle_, bytes_);
    // Memory that was only taken belongs to the firmware and is not freed. The reset below makes a
    // second Release do nothing.
    if (allocated_)
        FreePhysMemory(release_);
    *this = FirmwareBuffer();
}
