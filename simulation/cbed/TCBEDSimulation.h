#pragma once
// The CBED simulation object: a copy of a simulation that carries the CBED
// record (fCBEDRecord, owned by the TSimulation part) and the reflections of
// the output image chosen in the parameter dialog, and runs the CBED
// calculations on its own specimen and microscope.

#include <cstdint>

#include "core/numeric/Vectors.h"
#include "simulation/multislice/TSimulation.h"

class TCBEDSimulation : public TSimulation {
public:
  // Copies of the simulation of a document, of a simulation and of a bare
  // specimen (TSimulation's constructors), with no output reflections.
  explicit TCBEDSimulation(TQuorixDataObject* document);
  explicit TCBEDSimulation(TSimulation* simulation);
  explicit TCBEDSimulation(TSpecimen* specimen);
  ~TCBEDSimulation() override;

  // The multislice pattern: one multislice run per beam direction of the
  // disk, the intensity of every reflection near the output image added at
  // the direction's pixel of the reflection's disk; the image (calibrated
  // in 1/A) goes to the simulation's output hook. False after a message, on
  // a failure and when stopped; the name, the voltage and the choice of
  // scattering-factor parametrisation are put back on every way out.
  bool CalculateMultisliceCBEDPattern();

  // The Bloch-wave pattern: the beams within g-max that matter, one complex
  // eigen-solution of the strong beams per beam direction of the disk (the
  // weak ones to second order), on every core; the image, calibrated as the
  // multislice one, goes to the simulation's output hook. The crystal's zone
  // axis and surface normal are the record's, not the specimen's. False
  // after a message, on a failure and when stopped.
  bool CalculateBlochWaveCBEDPattern();

  // The reflections the parameter dialog found inside the output image
  // (h, k, l in x, y, z), owned; null when there are none.
  int32_t numBeamsInImage = 0;
  TVector* beamsInImage = nullptr;
};
