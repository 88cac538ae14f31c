// Setting a simulation up: from a bare specimen, as a copy of another, and
// again after the specimen, the microscope or the series changed; the
// thickness series moved to whole slices and the stored-beam tables.

#include <QString>

#include <cmath>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "crystal/CBEDRecord.h"
#include "crystal/StructureFileUtilities.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TDPDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

TSimulation::TSimulation(TSpecimen* specimen) : TListener(nullptr) {
  fSpecimen = specimen;
  if (specimen->mSimulation) specimen->mSimulation = this;
  fZoneAxis = specimen->mZoneAxis;
  fAbsorption = specimen->mAbsorption;
  fCrystalTilt = specimen->mCrystalTilt;
  fUse3DPotential = specimen->mUse3DPotential;
  fStatus = kStatusNothing;
  TakeSpecimenGrid();
  gExitWFResolution = fGMax;
  gExitWFResolutionLimited = false;
  fNumSlices = fSlicesPerCell = 1;
}

TSimulation::TSimulation(TSimulation* other) : TListener(nullptr) {
  fGMax = other->fGMax;
  fNumSlices = other->fNumSlices;
  fUse3DPotential = other->fUse3DPotential;
  fNx = other->fNx;
  fNy = other->fNy;
  fNz = other->fNz;
  fSlicesPerCell = other->fSlicesPerCell;
  fNumFocus = other->fNumFocus;
  fNumThickness = other->fNumThickness;
  fTotalSlices = other->fTotalSlices;
  fKinematicalImaging = other->fKinematicalImaging;
  // The copy has no document: it owns its microscope and specimen.
  if (other->fMicroscope) fMicroscope = new TMicroscope(other->fMicroscope);
  if (other->fSpecimen) fSpecimen = new TSpecimen(other->fSpecimen);
  mOwnsSpecimen = true;
  TakeRunSettings(*other);
  fName = other->fName;
  fFilePath = other->fFilePath;
  fPath = other->fPath;
  // The original's result files are the copy's.
  fResultIdentities = other->fResultIdentities;
  std::copy(std::begin(other->fNameC), std::end(other->fNameC), fNameC);
  std::copy(std::begin(other->fFilePathC), std::end(other->fFilePathC), fFilePathC);
  fLayered = false;
  if (fSpecimen) {
    takeSpecimenSettings();
    takeMicroscopeSettings();
    fSpecimen->mCrystalTilt = fCrystalTilt;
    fUse3DPotential = fSpecimen->mUse3DPotential;
    fSpecimen->mSimulation = this;
    TakeSpecimenGrid();
    takeSlices();
    SetThickness(fSpecimen->mThickness, -1.0f);
  }
  SetFocus();
  makeDisplaySettings();
  if (other->fDPDataObject) fDPDataObject = new TDPDataObject(*other->fDPDataObject);
  fLastOutputThickness = 0.0f;
}

TSimulation* TSimulation::Copy() { return new TSimulation(this); }

// ---- what is taken from the specimen and the microscope ----------------------------------------------

void TSimulation::takeSpecimenSettings() {
  fZoneAxis = fSpecimen->mZoneAxis;
  fAbsorption = fSpecimen->mAbsorption;
  fCrystalTilt = fSpecimen->mCrystalTilt;
}

void TSimulation::takeMicroscopeSettings() {
  if (fMicroscope) {
    fBeamTilt = TVector{0.0, 0.0, fMicroscope->beamTilt, fMicroscope->beamTiltAzimuth};
    fWavelength = fMicroscope->wavelength;
  }
  // The tilt angle and direction follow from the Laue-circle centre.
  if (fSpecimen && fWavelength > 0.0f) {
    fCrystalTilt.z = CalculateTiltAngle(float(fCrystalTilt.x), float(fCrystalTilt.y), fWavelength, fSpecimen);
    fCrystalTilt.t = CalculatePositionAngle(float(fCrystalTilt.x), float(fCrystalTilt.y), fSpecimen);
  }
}

void TSimulation::takeSlices() {
  fNumSlices = fSpecimen->mNumSlices > 0 ? fSpecimen->mNumSlices : 1;
  fSlicesPerCell = fUse3DPotential || fSpecimen->mFull3DUnitCell ? fNumSlices : 1;
}

void TSimulation::Update() {
  if (!fSpecimen) return;
  fZoneAxis = fSpecimen->mZoneAxis;
  fUse3DPotential = fSpecimen->mUse3DPotential;
  fAbsorption = fSpecimen->mAbsorption;
  fCrystalTilt = fSpecimen->mCrystalTilt;
  if (fMicroscope) {
    fBeamTilt = TVector{0.0, 0.0, fMicroscope->beamTilt, fMicroscope->beamTiltAzimuth};
    fWavelength = fMicroscope->wavelength;
  }
  TakeSpecimenGrid();
  gExitWFResolution = fGMax;
  gExitWFResolutionLimited = false;
  takeSlices();
  SetThickness(fSpecimen->mThickness, -1.0f);
  SetFocus();
  makeStoredBeamTables();
}

void TSimulation::SetZoneAxis(TVector& zone) {
  if (!fSpecimen) return;
  if (fSpecimen->mCrystal) fSpecimen->mCrystal->Update();
  fSpecimen->SetZoneAxis(zone);
  fZoneAxis = fSpecimen->mZoneAxis;
  TakeSpecimenGrid();
  takeSlices();
  SetThickness(fSpecimen->mThickness, -1.0f);
  makeStoredBeamTables();
}

// ---- stored beams --------------------------------------------------------------------------------------

void TSimulation::freeStoredBeamTables() {
  delete[] fStoredBeamIndices;
  fStoredBeamIndices = nullptr;
  delete fStoredAmplitudes;
  fStoredAmplitudes = nullptr;
}

void TSimulation::makeStoredBeamTables() {
  fStoreAmplitudes = fSpecimen && fSpecimen->mStoreAmplitudes;
  freeStoredBeamTables();
  if (!fStoreAmplitudes || fSpecimen->mNumStoredBeams <= 0 || !fSpecimen->mStoredBeamH || !fSpecimen->mStoredBeamK ||
      !fSpecimen->mStoredBeamL) {
    fNumStoredBeams = 0;
    return;
  }
  fNumStoredBeams = fSpecimen->mNumStoredBeams;
  fStoredBeamIndices = new TStoredBeam[size_t(fNumStoredBeams)];
  for (int b = 0; b < fNumStoredBeams; ++b)
    fStoredBeamIndices[b] = TStoredBeam{double(fSpecimen->mStoredBeamH[b]), double(fSpecimen->mStoredBeamK[b]),
                                        double(fSpecimen->mStoredBeamL[b]), 0.0};
  if (fTotalSlices > 0) fStoredAmplitudes = new TArray(fTotalSlices * fNumStoredBeams, ComplexArraySpace);
}

// ---- the thickness series --------------------------------------------------------------------------------

void TSimulation::SetThickness(TVector& thickness, float cellRepeat) {
  fThicknessStart = float(thickness.x);
  fThicknessEnd = float(thickness.y);
  fThicknessStep = float(thickness.z);
  if (fSlicesPerCell >= 2 && !gHaveWarnedAboutIncompleteCell && fSpecimen) {
    // Outputs fall on whole slices of the cell.
    const float repeat = cellRepeat != -1.0f ? cellRepeat : float(fSpecimen->mC);
    const float slice = repeat / float(fSlicesPerCell);
    bool incomplete = false;
    auto moveToSlices = [&](float& value) {
      int n = inear(value / slice);
      if (n == 0) n = 1;
      value = float(n) * slice;
      if (n % fSlicesPerCell != 0) incomplete = true;
    };
    moveToSlices(fThicknessStart);
    if (fThicknessStep != 0.0f) {
      moveToSlices(fThicknessStep);
      moveToSlices(fThicknessEnd);
    }
    if (fThicknessStep != 0.0f && fThicknessEnd == fThicknessStart) fThicknessStep = 0.0f;
    if (incomplete) {
      gHaveWarnedAboutIncompleteCell = true;
      PutMessage("One of the output thicknesses fall on an incomplete unit cell");
    }
    if (fThicknessStep > 0.0f)
      fThicknessEnd = fThicknessStart + float(inear((fThicknessEnd - fThicknessStart) / fThicknessStep)) * fThicknessStep;
    fSpecimen->mThickness = TVector{fThicknessStart, fThicknessEnd, fThicknessStep, 0.0};
    gHaveWarnedAboutIncompleteCell = true;
  }
  fNumThickness = thicknessCount();
  SetSliceThickness();
  SetNumSlices();
}

void TSimulation::TakeRunSettings(const TSimulation& other) {
  // The tilt series it would run, bound to this simulation.
  if (other.fTiltSeriesRecord && !fTiltSeriesRecord)
    fTiltSeriesRecord = new TTiltSeriesRecord(other.fTiltSeriesRecord, this);
  // The STEM parameters likewise: this simulation's own record, pointing back to it.
  if (other.fSTEMRecord && !fSTEMRecord) fSTEMRecord = new STEMRecord(*other.fSTEMRecord, this);
  // The CBED parameters: a plain record, copied.
  if (other.fCBEDRecord && !fCBEDRecord) fCBEDRecord = new CBEDRecord(*other.fCBEDRecord);
}
