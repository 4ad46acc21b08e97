#include "romwriter/sicf_merge.h"

#include "platform/byte_helpers.h"
#include "romwriter/firmware_buffer.h"
#include "platform/little_endian.h"

namespace {

constexpr uint32_t kAreaHeaderSize = 8;
constexpr uint32_t kRecordHeaderSize = 8; // signature, data length
constexpr uint32_t kSicfSignature = 0x46434953;
constexpr uint32_t kEndOfRecords = 0xFFFFFFFF;

// Walks the records of an area from its header on; stops at the end
// marker, at the area's end, or at a record that does not lie wholly in it.
class RecordWalk {
public:
    RecordWalk(const uint8_t *area, uint32_t size) : area_(area), size_(size) {}

    // The next record's offset and whole size (header and padded data).
    bool Next(uint32_t &offset, uint32_t &recordSize)
    {
        if (uint64_t(at_) + kRecordHeaderSize > size_)
            return false;
        if (LoadU32(area_ + at_) == kEndOfRecords)
            return false;
        const uint64_t padded = (uint64_t(LoadU32(area_ + at_ + 4)) + 3) & ~uint64_t(3);
        const uint64_t end = uint64_t(at_) + kRecordHeaderSize + padded;
        if (end > size_)
            return false;
        offset = at_;
        recordSize = uint32_t(end - at_);
        at_ = uint32_t(end);
        return true;
    }

private:
    const uint8_t *area_;
    uint32_t size_;
    uint32_t at_ = kAreaHeaderSize;
};

bool IsSicf(const uint8_t *area, uint32_t offset)
{
    return LoadU32(area + offset) == kSicfSignature;
}

} // namespace

int32_t FindSicfRecord(const uint8_t *area, uint32_t size)
{
    RecordWalk walk(area, size);
    uint32_t offset = 0;
    uint32_t recordSize = 0;
    while (walk.Next(offset, recordSize)) {
        if (IsSicf(area, offset))
            return int32_t(offset);
    }
    return -1;
}

bool MergeSicfArea(const uint8_t *installed, uint8_t *image, uint8_t *scratch, uint32_t size)
{
    const int32_t sicf = FindSicfRecord(image, size);
    if (sicf < 0 || size < kAreaHeaderSize)
        return false;
    uint32_t sicfSize = 0;
    {
        RecordWalk walk(image, size);
        uint32_t offset = 0;
        while (walk.Next(offset, sicfSize) && offset != uint32_t(sicf)) {
        }
    }
    FillBytes(scratch, 0xFF, size);
    CopyBytes(scratch, installed, kAreaHeaderSize);
    uint32_t filled = kAreaHeaderSize;
    RecordWalk walk(installed, size);
    uint32_t offset = 0;
    uint32_t recordSize = 0;
    while (walk.Next(offset, recordSize)) {
        if (IsSicf(installed, offset))
            continue;
        CopyBytes(scratch + filled, installed + offset, recordSize); // fits: the walk stays in size
        filled += recordSize;
    }
    // Only whole records go into the area.
    if (uint64_t(filled) + sicfSize > size)
        return false;
    CopyBytes(scratch + filled, image + sicf, sicfSize);
    CopyBytes(image, scratch, size);
    return true;
}

bool MergeSicfAreaInPhysicalScratch(const uint8_t *installed, uint8_t *image, uint32_t size)
{
    if (FindSicfRecord(image, size) < 0)
        return false;
    FirmwareBuffer scratch;
    bool merged = false;
    if (scratch.Allocate(size) && scratch.Map(size))
        merged = MergeSicfArea(installed, image, scratch.Bytes(), size);
    scratch.Release();
    return merged;
}
