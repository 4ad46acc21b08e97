/* The text form of a hardware-access trace: every operation a hardware-access
 * library served, in order, one line each. The Linux library of the real
 * machine writes it (--record on the real machine), the simulated board
 * writes the same form from its access log (--record on the simulated
 * board) and replays it (--replay). Both writers format their lines with
 * HwaccTrace_FormatLine below, so the two forms cannot drift apart.
 *
 * A trace file:
 *
 *   # hwacc trace 1
 *   # any other comment line: what recorded it, the machine, the command
 *   GetPortVal addr=0x295 width=1 value=0x12 length=0
 *   SetPortVal addr=0x2E width=1 value=0x87 length=0
 *   MapPhysToLin addr=0xE0000 width=0 value=0x1 length=65536
 *   Hwacc_Cpuid addr=0x6 width=0 value=0x0 length=0 words=00000077,00000002,00000009,00000000,00000000,00000000,00000000
 *   Hwacc_WriteMSR addr=0x150 width=8 value=0x8000001000000000 length=0 failed # refused: writes are not enabled
 *
 * The first line is "# hwacc trace 1"; other lines that begin with '#' and
 * empty lines are comments. A record line is the operation's name, then
 * addr, width, value and length in that order (addr and value in upper-case
 * hexadecimal with 0x and no leading zeros, width and length in decimal),
 * then for SetPortValReg, Hwacc_Cpuid and SEG32_CALLBACK the seven words
 * (eight upper-case hexadecimal digits each, comma-separated), then
 * " failed" when the operation failed, then " # " and a note when there is
 * one (why it failed or was refused; the note is never compared). Fields:
 *
 *   operation               addr              width     value              length        words
 *   GetPortVal              port              1 or 4    value read         0
 *   SetPortVal              port              1         value written      0
 *   SetPortValReg           port              size      value written      0             register image
 *   MapPhysToLin            physical address  0         handle             mapping length
 *   UnmapPhysicalMemory     physical address  0         handle             mapping length
 *   Hwacc_ReadMSR           MSR index         8         value read         0
 *   Hwacc_WriteMSR          MSR index         8         value written      0
 *   Hwacc_Cpuid             leaf              subleaf   0                  0             eax, ebx, ecx, edx, 0, 0, 0
 *   SEG32_CALLBACK          callback value    0         0                  0             dataBuffer, offset, length, checksum, operation, 0, 0
 *   AllocatePhysMemory      physical address  0         release value      size
 *   FreePhysMemory          physical address  0         release value      size
 *   GetSystemFirmwareTable  table id          buffer    provider           size returned
 *
 * (The width of GetSystemFirmwareTable is the size of the caller's buffer.)
 *
 * A replay compares what the caller chose (the operation, addr, width, a
 * value written, a mapping's or allocation's length, the register image
 * and progress record) and answers what the hardware chose (a value read,
 * the CPUID words, whether the operation failed) from the trace. The bytes
 * seen through a mapping are not in the trace. What the hardware handed
 * out and the caller hands back is not compared: mapping handles, the
 * address and release value of an allocation (a release is matched by its
 * size), and the callback value of SEG32_CALLBACK (an address in the host
 * process, different in every run). */
#ifndef HWACC_TRACE_H
#define HWACC_TRACE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define HWACC_TRACE_HEADER "# hwacc trace 1"

/* Writes one record line, newline included, into buffer as snprintf does
 * (returns the whole line's length; at most size - 1 characters and a NUL
 * are written). words: the seven words (null: zeros); they are written only
 * for the operations that carry them. note: null or "" for none; a control
 * character in it is written as '?', so a note never breaks the line. */
static inline int HwaccTrace_FormatLine(char *buffer, size_t size, const char *operation, uint64_t address,
                                        uint32_t width, uint64_t value, uint32_t length,
                                        const uint32_t *words, int failed, const char *note)
{
    static const uint32_t kNoWords[7] = {0, 0, 0, 0, 0, 0, 0};
    const char *p;
    int used;
    int carriesWords = 0;
    char wordsText[7 * 9 + 8] = "";
    char noteText[256] = "";
    size_t n = 0;

    for (p = "SetPortValReg\0Hwacc_Cpuid\0SEG32_CALLBACK\0"; *p != '\0'; p += strlen(p) + 1) {
        if (strcmp(p, operation) == 0)
            carriesWords = 1;
    }
    if (carriesWords) {
        const uint32_t *w = words != NULL ? words : kNoWords;
        snprintf(wordsText, sizeof wordsText, " words=%08X,%08X,%08X,%08X,%08X,%08X,%08X", (unsigned)w[0],
                 (unsigned)w[1], (unsigned)w[2], (unsigned)w[3], (unsigned)w[4], (unsigned)w[5], (unsigned)w[6]);
    }
    if (note != NULL && note[0] != '\0') {
        noteText[n++] = ' ';
        noteText[n++] = '#';
        noteText[n++] = ' ';
        for (p = note; *p != '\0' && n + 1 < sizeof noteText; ++p)
            noteText[n++] = ((unsigned char)*p < 0x20 || *p == 0x7F) ? '?' : *p;
        noteText[n] = '\0';
    }
    used = snprintf(buffer, size, "%s addr=0x%llX width=%u value=0x%llX length=%u%s%s%s\n", operation,
                    (unsigned long long)address, (unsigned)width, (unsigned long long)value, (unsigned)length,
                    wordsText, failed ? " failed" : "", noteText);
    return used;
}

#endif
