// The "cpu" section: { "cpuid": [ { "leaf", "subleaf", "eax".."edx" } ],
// "msr": [ { "index", "value" } ], "programmableRatioLimits": bool }.
#include "sim/core/profile_reading.h"
#include "sim/devices/cpu/cpu.h"

namespace sim {

namespace {

// The flag after each name says whether the key is required. Only leaf is: without subleaf the
// entry keeps kAnySubleaf and answers for every subleaf, and registers left out stay 0, so {
// "leaf": "0x1A", "eax": "0x40000001" } yields zeros in EBX, ECX and EDX. The regs positions 0 to
// 3 are EAX, EBX, ECX and EDX, the order Describe prints them in.
const Field<CpuidEntry> kCpuidFields[] = {
    {"leaf", true, [](CpuidEntry &e, const Json &v, const Where &w) { e.leaf = ReadNumberAs<std::uint32_t>(v, w); }},
    {"subleaf", false,
     [](CpuidEntry &e, const Json &v, const Where &w) { e.subleaf = ReadNumberAs<std::uint32_t>(v, w); }},
    {"eax", false, [](CpuidEntry &e, const Json &v, const Where &w) { e.regs[0] = ReadNumberAs<std::uint32_t>(v, w); }},
    {"ebx", false, [](CpuidEntry &e, const Json &v, const Where &w) { e.regs[1] = ReadNumberAs<std::uint32_t>(v, w); }},
    {"ecx", false, [](CpuidEntry &e, const Json &v, const Where &w) { e.regs[2] = ReadNumberAs<std::uint32_t>(v, w); }},
    {"edx", false, [](CpuidEntry &e, const Json &v, const Where &w) { e.regs[3] = ReadNumberAs<std::uint32_t>(v, w); }},
};

// Both keys are required, so a register cannot be listed without a value. The index is read as 32
// bits, while value goes through the plain ReadNumber because it fills a 64-bit field.
const Field<MsrEntry> kMsrFields[] = {
    {"index", true, [](MsrEntry &e, const Json &v, const Where &w) { e.index = ReadNumberAs<std::uint32_t>(v, w); }},
    {"value", true, [](MsrEntry &e, const Json &v, const Where &w) { e.value = ReadNumber(v, w); }},
};

// Each key may be left out. A missing programmableRatioLimits leaves the optional empty, which the
// Cpu constructor treats differently from false: empty keeps bit 28 as listed, false clears it.
const Field<CpuConfig> kCpuFields[] = {
    {"cpuid", false, [](CpuConfig &c, const Json &v, const Where &w) { ReadList(c.cpuid, v, w, kCpuidFields); }},
    {"msr", false, [](CpuConfig &c, const Json &v, const Where &w) { ReadList(c.msr, v, w, kMsrFields); }},
    {"programmableRatioLimits", false,
     [](CpuConfig &c, const Json &v, const Where &w) { c.programmableRatioLimits = ReadBool(v, w); }},
};

} // namespace

// Only fills config. The registers and leaves come into being when a Cpu is constructed from it,
// and that is also where duplicates and the ratio-limit switch are resolved.
void ParseCpuSection(CpuConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kCpuFields);
}

} // namespace sim
