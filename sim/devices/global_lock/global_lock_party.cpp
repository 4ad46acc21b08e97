/*
 * Plays a second owner of the ACPI global lock. HoldFor takes the lock only if it is free, while
 * Request goes through TryAcquire, which leaves the pending bit behind when the lock is owned.
 * Both end a successful take in HoldUntilRelease, whose timer calls Release. Observe sees the PM1
 * register writes, logs those that belong to a lock release, and lets a waiting party try again
 * when the ACPI interrupt comes. owns_ and waiting_ hold the party's own view, since the lock word
 * does not tell who owns it.
 */
#include "sim/devices/global_lock/global_lock_party.h"

#include <atomic>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"
#include "sim/devices/acpi/acpi_tables.h"
#include "sim/devices/pm1/pm1_event_block.h"

namespace sim {

namespace {

struct EventName {
    LockEvent event;
    std::string_view name;
};

// An event without a row here is named "?".
constexpr EventName kEventNames[] = {
    {LockEvent::kTaken, "taken"},
    {LockEvent::kBusy, "busy"},
    {LockEvent::kPendingSet, "pending set"},
    {LockEvent::kReleased, "released"},
    {LockEvent::kEnableSignal, "PM1 enable |0x20"},
    {LockEvent::kStatusSignal, "PM1 status |0x20"},
    {LockEvent::kBiosRelease, "BIOS release"},
    {LockEvent::kTakenAfterSignal, "taken after the release signal"},
    {LockEvent::kStillOwned, "release signal, lock still owned"},
};

} // namespace

std::string_view LockEventName(LockEvent event)
{
    for (const auto &entry : kEventNames) {
        if (entry.event == event) {
            return entry.name;
        }
    }
    return "?";
}

GlobalLockParty::GlobalLockParty(Machine &machine, const GlobalLockPartyConfig &config)
    : Device("globalLockParty"), machine_(machine)
{
    // Without a FACS there is no lock to share; the party then does nothing
    // and refuses to be asked.
    if (auto *acpi = machine.Find<AcpiTables>()) {
        if (auto address = acpi->GlobalLockAddress()) {
            address_ = *address;
            view_ = machine.memory.View(address_, 4);
        }
    }
    if (auto *pm1 = machine.Find<Pm1EventBlock>()) {
        pm1->AddWriteObserver([this](const Pm1Write &write) { Observe(write); });
    }
    // Comes last because HoldFor needs the view of the lock word set up above; without a FACS the
    // setting has no effect.
    if (config.holdFromStartMs && view_.data()) {
        HoldFor(*config.holdFromStartMs);
    }
}

// Each access to the lock goes through here, so a board without a FACS throws instead of following
// a null pointer. The word must be aligned for std::uint32_t, as std::atomic_ref requires.
std::uint32_t &GlobalLockParty::LockWord() const
{
    if (!view_.data()) {
        throw std::logic_error("the board has no FACS: there is no global lock to take");
    }
    return *reinterpret_cast<std::uint32_t *>(view_.data());
}

std::uint32_t GlobalLockParty::Word() const
{
    return std::atomic_ref<std::uint32_t>(LockWord()).load();
}

void GlobalLockParty::Append(LockEvent event, std::uint32_t before, std::uint32_t after)
{
    LockTransaction transaction;
    transaction.timeMs = machine_.clock.Now();
    transaction.event = event;
    transaction.wordBefore = before;
    transaction.wordAfter = after;
    log_.Append(transaction);
}

bool GlobalLockParty::TryAcquire(LockEvent taken)
{
    std::atomic_ref<std::uint32_t> word(LockWord());
    std::uint32_t old = word.load();
    std::uint32_t next = 0;
    do {
        // The ACPI acquire: owned, and pending when someone else owns it.
        next = (old & ~(kOwned | kPending)) | kOwned | ((old & kOwned) ? kPending : 0);
    } while (!word.compare_exchange_strong(old, next));
    // old is the value the exchange replaced; its owned bit decides whether the lock was won or
    // only marked pending.
    if (old & kOwned) {
        waiting_ = true;
        Append(LockEvent::kPendingSet, old, next);
        return false;
    }
    waiting_ = false;
    owns_ = true;
    Append(taken, old, next);
    return true;
}

bool GlobalLockParty::HoldFor(std::uint64_t ms)
{
    std::atomic_ref<std::uint32_t> word(LockWord());
    std::uint32_t old = word.load();
    for (;;) {
        // Unlike TryAcquire this leaves the word alone, so the owner sees no pending bit and owes
        // no release signal.
        if (old & kOwned) {
            Append(LockEvent::kBusy, old, old);
            return false;
        }
        const std::uint32_t next = (old & ~kPending) | kOwned;
        if (word.compare_exchange_strong(old, next)) {
            owns_ = true;
            Append(LockEvent::kTaken, old, next);
            HoldUntilRelease(ms);
            return true;
        }
    }
}

void GlobalLockParty::HoldAfter(std::uint64_t delayMs, std::uint64_t holdMs)
{
    LockWord(); // refuses now rather than when the timer fires
    // The result of HoldFor is dropped: if the lock is owned when the timer fires, only the kBusy
    // entry tells.
    machine_.clock.ScheduleAfter(delayMs, [this, holdMs] { HoldFor(holdMs); });
}

bool GlobalLockParty::Request(std::uint64_t holdMs)
{
    // Stored before the attempt, because after a failed one Observe takes the lock later and needs
    // the hold time then.
    holdAfterSignal_ = holdMs;
    if (TryAcquire(LockEvent::kTaken)) {
        HoldUntilRelease(holdMs);
        return true;
    }
    return false;
}

void GlobalLockParty::HoldUntilRelease(std::uint64_t ms)
{
    // An earlier timer left running would end the new hold too soon.
    if (releaseTimer_) {
        machine_.clock.Cancel(*releaseTimer_);
    }
    releaseTimer_ = machine_.clock.ScheduleAfter(ms, [this] {
        // Forgotten first, so that Release does not cancel the timer that is just firing.
        releaseTimer_.reset();
        Release();
    });
}

void GlobalLockParty::Release()
{
    if (releaseTimer_) {
        machine_.clock.Cancel(*releaseTimer_);
        releaseTimer_.reset();
    }
    // Without this test the party would clear the owned bit of another owner.
    if (!owns_) {
        return;
    }
    std::atomic_ref<std::uint32_t> word(LockWord());
    std::uint32_t old = word.load();
    // A failed exchange reloads old, so a pending bit set meanwhile is not missed: the word goes
    // from 3 to 0 and the log shows 3 as the word before.
    while (!word.compare_exchange_strong(old, old & ~(kOwned | kPending))) {
    }
    owns_ = false;
    Append(LockEvent::kReleased, old, old & ~(kOwned | kPending));
}

void GlobalLockParty::Observe(const Pm1Write &write)
{
    LockTransaction transaction;
    transaction.timeMs = write.timeMs;
    transaction.port = write.port;
    transaction.size = write.size;
    transaction.value = write.value;
    transaction.registerBefore = write.before;
    // The global lock bit, 0x20, lies in the low byte, so a write that touches only the high byte
    // is no signal.
    const bool lowByte = (write.mask & 0xFF) != 0;
    if (write.reg == Pm1Register::kEnable && lowByte && (write.value & Pm1EventBlock::kGlobalLockBit)) {
        transaction.event = LockEvent::kEnableSignal;
    } else if (write.reg == Pm1Register::kStatus && lowByte &&
               (write.value & Pm1EventBlock::kGlobalLockBit)) {
        transaction.event = LockEvent::kStatusSignal;
    } else if (write.reg == Pm1Register::kSmiEnable && write.biosRelease) {
        transaction.event = LockEvent::kBiosRelease;
    } else {
        return;
    }
    // Logged before the retry, so the log shows the signal ahead of the take it causes.
    log_.Append(transaction);
    // The ACPI interrupt of a global-lock release: a waiter tries again.
    if (transaction.event == LockEvent::kBiosRelease && write.acpiInterrupt && waiting_ && view_.data()) {
        // On failure waiting_ stays set, and the next release signal leads to another try.
        if (TryAcquire(LockEvent::kTakenAfterSignal)) {
            HoldUntilRelease(holdAfterSignal_);
        } else {
            const std::uint32_t word = Word();
            // TryAcquire logged kPendingSet; this says why it came.
            Append(LockEvent::kStillOwned, word, word);
        }
    }
}

nlohmann::ordered_json GlobalLockParty::Describe() const
{
    nlohmann::ordered_json out;
    // Word() would throw here without a FACS.
    if (!view_.data()) {
        out["lockWord"] = nullptr; // no FACS
    } else {
        out["lockWordAddress"] = HexText(address_, 8);
        out["lockWord"] = HexText(Word(), 8);
    }
    out["owns"] = owns_;
    out["waiting"] = waiting_;
    out["events"] = log_.Records().size();
    return out;
}

} // namespace sim
