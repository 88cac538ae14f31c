// The simulation of a structure file: it opens a structure document of its
// own and takes the document's place as its simulation. It lives with the
// document, whose reader sits above the engine.
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// The document no longer refers to the simulation that owned it (that
// simulation is being destroyed), then it frees its objects.
void ReleaseOwnedDocument(TQuorixDataObject* document) {
  document->mSimulation = nullptr;
  delete document;
}

} // namespace

TSimulation::TSimulation(const QString& path) : TSimulation(new TQuorixDataObject(path)) {
  mOwnedDocument = {fDataObject, &ReleaseOwnedDocument};
  // The document made a simulation of its own; this one replaces it, so the
  // document's parameter changes and saves act on this simulation.
  TSimulation* documentsOwn = fDataObject->mSimulation;
  fDataObject->mSimulation = this;
  if (documentsOwn != this) delete documentsOwn;
  if (fSpecimen) fSpecimen->mSimulation = this;
  SetFilePath(fDataObject->mFilePath);
  fStatus = uint16_t(fDataObject->mCalculationState);
}
