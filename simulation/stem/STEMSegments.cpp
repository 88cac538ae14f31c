// The segmented detector of differential phase contrast, set up on the grid
// the area scan would use and shown one segment per window.

#include <QString>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/STEMDetectors.h"
#include "simulation/stem/STEMGrid.h"
#include "simulation/stem/STEMRunState.h"
#include "simulation/stem/STEMScan.h"
#include "simulation/stem/TSTEMSimulation.h"

int TSTEMSimulation::CalculateMultisliceDPC_STEMImage() {
  STEMRecord* rec = fSTEMRecord;
  if (!rec || !fSpecimen) return 0;
  const int N = rec->mProbeSize;
  if (!stem_images::UsableProbeWindow(*rec)) return 0;
  if (!fSpecimen->HasPartialOccupancy()) rec->mUsePartialOccupancy = false;
  const STEMCellSampling cell =
      STEMCellGrid(fSpecimen->mA, fSpecimen->mB, rec->mProbeWidth, N, std::max(1, int(rec->mScanIncrement)));
  const STEMGrid grid = MakeSTEMGrid(N, N, cell.dx, cell.dy, fSpecimen->mGamma);
  if (!grid.IsValid()) return 0;
  const double wavelength = ElectronWavelength(double(rec->voltage));
  const float angle = 180.0f - SimulationCellOf(*this).gamma;
  for (int segment = 1; segment <= 4; ++segment) {
    TArray mask = STEMQuadrantDetector(grid, segment, rec->mInnerAperture, rec->mOuterAperture, wavelength);
    auto* image = new TImage(&mask, angle);
    image->GetArray()->storageMode = ReciprocalSpaceStorage;
    image->SetName(QString::asprintf("DPC Segment %d", segment));
    ShowSimulationImage(*this, image);
  }
  return 0;
}
