/*
 * Steers which temperature a fan control unit follows, through the Super I/O's hardware-monitor
 * registers. One path takes pairs of fan number and host-measured temperature, writes the
 * temperature to the software register belonging to the fan's bank and points the unit at it. The
 * other keeps a list of source ids per fan, maps the ids to selectors and programs one of them, or
 * up to three in multi-source mode. Both find the bank in the fan's record and touch registers
 * only under the global lock, inside a FanControlBracket. Two further items merely store a
 * temperature set by the host.
 */
#include "items/board/fan_source_items.h"

#include "items/board/fan_records.h"
#include "chips/super_io.h"
#include "chips/super_io_hwm.h"
#include "items/framework/host_block.h"
#include "platform/global_lock.h"
#include "platform/trace.h"

namespace {

using namespace fan_source;

const SoftwareTemperature *SoftwareTemperatureOf(uint8_t bank)
{
    for (const SoftwareTemperature &row : kSoftwareTemperatures) {
        if (row.bank == bank)
            return &row;
    }
    return nullptr;
}

C_FAN_SOURCE_LIST_ITEM *SourceListOf(uint32_t fan)
{
    // Every member of the run is made by its row as this class.
    return static_cast<C_FAN_SOURCE_LIST_ITEM *>(FanSourceLists::Slot(fan));
}

// The field is five bits wide, so kNoSelector (0xFF) must pass through Programmed first, which
// turns it into 0x1F.
void SelectSource(uint8_t bank, uint8_t reg, uint8_t selector)
{
    (void)UpdateHwmReg(bank, reg, kSelector, selector);
}

// What a selector without a source (or of an unknown one) is programmed with.
uint8_t Programmed(uint8_t selector)
{
    return selector == kNoSelector ? kUnusedSelector : selector;
}

} // namespace

uint8_t MapFanSourceSelector(ItemId source)
{
    // GPU and DRAM temperature share selector 0x0B, the one the feed item programs, so the
    // register cannot tell them apart; the kept list can.
    for (const SourceSelector &row : kSourceSelectors) {
        if (IdOf(row.source) == source)
            return row.selector;
    }
    return kNoSelector;
}

bool BreezeMultiSourceSelection(uint32_t source, uint32_t fan, uint32_t s1, uint32_t s2, uint32_t s3)
{
    Trace("BreezeMultiSourceSelection, FanId = %x, Source = %x \n", fan, source);
    const FanRecord *record = FanRecordOf(fan);
    if (record == nullptr)
        return false;
    const GlobalLockHolder lock(kSelectionLockAttempts);
    if (!lock.Owned())
        return false;
    // Declared after the lock, the bracket is destroyed before the lock is released; keep this
    // order.
    const FanControlBracket bracket(lock);
    const uint8_t bank = record->bank;
    const bool multiSource = source == kNotSet;
    const uint8_t first = MapFanSourceSelector(multiSource ? s1 : source);
    (void)UpdateHwmReg(bank, kModeRegister, kMultiSource, 0);
    // Multi-source mode is off while the selectors change and goes on only after all three are
    // written, so it does not run on a partly programmed set.
    SelectSource(bank, kFirstSelector, Programmed(first));
    if (multiSource) {
        const uint8_t second = MapFanSourceSelector(s2);
        // A missing third source is written as 0x1F rather than left alone, since the register may
        // still hold an earlier list's choice.
        const uint8_t third = s3 != 0 ? MapFanSourceSelector(s3) : kNoSelector;
        SelectSource(bank, kFirstSelector, Programmed(first));
        SelectSource(bank, kSecondSelector, Programmed(second));
        SelectSource(bank, kThirdSelector, Programmed(third));
        (void)UpdateHwmReg(bank, kModeRegister, kMultiSource, 1);
    }
    return true;
}

void C_FAN_TEMPERATURE_FEED_ITEM::SetItem(ItemStatus *status)
{
    Trace("SW Call SetItem 0x04060022.\n");
    const HostBlock block(status, kMostListWords * 4);
    if (block.IsNull()) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    const uint32_t words = block.ListLength(kMostListWords);
    // An odd count leaves a fan without its temperature, so no pair is applied.
    if (words % 2 != 0) {
        Trace("Error: Wrong input buffer size = %d.\n", words);
        status->result = ITEM_RESULT_OK;
        return;
    }
    // A fan without a record has no control unit: the whole list is refused
    // before anything is written, so nothing is half applied.
    for (uint32_t i = 0; i < words; i += 2) {
        uint32_t fan = 0;
        (void)block.ReadWord(i, &fan);
        if (FanRecordOf(fan & 0xFF) == nullptr) {
            Trace("Error: Wrong Fan %d Bank = 0x%x.\n", fan & 0xFF, 0);
            status->result = ITEM_RESULT_FAILED;
            return;
        }
    }
    const GlobalLockHolder lock(kLockAttempts);
    if (!lock.Owned())
        return;
    {
        const FanControlBracket bracket(lock);
        for (uint32_t i = 0; i < words; i += 2) {
            uint32_t fanWord = 0, temperatureWord = 0;
            (void)block.ReadWord(i, &fanWord);
            (void)block.ReadWord(i + 1, &temperatureWord);
            const uint8_t fan = uint8_t(fanWord);
            const uint8_t temperature = uint8_t(temperatureWord);
            // The first pass refused any list naming a fan without a record, so the lookup is
            // dereferenced without a test.
            const uint8_t bank = FanRecordOf(fan)->bank;
            Trace("Fan %d Bank = 0x%x, Temperature = %d.\n", fan, bank, temperature);
            if (bank == kCpuFanBank) {
                Trace("Warning: Skip Fan %d Bank = 0x%x (CPU Fan).\n", fan, bank);
                continue;
            }
            const SoftwareTemperature *fed = SoftwareTemperatureOf(bank);
            if (fed == nullptr) {
                Trace("Error: Wrong Fan %d Bank = 0x%x.\n", fan, bank);
                break;
            }
            // The temperature goes in before the unit is switched to it, so the unit does not
            // start on an older value. For bank 8 and a temperature of 45, 0x2D goes to register
            // 0x35 of bank 0x0C, then selector 0x0B to bank 8.
            WriteHwmReg(kSoftwareTemperatureBank, fed->reg, temperature);
            (void)UpdateHwmReg(bank, kModeRegister, kMultiSource, 0);
            SelectSource(bank, kFirstSelector, kHostSelector);
        }
    }
    status->result = ITEM_RESULT_OK;
}

void C_FAN_MULTI_SOURCE_ITEM::GetItem(ItemStatus *status)
{
    Trace("Group04 MultiSource Switch - GetItem 0x%x.\n", GetId());
    const HostBlock block(status, kMultiSourceReplyWords * 4);
    if (block.IsNull()) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    // A fan's list and its terminator, which length does not count; for a
    // fan number without a list, the terminator alone, counted.
    uint32_t reply[kSourceSlots + 1] = {kBlockTerminator};
    uint32_t count = 1;
    uint32_t replyWords = 1;
    uint32_t length = 4;
    if (C_FAN_SOURCE_LIST_ITEM *list = SourceListOf(status->value)) {
        count = list->GetSourceCnt();
        for (uint32_t slot = 0; slot < count; ++slot)
            reply[slot] = list->GetSource(slot);
        reply[count] = kBlockTerminator;
        replyWords = count + 1;
        length = count * 4;
    }
    // The terminator needs room although length leaves it out: three sources take 16 bytes and
    // report 12. The check precedes the first write, so a short buffer gets no part of the list.
    if (!block.Fits(replyWords * 4)) {
        status->result = ITEM_RESULT_BUFFER_TOO_SMALL;
        return;
    }
    for (uint32_t i = 0; i < replyWords; ++i)
        (void)block.WriteWord(i, reply[i]);
    block.SetLength(length);
    Trace("bSourceCnt = %08X.\n", count);
    status->result = ITEM_RESULT_OK;
}

void C_FAN_MULTI_SOURCE_ITEM::SetItem(ItemStatus *status)
{
    Trace("Group04 MultiSource Switch - SetItem 0x%x.\n", GetId());
    const HostBlock block(status, kMostListWords * 4);
    if (block.IsNull()) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    const uint32_t words = block.ListLength(kMostListWords);
    Trace("bSourceCnt = %08X.\n", words);
    status->result = ITEM_RESULT_OK;
    if (words < 2)
        return;
    const uint32_t count = words - 1;
    Trace("bSourceCnt = %08X:\n", count);
    uint32_t fanWord = 0;
    (void)block.ReadWord(0, &fanWord);
    const uint32_t fan = fanWord & 0xFF;
    C_FAN_SOURCE_LIST_ITEM *list = fan != 0 ? SourceListOf(fan) : nullptr;
    if (list == nullptr)
        return;
    // A list for a fan without a control unit would program nothing.
    if (FanRecordOf(fan) == nullptr) {
        Trace("Error: Wrong Fan %d Bank = 0x%x.\n", fan, 0);
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    uint32_t sources[3] = {};
    // The count goes first because SetSource drops slots at or past it.
    list->SetSourceCnt(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        (void)block.ReadWord(1 + i, &id);
        list->SetSource(i, id);
        if (i < 3)
            sources[i] = id;
    }
    // The word count includes the fan number, so 3 or 4 words mean two or three sources. Any other
    // count programs the first id alone: a list of five is kept whole, but one id reaches the
    // chip.
    const bool multiSource = words == 3 || words == 4;
    const bool programmed = multiSource ? BreezeMultiSourceSelection(kNotSet, fan, sources[0], sources[1],
                                                                     words == 4 ? sources[2] : 0)
                                        : BreezeMultiSourceSelection(sources[0], fan, 0, 0, 0);
    // The list stays kept; the host learns that the unit was not programmed.
    if (!programmed)
        status->result = ITEM_RESULT_NOT_HANDLED;
}

C_FAN_SOURCE_LIST_ITEM::C_FAN_SOURCE_LIST_ITEM(const ItemDescriptor &descriptor) : C_ITEM(descriptor)
{
    for (uint32_t &source : sources_)
        source = kNotSet;
}

// The list is filled and read by the multi-source item; a direct get or set is answered OK and
// moves no data.
void C_FAN_SOURCE_LIST_ITEM::GetItem(ItemStatus *status)
{
    status->result = ITEM_RESULT_OK;
}

void C_FAN_SOURCE_LIST_ITEM::SetItem(ItemStatus *status)
{
    status->result = ITEM_RESULT_OK;
}

uint32_t C_FAN_SOURCE_LIST_ITEM::SlotWord(uint32_t slot) const
{
    return slot < kSourceSlots ? sources_[slot] : kNotSet;
}

void C_FAN_SOURCE_LIST_ITEM::SetSourceCnt(uint32_t count)
{
    // At most 15 sources leave room for the terminator in the 16-word reply.
    if (count < kSourceSlots)
        count_ = uint8_t(count);
    Trace("SetSourceCnt = %08X:\t", count_);
}

void C_FAN_SOURCE_LIST_ITEM::SetSource(uint32_t slot, uint32_t id)
{
    if (slot < count_)
        sources_[slot] = id;
    Trace("SetSource = %08X:\t", SlotWord(slot));
}

uint32_t C_FAN_SOURCE_LIST_ITEM::GetSourceCnt() const
{
    Trace("GetSourceCnt  = %08X:\t", count_);
    return count_;
}

uint32_t C_FAN_SOURCE_LIST_ITEM::GetSource(uint32_t slot) const
{
    Trace("GetSource = %08X:\t", SlotWord(slot));
    // Slots past a lowered count keep their words but read as kNotSet.
    return slot < count_ ? sources_[slot] : kNotSet;
}

void C_HOST_TEMPERATURE_ITEM::GetItem(ItemStatus *status)
{
    if (value_ == kNotSet) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    status->value = value_;
    status->result = ITEM_RESULT_OK;
}

void C_HOST_TEMPERATURE_ITEM::SetItem(ItemStatus *status)
{
    // The value is stored before the lock is tried, so a later get sees it even if the lock was
    // not had; the lock only decides whether OK is reported.
    value_ = status->value;
    const GlobalLockHolder lock(kLockAttempts);
    if (!lock.Owned())
        return;
    status->result = ITEM_RESULT_OK;
}
