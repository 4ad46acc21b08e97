// Model-specific register access and the registers the items read.
#ifndef ITEMS_CPU_MSR_H
#define ITEMS_CPU_MSR_H

#include <stdint.h>

#include "platform/register_field.h"

namespace msr {
inline constexpr uint32_t kPlatformInfo = 0xCE;
inline constexpr BitField kProgrammableTurboRatio{28, 1};
} // namespace msr

uint64_t ReadMsr(uint32_t index);
void WriteMsr(uint32_t index, uint64_t value);

// Read-modify-write of one field: the register's other bits keep what it
// held. A value that does not fit the field is refused before the register
// is read (false; nothing read or written).
[[nodiscard]] bool WriteMsrField(uint32_t index, BitField field, uint64_t value);

#endif
