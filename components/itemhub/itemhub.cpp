// libItemhub.so: the item host's registry. The plug-in calls Register once
// per offered item while it is being loaded; the host reads the kept
// callback triples back in registration order.
#include <vector>

#include "include/itemhub.h"
#include "include/itemhub_host.h"

namespace {

struct Registry {
    std::vector<ItemhubEntry> entries;
    ItemhubRegisterObserver observer = nullptr;
    void *observerContext = nullptr;
};

// Function-local so that a Register call made by a plug-in constructor
// always finds the registry built, whatever the load order of the images.
Registry &TheRegistry()
{
    static Registry instance;
    return instance;
}

} // namespace

extern "C" {

void Register(ItemDescribeCallback describe, ItemGetCallback get, ItemSetCallback set)
{
    Registry &r = TheRegistry();
    r.entries.push_back(ItemhubEntry{describe, get, set});
    if (r.observer != nullptr) {
        r.observer(static_cast<uint32_t>(r.entries.size() - 1), r.observerContext);
    }
}

uint32_t Itemhub_Count(void)
{
    return static_cast<uint32_t>(TheRegistry().entries.size());
}

uint32_t Itemhub_GetEntry(uint32_t index, ItemhubEntry *entry)
{
    const Registry &r = TheRegistry();
    if (entry == nullptr || index >= r.entries.size())
        return 0;
    *entry = r.entries[index];
    return 1;
}

void Itemhub_SetRegisterObserver(ItemhubRegisterObserver observer, void *context)
{
    Registry &r = TheRegistry();
    r.observer = observer;
    r.observerContext = context;
}

void Itemhub_Clear(void)
{
    TheRegistry().entries.clear();
}

} // extern "C"
