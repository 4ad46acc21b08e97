// Registration steps and chains: how every item is created at load time and
// offered to the host. Each group's chain is a constant table of rows; its
// shape is checked against the chain table when it compiles.
#ifndef ITEMS_FRAMEWORK_REGISTRATION_H
#define ITEMS_FRAMEWORK_REGISTRATION_H

#include <stddef.h>
#include <stdint.h>

#include <new>

#include "items/framework/item_model.h"
#include "items/framework/item_slots.h"

using ItemConstructor = C_ITEM *(*)(void *block, const ItemDescriptor &descriptor);

enum class RegistrationPath : uint8_t {
    kRegister, // traced, described and offered to the host unless internal
    kSilent,   // internal sub-item: constructed and slotted only
};

struct RegistrationStep {
    ItemKey key;
    DescriptorWords words;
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
template <ItemKey Key, class Item, auto... Arguments>
constexpr RegistrationStep InternalItem()
{
    return {
        .key = Key,
        .words = {},
        .path = RegistrationPath::kSilent,
        .size = sizeof(Item),
        .alignment = alignof(Item),
        .construct = &ConstructItem<Item, Arguments...>,
        .slot = &ItemSlot<Key>,
        .describe = nullptr,
        .get = nullptr,
        .set = nullptr,
    };
}

// A row of an item table taking the register path: class Item constructed
// with the descriptor and the class arguments, offered with its callbacks.
template <ItemKey Key, class Item, auto... Arguments>
constexpr RegistrationStep RegisteredItem(const DescriptorWords &words)
{
    RegistrationStep step = InternalItem<Key, Item, Arguments...>();
    step.words = words;
    step.path = RegistrationPath::kRegister;
    step.describe = &DescribeSlot<Key>;
    step.get = &GetSlot<Key>;
    step.set = &SetSlot<Key>;
    return step;
}

// The first row of every group but 0x13: hidden, answers its header value.
template <ItemKey Key>
constexpr RegistrationStep GroupHeaderItem(uint32_t headerValue)
{
    static_assert((IdOf(Key) & 0xFFFFFF) == 0x0600A0, "a group header's id is 0xGG0600A0");
    return RegisteredItem<Key, C_VALUE_ITEM>({.flags = ITEM_FLAG_HIDDEN, .defaultValue = headerValue});
}

// A chain's size and its register/silent split.
struct ChainShape {
    uint32_t group;
    uint32_t steps;
    uint32_t registered;
    uint32_t silent;
};

// Never defined: a chain whose rows break its shape stops the build with
// the call as the error.
void RegistrationChainIsInvalid(const char *why);

// The chain of a group's rows, checked against its shape while it compiles:
// every row belongs to the group, no id repeats, and the counts of rows, of
// register-path rows and of silent rows are the shape's.
template <size_t N>
consteval RegistrationChain ChainOf(const ChainShape &shape, const RegistrationStep (&steps)[N])
{
    uint32_t registered = 0;
    for (size_t i = 0; i < N; ++i) {
        if (GroupOf(steps[i].key) != shape.group)
            RegistrationChainIsInvalid("a row of another group");
        for (size_t j = 0; j < i; ++j) {
            if (steps[j].key == steps[i].key)
                RegistrationChainIsInvalid("an id registered twice");
        }
        registered += steps[i].path == RegistrationPath::kRegister ? 1 : 0;
    }
    if (N != shape.steps)
        RegistrationChainIsInvalid("the number of rows differs from the chain table");
    if (registered != shape.registered || N - registered != shape.silent)
        RegistrationChainIsInvalid("the register/silent split differs from the chain table");
    return {steps, uint32_t(N)};
}

// A chain without rows (the chain table's empty chains).
consteval RegistrationChain EmptyChainOf(const ChainShape &shape)
{
    if (shape.steps != 0)
        RegistrationChainIsInvalid("the chain table gives this group rows");
    return {nullptr, 0};
}

// Runs one step; the chain runner calls it for every row in order.
void RunRegistrationStep(const RegistrationStep &step);
void RunRegistrationChain(const RegistrationChain &chain);

// The twelve chains of the module, in load order.
void RunRegistrationChains();

#endif
