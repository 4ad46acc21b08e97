#include "sim/devices/smi/smi_dispatcher.h"

#include "sim/core/machine.h"

namespace sim {

SmiDispatcher::SmiDispatcher(Machine &machine, const SmiConfig &config)
    : Device("smi"), machine_(machine), port_(config.port)
{
    machine.ports.Attach(port_, port_ + 1, Unowned<PortDevice>(this), "smi");
    machine.announcements.smiCommandPort = port_;
}

void SmiDispatcher::Register(std::uint8_t command, std::string name, SmiHandler handler)
{
    handlers_[command] = Entry{std::move(name), std::move(handler)};
}

void SmiDispatcher::Raise(const SmiContext &context)
{
    SmiRecord record{machine_.clock.Now(), context.command, context.registers, {}};
    auto it = handlers_.find(context.command);
    if (it != handlers_.end()) {
        record.handler = it->second.name;
    }
    log_.Append(record);
    if (it != handlers_.end()) {
        // Copied: a handler may register or replace handlers.
        SmiHandler handler = it->second.handler;
        handler(context);
    }
}

std::uint32_t SmiDispatcher::Read(std::uint32_t port, std::uint32_t size)
{
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t at = port + i;
        const std::uint8_t byte = at == port_ ? command_ : at == port_ + 1 ? status_ : 0xFF;
        value |= std::uint32_t{byte} << (8 * i);
    }
    return value;
}

void SmiDispatcher::Write(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    Accept(port, value, size, std::nullopt);
}

void SmiDispatcher::WriteWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                                       const HwaccRegisterImage &registers)
{
    Accept(port, value, size, registers);
}

void SmiDispatcher::Accept(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                           const std::optional<HwaccRegisterImage> &registers)
{
    bool command = false;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t at = port + i;
        const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
        if (at == port_) {
            command_ = byte;
            command = true;
        } else if (at == port_ + 1) {
            status_ = byte;
        }
    }
    // On a wider access the status byte is stored before the SMI is raised,
    // so the handler sees it.
    if (command) {
        Raise(SmiContext{command_, registers});
    }
}

} // namespace sim
