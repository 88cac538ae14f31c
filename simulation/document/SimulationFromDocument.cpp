// The simulation of a structure document: the document's specimen and
// microscope (both stay the document's), its names, layered flag and
// calculation state, the series of the specimen and the microscope, the
// stored-beam tables and fresh display settings with their montage table.
// With the document, whose library sits above the engine; so are the members
// that read the document, and the answers the engine asks it through
// (DocumentOfSimulation.h).
#include "crystal/TQuorixDataRec.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/DocumentOfSimulation.h"
#include "simulation/multislice/TDPDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

bool DocumentModified(const TQuorixDataObject& document) { return document.mModified; }

void SetDocumentModified(TQuorixDataObject& document, bool modified) { document.mModified = modified; }

void ReleaseRecordStacking(TQuorixDataObject& document, const TStackingInfo* stacking) {
  if (document.mRecord && document.mRecord->stacking == stacking) document.mRecord->stacking = nullptr;
}

// Installed before main: a simulation has a document only through this
// file's constructor (or a document's copy, which the same library makes).
const bool kDocumentOfSimulationInstalled = [] {
  SetDocumentOfSimulation({DocumentModified, SetDocumentModified, ReleaseRecordStacking});
  return true;
}();

}  // namespace

TSimulation::TSimulation(TQuorixDataObject* document) : TListener(nullptr) {
  (void)kDocumentOfSimulationInstalled;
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
  return fDataObject->SaveCalculationState();
}
