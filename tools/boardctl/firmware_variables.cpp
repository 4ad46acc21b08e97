/*
 * Takes snapshots of the firmware's variables and compares two of them. ReadVariables has the
 * board call Collect for each variable, and Collect appends an owning copy to the vector passed as
 * context. ChangedFields pairs the variables of two snapshots by name and GUID and reports the
 * fields whose bytes differ. It walks the later snapshot, so a variable found only in the earlier
 * one gives no entry.
 */
#include "tools/boardctl/firmware_variables.h"

#include <algorithm>

#include "tools/boardctl/firmware_view.h"

namespace boardctl {
namespace {

void Collect(const SimBoardVariable *variable, void *context)
{
    FirmwareVariable copy;
    copy.name = NameText(variable->name);
    if (variable->guid != nullptr)
        std::copy(variable->guid, variable->guid + 16, copy.guid.begin());
    if (variable->data != nullptr)
        copy.data.assign(variable->data, variable->data + variable->size);
    // A null field table counts as no fields, whatever fieldCount says.
    for (uint32_t i = 0; variable->fields != nullptr && i < variable->fieldCount; ++i) {
        const SimBoardVariableField &field = variable->fields[i];
        copy.fields.push_back({field.offset, field.size, field.label != nullptr ? field.label : ""});
    }
    static_cast<std::vector<FirmwareVariable> *>(context)->push_back(std::move(copy));
}

bool SameBytes(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, uint32_t offset, uint32_t size)
{
    // The 64-bit end keeps offset + size from wrapping. A byte present on one side only is a
    // difference: with 4 and 6 bytes of data, a field at offset 4 differs, while one at offset 8
    // is outside both and counts as equal.
    for (uint64_t i = offset; i < uint64_t{offset} + size; ++i) {
        const bool inA = i < a.size(), inB = i < b.size();
        if (inA != inB || (inA && a[size_t(i)] != b[size_t(i)]))
            return false;
    }
    return true;
}

} // namespace

std::vector<FirmwareVariable> ReadVariables(decltype(&SimBoard_ForEachVariable) forEachVariable)
{
    std::vector<FirmwareVariable> variables;
    if (forEachVariable != nullptr)
        forEachVariable(&Collect, &variables);
    return variables;
}

std::vector<FieldChange> ChangedFields(const std::vector<FirmwareVariable> &before,
                                       const std::vector<FirmwareVariable> &after)
{
    static const FirmwareVariable kAbsent;
    std::vector<FieldChange> changes;
    for (const FirmwareVariable &now : after) {
        const auto old = std::find_if(before.begin(), before.end(), [&](const FirmwareVariable &v) {
            return v.name == now.name && v.guid == now.guid;
        });
        const FirmwareVariable &was = old != before.end() ? *old : kAbsent;
        if (was.data == now.data)
            continue;
        bool inField = false;
        for (const VariableField &field : now.fields) {
            if (SameBytes(was.data, now.data, field.offset, field.size))
                continue;
            inField = true;
            FieldChange change{now.name, field.label, field.size};
            // A variable that just appeared is compared with empty data, so the first call fails
            // and number stays false.
            change.number = FieldNumber(was.data, field.offset, field.size, change.before) &&
                            FieldNumber(now.data, field.offset, field.size, change.after);
            changes.push_back(change);
        }
        // The entry without a field name is added only when no documented field explains the
        // difference.
        if (!inField)
            changes.push_back({now.name, "", 0});
    }
    return changes;
}

} // namespace boardctl
