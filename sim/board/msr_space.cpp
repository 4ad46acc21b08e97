#include "sim/board/msr_space.h"

#include <stdexcept>

namespace sim {

void MsrSpace::attach(std::uint32_t first, std::uint32_t last, std::shared_ptr<MsrDevice> device,
                      std::string name)
{
    if (!device || last < first) {
        throw std::invalid_argument("MSR range " + name + " is empty or has no device");
    }
    ranges_.push_back(MsrRange{first, last, std::move(device), std::move(name)});
}

void MsrSpace::detach(const MsrDevice *device)
{
    std::erase_if(ranges_, [&](const MsrRange &range) { return range.device.get() == device; });
}

void MsrSpace::clear()
{
    ranges_.clear();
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

MsrDevice *MsrSpace::deviceAt(std::uint32_t index) const
{
    for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
        if (index >= it->first && index <= it->last) {
            return it->device.get();
        }
    }
    return nullptr;
}

MsrAccess MsrSpace::read(std::uint32_t index) const
{
    if (MsrDevice *device = deviceAt(index)) {
        return {device->read(index), true};
    }
    if (auto value = registerValue(index)) {
        return {*value, true};
    }
    return {0, false};
}

bool MsrSpace::write(std::uint32_t index, std::uint64_t value)
{
    if (MsrDevice *device = deviceAt(index)) {
        device->write(index, value);
        return true;
    }
    auto it = registers_.find(index);
    if (it == registers_.end()) {
        return false;
    }
    it->second = value;
    return true;
}

} // namespace sim
