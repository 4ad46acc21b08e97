// Model-specific registers: devices over index ranges in front of a plain
// register file. An index nobody holds reads 0 and ignores writes.
#ifndef SIM_BOARD_MSR_SPACE_H
#define SIM_BOARD_MSR_SPACE_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class MsrDevice {
public:
    virtual ~MsrDevice() = default;
    virtual std::uint64_t read(std::uint32_t index) = 0;
    virtual void write(std::uint32_t index, std::uint64_t value) = 0;
};

struct MsrRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0; // inclusive
    std::shared_ptr<MsrDevice> device;
    std::string name;
};

struct MsrAccess {
    std::uint64_t value = 0;
    bool known = true; // false: no device and no register held the index
};

class MsrSpace {
public:
    void attach(std::uint32_t first, std::uint32_t last, std::shared_ptr<MsrDevice> device,
                std::string name = {});
    void detach(const MsrDevice *device);
    void clear();

    // The register file (profile values); writes to a held register store.
    void set(std::uint32_t index, std::uint64_t value);
    std::optional<std::uint64_t> registerValue(std::uint32_t index) const;

    // A device or the register file holds index.
    bool holds(std::uint32_t index) const { return deviceAt(index) || registers_.contains(index); }

    MsrAccess read(std::uint32_t index) const;
    bool write(std::uint32_t index, std::uint64_t value);

private:
    MsrDevice *deviceAt(std::uint32_t index) const;

    std::vector<MsrRange> ranges_;
    std::map<std::uint32_t, std::uint64_t> registers_;
};

} // namespace sim

#endif
