/* Host-side control of the simulated board, exported by libsimboard.so.
 * A host that loads the simulated board's libHwacc.so finds these with
 * dlsym; the deliverables never call them. */
#ifndef SIMBOARD_CONTROL_H
#define SIMBOARD_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Rebuilds the board from a profile file (null: the built-in default
 * board) and attaches a state folder (null: nothing persists). Returns 1,
 * or 0 with the reason in SimBoard_LastError(). */
uint32_t SimBoard_Configure(const char *profilePath, const char *stateDir);
const char *SimBoard_LastError(void);

#ifdef __cplusplus
}
#endif

#endif
