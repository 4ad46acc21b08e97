// The built-in board: an Intel hybrid-core desktop processor. Devices add
// their own sections as they join the model.
#include "sim/board/profile.h"

namespace sim {

namespace {

constexpr std::string_view kDefaultProfile = R"json({
  "name": "hybrid-core desktop board",
  "cpuid": [
    { "leaf": "0x0", "eax": "0x00000020", "ebx": "0x756E6547", "ecx": "0x6C65746E", "edx": "0x49656E69" },
    { "leaf": "0x1", "eax": "0x000B0671", "ebx": "0x00800800", "ecx": "0x7FFAFBFF", "edx": "0xBFEBFBFF" },
    { "leaf": "0x6", "eax": "0x00DFCFF7", "ebx": "0x00000002", "ecx": "0x00000409", "edx": "0x00000003" },
    { "leaf": "0x7", "subleaf": 0, "eax": "0x00000002", "ebx": "0x239CA7EB", "ecx": "0x98C027AC", "edx": "0xFC1CC410" },
    { "leaf": "0x1A", "eax": "0x40000001" }
  ],
  "msr": [
    { "index": "0xCE",  "value": "0x0008080030002400" },
    { "index": "0x1A2", "value": "0x0000000000640000" }
  ],
  "ports": [
    { "port": "0x80", "value": "0x00" }
  ],
  "memory": [],
  "firmwareTables": [],
  "tickQuantumMs": 1
})json";

} // namespace

std::string_view defaultProfileJson()
{
    return kDefaultProfile;
}

} // namespace sim
