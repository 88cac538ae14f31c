#include "simulation/multislice/STEMRecord.h"

#include "simulation/multislice/TSimulation.h"

STEMRecord::STEMRecord(TSimulation* simulation) : mSimulation(simulation) {
  mScanArea.top = 0.0;
  mScanArea.left = 0.0;
  mScanArea.bottom = 1.0;
  mScanArea.right = 1.0;
  if (simulation && simulation->fMicroscope) TMicroscope::operator=(*simulation->fMicroscope);
}

STEMRecord::STEMRecord(const STEMRecord& other, TSimulation* simulation) : STEMRecord(other) {
  mSimulation = simulation;
}
