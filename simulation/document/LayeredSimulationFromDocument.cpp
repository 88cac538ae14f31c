// The layered simulation of a structure document, with the document (its
// library sits above the engine).

#include "crystal/TQuorixDataRec.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TLayeredSimulation.h"

namespace {

TStackingInfo* newStackingInfo() { return new TStackingInfo; }

// The record of a new layered document gets its empty stacking through this.
const bool kStackingMakerInstalled = [] {
  SetStackingInfoMaker(newStackingInfo);
  return true;
}();

} // namespace

TLayeredSimulation::TLayeredSimulation(TQuorixDataObject* document) : TSimulation(document) {
  (void)kStackingMakerInstalled;
  if (document && document->mRecord) fStackingInfo = document->mRecord->stacking;
  if (!fStackingInfo) fStackingInfo = new TStackingInfo;
  fLayered = true;
  fThicknessStart = fThicknessEnd = GetSpecimenThickness();
  fThicknessStep = 0.0f;
  fNumThickness = 1;
  fTotalSlices = int32_t(fStackingInfo->sequence.size());
}

