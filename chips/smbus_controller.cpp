#include "chips/smbus_controller.h"

#include "chips/spin_delay.h"
#include "chips/pci_config.h"

using namespace smbus;

constinit uint16_t SmbusIoBase = 0;

namespace {

struct OperationRow {
    uint32_t code;
    uint8_t protocol;
    bool read;
    uint32_t dataBytes; // the most the protocol carries
};

constexpr OperationRow kOperations[] = {
    {SMBUS_SEND_BYTE, kSendByte, false, 0},
    {SMBUS_READ_BYTE, kByteData, true, 1},
    {SMBUS_WRITE_BYTE, kByteData, false, 1},
    {SMBUS_READ_WORD, kWordData, true, 2},
    {SMBUS_WRITE_WORD, kWordData, false, 2},
    {SMBUS_READ_BLOCK, kBlock, true, kMaxBlockLength},
    {SMBUS_WRITE_BLOCK, kBlock, false, kMaxBlockLength},
};

const OperationRow *OperationOf(uint32_t code)
{
    for (const OperationRow &row : kOperations) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

uint32_t Smaller(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

} // namespace

uint16_t FindSmbusBase()
{
    uint16_t word = 0;
    if (ReadPciWord(kPciBus, kPciDevice, kPciFunction, kPciBaseRegister, &word) != kStatusSuccess)
        return 0;
    // An absent function reads all ones: there is no controller to drive.
    if (word == 0xFFFF)
        return 0;
    return uint16_t(word & kBaseMask);
}

uint8_t SmbusController::Read(uint16_t offset) const
{
    return At(offset).Read(io_);
}

void SmbusController::Write(uint16_t offset, uint8_t value) const
{
    At(offset).Write(value, io_);
}

SmbusInUseClaim::SmbusInUseClaim(const SmbusController &controller) : controller_(controller)
{
    // A status read that finds the bit clear sets it for this reader.
    for (uint32_t attempt = 0;; ++attempt) {
        if (!kInUse.IsSet(controller_.Read(kStatus))) {
            held_ = true;
            return;
        }
        if (attempt == kClaimAttempts)
            return;
        SpinDelayMs(1);
    }
}

SmbusInUseClaim::~SmbusInUseClaim()
{
    if (!held_)
        return;
    controller_.Write(kAuxControl, uint8_t(controller_.Read(kAuxControl) & ~Bit(kAuxPec)));
    controller_.Write(kStatus, Bit(kInUse));
}

// Polls paced by a read of port 0xED until done, an error or byte done
// shows; *timedOut when none did.
uint32_t SmbusController::WaitCompletion(BitField expected) const
{
    for (uint32_t poll = 0; poll < kCompletionPolls; ++poll) {
        (void)io_.ReadPort(kPacingPort);
        const uint8_t status = Read(kStatus);
        if ((status & kCompletionBits) != 0)
            return expected.IsSet(status) && !kErrors.IsSet(status) ? kStatusSuccess : kStatusDeviceError;
    }
    return kStatusTimeout;
}

uint32_t SmbusController::WaitByteDone() const
{
    for (uint32_t poll = 0; poll < kByteDonePolls; ++poll) {
        const uint8_t status = Read(kStatus);
        io_.WritePort(kPacingPort, status);
        if (kErrors.IsSet(status))
            return kStatusDeviceError;
        if (kByteDone.IsSet(status))
            return kStatusSuccess;
    }
    return kStatusTimeout;
}

// Ends a transaction that never completed, so that the controller is not
// left running when it is released.
void SmbusController::Stop() const
{
    Write(kControl, Bit(kKill));
    Write(kControl, 0);
}

// A transfer still running when the finish wait runs out is stopped too.
void SmbusController::FinishAndClear() const
{
    bool finished = false;
    for (uint32_t poll = 0; poll < kFinishPolls && !finished; ++poll)
        finished = (Read(kStatus) & kFinishBits) != 0;
    if (!finished)
        Stop();
    Write(kStatus, kAllButInUse);
}

// A byte-done wait that ran out stops the transfer before the controller is
// released; an error bit has ended it already. Either fails the transfer.
uint32_t SmbusController::AwaitByte() const
{
    const uint32_t status = WaitByteDone();
    if (status == kStatusTimeout)
        Stop();
    return status == kStatusSuccess ? kStatusSuccess : kStatusDeviceError;
}

uint32_t SmbusController::WriteBlock(uint32_t length, const uint8_t *buffer) const
{
    for (uint32_t i = 1; i < length; ++i) {
        if (AwaitByte() != kStatusSuccess)
            return kStatusDeviceError;
        Write(kBlockData, buffer[i]);
        Write(kStatus, Bit(kByteDone));
    }
    if (AwaitByte() != kStatusSuccess)
        return kStatusDeviceError;
    Write(kStatus, Bit(kByteDone));
    return kStatusSuccess;
}

uint32_t SmbusController::ReadBlock(uint32_t length, uint8_t *buffer, uint32_t *received) const
{
    const uint32_t count = Smaller(Read(kData0), length);
    for (uint32_t i = 0; i < count; ++i) {
        if (AwaitByte() != kStatusSuccess)
            return kStatusDeviceError;
        buffer[i] = Read(kBlockData);
        *received = i + 1;
        if (i + 1 == count)
            Write(kControl, uint8_t(Bit(kLastByte) | kBlock));
        Write(kStatus, Bit(kByteDone));
    }
    return kStatusSuccess;
}

uint32_t SmbusController::Transaction(uint8_t addressByte, uint8_t command, uint8_t protocol, bool pec,
                                      uint32_t length, uint8_t *buffer, uint32_t *received) const
{
    *received = 0;
    SmbusInUseClaim claim(*this);
    // Held elsewhere for the whole wait: nothing of the other party's is
    // touched, and the transaction fails.
    if (!claim.Held())
        return kStatusDeviceError;
    (void)Read(kStatus);
    Write(kStatus, kAllButInUse);

    Write(kCommand, command);
    Write(kAddress, addressByte);
    const bool read = (addressByte & 1) != 0;
    const bool block = protocol == kBlock;
    if (!read) {
        if (block) {
            Write(kData0, uint8_t(length));
            Write(kBlockData, buffer[0]);
        } else {
            for (uint32_t i = 0; i < length; ++i)
                Write(uint16_t(kData0 + i), buffer[i]);
        }
    }

    uint8_t control = protocol;
    if (pec) {
        control |= Bit(kPecEnable);
        Write(kAuxControl, uint8_t(Read(kAuxControl) | Bit(kAuxPec)));
    }
    Write(kControl, control);
    control |= Bit(kStart);
    if (block)
        io_.WritePort(kBlockPort, kBlockPortValue);
    Write(kControl, control);

    uint32_t status = WaitCompletion(block ? kByteDone : kDone);
    if (status == kStatusTimeout) {
        Stop();
        status = kStatusDeviceError;
    } else if (status == kStatusSuccess) {
        if (block && !read) {
            status = WriteBlock(length, buffer);
            if (status == kStatusSuccess)
                *received = length;
        } else if (block) {
            status = ReadBlock(length, buffer, received);
        } else if (read) {
            for (uint32_t i = 0; i < length; ++i)
                buffer[i] = Read(uint16_t(kData0 + i));
            *received = length;
        }
    }
    FinishAndClear();
    return status;
}

uint32_t SmbusExecute(uint8_t address, uint8_t command, uint32_t operation, bool pec, uint32_t *length,
                      uint8_t *buffer)
{
    const OperationRow *row = OperationOf(operation);
    if (row == nullptr)
        return kStatusNotServed;
    const uint32_t requested = Smaller(*length, kMaxBlockLength);
    if (requested == 0)
        return kStatusInvalidParameter;
    const uint8_t addressByte = uint8_t(((address & 0x7F) << 1) | (row->read ? 1 : 0));
    uint32_t dataLength = Smaller(requested, row->dataBytes);
    if (row->code == SMBUS_SEND_BYTE) {
        command = buffer[0];
        dataLength = 0;
    }
    uint32_t received = 0;
    const uint32_t status =
        SmbusController(SmbusIoBase)
            .Transaction(addressByte, command, row->protocol, pec, dataLength, buffer, &received);
    if (row->protocol == kBlock)
        *length = received;
    return status;
}

namespace {

bool HaveBase()
{
    if (SmbusIoBase == 0)
        SmbusIoBase = FindSmbusBase();
    return SmbusIoBase != 0;
}

} // namespace

bool SmbusTryReadByte(uint8_t address, uint8_t command, uint8_t *value)
{
    *value = 0;
    if (!HaveBase())
        return false;
    uint32_t length = 1;
    uint8_t byte = 0;
    if (SmbusExecute(address, command, SMBUS_READ_BYTE, false, &length, &byte) != kStatusSuccess)
        return false;
    *value = byte;
    return true;
}

uint8_t SmbusReadByte(uint8_t address, uint8_t command)
{
    uint8_t value = 0;
    (void)SmbusTryReadByte(address, command, &value);
    return value;
}

uint32_t SmbusWriteByte(uint8_t address, uint8_t command, uint8_t value)
{
    if (!HaveBase())
        return kStatusDeviceError;
    uint32_t length = 1;
    return SmbusExecute(address, command, SMBUS_WRITE_BYTE, false, &length, &value);
}
