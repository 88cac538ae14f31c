#include "analysis/PeakPropagationOpener.h"

namespace {
PeakPropagationOpener gOpener = nullptr;
}

void SetPeakPropagationOpener(PeakPropagationOpener open) { gOpener = open; }

PeakPropagationOpener GetPeakPropagationOpener() { return gOpener; }
