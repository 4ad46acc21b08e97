#include "romwriter/tests/update_scenario.h"

#include <algorithm>

#include "capsule/capsule_format.h"
#include "include/simboard_control.h"

std::vector<uint8_t> InstalledImage()
{
    std::vector<uint8_t> image(capsule::kImageSize);
    const uint32_t size = SimBoard_ReadFlash(image.data(), uint32_t(image.size()));
    image.resize(size);
    return image;
}

std::vector<uint8_t> CapsuleOf(const std::vector<uint8_t> &image)
{
    return capsule::MakeCapsule(image);
}

const std::vector<uint8_t> &BuiltInBoardCapsule()
{
    // The first call resets the shared board, so it must come before a scenario is set up on it;
    // later calls return the stored bytes and leave the board alone.
    static const std::vector<uint8_t> capsule = [] {
        sim::Board::Instance().Reset();
        return CapsuleOf(InstalledImage());
    }();
    return capsule;
}

uint8_t *ImageIn(std::vector<uint8_t> &capsule)
{
    return capsule.data() + capsule::kHeaderSize;
}

std::vector<uint8_t> ServiceSmis(sim::Board &board)
{
    std::vector<uint8_t> values;
    for (const sim::AccessRecord &r : board.Log().Select({sim::AccessKind::kPortWriteRegisters})) {
        if (r.address == 0xB2)
            values.push_back(uint8_t(r.value));
    }
    return values;
}

std::vector<uint8_t> PortWrites(sim::Board &board, uint32_t port)
{
    std::vector<uint8_t> values;
    for (const sim::AccessRecord &r : board.Log().Select({sim::AccessKind::kPortWrite})) {
        if (r.address == port)
            values.push_back(uint8_t(r.value));
    }
    return values;
}

std::vector<std::pair<uint8_t, uint8_t>> CmosWrites(sim::Board &board)
{
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    // -1 means no index has been chosen, so a data write before the first 0x70 write is dropped.
    // An index then holds until the next one: 0x70=0x40, 0x71=1, 0x71=2 gives (0x40, 1) and (0x40,
    // 2).
    int index = -1;
    for (const sim::AccessRecord &r : board.Log().Select({sim::AccessKind::kPortWrite})) {
        if (r.address == 0x70)
            index = int(r.value);
        else if (r.address == 0x71 && index >= 0)
            writes.emplace_back(uint8_t(index), uint8_t(r.value));
    }
    return writes;
}

size_t CountOf(const std::vector<uint8_t> &values, uint8_t value)
{
    return size_t(std::count(values.begin(), values.end(), value));
}
