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

#ifdef __cplusplus
}
#endif

#endif
