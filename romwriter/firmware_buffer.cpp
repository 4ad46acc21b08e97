#include "romwriter/firmware_buffer.h"

#include "platform/hardware_access.h"
#include "platform/little_endian.h"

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

BufferSetResult TakeBuffers(const uint8_t *descriptor, const BufferRow *rows, FirmwareBuffer *buffers,
                            uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (descriptor != nullptr)
            buffers[i].Take(LoadU32(descriptor + rows[i].descriptorOffset));
        else
            buffers[i].Allocate(rows[i].size);
        if (buffers[i].Physical() == 0)
            return {BufferSetResult::Step::kAddress, i};
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!buffers[i].Map(rows[i].size))
            return {BufferSetResult::Step::kMapping, i};
    }
    return {BufferSetResult::Step::kDone, 0};
}
