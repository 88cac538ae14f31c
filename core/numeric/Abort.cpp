#include "core/numeric/Abort.h"

std::atomic<bool> gAbort{false};
