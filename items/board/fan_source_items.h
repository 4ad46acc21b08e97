// Fan temperature sources of group 0x04: temperatures the host measured
// itself fed into the fan controller, per-fan lists of source items that
// program a control unit's temperature selectors (one source, or up to
// three in multi-source mode), and two host-set temperatures that serve as
// source ids. A fan is named by its fan number (the fan record table).
#ifndef ITEMS_BOARD_FAN_SOURCE_ITEMS_H
#define ITEMS_BOARD_FAN_SOURCE_ITEMS_H

#include <stdint.h>

#include "items/framework/item_model.h"
#include "items/framework/sub_item_run.h"
#include "platform/register_field.h"

namespace fan_source {
// A control unit's registers, in its fan's bank.
inline constexpr uint8_t kFirstSelector = 0x00;
inline constexpr uint8_t kSecondSelector = 0x1D;
inline constexpr uint8_t kThirdSelector = 0x1E;
inline constexpr uint8_t kModeRegister = 0x1F;
inline constexpr BitField kSelector{0, 5};       // of a selector register; bits 7-5 are kept
inline constexpr BitField kMultiSource{0, 1};    // of the mode register
inline constexpr uint8_t kNoSelector = 0xFF;     // a source id without a selector
inline constexpr uint8_t kUnusedSelector = 0x1F; // what a selector without a source is programmed with
inline constexpr uint8_t kHostSelector = 0x0B;   // the software temperature of the unit

inline constexpr uint8_t kSoftwareTemperatureBank = 0x0C;
inline constexpr uint8_t kCpuFanBank = 2; // never fed

inline constexpr uint32_t kMostListWords = 255; // a list's word count is 8-bit
inline constexpr uint32_t kSourceSlots = 16;
inline constexpr uint32_t kFanNumbers = 16; // source lists 0-15
inline constexpr uint32_t kMultiSourceReplyWords = kSourceSlots;
inline constexpr uint32_t kNotSet = 0xFFFFFFFF;

inline constexpr uint32_t kLockAttempts = 3000;
inline constexpr uint32_t kSelectionLockAttempts = 1000;
} // namespace fan_source

// The software temperature register each control unit follows (by bank).
struct SoftwareTemperature {
    uint8_t bank;
    uint8_t reg; // in bank 0x0C
};

inline constexpr SoftwareTemperature kSoftwareTemperatures[] = {
    {1, 0x2F},
    {8, 0x35},
    {9, 0x37},
    {10, 0x39},
};

// The temperature selector of each source item.
struct SourceSelector {
    ItemKey source;
    uint8_t selector;
};

inline constexpr SourceSelector kSourceSelectors[] = {
    {ItemKey::kCpuTemperature, 0x1C},
    {ItemKey::kMotherboardTemperature, 0x01},
    {ItemKey::kVrmTemperature, 0x03},
    {ItemKey::kGpuTemperature, fan_source::kHostSelector},
    {ItemKey::kDramTemperature, fan_source::kHostSelector},
};

// The selector of a source id; fan_source::kNoSelector for any other id.
uint8_t MapFanSourceSelector(ItemId source);

// Programs the control unit of a fan that has a record: one source, or
// (source kNotSet) up to three, s3 0 for none. False when the global lock
// was not had: nothing was written.
bool BreezeMultiSourceSelection(uint32_t source, uint32_t fan, uint32_t s1, uint32_t s2, uint32_t s3);

// "SIO Fan Source": pairs of words (fan number, temperature).
class C_FAN_TEMPERATURE_FEED_ITEM : public C_ITEM {
public:
    using C_ITEM::C_ITEM;
    void SetItem(ItemStatus *status) override;
};

// "BREEZE Multi Source Switch": get a fan's kept list; set one (word 0 the
// fan number, then the source ids) and program its control unit.
class C_FAN_MULTI_SOURCE_ITEM : public C_ITEM {
public:
    using C_ITEM::C_ITEM;
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

// One fan's kept source list: a count (0-15) and 16 slots.
class C_FAN_SOURCE_LIST_ITEM : public C_ITEM {
public:
    explicit C_FAN_SOURCE_LIST_ITEM(const ItemDescriptor &descriptor);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

    // A count of 16 or more leaves the count as it was.
    void SetSourceCnt(uint32_t count);
    // Stores only below the count.
    void SetSource(uint32_t slot, uint32_t id);
    uint32_t GetSourceCnt() const;
    // kNotSet at or past the count.
    uint32_t GetSource(uint32_t slot) const;

private:
    // A slot's word for the trace: kNotSet past the 16 slots.
    uint32_t SlotWord(uint32_t slot) const;

    uint8_t count_ = 0;
    uint32_t sources_[fan_source::kSourceSlots];
};

using FanSourceLists = SubItemRun<ItemKey::kFanSourceList0, fan_source::kFanNumbers>;
static_assert(FanSourceLists::Key(15) == ItemKey::kFanSourceList15);

// "GPU Temperature" and "DRAM Temperature": a value the host sets.
class C_HOST_TEMPERATURE_ITEM : public C_ITEM {
public:
    using C_ITEM::C_ITEM;
    // ITEM_RESULT_FAILED while never set (or set to -1).
    void GetItem(ItemStatus *status) override;
    // Keeps the value, then checks the lock with the other holders.
    void SetItem(ItemStatus *status) override;

private:
    uint32_t value_ = fan_source::kNotSet;
};

#endif
