// What the fake board's control library tells its fake libHwacc.so.
#ifndef HOST_TESTS_FAKEBOARD_FAKE_BOARD_H
#define HOST_TESTS_FAKEBOARD_FAKE_BOARD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Port 0x300 of the fake board: a temperature in tenths of a degree.
#define FAKE_BOARD_TEMPERATURE_PORT 0x300u

uint32_t FakeBoard_Temperature(void);

#ifdef __cplusplus
}
#endif

#endif
