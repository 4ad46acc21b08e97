/*
 * Tells who holds the global lock at the moment of asking, by combining the lock word with the
 * other party's own record of ownership.
 */
#include "sim/devices/global_lock/global_lock_watch.h"

#include "sim/core/machine.h"
#include "sim/devices/global_lock/global_lock_party.h"

namespace sim {

std::string_view LockHolderName(LockHolder holder)
{
    switch (holder) {
    case LockHolder::kUnknown:
        return "unknown";
    case LockHolder::kNobody:
        return "free";
    case LockHolder::kCaller:
        return "held by the caller";
    case LockHolder::kParty:
        return "held by the other party";
    }
    return "?";
}

GlobalLockState GlobalLockWatch::Now() const
{
    if (!party_) {
        party_ = machine_.Find<GlobalLockParty>();
    }
    // Address 0 means the party found no FACS; asking it for the word would throw.
    if (!party_ || party_->Address() == 0) {
        return {};
    }
    const std::uint32_t word = party_->Word();
    // Only the owned bit counts: a word of 1, pending without an owner, is reported as free.
    if (!(word & GlobalLockParty::kOwned)) {
        return {LockHolder::kNobody, word};
    }
    // The word names no owner, so the caller is found by elimination.
    return {party_->Owns() ? LockHolder::kParty : LockHolder::kCaller, word};
}

} // namespace sim
