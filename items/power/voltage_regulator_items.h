// Group 0x0E: settings of the processor's voltage regulator controller
// (load-line, current capability, switching frequency, power duty and
// phase). Each item remembers an index, starts it from a stored field (or
// its default) and reads or writes the regulator under the ACPI global
// lock; a set is never stored.
#ifndef ITEMS_POWER_VOLTAGE_REGULATOR_ITEMS_H
#define ITEMS_POWER_VOLTAGE_REGULATOR_ITEMS_H

#include <stdint.h>

#include "items/framework/code_table.h"
#include "items/framework/firmware_variables.h"
#include "items/framework/nvram_item.h"

// One register of a row written per index: the bits of changes take those
// of values[index], the others keep what the register held; changes 0xFF
// writes the value without reading.
struct VrRegisterRow {
    uint8_t reg;
    uint8_t changes;
    uint8_t values[2];
};

enum class VrAction : uint8_t {
    kCodes,      // index k stands for codes[k] in every register of the list
    kRemembered, // no register: the index is only remembered (no lock)
    kRows,       // each index writes a row of registers; gets report the index
};

struct VrSetting {
    VrAction action = VrAction::kRemembered;
    uint32_t count = 0;             // indices 0 .. count - 1 are accepted
    const uint8_t *codes = nullptr; // kCodes: count entries
    uint8_t registers[2] = {};
    uint8_t registerCount = 0;
    uint8_t codeMask = 0xFF;             // the register bits holding the code; the others are kept
    const VrRegisterRow *rows = nullptr; // kRows
    uint32_t rowCount = 0;
    // A set of this index answers OK and leaves the regulator and the
    // index alone (kNoIndex: none).
    uint32_t leaveAlone = kNoIndex;
    bool graphics = false; // internal on a board without integrated graphics

    static constexpr uint32_t kNoIndex = 0xFFFFFFFF;
};

template <size_t N>
consteval VrSetting VrCodes(const CodeTable<uint8_t, N> &table, const uint8_t (&registers)[2], uint8_t count,
                            uint8_t codeMask = 0xFF, bool graphics = false)
{
    return {.action = VrAction::kCodes,
            .count = uint32_t(N),
            .codes = table.codes,
            .registers = {registers[0], registers[1]},
            .registerCount = count,
            .codeMask = codeMask,
            .graphics = graphics};
}

// Never defined: a row value outside the bits its row changes stops the
// build here.
void VrRowValueOutsideItsBits();

// A setting whose index k writes values[k] to every register of rows, in
// order: as many indices as a row has values, as many rows as given.
template <size_t N>
consteval VrSetting VrRows(const VrRegisterRow (&rows)[N], uint32_t leaveAlone = VrSetting::kNoIndex)
{
    for (const VrRegisterRow &row : rows) {
        for (const uint8_t value : row.values) {
            if ((value & ~row.changes) != 0)
                VrRowValueOutsideItsBits();
        }
    }
    return {.action = VrAction::kRows,
            .count = uint32_t(sizeof rows[0].values / sizeof rows[0].values[0]),
            .rows = rows,
            .rowCount = uint32_t(N),
            .leaveAlone = leaveAlone};
}

// Shared by both classes: the remembered index, the reads and the writes.
class C_VR_SETTING_ITEM : public C_NVRAM_ITEM {
public:
    C_VR_SETTING_ITEM(const ItemDescriptor &descriptor, VariableField field, const VrSetting *setting);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

protected:
    // Without integrated graphics a graphics setting is not offered.
    void HideWithoutGraphics();
    void StartAt(uint32_t index) { index_ = index < setting_->count ? index : 0; }
    const VrSetting *setting_;

private:
    bool ReadIndex(uint32_t *index) const;
    bool Write(uint32_t index) const;
    uint32_t index_ = 0;
};

// Option items: the index starts from the stored field (index + 1 when
// plusOne); the constructor traces IGD_OR_OGD when it is 0.
class C_VR_OPTION_ITEM : public C_VR_SETTING_ITEM {
public:
    C_VR_OPTION_ITEM(const ItemDescriptor &descriptor, VariableField field, bool plusOne,
                     const VrSetting *setting);
};

// Fixed switching frequencies: the index starts from the raw default
// (default - minimum) / step; the stored field is not read.
class C_VR_FREQUENCY_ITEM : public C_VR_SETTING_ITEM {
public:
    C_VR_FREQUENCY_ITEM(const ItemDescriptor &descriptor, VariableField field, const VrSetting *setting);
};

#endif
