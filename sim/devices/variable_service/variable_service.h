// The firmware's variable service on the SMI command port (value 0xEF):
// register word 4 holds the physical address of the command (128 bytes):
//   0 u32: bits 0-7 the SMI value 0xEF, bits 8-15 the command (3: set
//          variable); afterwards bits 0-7 read 0 (handled) and bits 8-15
//          the status byte
//   4 u32: physical address of the request
//   24 u32: bit 0 set when the command failed
// Request (128 bytes): 0 vendor GUID, 16 u32 name address (UTF-16LE with
// its NUL, within 512 bytes), 20 u32 attributes, 24 u32 data size, 28 u32
// data address. A set with size 0 or attributes 0 deletes the variable.
// Status bytes: 0x82 invalid parameter, 0x85 buffer too small, 0x86
// unsupported, 0x87 device error, 0x89 out of resources, 0x8E not found.
// The buffers are announced by a 24-byte descriptor that the DSDT names
// "ANVM": 0 "$ANVM" and a version, 8 command, 12 request, 16 name buffer
// (512), 20 data buffer (0x20000).
#ifndef SIM_DEVICES_VARIABLE_SERVICE_VARIABLE_SERVICE_H
#define SIM_DEVICES_VARIABLE_SERVICE_VARIABLE_SERVICE_H

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/faults.h"
#include "sim/core/guid.h"

namespace sim {

struct Machine;
struct SmiContext;
class VariableStore;

struct VariableServiceLayout {
    std::uint32_t descriptor = 0x7FC80000;
    std::uint32_t command = 0x7FC81000;
    std::uint32_t request = 0x7FC82000;
    std::uint32_t nameBuffer = 0x7FC83000;
    std::uint32_t dataBuffer = 0x7FCA0000;
};

struct VariableServiceConfig {
    VariableServiceLayout layout;
};

void ParseVariableServiceSection(VariableServiceConfig &config, const nlohmann::json &value,
                                 const std::string &where);

struct VariableServiceRecord {
    std::uint64_t timeMs = 0;
    std::uint32_t command = 0;    // physical address from word 4
    std::uint8_t commandCode = 0; // bits 8-15 of the command word
    std::uint32_t request = 0;
    Guid guid;
    std::u16string name;
    std::uint32_t attributes = 0;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> data; // what was stored (empty for a delete or a refusal)
    bool handled = false;           // false: the command was left as it was (bits 0-7 still 0xEF)
    std::uint8_t status = 0;        // the status byte; 0 for success
};

class VariableServiceFaults {
public:
    // The commands in window are left unhandled.
    void IgnoreCommands(CallWindow window = CallWindow::Always()) { ignore_ = CountedFault(window); }
    // The commands in window fail with this status byte (0x87: device error).
    void FailCommands(std::uint8_t status, CallWindow window = CallWindow::Always())
    {
        fail_ = CountedFault(window);
        failStatus_ = status;
    }
    bool Ignores() { return ignore_.Hit(); }
    std::uint8_t Fails() { return fail_.Hit() ? failStatus_ : 0; }

private:
    CountedFault ignore_, fail_;
    std::uint8_t failStatus_ = 0x87;
};

class VariableService : public Device {
public:
    static constexpr std::uint8_t kSmiValue = 0xEF;
    static constexpr std::uint8_t kSetVariable = 3;
    static constexpr std::uint32_t kDescriptorSize = 24;
    static constexpr std::uint32_t kNameBufferSize = 512;
    static constexpr std::uint32_t kDataBufferSize = 0x20000;

    static constexpr std::uint8_t kInvalidParameter = 0x82;
    static constexpr std::uint8_t kBufferTooSmall = 0x85;
    static constexpr std::uint8_t kUnsupported = 0x86;
    static constexpr std::uint8_t kDeviceError = 0x87;
    static constexpr std::uint8_t kOutOfResources = 0x89;
    static constexpr std::uint8_t kNotFound = 0x8E;

    VariableService(Machine &machine, const VariableServiceConfig &config);

    nlohmann::ordered_json Describe() const override;

    const VariableServiceLayout &Layout() const { return layout_; }
    VariableServiceFaults &Faults() { return faults_; }
    TransactionLog<VariableServiceRecord> &Log() { return log_; }

private:
    void Handle(const SmiContext &context);
    std::uint8_t Perform(VariableServiceRecord &record);

    Machine &machine_;
    VariableStore &store_;
    VariableServiceLayout layout_;
    VariableServiceFaults faults_;
    TransactionLog<VariableServiceRecord> log_;
};

} // namespace sim

#endif
