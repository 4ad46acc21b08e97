/*
 * Answers CPUID queries and model-specific register accesses from two maps that the constructor
 * fills from the profile. The constructor then registers the object with the machine's MSR and
 * CPUID spaces, which call back into Read, Write and Cpuid. A lookup that finds nothing returns an
 * empty result or false instead of a made-up value. Guest-style writes can change a held register
 * but not create one; only the setters add entries.
 */
#include "sim/devices/cpu/cpu.h"

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"

namespace sim {

// Fills both maps before attaching, so the first query already sees the full profile. The machine
// gets pointers to this object, which must therefore outlive their use.
Cpu::Cpu(Machine &machine, const CpuConfig &config) : Device("cpu")
{
    for (const auto &entry : config.cpuid) {
        SetCpuid(entry.leaf, entry.subleaf, entry.regs);
    }
    for (const auto &entry : config.msr) {
        SetMsr(entry.index, entry.value);
    }
    // Runs after the msr list so that the switch wins over the listed value. Absent, it leaves the
    // register alone; present, even as false, it creates the register if the list lacks it,
    // starting from 0. With 0x0008080030002400 listed, true changes nothing because bit 28 is
    // already set, and false gives 0x0008080020002400.
    if (config.programmableRatioLimits) {
        const std::uint64_t info = Msr(kPlatformInfo).value_or(0);
        SetMsr(kPlatformInfo, *config.programmableRatioLimits ? info | kProgrammableRatioLimits
                                                              : info & ~kProgrammableRatioLimits);
    }
    // Claims the whole 32-bit index range, although few indexes are held; Read and Write report
    // the others as not handled.
    machine.msrs.Attach(0, 0xFFFFFFFFu, Unowned<MsrDevice>(this), "cpu");
    machine.cpuid.AddDevice(Unowned<CpuidDevice>(this));
}

// Replaces an existing answer for the same pair, so the last of several duplicate entries counts.
void Cpu::SetCpuid(std::uint32_t leaf, std::uint32_t subleaf, CpuidRegs regs)
{
    leaves_[{leaf, subleaf}] = regs;
}

// An empty result means the register is not held, which differs from a held register whose value
// is 0.
std::optional<std::uint64_t> Cpu::Msr(std::uint32_t index) const
{
    auto it = msrs_.find(index);
    if (it == msrs_.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Uses find rather than operator[], which would add the missing index and make the processor
// answer for a register it does not have. To add one, use SetMsr.
bool Cpu::Write(std::uint32_t index, std::uint64_t value)
{
    auto it = msrs_.find(index);
    if (it == msrs_.end()) {
        return false;
    }
    it->second = value;
    return true;
}

// An exact subleaf entry is tried before the catch-all, so a special case can sit beside a general
// answer. If leaf 7 has an entry for subleaf 0 only, a query for subleaf 1 finds neither and
// returns nothing.
std::optional<CpuidRegs> Cpu::Cpuid(std::uint32_t leaf, std::uint32_t subleaf)
{
    if (auto it = leaves_.find({leaf, subleaf}); it != leaves_.end()) {
        return it->second;
    }
    if (auto it = leaves_.find({leaf, kAnySubleaf}); it != leaves_.end()) {
        return it->second;
    }
    return std::nullopt;
}

nlohmann::ordered_json Cpu::Describe() const
{
    nlohmann::ordered_json out;
    auto &leaves = out["cpuid"] = nlohmann::ordered_json::object();
    // The map sorts by leaf and then subleaf; kAnySubleaf is the largest 32-bit value, so the
    // catch-all entry comes after the numbered ones of its leaf.
    for (const auto &[key, regs] : leaves_) {
        // leaf, or leaf.subleaf for a leaf with subleaves; appended piece by
        // piece (GCC 12 at -O3 sees a false overlap in a + of temporaries)
        std::string name = HexText(key.first, 8);
        // The subleaf is added in decimal, so subleaf 0 of a leaf ends in ".0" and a catch-all
        // entry has no suffix.
        if (key.second != kAnySubleaf) {
            name += '.';
            name += std::to_string(key.second);
        }
        std::string words;
        // The words appear in the order of regs: EAX, EBX, ECX, EDX.
        for (const std::uint32_t word : regs) {
            if (!words.empty()) {
                words += ' ';
            }
            words += HexText(word, 8);
        }
        leaves[name] = words;
    }
    // Adding this key can move the members of out and invalidate the leaves reference, so the
    // CPUID part has to be complete by now.
    auto &msrs = out["msrs"] = nlohmann::ordered_json::object();
    for (const auto &[index, value] : msrs_) {
        msrs[HexText(index, 3)] = HexText(value, 16);
    }
    return out;
}

} // namespace sim
