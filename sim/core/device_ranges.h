// Devices attached over ranges of one address space (I/O ports, MSR
// indexes). A later attach over the same addresses takes precedence, so a
// device can override what the profile set up. A space of few addresses
// (the 64 K ports) is looked up in a table indexed by address, made on the
// first lookup after the ranges changed; a wide one (MSRs) by the ranges.
#ifndef SIM_CORE_DEVICE_RANGES_H
#define SIM_CORE_DEVICE_RANGES_H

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

    // space names the address space in error messages ("port", "MSR");
    // addresses below tableLimit are looked up in the table.
    explicit DeviceRanges(const char *space, std::uint32_t tableLimit = 0)
        : space_(space), tableLimit_(tableLimit)
    {
    }

    void Attach(std::uint32_t first, std::uint32_t last, std::shared_ptr<Device> device, std::string name)
    {
        if (!device || last < first) {
            throw std::invalid_argument(std::string(space_) + " range " + name +
                                        " is empty or has no device");
        }
        ranges_.push_back(Range{first, last, std::move(device), std::move(name)});
        table_.clear();
    }

    void Detach(const Device *device)
    {
        std::erase_if(ranges_, [&](const Range &range) { return range.device.get() == device; });
        table_.clear();
    }

    void Clear()
    {
        ranges_.clear();
        table_.clear();
    }

    // The device decoding address (newest attachment first), or null.
    Device *At(std::uint32_t address) const
    {
        if (address < tableLimit_) {
            if (table_.empty()) {
                MakeTable();
            }
            return table_[address];
        }
        for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
            if (address >= it->first && address <= it->last) {
                return it->device.get();
            }
        }
        return nullptr;
    }

    // Asks every device over address, newest attachment first, until
    // answer(device) is true; whether one was. No list is made.
    template <class Answer>
    bool FirstAnswering(std::uint32_t address, Answer &&answer) const
    {
        for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
            if (address >= it->first && address <= it->last && answer(*it->device)) {
                return true;
            }
        }
        return false;
    }

    const std::vector<Range> &Ranges() const { return ranges_; }

private:
    // Oldest first, so that a newer range overwrites an older one.
    void MakeTable() const
    {
        table_.assign(tableLimit_, nullptr);
        for (const Range &range : ranges_) {
            if (range.first >= tableLimit_) {
                continue;
            }
            const std::uint32_t last = range.last < tableLimit_ ? range.last : tableLimit_ - 1;
            for (std::uint32_t address = range.first; address <= last; ++address) {
                table_[address] = range.device.get();
            }
        }
    }

    const char *space_;
    std::uint32_t tableLimit_;
    std::vector<Range> ranges_;
    mutable std::vector<Device *> table_; // empty: to be made
};

} // namespace sim

#endif
