#include "analysis/AberrationAnalysisOpener.h"

namespace {
AberrationAnalysisOpener gOpener = nullptr;
}

void SetAberrationAnalysisOpener(AberrationAnalysisOpener open) { gOpener = open; }

AberrationAnalysisOpener GetAberrationAnalysisOpener() { return gOpener; }
