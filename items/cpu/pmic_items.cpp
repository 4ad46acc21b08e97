#include "items/cpu/pmic_items.h"

#include "items/framework/host_block.h"
#include "items/framework/item_calls.h"
#include "chips/smbus_device.h"

namespace {

constexpr uint32_t kDramStepSelected = 2;
constexpr uint32_t kWideDramStep = 10;
constexpr uint32_t kNarrowDramStep = 5;

SmbusDevice Pmic(uint32_t k)
{
    // k must stay below 4 to remain within addresses 0x48 to 0x4B.
    return SmbusDevice(uint8_t(pmic::kFirstAddress + k));
}

bool Present(uint32_t k)
{
    // A PMIC that does not answer is not present.
    uint8_t presence = 0;
    return Pmic(k).Read(pmic::kPresenceRegister, &presence) && presence != 0;
}

uint8_t Selection()
{
    return uint8_t(GetOtherItem<ItemKey::kPmicSelect>().value);
}

} // namespace

C_PMIC_SELECT_ITEM::C_PMIC_SELECT_ITEM(const ItemDescriptor &descriptor, bool probes)
    : C_ITEM(descriptor), probes_(probes)
{
}

void C_PMIC_SELECT_ITEM::GetItem(ItemStatus *status)
{
    if (probes_) {
        // One byte per PMIC, 1 when present; only into a block of four.
        HostBlock block(status, pmic::kCount);
        // A missing or short block only suppresses the bytes: the probing still runs and the
        // selection is still returned.
        const bool fits = !block.IsNull() && block.Fits(pmic::kCount);
        for (uint32_t k = 0; k < pmic::kCount; ++k) {
            const uint8_t present = Present(k) ? 1 : 0;
            if (fits)
                (void)block.WriteByte(k, present);
        }
    }
    status->value = selection_;
    status->result = ITEM_RESULT_OK;
}

void C_PMIC_SELECT_ITEM::SetItem(ItemStatus *status)
{
    // One of the four PMICs or all of them; any other byte would address
    // another device on the bus.
    const uint32_t selection = status->value;
    if (selection >= pmic::kCount && selection != pmic::kAll) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    selection_ = uint8_t(selection);
    status->result = ITEM_RESULT_OK;
}

C_PMIC_ITEM::C_PMIC_ITEM(const ItemDescriptor &descriptor, const PmicField *field)
    : C_ITEM(descriptor), field_(field)
{
    uint32_t step = field->step;
    if (step == 0) {
        // The step is read once, at construction, so a later change of the step select item does
        // not alter this item's step.
        const ItemStatus select = GetOtherItem<ItemKey::kDramVoltageStepSelect>();
        step = select.value == kDramStepSelected ? kWideDramStep : kNarrowDramStep;
    }
    (void)SetMinimum(field->minimum);
    SetStep(step);
    SetCount(field->count);
}

void C_PMIC_ITEM::GetItem(ItemStatus *status)
{
    const uint8_t selection = Selection();
    uint8_t address = pmic::kNoneAddress;
    if (selection == pmic::kAll) {
        for (uint32_t k = 0; k < pmic::kCount; ++k) {
            if (Present(k)) {
                address = uint8_t(pmic::kFirstAddress + k);
                break;
            }
        }
    } else {
        address = uint8_t(pmic::kFirstAddress + selection);
    }
    // A register that cannot be read (no PMIC at the address) is no index 0.
    uint8_t byte = 0;
    if (!SmbusDevice(address).Read(field_->registers[0], &byte)) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    const uint32_t value = uint32_t(field_->field.Get(byte));
    status->value = value >= field_->indexOffset ? value - field_->indexOffset : 0;
    status->result = ITEM_RESULT_OK;
}

void C_PMIC_ITEM::SetItem(ItemStatus *status)
{
    const uint32_t fieldValue = status->value + field_->indexOffset;
    if (status->value >= GetCount() || !field_->field.Fits(fieldValue)) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    // Every selected PMIC is written; one that did not take a register
    // fails the set.
    const uint8_t selection = Selection();
    bool failed = false;
    for (uint32_t k = 0; k < pmic::kCount; ++k) {
        if (selection == pmic::kAll ? !Present(k) : k != selection)
            continue;
        for (uint8_t r = 0; r < field_->registerCount; ++r)
            failed = !Pmic(k).Update(field_->registers[r], field_->field, fieldValue) || failed;
    }
    status->result = failed ? ITEM_RESULT_FAILED : ITEM_RESULT_OK;
}
