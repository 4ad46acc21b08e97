#include "chips/fivr.h"

#include "platform/trace.h"

namespace {

namespace capability {
constexpr BitField kRatioLimit{0, 8}, kRatioSettable{8, 1}, kVoltageSettable{9, 1}, kOffsetSettable{10, 1};
} // namespace capability

namespace fivr {
constexpr BitField kBit2{2, 1}, kBit3{3, 1};
} // namespace fivr

uint32_t Query(OcMailboxRequest request, uint32_t *data, uint32_t *completionCode)
{
    *data = request.data;
    return QueryOcMailbox(kOcMailboxType, request.interfaceWord, data, completionCode);
}

} // namespace

OcMailboxRequest BuildOcMailboxRequest(const VfItem &record, OcCommand command)
{
    const OcMailboxCommand interface {
        command, record.DomainId, record.Param2
    };
    switch (command) {
    case OcCommand::kReadVfSettings:
        return {0, interface.InterfaceWord()};
    case OcCommand::kWriteVfSettings: {
        uint32_t word = 0;
        if (!PackVfSettings(record.VfSettings, &word))
            return {0, 0};
        return {word, interface.InterfaceWord()};
    }
    default:
        return {0, 0};
    }
}

OcMailboxRequest BuildOcMailboxRequest(const FivrConfig &record, OcCommand command)
{
    switch (command) {
    case OcCommand::kReadFivrConfig:
        return {0, OcMailboxCommand{command}.InterfaceWord()};
    case OcCommand::kWriteFivrConfig: {
        // Only the two flags travel; every other bit is 0. A flag other
        // than 0 or 1 does not fit its bit.
        uint32_t word = 0;
        if (!fivr::kBit2.Set(&word, record.FivrBit2) || !fivr::kBit3.Set(&word, record.FivrBit3))
            return {0, 0};
        return {word, OcMailboxCommand{command}.InterfaceWord()};
    }
    default:
        return {0, 0};
    }
}

OcMailboxRequest BuildOcMailboxRequest(const OcCapability &record, OcCommand command)
{
    if (command != OcCommand::kReadCapability)
        return {0, 0};
    return {0, OcMailboxCommand{command, record.DomainId}.InterfaceWord()};
}

uint32_t ReadOcCapability(OcCapability *record, uint32_t *completionCode)
{
    uint32_t data = 0;
    const uint32_t status =
        Query(BuildOcMailboxRequest(*record, OcCommand::kReadCapability), &data, completionCode);
    if (ExchangeSucceeded(status, *completionCode)) {
        record->RatioLimit = uint8_t(capability::kRatioLimit.Get(data));
        record->RatioSettable = uint8_t(capability::kRatioSettable.Get(data));
        record->VoltageSettable = uint8_t(capability::kVoltageSettable.Get(data));
        record->OffsetSettable = uint8_t(capability::kOffsetSettable.Get(data));
    }
    return status;
}

uint32_t ReadVfSettings(VfItem *record, uint32_t *completionCode)
{
    uint32_t data = 0;
    const uint32_t status =
        Query(BuildOcMailboxRequest(*record, OcCommand::kReadVfSettings), &data, completionCode);
    if (ExchangeSucceeded(status, *completionCode))
        record->VfSettings = UnpackVfSettings(data);
    return status;
}

uint32_t WriteVfSettings(VfItem record, uint32_t *completionCode)
{
    const OcMailboxRequest request = BuildOcMailboxRequest(record, OcCommand::kWriteVfSettings);
    if (request.interfaceWord == 0)
        return kOcStatusDoesNotFit;
    return SendOcMailbox(kOcMailboxType, request.interfaceWord, request.data, completionCode);
}

bool WriteMaxOcRatio(VoltageDomain domain, uint8_t ratio, const char *caller, VfTrace trace)
{
    VfItem record = VfItemOf(domain);
    uint32_t completionCode = 0;
    if (!ExchangeSucceeded(ReadVfSettings(&record, &completionCode), completionCode)) {
        Trace("[%s]C_GROUP3_CPU_INTERNAL_VOLTAGE::GetInternalVoltage error!!! error code:0x%x \n", caller,
              completionCode);
        return false;
    }
    record.VfSettings.MaxOcRatio = ratio;
    if (trace == VfTrace::kRecord)
        TraceVfSettings(record, false);
    completionCode = 0;
    if (!ExchangeSucceeded(WriteVfSettings(record, &completionCode), completionCode)) {
        Trace("[%s]C_GROUP3_CPU_INTERNAL_VOLTAGE::SetInternalVoltage error!!! error code:0x%x \n", caller,
              completionCode);
        return false;
    }
    return true;
}

uint32_t GetFivrConfig(FivrConfig *config, uint32_t *completionCode)
{
    uint32_t data = 0;
    const uint32_t status =
        Query(BuildOcMailboxRequest(*config, OcCommand::kReadFivrConfig), &data, completionCode);
    if (ExchangeSucceeded(status, *completionCode)) {
        config->FivrBit2 = uint8_t(fivr::kBit2.Get(data));
        config->FivrBit3 = uint8_t(fivr::kBit3.Get(data));
    }
    return status;
}

uint32_t SetFivrConfig(FivrConfig config, uint32_t *completionCode)
{
    const OcMailboxRequest request = BuildOcMailboxRequest(config, OcCommand::kWriteFivrConfig);
    if (request.interfaceWord == 0)
        return kOcStatusDoesNotFit;
    return SendOcMailbox(kOcMailboxType, request.interfaceWord, request.data, completionCode);
}

void TraceVfSettings(const VfItem &record, bool current)
{
    const VfSettings &settings = record.VfSettings;
    const uint32_t offset = uint32_t(int32_t(settings.VoltageOffset));
    if (current) {
        Trace("CurrentVfItem.VfSettings.VoltageTargetMode  = 0x%X\n", settings.VoltageTargetMode);
        Trace("CurrentVfItem.VfSettings.VoltageTarget  = 0x%X\n", settings.VoltageTarget);
        Trace("CurrentVfItem.VfSettings.MaxOcRatio  = 0x%X\n", settings.MaxOcRatio);
        Trace("CurrentVfItem.VfSettings.VoltageOffset  = 0x%X\n", offset);
    } else {
        Trace("VfItem.VfSettings.VoltageTargetMode  = 0x%X\n", settings.VoltageTargetMode);
        Trace("VfItem.VfSettings.VoltageTarget  = 0x%X\n", settings.VoltageTarget);
        Trace("VfItem.VfSettings.MaxOcRatio  = 0x%X\n", settings.MaxOcRatio);
        Trace("VfItem.VfSettings.VoltageOffset  = 0x%X\n", offset);
    }
}
