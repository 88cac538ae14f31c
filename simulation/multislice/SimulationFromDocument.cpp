// The simulation of a structure document: the document's specimen and
// microscope (both stay the document's), its layered flag and calculation
// state, and the series of the specimen and the microscope.
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

TSimulation::TSimulation(TQuorixDataObject* document) : TSimulation(document->mSpecimen) {
  fDataObject = document;
  fMicroscope = document->mMicroscope;
  fLayered = document->mLayered;
  document->mSpecimen->mSimulation = this;
  Update();
  fStatus = uint16_t(document->mCalculationState);
}
