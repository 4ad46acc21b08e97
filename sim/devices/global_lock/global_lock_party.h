// The other party on the ACPI global lock (the operating system's ACPI
// driver, or firmware): it shares the 32-bit lock word in the FACS (bit 1
// owned, bit 0 pending) with the product and changes it only by atomic
// compare-and-exchange on the shared physical memory.
//
// It can take the lock and hold it for a while of virtual time, and it can
// ask for the lock while someone else owns it as an ACPI-compliant waiter
// does: it sets the pending bit and waits for the owner's release signal,
// the three port read-modify-writes (PM1 enable low byte |0x20, PM1 status
// low byte |0x20, SMI enable |0x80 raising the ACPI interrupt), after which
// it takes the lock. Its log tells what arrived and in which order.
#ifndef SIM_DEVICES_GLOBAL_LOCK_GLOBAL_LOCK_PARTY_H
#define SIM_DEVICES_GLOBAL_LOCK_GLOBAL_LOCK_PARTY_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/physical_memory.h"

namespace sim {

struct Machine;
struct Pm1Write;

struct GlobalLockPartyConfig {
    // The party owns the lock from the start for this long.
    std::optional<std::uint64_t> holdFromStartMs;
};

void ParseGlobalLockPartySection(GlobalLockPartyConfig &config, const nlohmann::json &value,
                                 const std::string &where);

enum class LockEvent : std::uint8_t {
    kTaken,            // the party took the free lock
    kBusy,             // asked to hold it while another party owned it: nothing changed
    kPendingSet,       // asked while another party owned it: pending set, now waiting
    kReleased,         // the party gave the lock up (wordBefore shows whether pending was set)
    kEnableSignal,     // PM1 enable low byte written with bit 5
    kStatusSignal,     // PM1 status low byte written with bit 5
    kBiosRelease,      // SMI enable written with bit 7
    kTakenAfterSignal, // the ACPI interrupt came while waiting and the lock was free: taken
    kStillOwned,       // the ACPI interrupt came while waiting but the lock was still owned
};

std::string_view LockEventName(LockEvent event);

struct LockTransaction {
    std::uint64_t timeMs = 0;
    LockEvent event{};
    // Lock events: the word before and after the party's exchange.
    std::uint32_t wordBefore = 0;
    std::uint32_t wordAfter = 0;
    // Signal events: the register write as the PM1 block saw it.
    std::uint32_t port = 0;
    std::uint32_t size = 0;
    std::uint32_t value = 0;          // the bits written, in register position
    std::uint32_t registerBefore = 0; // the register before the write
};

class GlobalLockParty : public Device {
public:
    static constexpr std::uint32_t kPending = 1u << 0;
    static constexpr std::uint32_t kOwned = 1u << 1;

    GlobalLockParty(Machine &machine, const GlobalLockPartyConfig &config);

    nlohmann::ordered_json Describe() const override;

    // Takes the lock if it is free and gives it up after ms of virtual time;
    // false (and kBusy logged) when another party owns it.
    bool HoldFor(std::uint64_t ms);
    // HoldFor(holdMs) once delayMs of virtual time have passed.
    void HoldAfter(std::uint64_t delayMs, std::uint64_t holdMs);
    // Asks for the lock as a waiter: takes it if free (true), otherwise sets
    // the pending bit and takes it when the release signal comes; it then
    // holds it for holdMs.
    bool Request(std::uint64_t holdMs = 0);
    // Gives the lock up now (the hold timer is cancelled).
    void Release();

    bool Owns() const { return owns_; }
    bool Waiting() const { return waiting_; }
    // The lock word as memory holds it.
    std::uint32_t Word() const;
    std::uint32_t Address() const { return address_; }

    TransactionLog<LockTransaction> &Log() { return log_; }

private:
    std::uint32_t &LockWord() const;
    // One ACPI acquire step; true when the lock became the party's.
    bool TryAcquire(LockEvent taken);
    void HoldUntilRelease(std::uint64_t ms);
    void Observe(const Pm1Write &write);
    void Append(LockEvent event, std::uint32_t before, std::uint32_t after);

    Machine &machine_;
    std::uint32_t address_ = 0;
    MemoryView view_;
    bool owns_ = false;
    bool waiting_ = false;
    std::uint64_t holdAfterSignal_ = 0;
    std::optional<std::uint64_t> releaseTimer_;
    TransactionLog<LockTransaction> log_;
};

} // namespace sim

#endif
