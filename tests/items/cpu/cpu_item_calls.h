// The processor items' view of the item-test harness: profiles of the
// simulated processor, and what its mailbox and registers saw; shared by
// the processor and package power item suites.
#ifndef TESTS_ITEMS_CPU_CPU_ITEM_CALLS_H
#define TESTS_ITEMS_CPU_CPU_ITEM_CALLS_H

#include <cstdint>
#include <string>
#include <vector>

#include "sim/devices/cpu/cpu.h"
#include "sim/devices/oc_mailbox/oc_mailbox.h"
#include "tests/support/item_harness.h"

// Processor profiles over the built-in board (an unlocked processor with
// efficient cores and integrated graphics), as sections for LoadModule.
inline const std::string kLockedProcessor =
    R"("cpu": {"msr": [{"index": "0x194", "value": "0x0000000000000000"}]}, "ocMailbox": {"locked": true})";
inline const std::string kNoEfficientCores =
    R"("variables": [{"name": "VARSTORE_OCMR_SETTINGS_AP_DATA_NAME",
        "guid": "A3A3B874-7636-4182-BA1E-F52C584494E3",
        "fields": [{"offset": 1, "label": "Efficient-core count", "value": 0}]}])";

// A fresh load on the board; the logs, the mailbox's too, start empty after it.
inline sim::Board &LoadModule(const std::string &sections = "")
{
    sim::Board &board = LoadModuleOn(sections);
    board.Get<sim::OcMailbox>().Log().Clear();
    return board;
}

// The commands the processor ran, in order.
inline std::vector<uint32_t> Commands(sim::Board &board)
{
    std::vector<uint32_t> commands;
    for (const sim::OcExchange &e : board.Get<sim::OcMailbox>().Log().Records())
        commands.push_back(e.command);
    return commands;
}

// A byte of the overclocking settings variable as the firmware holds it.
inline uint32_t OcmrField(sim::Board &board, uint32_t offset)
{
    return StoredField(board, u"VARSTORE_OCMR_SETTINGS_NAME", offset);
}

inline uint64_t Msr(sim::Board &board, uint32_t index)
{
    return *board.Get<sim::Cpu>().Msr(index);
}

// The MSR writes the product made, in order.
inline std::vector<uint64_t> MsrWrites(sim::Board &board, uint32_t index)
{
    std::vector<uint64_t> values;
    for (const sim::AccessRecord &r : board.Log().Select({sim::AccessKind::kMsrWrite})) {
        if (r.address == index)
            values.push_back(r.value);
    }
    return values;
}

inline std::vector<std::string> Traces(sim::Board &board)
{
    return TraceLines(board);
}

#endif
