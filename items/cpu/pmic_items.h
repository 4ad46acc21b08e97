// The memory modules' power-management ICs at SMBus addresses 0x48-0x4B:
// the selection items and the output voltage, switching frequency and
// current capability fields, read from the selected PMIC (or the first
// present one) and written to the selected one (or every present one).
#ifndef ITEMS_CPU_PMIC_ITEMS_H
#define ITEMS_CPU_PMIC_ITEMS_H

#include <stdint.h>

#include "items/framework/item_model.h"
#include "platform/register_field.h"

namespace pmic {
inline constexpr uint8_t kFirstAddress = 0x48;
inline constexpr uint32_t kCount = 4;
// Where a read goes when no PMIC answers.
inline constexpr uint8_t kNoneAddress = 0x4C;
// Non-zero on a PMIC that is present.
inline constexpr uint8_t kPresenceRegister = 0x29;
// The selection of every present PMIC.
inline constexpr uint8_t kAll = 0xFF;
} // namespace pmic

// "does pmic exist" (probes) and "pmic select": the selection, 0-3 for one
// PMIC, 0xFF for all.
class C_PMIC_SELECT_ITEM : public C_ITEM {
public:
    C_PMIC_SELECT_ITEM(const ItemDescriptor &descriptor, bool probes);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

private:
    bool probes_;
    uint8_t selection_ = pmic::kAll;
};

// One field of PMIC registers and the range of the item that sets it.
struct PmicField {
    uint8_t registers[3]; // written alike; the first is read
    uint8_t registerCount;
    BitField field;
    uint8_t indexOffset; // field = index + indexOffset; a field of 0 reads as index 0
    // The range the constructor gives the item; step 0: the DRAM step
    // select sub-item chooses 10 (it reads 2) or 5.
    int32_t minimum;
    uint32_t step;
    uint32_t count;
};

class C_PMIC_ITEM : public C_ITEM {
public:
    C_PMIC_ITEM(const ItemDescriptor &descriptor, const PmicField *field);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

private:
    const PmicField *field_;
};

#endif
