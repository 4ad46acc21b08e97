/* Host-side control of the simulated board, exported by libsimboard.so
 * (Linux) and by the simulated board's Hwacc.dll (Windows). A host that
 * loads the simulated board's Hwacc library finds these with dlsym or
 * GetProcAddress (or links Hwacc.dll's import library); the deliverables
 * never call them. Only C types cross: the board's C++ records stay inside. */
#ifndef SIMBOARD_CONTROL_H
#define SIMBOARD_CONTROL_H

#include <stdint.h>

#include "include/hwacc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rebuilds the board from a profile file (null: the built-in default
 * board) and attaches a state folder (null: nothing persists). Returns 1,
 * or 0 with the reason in SimBoard_LastError(). */
uint32_t SimBoard_Configure(const char *profilePath, const char *stateDir);
const char *SimBoard_LastError(void);

/* Whether what the board stored since the configure is kept in its state
 * folder: writes what it still holds unstored (a changed flash outside a
 * flash sequence), then returns 1, or 0 with the first failure (the
 * folder, the file and the system's reason) in SimBoard_LastError().
 * Without a state folder nothing is kept, and it returns 1. A host calls it
 * before it reports that something was stored. */
uint32_t SimBoard_KeepState(void);

/* Receives every progress record handed to SEG32_CALLBACK, with the
 * callback value the update library passed (null: none, the default; a
 * reconfigure drops the receiver). */
typedef void (*SimBoardProgressReceiver)(uintptr_t callback, const HwaccProgressRecord *record,
                                         void *context);
void SimBoard_SetProgressReceiver(SimBoardProgressReceiver receiver, void *context);

/* Receives the board's notices to the user: a state folder created when
 * something was first stored, a profile that defines no device (null: the
 * notices are dropped, the default; a reconfigure keeps the receiver). */
typedef void (*SimBoardNoticeReceiver)(const char *text, void *context);
void SimBoard_SetNoticeReceiver(SimBoardNoticeReceiver receiver, void *context);

/* A field of a firmware variable as the firmware documents it. */
typedef struct SimBoardVariableField {
    uint32_t offset;
    uint32_t size;     /* bytes */
    const char *label; /* ASCII */
} SimBoardVariableField;

/* One variable of the simulated firmware's store. The pointers are valid
 * only during the visit. */
typedef struct SimBoardVariable {
    const uint16_t *name; /* UTF-16LE, NUL-terminated */
    const uint8_t *guid;  /* 16 bytes, UEFI layout */
    const uint8_t *data;
    uint32_t size;
    const SimBoardVariableField *fields; /* the documented fields, by offset */
    uint32_t fieldCount;
} SimBoardVariable;

/* Calls visit for every variable of the store, ordered by name then GUID.
 * Returns the number of variables visited. */
typedef void (*SimBoardVariableVisitor)(const SimBoardVariable *variable, void *context);
uint32_t SimBoard_ForEachVariable(SimBoardVariableVisitor visit, void *context);

/* The simulated flash: 24 MiB as installed now. Copies up to size bytes
 * into buffer and returns the flash size (0 when the board has no flash). */
uint32_t SimBoard_ReadFlash(uint8_t *buffer, uint32_t size);

/* One record of the board's ordered access log: every Hwacc operation it
 * served and every firmware-table query of the OS services. The 64-bit
 * fields come first, so the record has the same layout for every compiler
 * of one width. The note is valid only during the visit; the kind is a
 * constant text. */
typedef struct SimBoardAccess {
    uint64_t address;  /* port, physical address, MSR index, CPUID leaf,
                          callback value, firmware-table id */
    uint64_t value;    /* value written or read; map and unmap: the handle;
                          allocate and free: the release value; firmware
                          table: the provider */
    uint32_t width;    /* access size in bytes (ports 1/2/4, MSR 8); CPUID: the subleaf */
    uint32_t length;   /* mapping length, allocation size, table size returned */
    uint32_t words[7]; /* CPUID eax..edx, the register image of
                          SetPortValReg, or the progress record (dataBuffer,
                          offset, length, checksum, operation) */
    uint32_t failed;   /* 1: the operation failed (fault, bad handle, no memory) */
    const char *kind;  /* the operation: "GetPortVal", "SetPortVal",
                          "SetPortValReg", "MapPhysToLin", "UnmapPhysicalMemory",
                          "Hwacc_ReadMSR", "Hwacc_WriteMSR", "Hwacc_Cpuid",
                          "SEG32_CALLBACK", "AllocatePhysMemory",
                          "FreePhysMemory", "GetSystemFirmwareTable" */
    const char *note;  /* why, when something was unusual ("unknown MSR"); "" otherwise */
} SimBoardAccess;

/* Calls visit (null: none) for every record of the log, oldest first, and
 * returns their number. The records are copied first, so the visitor may
 * call the board (what it does is logged after them). */
typedef void (*SimBoardAccessVisitor)(const SimBoardAccess *access, void *context);
uint32_t SimBoard_ForEachAccess(SimBoardAccessVisitor visit, void *context);

/* Forgets every record of the log (a reconfigure does too). */
void SimBoard_ClearAccessLog(void);

/* The text the board's own tests print for a record, for example
 * "SetPortVal(addr=0xB2 width=1 value=0x20 length=0)": copies at most
 * size - 1 characters and a NUL into buffer (nothing when size is 0) and
 * returns the whole text's length without the NUL, as snprintf does. A
 * record of an unknown kind gives "" and 0. */
uint32_t SimBoard_DescribeAccess(const SimBoardAccess *access, char *buffer, uint32_t size);

/* Strict mode (off by default, kept across reconfigures): a port no device
 * claims and an MSR no device answers are errors of the caller. */
void SimBoard_SetStrict(uint32_t strict);

/* Calls visit (null: none) with every error of the callers since the last
 * configuration or take (bad releases, unclaimed accesses in strict mode,
 * requests a device refused), oldest first, forgets them, and returns
 * their number. */
typedef void (*SimBoardTextVisitor)(const char *text, void *context);
uint32_t SimBoard_TakeErrors(SimBoardTextVisitor visit, void *context);

/* Moves the board's virtual clock forward by ms (timers due on the way
 * fire), as a host that waited that long in real time would see it: the
 * readings follow their signals. */
void SimBoard_AdvanceClock(uint32_t ms);

/* Calls visit (null: none) with the name of every device of the board, its
 * profile section ("cpu", "pm1", "pci", ...), in build order, and returns
 * their number. */
uint32_t SimBoard_ForEachDevice(SimBoardTextVisitor visit, void *context);

/* Calls visit once with the state of the device of that name as the text
 * of one JSON object (registers and addresses as "0x..." strings) and
 * returns 1; returns 0 without calling visit when the board has no device
 * of that name. */
uint32_t SimBoard_DescribeDevice(const char *name, SimBoardTextVisitor visit, void *context);

/* Recording and replay of hardware-access traces (include/hwacc_trace.h).
 *
 * SimBoard_Record: from now on every record of the access log is also
 * written to the file at path (created or emptied, the header first), as
 * the Linux library of the real machine writes its traces; null stops and
 * closes it. Returns 1, or 0 with the reason in SimBoard_LastError(). The
 * access log itself is unchanged by it. A reconfigure keeps it.
 *
 * SimBoard_Replay: reads the trace at path (0 with "PATH:LINE: reason" in
 * SimBoard_LastError() when it is not a trace) and from now on matches
 * every access against the trace's next record, as include/hwacc_trace.h
 * says what is compared and what is answered. The first access that
 * differs, or one past the trace's end, is reported to the stop receiver
 * with a text that names the trace's line, what it expected and what came
 * ("PATH:LINE: expected SetPortVal addr=0x2E ... ; came SetPortVal ..."),
 * and every later operation fails. null stops the replay. A reconfigure
 * keeps it.
 *
 * SimBoard_FinishReplay: 1 when every record of the trace was matched (or
 * no replay runs); 0 with "PATH:LINE: the run ended; expected ..." in
 * SimBoard_LastError() when records are left, or the text of the first
 * difference when one was reported. */
uint32_t SimBoard_Record(const char *path);
uint32_t SimBoard_Replay(const char *path);
uint32_t SimBoard_FinishReplay(void);

/* Receives the first difference of a replay (null: none, the default; a
 * reconfigure keeps the receiver). A host that ends the run in it (flushes
 * its output, exits) never sees the operations fail. */
typedef void (*SimBoardReplayStopReceiver)(const char *text, void *context);
void SimBoard_SetReplayStopReceiver(SimBoardReplayStopReceiver receiver, void *context);

#ifdef __cplusplus
}
#endif

#endif
