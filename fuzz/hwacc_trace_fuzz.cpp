// Hardware-access traces as a replay reads them (--replay FILE): any text
// is parsed, never crashing, and a refusal names a line of the text. A
// trace that parses is written out again record by record, and that text
// parses to the same records (the notes aside: the writer makes their
// control characters '?'), each on its own line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_target.h"
#include "include/hwacc_trace.h"
#include "sim/core/trace_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The view carries its own length, so the input needs no terminating null and may hold null
    // bytes.
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const sim::TraceParse parse = sim::ParseTrace(text);
    if (!parse.trace) {
        FuzzCheck(parse.error.line >= 1, "a refusal names no line");
        FuzzCheck(!parse.error.reason.empty(), "a refusal gives no reason");
        std::size_t lines = 1;
        for (char c : text)
            lines += c == '\n';
        FuzzCheck(parse.error.line <= lines, "a refusal names a line past the text");
        return 0;
    }
    const auto &entries = parse.trace->entries;
    std::string again = HWACC_TRACE_HEADER "\n";
    std::size_t previous = 1;
    for (const auto &entry : entries) {
        FuzzCheck(entry.line > previous && entry.line <= parse.trace->lineCount, "a record's line out of order");
        previous = entry.line;
        const std::string line = sim::TraceLine(entry.record);
        // Checked before the newline is added: a break inside the text would split one record over
        // two lines and shift those after it.
        FuzzCheck(line.find('\n') == std::string::npos, "a record's line breaks");
        again += line + "\n";
    }
    const sim::TraceParse reread = sim::ParseTrace(again);
    // This has to hold before the trace is dereferenced, just as the equal sizes have to hold
    // before both lists are indexed together.
    FuzzCheck(reread.trace.has_value(), "a written trace does not parse");
    const auto &records = reread.trace->entries;
    FuzzCheck(records.size() == entries.size(), "a written trace has other records");
    for (std::size_t i = 0; i < records.size(); ++i) {
        FuzzCheck(records[i].record == entries[i].record, "a written record reads back otherwise");
        FuzzCheck(records[i].line == i + 2, "a written record stands on another line");
    }
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    auto seed = [&](std::string name, std::string_view text) {
        seeds.push_back({std::move(name), std::vector<std::uint8_t>(text.begin(), text.end())});
    };
    seed("every-kind", "# hwacc trace 1\n"
                       "# recorded on the simulated board\n"
                       "GetPortVal addr=0x295 width=1 value=0x12 length=0\n"
                       "SetPortVal addr=0x2E width=1 value=0x87 length=0\n"
                       "SetPortValReg addr=0xB2 width=1 value=0x22 length=0 "
                       "words=00000001,00000002,00000003,00000004,00000005,00000006,00000007\n"
                       "MapPhysToLin addr=0xE0000 width=0 value=0x1 length=65536\n"
                       "UnmapPhysicalMemory addr=0xE0000 width=0 value=0x1 length=65536\n"
                       "Hwacc_ReadMSR addr=0x194 width=8 value=0xE0000 length=0\n"
                       "Hwacc_WriteMSR addr=0x150 width=8 value=0x8000001000000000 length=0 failed "
                       "# refused: writes are not enabled\n"
                       "Hwacc_Cpuid addr=0x6 width=0 value=0x0 length=0 "
                       "words=00000077,00000002,00000009,00000000,00000000,00000000,00000000\n"
                       "AllocatePhysMemory addr=0x70000000 width=0 value=0xA1100001 length=8192\n"
                       "SEG32_CALLBACK addr=0x8049ABC width=0 value=0x0 length=0 "
                       "words=70000000,00001000,00000800,0000BEEF,00000003,00000000,00000000\n"
                       "FreePhysMemory addr=0x70000000 width=0 value=0xA1100001 length=8192\n"
                       "GetSystemFirmwareTable addr=0x50434146 width=276 value=0x41435049 length=276\n");
    // Carriage returns, a blank line before the record and a note mark with nothing after it.
    seed("windows-line-ends", "# hwacc trace 1\r\n\r\nSetPortVal addr=0x80 width=1 value=0x1 length=0 #\r\n");
    seed("no-header", "SetPortVal addr=0x80 width=1 value=0x1 length=0\n");
    // The second '#' falls inside the note, after the failed mark.
    seed("note-with-hash", "# hwacc trace 1\nMapPhysToLin addr=0x0 width=0 value=0x0 length=1 failed # a # b\n");
    return seeds;
}
