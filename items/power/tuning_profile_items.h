// Tuning profile items: the overclocking mode selector, the hidden ratio
// setting mode and "Set Turbo Profile", all stored in fields of the
// overclocking settings variable.
#ifndef ITEMS_POWER_TUNING_PROFILE_ITEMS_H
#define ITEMS_POWER_TUNING_PROFILE_ITEMS_H

#include "items/framework/nvram_item.h"

// "Customized ratio setting": always reports 2 after refreshing its cache;
// internal on a processor without programmable turbo ratio limits.
class C_CUSTOM_RATIO_ITEM : public C_OCMR_ITEM {
public:
    C_CUSTOM_RATIO_ITEM(const ItemDescriptor &descriptor, VariableField field);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

// "Nova Overclocking": the cached field, but never answered as the default.
class C_OC_MODE_ITEM : public C_OCMR_ITEM {
public:
    using C_OCMR_ITEM::C_OCMR_ITEM;
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

// "Set Turbo Profile": writes the profile number and its zero flag through
// the sub-items 0x0B24FF00 and 0x0B24FF16; always reads back 1.
class C_TURBO_PROFILE : public C_ITEM {
public:
    explicit C_TURBO_PROFILE(const ItemDescriptor &descriptor);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

#endif
