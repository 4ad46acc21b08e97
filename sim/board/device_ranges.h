// Devices attached over ranges of one address space (I/O ports, MSR
// indexes). A later attach over the same addresses takes precedence, so a
// device can override what the profile set up.
#ifndef SIM_BOARD_DEVICE_RANGES_H
#define SIM_BOARD_DEVICE_RANGES_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

template <class Device>
class DeviceRanges {
public:
    struct Range {
        std::uint32_t first = 0;
        std::uint32_t last = 0; // inclusive
        std::shared_ptr<Device> device;
        std::string name;
    };

    // space names the address space in error messages ("port", "MSR").
    explicit DeviceRanges(const char *space) : space_(space) {}

    void attach(std::uint32_t first, std::uint32_t last, std::shared_ptr<Device> device, std::string name)
    {
        if (!device || last < first) {
            throw std::invalid_argument(std::string(space_) + " range " + name +
                                        " is empty or has no device");
        }
        ranges_.push_back(Range{first, last, std::move(device), std::move(name)});
    }

    void detach(const Device *device)
    {
        std::erase_if(ranges_, [&](const Range &range) { return range.device.get() == device; });
    }

    void clear() { ranges_.clear(); }

    // The device decoding address (newest attachment first), or null.
    Device *at(std::uint32_t address) const
    {
        for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
            if (address >= it->first && address <= it->last) {
                return it->device.get();
            }
        }
        return nullptr;
    }

private:
    const char *space_;
    std::vector<Range> ranges_;
};

} // namespace sim

#endif
