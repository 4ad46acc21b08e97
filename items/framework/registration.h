// Registration steps and chains: how every item is created at load time and
// offered to the host.
#ifndef ITEMS_FRAMEWORK_REGISTRATION_H
#define ITEMS_FRAMEWORK_REGISTRATION_H

#include <stdint.h>

#include <new>

#include "items/framework/item_model.h"
#include "items/framework/item_slots.h"

// The descriptor words of one item table row, apart from its id.
struct ItemSpec {
    const char *name = nullptr;
    uint32_t flags = 0;
    uint32_t defaultValue = 0;
    uint32_t minimum = 0;
    uint32_t step = 0;
    uint32_t count = 0;
    const char *const *options = nullptr;
    uint32_t lowerLimit = 0;
    uint32_t upperLimit = 0;
};

using ItemConstructor = C_ITEM *(*)(void *block, const ItemDescriptor &descriptor);

enum class RegistrationPath : uint8_t {
    Register, // traced, described and offered to the host unless internal
    Silent,   // internal sub-item: constructed and slotted only
};

struct RegistrationStep {
    ItemId id;
    ItemSpec spec;
    RegistrationPath path;
    uint32_t size;
    uint32_t alignment;
    ItemConstructor construct;
    C_ITEM **slot;
    ItemDescribeCallback describe;
    ItemGetCallback get;
    ItemSetCallback set;
};

struct RegistrationChain {
    const RegistrationStep *steps;
    uint32_t count;
};

template <class Item, auto... Arguments>
C_ITEM *ConstructItem(void *block, const ItemDescriptor &descriptor)
{
    return new (block) Item(descriptor, Arguments...);
}

// A row taking the silent path: the descriptor holds only the id.
template <ItemId Id, class Item, auto... Arguments>
constexpr RegistrationStep InternalItem()
{
    return {
        .id = Id,
        .spec = {},
        .path = RegistrationPath::Silent,
        .size = sizeof(Item),
        .alignment = alignof(Item),
        .construct = &ConstructItem<Item, Arguments...>,
        .slot = &ItemSlot<Id>,
        .describe = nullptr,
        .get = nullptr,
        .set = nullptr,
    };
}

// A row of an item table taking the register path: class Item constructed
// with the descriptor and the class arguments, offered with its callbacks.
template <ItemId Id, class Item, auto... Arguments>
constexpr RegistrationStep RegisteredItem(const ItemSpec &spec)
{
    RegistrationStep step = InternalItem<Id, Item, Arguments...>();
    step.spec = spec;
    step.path = RegistrationPath::Register;
    step.describe = &DescribeSlot<Id>;
    step.get = &GetSlot<Id>;
    step.set = &SetSlot<Id>;
    return step;
}

// The first row of every group but 0x13: hidden, answers its header value.
template <uint32_t Group, uint32_t HeaderValue>
constexpr RegistrationStep GroupHeaderItem()
{
    return RegisteredItem<(Group << 24) | 0x0600A0, C_VALUE_ITEM>(
        {.flags = ITEM_FLAG_HIDDEN, .defaultValue = HeaderValue});
}

// Runs one step; the chain runner calls it for every row in order.
void RunRegistrationStep(const RegistrationStep &step);
void RunRegistrationChain(const RegistrationChain &chain);

// The twelve chains of the module, in load order.
void RunRegistrationChains();

#endif
