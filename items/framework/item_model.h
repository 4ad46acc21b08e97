// Item model: identifiers, the base item classes and the entry adapters
// through which every host call reaches an item.
#ifndef ITEMS_FRAMEWORK_ITEM_MODEL_H
#define ITEMS_FRAMEWORK_ITEM_MODEL_H

#include <stdint.h>

#include <itemhub.h>

// 0xGGTTNNNN: group (31-24), type (23-16), number (15-0).
using ItemId = uint32_t;

// The plug-in is 32-bit: descriptor and status words hold pointers.
static_assert(sizeof(void *) == 4, "items are built for 32-bit processes only");
static_assert(sizeof(ItemDescriptor) == 40 && sizeof(ItemStatus) == 32);

constexpr uint32_t kMinimumValueMask = 0xFFFFFF; // bits 31-24 hold the scale code

// Base of every item: keeps its descriptor copy and answers unsupported.
class C_ITEM {
public:
    explicit C_ITEM(const ItemDescriptor &descriptor);

    virtual void Describe(ItemDescriptor *descriptor);
    virtual void GetItem(ItemStatus *status);
    virtual void SetItem(ItemStatus *status);

    ItemId GetId() const { return m_descriptor.id; }
    uint32_t GetDefault() const { return m_descriptor.defaultValue; }
    void SetDefault(uint32_t value) { m_descriptor.defaultValue = value; }
    uint32_t GetStep() const { return m_descriptor.step; }
    uint32_t GetMinimum() const { return m_descriptor.minimum & kMinimumValueMask; }

protected:
    ItemDescriptor m_descriptor;
};

// Answers a fixed constant given at construction.
class C_CONST_ITEM : public C_ITEM {
public:
    C_CONST_ITEM(const ItemDescriptor &descriptor, uint32_t constant);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

private:
    uint32_t m_constant;
};

// Answers its descriptor's defaultValue.
class C_VALUE_ITEM : public C_ITEM {
public:
    explicit C_VALUE_ITEM(const ItemDescriptor &descriptor);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

// Reads its stored setting once and answers from the cache afterwards; a
// storing set updates the cache and writes the setting.
class C_CACHED_ITEM : public C_ITEM {
public:
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;

    explicit C_CACHED_ITEM(const ItemDescriptor &descriptor);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
    virtual void ReadValue(uint32_t *value);
    virtual void WriteValue(uint32_t value);

protected:
    uint32_t m_cache;
};

// Entry adapters: preset the result to ITEM_RESULT_NOT_HANDLED, run the
// item's operation and hand the record back.
ItemStatus *HostGetItem(C_ITEM *item, ItemStatus *status);
ItemStatus *HostSetItem(C_ITEM *item, ItemStatus *status);

#endif
