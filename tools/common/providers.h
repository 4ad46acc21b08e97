// The provider-loading layer of the host programs: shared libraries, the
// board's providers, the debug-text capture.
#ifndef TOOLS_COMMON_PROVIDERS_H
#define TOOLS_COMMON_PROVIDERS_H

#include "tools/common/board_providers.h"
#include "tools/common/debug_capture.h"
#include "tools/common/shared_library.h"

#endif
