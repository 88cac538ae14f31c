// The simulation of a structure document: the document's specimen and
// microscope (both stay the document's), its names, layered flag and
// calculation state, the series of the specimen and the microscope, the
// stored-beam tables and fresh display settings with their montage table.
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/windows/TDPDataObject.h"

TSimulation::TSimulation(TQuorixDataObject* document) : TListener(nullptr) {
  fDataObject = document;
  fSpecimen = document->mSpecimen;
  fMicroscope = document->mMicroscope;
  if (!document->mFilePath.isEmpty()) setFilePath(document->mFilePath);
  fName = document->mName;
  setLatin1Name();
  fLayered = document->mLayered;
  if (fSpecimen) {
    fSpecimen->mSimulation = this;
    Update();
    // The tilt angle and direction follow from the Laue-circle centre.
    takeMicroscopeSettings();
  }
  makeDisplaySettings();
  fDPDataObject = new TDPDataObject(document);
  fLastOutputThickness = 0.0f;
  fStatus = uint16_t(document->mCalculationState);
}

bool TSimulation::hasPDBStructure() const { return fDataObject && fDataObject->mPDBStructure; }

PDBStructure* TSimulation::pdbStructure() const { return fDataObject ? fDataObject->mPDBStructure : nullptr; }

bool TSimulation::SaveSimulationFile() {
  if (!fDataObject) return false;
  fDataObject->mCalculationState = int16_t(fStatus);
  return fDataObject->Save();
}
