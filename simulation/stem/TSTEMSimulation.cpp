#include "simulation/stem/TSTEMSimulation.h"

#include <algorithm>
#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/STEMProbe.h"

STEMThicknessSeries SnapSTEMThicknesses(double start, double end, double step, double cell) {
  STEMThicknessSeries s;
  if (!(cell > 0.0)) {
    s.start = s.end = float(start);
    return s;
  }
  int first = inear(start / cell);
  if (first < 1) first = 1;
  const double snappedStart = first * cell;
  const double snappedStep = inear(step / cell) * cell;
  int steps = 0;
  if (snappedStep > 0.0) steps = std::max(0, inear((end - snappedStart) / snappedStep));
  s.start = float(snappedStart);
  s.step = float(snappedStep);
  s.end = float(snappedStart + steps * snappedStep);
  s.count = steps + 1;
  return s;
}

TSTEMSimulation::TSTEMSimulation(TSimulation* source) : TSimulation(source) {
  if (!fSpecimen) return;
  const STEMThicknessSeries s =
      SnapSTEMThicknesses(fThicknessStart, fThicknessEnd, fThicknessStep, fSpecimen->mC);
  fThicknessStart = s.start;
  fThicknessEnd = s.end;
  fThicknessStep = s.step;
  fNumThickness = s.count;
}

TSTEMSimulation::~TSTEMSimulation() = default;

bool TSTEMSimulation::TakeLayers(TSimulation& source) {
  fLayers.reset();
  auto* layered = dynamic_cast<TLayeredSimulation*>(&source);
  if (!layered || !layered->GetStackingInfo()) return true;
  auto layers = std::make_unique<LayerSliceSequence>();
  if (!layered->ReadLayerSliceSequence(*layers)) return false;
  float total = 0.0f;
  for (const int slice : layers->slices) total += layers->thicknesses[size_t(slice)];
  fLayers = std::move(layers);
  fThicknessStart = fThicknessEnd = total;
  fThicknessStep = 0.0f;
  fNumThickness = 1;
  return true;
}

STEMGrid TSTEMSimulation::ProbeGrid() const {
  if (!fSTEMRecord) return STEMGrid{};
  const double gamma = fSpecimen ? fSpecimen->mGamma : std::acos(-1.0) / 2.0;
  const int n = fSTEMRecord->mProbeSize;
  return MakeSTEMGrid(n, n, fSTEMRecord->mSampling[0], fSTEMRecord->mSampling[1], gamma);
}

std::unique_ptr<TArray> TSTEMSimulation::CalculateSTEMProbe(const STEMGrid& grid) const {
  if (!fSTEMRecord) return nullptr;
  return STEMProbe(*fSTEMRecord, fSTEMRecord->mProbeAngle, grid);
}

std::unique_ptr<TArray> TSTEMSimulation::CalculateFocussedSTEMProbe(const STEMGrid& grid, bool hankel) const {
  if (!fSTEMRecord) return nullptr;
  return FocussedSTEMProbe(*fSTEMRecord, fSTEMRecord->mProbeAngle, grid, hankel);
}

bool TSTEMSimulation::CalculateSTEMProbePropagator(const STEMGrid& grid) {
  if (!fSTEMRecord || !grid.IsValid()) return false;
  if (fPropagator && (fPropagator->Width() != grid.Width() || fPropagator->Height() != grid.Height())) {
    delete fPropagator;
    fPropagator = nullptr;
  }
  if (!fPropagator) fPropagator = new TArray(grid.Width(), grid.Height(), ComplexArraySpace);
  return FillSTEMPropagator(*fPropagator, grid, ElectronWavelength(double(fSTEMRecord->voltage)), fSliceThickness);
}
