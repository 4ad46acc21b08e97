// The overclocking mailbox in MSR 0x150: a request/response exchange. The
// request's upper half is the interface word (command in bits 0-7,
// parameter 1 in 8-15, parameter 2 in 16-23, run/busy in 31), its lower
// half the data word; the response carries the completion code in the
// command's place.
#ifndef CHIPS_OC_MAILBOX_H
#define CHIPS_OC_MAILBOX_H

#include <stdint.h>

#include "chips/register_io.h"
#include "platform/register_field.h"

// Status of a mailbox exchange (and of the layers over it).
inline constexpr uint32_t kOcStatusOk = 0;
inline constexpr uint32_t kOcStatusNotServed = 1;             // a mailbox type other than 2
inline constexpr uint32_t kOcStatusInconsistent = 0x80000002; // the read-backs differ in both halves
inline constexpr uint32_t kOcStatusDoesNotFit = 0x80000003;   // a value outside its field: nothing sent
inline constexpr uint32_t kOcStatusTimeout = 0x80000012;      // run/busy still set after 1000 polls

inline constexpr uint32_t kOcMailboxType = 2; // the only type served
inline constexpr uint32_t kOcMailboxPolls = 1000;
inline constexpr uint32_t kOcReadBackDelayMs = 10;

namespace oc {
inline constexpr BitField kCommand{0, 8}, kParameter1{8, 8}, kParameter2{16, 8}, kRunBusy{31, 1};
} // namespace oc

enum class OcCommand : uint8_t {
    kReadCapability = 0x01,
    kReadVfSettings = 0x10,
    kWriteVfSettings = 0x11,
    kReadFivrConfig = 0x14,
    kWriteFivrConfig = 0x15,
    kAvxOffset = 0x1A, // reads, and writes the word it is given
    kReadBaseClock = 0x22,
    kWriteBaseClock = 0x23,
};

struct OcMailboxCommand {
    OcCommand command;
    uint8_t parameter1 = 0;
    uint8_t parameter2 = 0;

    constexpr uint32_t InterfaceWord() const
    {
        uint32_t word = 0;
        const bool placed = oc::kCommand.Set(&word, uint8_t(command)) &&
                            oc::kParameter1.Set(&word, parameter1) && oc::kParameter2.Set(&word, parameter2);
        return placed ? word : 0;
    }
};

struct OcMailboxAnswer {
    uint32_t status = kOcStatusOk;
    uint32_t completionCode = 0; // delivered only with status 0
    uint32_t data = 0;           // the response's data word, delivered only with status 0

    constexpr bool Succeeded() const { return status == kOcStatusOk && completionCode == 0; }
};

// Status and completion code both 0. The code is taken by reference, so
// that ExchangeSucceeded(ReadVfSettings(&r, &code), code) reads it after
// the exchange delivered it.
inline bool ExchangeSucceeded(uint32_t status, const uint32_t &completionCode)
{
    return status == kOcStatusOk && completionCode == 0;
}

// One exchange: data is the request's data word. Only a successful status
// delivers a completion code and the response's data word.
OcMailboxAnswer ExchangeOcMailbox(const OcMailboxCommand &command, uint32_t data, RegisterIo &io = Hwacc());

// Polls run/busy (each poll followed by 1 ms) at most 1000 times.
uint32_t WaitOcMailboxIdle(uint32_t type, RegisterIo &io = Hwacc());

// The exchange in its call forms: Send takes the data word as input only,
// Query also returns the response's data word in data. Completion code and
// data are left as passed unless the status is 0.
uint32_t SendOcMailbox(uint32_t type, uint32_t interfaceWord, uint32_t data, uint32_t *completionCode,
                       RegisterIo &io = Hwacc());
uint32_t QueryOcMailbox(uint32_t type, uint32_t interfaceWord, uint32_t *data, uint32_t *completionCode,
                        RegisterIo &io = Hwacc());

#endif
