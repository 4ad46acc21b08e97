// Copies of the simulated firmware's variables with their documented
// fields, taken through the board's control function; and which fields
// differ between two copies (what a set stored).
#ifndef TOOLS_BOARDCTL_FIRMWARE_VARIABLES_H
#define TOOLS_BOARDCTL_FIRMWARE_VARIABLES_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "include/simboard_control.h"

namespace boardctl {

struct VariableField {
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string label;
};

// A copy of a visited variable: the board's pointers last only the visit.
struct FirmwareVariable {
    std::string name; // UTF-8 bytes
    std::array<uint8_t, 16> guid{};
    std::vector<uint8_t> data;
    std::vector<VariableField> fields;
};

// Every variable, ordered as the board visits them; empty without the board.
std::vector<FirmwareVariable> ReadVariables(decltype(&SimBoard_ForEachVariable) forEachVariable);

// A documented field whose bytes differ between two copies, or a variable
// that appeared or changed outside its fields.
struct FieldChange {
    std::string variable;
    std::string field;   // empty: bytes outside every documented field
    uint32_t size = 0;   // bytes of the field
    bool number = false; // before and after hold the field's little-endian value
    uint64_t before = 0, after = 0;
};

std::vector<FieldChange> ChangedFields(const std::vector<FirmwareVariable> &before,
                                       const std::vector<FirmwareVariable> &after);

} // namespace boardctl

#endif
