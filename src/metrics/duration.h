// Duration moved to platform/duration.h; this header only forwards to it until echo/,
// loadgen/ and testing/ include the new place. Include platform/duration.h in new code.
#pragma once

#include "platform/duration.h"
