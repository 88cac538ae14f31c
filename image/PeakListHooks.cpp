#include "image/PeakListHooks.h"

#include <utility>

namespace {

PeakListHooks& InstalledPeakListHooks() {
  static PeakListHooks hooks;
  return hooks;
}

}  // namespace

PeakListHooks SetPeakListHooks(PeakListHooks hooks) {
  PeakListHooks before = std::move(InstalledPeakListHooks());
  InstalledPeakListHooks() = std::move(hooks);
  return before;
}

const PeakListHooks& GetPeakListHooks() { return InstalledPeakListHooks(); }
