/* Host-side control of the simulated board, exported by libsimboard.so.
 * A host that loads the simulated board's libHwacc.so finds these with
 * dlsym; the deliverables never call them. */
#ifndef SIMBOARD_CONTROL_H
#define SIMBOARD_CONTROL_H

#include <stdint.h>

#include "hwacc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rebuilds the board from a profile file (null: the built-in default
 * board) and attaches a state folder (null: nothing persists). Returns 1,
 * or 0 with the reason in SimBoard_LastError(). */
uint32_t SimBoard_Configure(const char *profilePath, const char *stateDir);
const char *SimBoard_LastError(void);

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

#ifdef __cplusplus
}
#endif

#endif
