// The ACPI global lock as a device sees it at the moment of an access, for
// its transaction log: a Super I/O or regulator register written while the
// caller does not hold the lock is a mistake the tests look for. The
// other party is built after the ACPI tables, so after most devices; the
// watch finds it when it is first asked, not when the device is built.
#ifndef SIM_DEVICES_GLOBAL_LOCK_GLOBAL_LOCK_WATCH_H
#define SIM_DEVICES_GLOBAL_LOCK_GLOBAL_LOCK_WATCH_H

#include <cstdint>
#include <string_view>

namespace sim {

struct Machine;
class GlobalLockParty;

enum class LockHolder : std::uint8_t {
    kUnknown, // the board has no other party or no FACS
    kNobody,  // the lock is free
    kCaller,  // owned, not by the other party: by the program under test
    kParty,   // owned by the other party
};

std::string_view LockHolderName(LockHolder holder);

struct GlobalLockState {
    LockHolder holder = LockHolder::kUnknown;
    std::uint32_t word = 0; // the lock word (0 when unknown)

    bool operator==(const GlobalLockState &) const = default;
};

class GlobalLockWatch {
public:
    explicit GlobalLockWatch(const Machine &machine) : machine_(machine) {}

    GlobalLockState Now() const;
    bool HeldByCaller() const { return Now().holder == LockHolder::kCaller; }

private:
    const Machine &machine_;
    mutable const GlobalLockParty *party_ = nullptr; // once found
};

} // namespace sim

#endif
