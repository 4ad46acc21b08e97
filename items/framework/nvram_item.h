// Stored-setting items: a cached item whose storage is one field of a
// firmware variable, reached through the variable mailbox; and its forms
// for the fixed variables, which only preset name and GUID.
#ifndef ITEMS_FRAMEWORK_NVRAM_ITEM_H
#define ITEMS_FRAMEWORK_NVRAM_ITEM_H

#include <stdint.h>

#include "items/framework/firmware_variables.h"
#include "items/framework/item_model.h"

class C_NVRAM_ITEM : public C_CACHED_ITEM {
public:
    C_NVRAM_ITEM(const ItemDescriptor &descriptor, const char16_t *name, const Guid &guid, uint32_t fieldSize,
                 uint32_t fieldOffset);

    // The field, masked to its size (sizes 1 and 2).
    void ReadValue(uint32_t *value) override;
    // The mailbox's status (WriteFirmwareVariable): 0 once the firmware
    // served the write.
    uint32_t WriteValue(uint32_t value) override;

private:
    const Guid *guid_;
    const char16_t *name_;
    uint32_t fieldOffset_;
    uint32_t fieldSize_;
};

template <VariableName Variable>
class C_FIXED_VARIABLE_ITEM : public C_NVRAM_ITEM {
public:
    C_FIXED_VARIABLE_ITEM(const ItemDescriptor &descriptor, VariableField field)
        : C_NVRAM_ITEM(descriptor, VariableOf(Variable).name, VariableOf(Variable).guid, field.size, field.offset)
    {
    }
};

using C_SETUP_ITEM = C_FIXED_VARIABLE_ITEM<VariableName::kSetup>;
using C_FAN_SETUP_ITEM = C_FIXED_VARIABLE_ITEM<VariableName::kZentBreezeSetupData>;
using C_OCMR_ITEM = C_FIXED_VARIABLE_ITEM<VariableName::kOcmrSettings>;
using C_OCMR_AP_ITEM = C_FIXED_VARIABLE_ITEM<VariableName::kOcmrApData>;
using C_CPU_SETUP_ITEM = C_FIXED_VARIABLE_ITEM<VariableName::kCpuSetup>;
using C_PCH_SETUP_ITEM = C_FIXED_VARIABLE_ITEM<VariableName::kPchSetup>;
using C_SA_SETUP_ITEM = C_FIXED_VARIABLE_ITEM<VariableName::kSaSetup>;

#endif
