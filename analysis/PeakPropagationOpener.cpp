#include "analysis/PeakPropagationOpener.h"

namespace {
PeakPropagationOpener gPeakPropagationOpener = nullptr;
}

void SetPeakPropagationOpener(PeakPropagationOpener open) { gPeakPropagationOpener = open; }

PeakPropagationOpener GetPeakPropagationOpener() { return gPeakPropagationOpener; }
