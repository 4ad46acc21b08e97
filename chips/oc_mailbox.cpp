#include "chips/oc_mailbox.h"

#include "chips/msr.h"
#include "chips/spin_delay.h"

namespace {

constexpr BitField kMailboxRunBusy{63, 1};
constexpr BitField kLowHalf{0, 32}, kHighHalf{32, 32};
constexpr BitField kCompletionCode{32, 8};

// Steps shared by both call forms; data receives the response's data word.
uint32_t Exchange(uint32_t type, uint32_t interfaceWord, uint32_t *data, uint32_t *completionCode)
{
    if (type != kOcMailboxType)
        return kOcStatusNotServed;
    if (WaitOcMailboxIdle(type) != kOcStatusOk)
        return kOcStatusTimeout;
    uint32_t running = interfaceWord;
    if (!oc::kRunBusy.Set(&running, 1))
        return kOcStatusDoesNotFit;
    const uint64_t request = uint64_t{running} << kHighHalf.lsb | *data;
    WriteMsr(msr::kOcMailbox, request);
    // A mailbox still busy after the command was written has not answered:
    // whatever the register holds is no response.
    if (WaitOcMailboxIdle(type) != kOcStatusOk)
        return kOcStatusTimeout;
    const uint64_t first = ReadMsr(msr::kOcMailbox);
    SpinDelayMs(kOcReadBackDelayMs);
    const uint64_t second = ReadMsr(msr::kOcMailbox);
    if (kHighHalf.Get(first) != kHighHalf.Get(second) && kLowHalf.Get(first) != kLowHalf.Get(second))
        return kOcStatusInconsistent;
    *completionCode = uint32_t(kCompletionCode.Get(first));
    *data = uint32_t(kLowHalf.Get(first));
    return kOcStatusOk;
}

} // namespace

uint32_t WaitOcMailboxIdle(uint32_t)
{
    bool busy = true;
    for (uint32_t poll = 0; poll < kOcMailboxPolls && busy; ++poll) {
        busy = kMailboxRunBusy.IsSet(ReadMsr(msr::kOcMailbox));
        SpinDelayMs(1);
    }
    return busy ? kOcStatusTimeout : kOcStatusOk;
}

uint32_t SendOcMailbox(uint32_t type, uint32_t interfaceWord, uint32_t data, uint32_t *completionCode)
{
    return Exchange(type, interfaceWord, &data, completionCode);
}

uint32_t QueryOcMailbox(uint32_t type, uint32_t interfaceWord, uint32_t *data, uint32_t *completionCode)
{
    uint32_t word = *data;
    uint32_t code = *completionCode;
    const uint32_t status = Exchange(type, interfaceWord, &word, &code);
    if (status == kOcStatusOk) {
        *data = word;
        *completionCode = code;
    }
    return status;
}

OcMailboxAnswer ExchangeOcMailbox(const OcMailboxCommand &command, uint32_t data)
{
    OcMailboxAnswer answer{};
    answer.data = data;
    answer.status =
        QueryOcMailbox(kOcMailboxType, command.InterfaceWord(), &answer.data, &answer.completionCode);
    if (answer.status != kOcStatusOk)
        answer.data = 0;
    return answer;
}
