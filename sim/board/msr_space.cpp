/*
 * Answers register reads and writes from an attached device if one covers the index, else from the
 * register file. set() adds registers; write() changes existing ones and returns false for an
 * index nobody holds.
 */
#include "sim/board/msr_space.h"

namespace sim {

void MsrSpace::clear()
{
    devices_.clear();
    registers_.clear();
}

void MsrSpace::set(std::uint32_t index, std::uint64_t value)
{
    registers_[index] = value;
}

std::optional<std::uint64_t> MsrSpace::registerValue(std::uint32_t index) const
{
    auto it = registers_.find(index);
    if (it == registers_.end()) {
        return std::nullopt;
    }
    return it->second;
}

MsrAccess MsrSpace::read(std::uint32_t index) const
{
    if (MsrDevice *device = devices_.at(index)) {
        return {device->read(index), true};
    }
    if (auto value = registerValue(index)) {
        return {*value, true};
    }
    return {0, false};
}

bool MsrSpace::write(std::uint32_t index, std::uint64_t value)
{
    if (MsrDevice *device = devices_.at(index)) {
        device->write(index, value);
        return true;
    }
    // find() rather than operator[], which would create the register and make holds() true for an
    // unknown index.
    auto it = registers_.find(index);
    if (it == registers_.end()) {
        return false;
    }
    it->second = value;
    return true;
}

} // namespace sim
