#include "items/cpu/bclk_item.h"

#include "chips/msr.h"
#include "chips/oc_conversions.h"
#include "chips/oc_mailbox.h"
#include "platform/trace.h"

namespace {

constexpr uint32_t kReportedWhenUnknownKhz = 100000; // a reading of 0
// Twenty bits reach 1048575, enough for the highest setting of 538000 kHz.
constexpr BitField kBaseClockKhz{0, 20};

} // namespace

C_OCMR_ITEM_BCLK::C_OCMR_ITEM_BCLK(const ItemDescriptor &descriptor, VariableField field)
    : C_OCMR_ITEM(descriptor, field)
{
    Trace("C_OCMR_ITEM_BCLK::C_OCMR_ITEM_BCLK");
    if (!OverclockingUnlocked())
        AddFlags(ITEM_FLAG_LOCKED);
}

void C_OCMR_ITEM_BCLK::GetItem(ItemStatus *status)
{
    uint32_t data = 0;
    uint32_t completionCode = 0;
    const uint32_t mailboxStatus = QueryOcMailbox(
        kOcMailboxType, OcMailboxCommand{OcCommand::kReadBaseClock}.InterfaceWord(), &data, &completionCode);
    Trace("Status:%x, MailBoxReadStatus:%x, data:%x.", mailboxStatus, completionCode, data);
    // data starts at 0, so a query that leaves it alone is also reported as 100000 kHz, which is
    // index 6000 when counting 10 kHz steps from 40000.
    if (data == 0)
        data = kReportedWhenUnknownKhz;
    status->value = BaseClockIndex(uint32_t(kBaseClockKhz.Get(data)));
    Trace("GetItem pStatus->value = %d\n", status->value);
    status->result = ITEM_RESULT_OK;
}

void C_OCMR_ITEM_BCLK::SetItem(ItemStatus *status)
{
    Trace("C_OCMR_ITEM_BCLK::SetItem:");
    Trace("pStatus->value = %d\n", status->value);
    uint32_t khz = 0;
    if (!BaseClockFromIndex(status->value, &khz)) {
        // An index past the range is no frequency: nothing is sent.
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    Trace("Data32 = %d\n", khz);
    uint32_t completionCode = 0;
    const uint32_t mailboxStatus = SendOcMailbox(
        kOcMailboxType, OcMailboxCommand{OcCommand::kWriteBaseClock}.InterfaceWord(), khz, &completionCode);
    Trace("Status:%x, MailBoxReadStatus:%x.", mailboxStatus, completionCode);
    // A locked processor's mailbox refuses the write with a completion code.
    status->result = ExchangeSucceeded(mailboxStatus, completionCode) ? ITEM_RESULT_OK : ITEM_RESULT_FAILED;
}
