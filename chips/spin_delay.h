// A busy wait on the system tick count; the thread never sleeps.
#ifndef CHIPS_SPIN_DELAY_H
#define CHIPS_SPIN_DELAY_H

#include <stdint.h>

// Returns once more than milliseconds have passed (the tick count's wrap
// does not lengthen the wait).
void SpinDelayMs(uint32_t milliseconds);

#endif
