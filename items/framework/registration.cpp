/*
 * Turns constant table rows into live items. A step takes an arena block, constructs the object in
 * it and stores the pointer in the item's slot. Silent rows end there, while the others are
 * described again and, unless internal, have their callbacks offered to the host.
 */
#include "items/framework/registration.h"

#include "items/framework/item_arena.h"
#include "platform/trace.h"

namespace {

ItemDescriptor DescriptorOf(const RegistrationStep &step)
{
    const DescriptorWords &words = step.words;
    // The pointer casts lose nothing because item_model.h asserts 4-byte pointers.
    return ItemDescriptor{
        .id = IdOf(step.key),
        .name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words.name)),
        .flags = words.flags,
        .defaultValue = words.defaultValue,
        .minimum = words.minimum,
        .step = words.step,
        .count = words.count,
        .options = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words.options)),
        .lowerLimit = words.lowerLimit,
        .upperLimit = words.upperLimit,
    };
}

// Takes the block and constructs the object into the item's slot; false
// when the arena refused the block (the item is then skipped).
bool Construct(const RegistrationStep &step, const ItemDescriptor &descriptor)
{
    void *block = ItemArenaAllocate(step.size, step.alignment);
    if (block == nullptr)
        return false;
    *step.slot = step.construct(block, descriptor);
    return true;
}

} // namespace

void RunRegistrationStep(const RegistrationStep &step)
{
    if (step.path == RegistrationPath::kSilent) {
        // A refusal needs no handling here: the slot stays null, which the item-to-item calls
        // check for.
        Construct(step, ItemDescriptor{IdOf(step.key), 0, 0, 0, 0, 0, 0, 0, 0, 0});
        return;
    }

    ItemDescriptor descriptor = DescriptorOf(step);
    Trace("to initialize item %08X\n", IdOf(step.key));
    // The slot is still null after a refusal, and both Describe below and the host callbacks would
    // dereference it unchecked.
    if (!Construct(step, descriptor))
        return;
    // Constructors may have changed flags, defaults and ranges.
    (*step.slot)->Describe(&descriptor);
    // Tested on the descriptor read back, so a constructor can keep its item from the host with
    // AddFlags.
    if (descriptor.flags & ITEM_FLAG_INTERNAL) {
        Trace("register internal item %08X\n", IdOf(step.key));
        return;
    }
    Trace("register item %08X\n", IdOf(step.key));
    Register(step.describe, step.get, step.set);
}

void RunRegistrationChain(const RegistrationChain &chain)
{
    // Rows run in table order, so a constructor finds only earlier items' slots filled.
    for (uint32_t i = 0; i < chain.count; ++i)
        RunRegistrationStep(chain.steps[i]);
}
