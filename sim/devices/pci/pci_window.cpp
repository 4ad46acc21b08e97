/*
 * Connects PCI functions to the memory range in which callers reach their configuration spaces.
 * The constructor claims the range, then creates and registers the functions the profile asks for;
 * other devices can register theirs the same way. When a mapping opens or closes, ForEachPage
 * splits it into function pages, finds each owner in functions_ and has its view copy registers to
 * memory or take changes back. An observer on each function's registers turns the resulting writes
 * into log entries with time and address.
 */
#include "sim/devices/pci/pci_window.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"

namespace sim {

namespace {

constexpr std::uint64_t kPage = PciFunction::kConfigSize;

// The length must not exceed one page, the size of the array; ForEachPage keeps to this by cutting
// its pieces at page ends.
std::span<const std::uint8_t> AllOnes(std::uint64_t length)
{
    static const auto ones = [] {
        std::array<std::uint8_t, kPage> bytes{};
        bytes.fill(0xFF);
        return bytes;
    }();
    return std::span<const std::uint8_t>(ones).first(static_cast<std::size_t>(length));
}

} // namespace

// For 0:31.4 and offset 0x20 this gives 0xC0000000 + 0xF8000 + 0x4000 + 0x20 = 0xC00FC020. The
// parts are added unmasked, so a device above 31 or a function above 7 would run into the next
// field.
std::uint64_t PciWindow::ConfigAddress(PciAddress address, std::uint32_t offset)
{
    return kBase + (std::uint64_t{address.bus} << 20) + (std::uint64_t{address.device} << 15) +
           (std::uint64_t{address.function} << 12) + offset;
}

PciWindow::PciWindow(Machine &machine, const PciConfig &config) : Device("pci"), machine_(machine)
{
    machine.memory.Claim(kBase, kSize, Unowned<MemoryDevice>(this), "pci configuration window");
    const auto own = [this](PciAddress address, std::string name,
                            const PciIdentity &identity) -> PciFunction & {
        // own_ holds pointers, so a function stays in place when the vector grows; functions_ and
        // the observers keep its address.
        own_.push_back(std::make_unique<PciFunction>(std::move(name), identity));
        Register(address, *own_.back());
        return *own_.back();
    };
    if (const auto &c = config.hostBridge) {
        auto &f = own(kHostBridge, "host bridge",
                      {.vendorId = c->vendorId, .deviceId = c->deviceId, .classCode = 0x060000});
        f.Registers().Define({.offset = kGraphicsControl,
                              .width = 4,
                              .name = "graphics control",
                              .value = c->graphicsControl});
        f.Registers().Define(
            {.offset = kDeviceEnable, .width = 4, .name = "device enable", .value = c->deviceEnable});
    }
    if (const auto &c = config.graphics) {
        auto &f = own(kGraphics, "integrated graphics",
                      {.vendorId = c->vendorId, .deviceId = c->deviceId, .classCode = 0x030000});
        f.Registers().Set(PciFunction::kCommand, 0x0007);
    }
    // A base of 0xEFA0 is stored as 0xEFA1. The read-only mask leaves just bits 15..5 open to
    // callers, so they can move the base but not clear the I/O flag.
    if (const auto &c = config.smbus) {
        auto &f = own(kSmbus, "SMBus controller",
                      {.vendorId = c->vendorId, .deviceId = c->deviceId, .classCode = 0x0C0500});
        f.Registers().Set(PciFunction::kCommand, 0x0001); // I/O space decoding on
        // Bits 15..5 the base; bit 0 reads 1 (an I/O base).
        f.Registers().Define({.offset = kSmbusBase,
                              .width = 4,
                              .name = "SMBus base",
                              .value = (c->base & 0xFFE0u) | 1u,
                              .readOnly = 0xFFFF001F});
        f.Registers().Define({.offset = kSmbusHostConfig,
                              .width = 1,
                              .name = "host configuration",
                              .value = c->hostEnabled ? 1u : 0u});
    }
}

void PciWindow::Register(PciAddress address, PciFunction &function)
{
    // The observer is added on a function's first registration only; adding it again for a second
    // address or after Unregister would log each write twice.
    if (observed_.insert(&function).second) {
        // Writes reach a function only through mappings of the window.
        function.Registers().Observe([this, f = &function](const RegisterAccess &access) {
            if (!access.write) {
                return;
            }
            // The address is looked up at the time of the write: a function registered at two
            // addresses gets an entry for each, and one no longer registered gets none.
            for (const auto &[at, entry] : functions_) {
                if (entry.function == f) {
                    log_.Append(PciConfigWrite{machine_.clock.Now(), at, access});
                }
            }
        });
    }
    functions_[address] =
        Entry{&function, std::make_unique<MemoryRegisters>(function.Registers(), ConfigAddress(address))};
}

void PciWindow::Unregister(PciAddress address)
{
    // Only the entry and its view go. A function from own_ stays alive, and later mappings of the
    // page read all ones.
    functions_.erase(address);
}

PciFunction *PciWindow::Function(PciAddress address) const
{
    const auto found = functions_.find(address);
    return found == functions_.end() ? nullptr : found->second.function;
}

std::vector<std::pair<PciAddress, PciFunction *>> PciWindow::Functions() const
{
    std::vector<std::pair<PciAddress, PciFunction *>> out;
    for (const auto &[address, entry] : functions_) {
        out.emplace_back(address, entry.function);
    }
    return out;
}

void PciWindow::ForEachPage(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length, bool opened)
{
    const std::uint64_t end = address + length;
    // Each piece ends at a page end or the mapping's end. For 0xC0000FF0 with length 0x20, the
    // pieces are 16 bytes of 0:0.0 and 16 bytes of 0:0.1. A length of 0 does nothing.
    for (std::uint64_t at = address; at < end;) {
        const std::uint64_t page = at & ~(kPage - 1);
        const std::uint64_t to = std::min(end, page + kPage);
        // This reverses ConfigAddress: page 0xC00FC000 has index 0xFC, so bus 0, device 0xFC >> 3
        // = 31 and function 0xFC & 7 = 4.
        const std::uint64_t index = (page - kBase) / kPage;
        const PciAddress function{static_cast<std::uint8_t>(index >> 8),
                                  static_cast<std::uint8_t>((index >> 3) & 0x1F),
                                  static_cast<std::uint8_t>(index & 7)};
        const auto found = functions_.find(function);
        // This branch runs on open and on close alike, so whatever a caller wrote to an empty page
        // is overwritten with ones again.
        if (found == functions_.end()) {
            memory.Write(at, AllOnes(to - at)); // nobody answers: all ones, writes lost
        } else if (opened) {
            found->second.view->Show(memory, at, to - at);
        } else {
            found->second.view->Take(memory, at, to - at);
        }
        at = to;
    }
}

void PciWindow::MappingOpened(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length)
{
    ForEachPage(memory, address, length, true);
}

void PciWindow::MappingClosed(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length)
{
    ForEachPage(memory, address, length, false);
}

nlohmann::ordered_json PciWindow::Describe() const
{
    nlohmann::ordered_json out{{"base", HexText(kBase, 8)}};
    auto &functions = out["functions"] = nlohmann::ordered_json::object();
    for (const auto &[address, entry] : functions_) {
        functions[address.Text()] = {{"name", entry.function->Name()},
                                     {"registers", DescribeRegisters(entry.function->Registers())}};
    }
    out["writes"] = log_.Records().size();
    return out;
}

} // namespace sim
