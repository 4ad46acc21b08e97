// Item model: identifiers, the base item classes and the entry adapters
// through which every host call reaches an item.
#ifndef ITEMS_FRAMEWORK_ITEM_MODEL_H
#define ITEMS_FRAMEWORK_ITEM_MODEL_H

#include <stdint.h>

#include "include/itemhub.h"

#include "items/framework/item_ids.h"
#include "items/framework/descriptor_builders.h"

// The plug-in is 32-bit: descriptor and status words hold pointers.
static_assert(sizeof(void *) == 4, "items are built for 32-bit processes only");
static_assert(sizeof(ItemDescriptor) == 40 && sizeof(ItemStatus) == 32);

// Base of every item: keeps its descriptor copy and answers unsupported.
class C_ITEM {
public:
    explicit C_ITEM(const ItemDescriptor &descriptor);

    virtual void Describe(ItemDescriptor *descriptor);
    virtual void GetItem(ItemStatus *status);
    virtual void SetItem(ItemStatus *status);

    ItemId GetId() const { return descriptor_.id; }
    uint32_t GetDefault() const { return descriptor_.defaultValue; }
    uint32_t GetStep() const { return descriptor_.step; }
    uint32_t GetCount() const { return descriptor_.count; }
    uint32_t GetFlags() const { return descriptor_.flags; }
    // Bits 23-0 of the minimum word, as the module's own arithmetic uses it.
    uint32_t GetMinimum() const { return descriptor_.minimum & kMinimumValueMask; }
    // The same bits as the signed number they encode (0xFFFC19 is -999).
    int32_t GetSignedMinimum() const { return SignedMinimum(descriptor_.minimum); }

    // A constructor's changes, made before registration reads the
    // descriptor back. SetMinimum keeps the row's scale code and refuses
    // (false, unchanged) a value outside the 24-bit range.
    bool SetMinimum(int32_t minimum);
    void SetStep(uint32_t step) { descriptor_.step = step; }
    void SetCount(uint32_t count) { descriptor_.count = count; }
    void AddFlags(uint32_t flags) { descriptor_.flags |= flags; }
    void SetDefault(uint32_t value) { descriptor_.defaultValue = value; }
    void SetUpperLimit(uint32_t limit) { descriptor_.upperLimit = limit; }

protected:
    ItemDescriptor descriptor_;
};

// Answers a fixed constant given at construction.
class C_CONST_ITEM : public C_ITEM {
public:
    C_CONST_ITEM(const ItemDescriptor &descriptor, uint32_t constant);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

private:
    uint32_t constant_;
};

// Answers its descriptor's defaultValue.
class C_VALUE_ITEM : public C_ITEM {
public:
    explicit C_VALUE_ITEM(const ItemDescriptor &descriptor);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

// Reads its stored setting once and answers from the cache afterwards; a
// storing set writes the setting and updates the cache, or fails with the
// cache as it was when the write failed.
class C_CACHED_ITEM : public C_ITEM {
public:
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;

    explicit C_CACHED_ITEM(const ItemDescriptor &descriptor);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
    virtual void ReadValue(uint32_t *value);
    // 0 when the storage holds value, else the storage's failure status.
    virtual uint32_t WriteValue(uint32_t value);

protected:
    uint32_t cache_;
};

// Entry adapters: preset the result to ITEM_RESULT_NOT_HANDLED, run the
// item's operation and hand the record back.
ItemStatus *HostGetItem(C_ITEM *item, ItemStatus *status);
ItemStatus *HostSetItem(C_ITEM *item, ItemStatus *status);

#endif
