// The software SMI command port (APM control, 0xB2 on the default board):
// a byte written there enters the firmware's SMI handler for that value.
// Handlers are registered by value; a plain port write and a write with a
// register image (SetPortValReg) both dispatch, and the handler sees the
// image when there was one. The port reads back the last value; the port
// after it is the APM status scratch byte.
#ifndef SIM_DEVICES_SMI_SMI_DISPATCHER_H
#define SIM_DEVICES_SMI_SMI_DISPATCHER_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "include/hwacc.h"
#include "sim/core/device.h"
#include "sim/core/port_space.h"

namespace sim {

struct Machine;

struct SmiConfig {
    std::uint32_t port = 0xB2;
};

void ParseSmiSection(SmiConfig &config, const nlohmann::json &value, const std::string &where);

struct SmiContext {
    std::uint8_t command = 0;
    std::optional<HwaccRegisterImage> registers;
};

using SmiHandler = std::function<void(const SmiContext &)>;

struct SmiRecord {
    std::uint64_t timeMs = 0;
    std::uint8_t command = 0;
    std::optional<HwaccRegisterImage> registers;
    std::string handler; // empty: no handler for the value
};

class SmiDispatcher : public Device, public PortDevice {
public:
    SmiDispatcher(Machine &machine, const SmiConfig &config);

    nlohmann::ordered_json Describe() const override;

    std::uint32_t Port() const { return port_; }
    // One handler per value; a second registration replaces the first.
    void Register(std::uint8_t command, std::string name, SmiHandler handler);
    void Unregister(std::uint8_t command) { handlers_.erase(command); }
    // Raises an SMI as a port write would.
    void Raise(const SmiContext &context);

    TransactionLog<SmiRecord> &Log() { return log_; }

    std::uint32_t Read(std::uint32_t port, std::uint32_t size) override;
    void Write(std::uint32_t port, std::uint32_t value, std::uint32_t size) override;
    void WriteWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                            const HwaccRegisterImage &registers) override;

private:
    void Accept(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                const std::optional<HwaccRegisterImage> &registers);

    struct Entry {
        std::string name;
        SmiHandler handler;
    };

    Machine &machine_;
    std::uint32_t port_;
    std::uint8_t command_ = 0;
    std::uint8_t status_ = 0;
    std::map<std::uint8_t, Entry> handlers_;
    TransactionLog<SmiRecord> log_;
};

} // namespace sim

#endif
