#include "sim/board/port_space.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

std::uint32_t PortSpace::sizeMask(std::uint32_t size)
{
    return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1u;
}

void PortSpace::attach(std::uint32_t first, std::uint32_t last, std::shared_ptr<PortDevice> device,
                       std::string name)
{
    if (!device || last < first) {
        throw std::invalid_argument("port range " + name + " is empty or has no device");
    }
    ranges_.push_back(PortRange{first, last, std::move(device), std::move(name)});
}

void PortSpace::detach(const PortDevice *device)
{
    std::erase_if(ranges_, [&](const PortRange &range) { return range.device.get() == device; });
}

void PortSpace::clear()
{
    ranges_.clear();
}

PortDevice *PortSpace::deviceAt(std::uint32_t port) const
{
    // Newest attachment first.
    for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
        if (port >= it->first && port <= it->last) {
            return it->device.get();
        }
    }
    return nullptr;
}

std::uint32_t PortSpace::read(std::uint32_t port, std::uint32_t size) const
{
    PortDevice *device = deviceAt(port);
    return (device ? device->read(port, size) : 0xFFFFFFFFu) & sizeMask(size);
}

void PortSpace::write(std::uint32_t port, std::uint32_t value, std::uint32_t size) const
{
    if (PortDevice *device = deviceAt(port)) {
        device->write(port, value & sizeMask(size), size);
    }
}

void PortSpace::writeWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                                   const HwaccRegisterImage &registers) const
{
    if (PortDevice *device = deviceAt(port)) {
        device->writeWithRegisters(port, value & sizeMask(size), size, registers);
    }
}

} // namespace sim
