#include "analysis/AberrationAnalysisOpener.h"

namespace {
AberrationAnalysisOpener gAberrationAnalysisOpener = nullptr;
}

void SetAberrationAnalysisOpener(AberrationAnalysisOpener open) { gAberrationAnalysisOpener = open; }

AberrationAnalysisOpener GetAberrationAnalysisOpener() { return gAberrationAnalysisOpener; }
