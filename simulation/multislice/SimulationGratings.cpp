// The simulation's phase gratings, propagator and resolution cut, on its
// grid and the specimen's reciprocal metric (the physics is in
// PhaseGrating.cpp and Propagator.cpp).

#include "core/numeric/TArray.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

ReciprocalGrid TSimulation::SpecimenReciprocalGrid() const {
  ReciprocalGrid grid;
  grid.nx = fNx;
  grid.ny = fNy;
  if (fSpecimen) {
    grid.aStar = fSpecimen->mAStar;
    grid.bStar = fSpecimen->mBStar;
    grid.cosGammaStar = fSpecimen->mCosGammaStar;
  }
  return grid;
}

PropagatorSettings TSimulation::SlicePropagatorSettings() const {
  PropagatorSettings s;
  s.grid = SpecimenReciprocalGrid();
  s.wavelength = fMicroscope ? ElectronWavelength(double(fMicroscope->voltage)) : double(fWavelength);
  s.sliceThickness = fSliceThickness;
  s.gMax = fGMax;
  // The Laue-circle centre in reciprocal lattice units.
  s.tiltX = fCrystalTilt.x;
  s.tiltY = fCrystalTilt.y;
  return s;
}

double TSimulation::RunInteractionConstant() const {
  return fMicroscope ? InteractionConstant(double(fMicroscope->voltage)) : 0.0;
}

void TSimulation::CalculatePhaseGrating() {
  if (!fPotential || !fPhaseGrating) return;
  if (fPhaseGrating != fPotential) {
    if (fPhaseGrating->Count() != fPotential->Count()) return;
    *fPhaseGrating = *fPotential;
  }
  ApplyPhaseGrating(*fPhaseGrating, RunInteractionConstant(), fSliceThickness, &fAbsorption,
                    ImaginaryPotential::kAlwaysAbsorbs);
}

void TSimulation::CalculatePhaseGrating(TArray* potential) {
  if (potential) ApplyPhaseGrating(*potential, RunInteractionConstant(), fSliceThickness, &fAbsorption);
}

void TSimulation::CalculatePropagator() {
  if (fPropagator) FillPropagator(*fPropagator, SlicePropagatorSettings(), true);
}

void TSimulation::CalculatePropagator(TArray* target) {
  if (!target) return;
  fNx = target->Width();
  fNy = target->Height();
  if (!target->IsComplex()) target->MakeComplex();
  FillPropagator(*target, SlicePropagatorSettings(), false);
}

void TSimulation::LimitResolution(TArray* reciprocal, float gMax) {
  if (reciprocal) ::LimitResolution(*reciprocal, gMax, SpecimenReciprocalGrid());
}
