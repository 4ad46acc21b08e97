#include "chips/oc_mailbox.h"

#include "chips/msr.h"
#include "chips/registers.h"
#include "chips/spin_delay.h"

namespace {

constexpr BitField kMailboxRunBusy{63, 1};
constexpr BitField kLowHalf{0, 32}, kHighHalf{32, 32};
constexpr BitField kCompletionCode{32, 8};
constexpr MsrRegister kMailbox{msr::kOcMailbox};

// Steps shared by both call forms; data receives the response's data word.
uint32_t Exchange(uint32_t type, uint32_t interfaceWord, uint32_t *data, uint32_t *completionCode,
                  RegisterIo &io)
{
    if (type != kOcMailboxType)
        return kOcStatusNotServed;
    if (WaitOcMailboxIdle(type, io) != kOcStatusOk)
        return kOcStatusTimeout;
    uint32_t running = interfaceWord;
    if (!oc::kRunBusy.Set(&running, 1))
        return kOcStatusDoesNotFit;
    const uint64_t request = uint64_t{running} << kHighHalf.lsb | *data;
    kMailbox.Write(request, io);
    // A mailbox still busy after the command was written has not answered:
    // whatever the register holds is no response.
    if (WaitOcMailboxIdle(type, io) != kOcStatusOk)
        return kOcStatusTimeout;
    const uint64_t first = kMailbox.Read(io);
    SpinDelayMs(kOcReadBackDelayMs);
    const uint64_t second = kMailbox.Read(io);
    if (kHighHalf.Get(first) != kHighHalf.Get(second) && kLowHalf.Get(first) != kLowHalf.Get(second))
        return kOcStatusInconsistent;
    *completionCode = uint32_t(kCompletionCode.Get(first));
    *data = uint32_t(kLowHalf.Get(first));
    return kOcStatusOk;
}

} // namespace

uint32_t WaitOcMailboxIdle(uint32_t, RegisterIo &io)
{
    bool busy = true;
    for (uint32_t poll = 0; poll < kOcMailboxPolls && busy; ++poll) {
        busy = kMailboxRunBusy.IsSet(kMailbox.Read(io));
        SpinDelayMs(1);
    }
    return busy ? kOcStatusTimeout : kOcStatusOk;
}

uint32_t SendOcMailbox(uint32_t type, uint32_t interfaceWord, uint32_t data, uint32_t *completionCode,
                       RegisterIo &io)
{
    return Exchange(type, interfaceWord, &data, completionCode, io);
}

uint32_t QueryOcMailbox(uint32_t type, uint32_t interfaceWord, uint32_t *data, uint32_t *completionCode,
                        RegisterIo &io)
{
    uint32_t word = *data;
    uint32_t code = *completionCode;
    const uint32_t status = Exchange(type, interfaceWord, &word, &code, io);
    if (status == kOcStatusOk) {
        *data = word;
        *completionCode = code;
    }
    return status;
}

OcMailboxAnswer ExchangeOcMailbox(const OcMailboxCommand &command, uint32_t data, RegisterIo &io)
{
    OcMailboxAnswer answer{};
    answer.data = data;
    answer.status =
        QueryOcMailbox(kOcMailboxType, command.InterfaceWord(), &answer.data, &answer.completionCode, io);
    if (answer.status != kOcStatusOk)
        answer.data = 0;
    return answer;
}
