#pragma once
// The parameters of a tilt series of a mono-layer specimen, as the tilt
// series dialog edits them and the simulation runs them: the tilt range and
// axis, the output (what is computed for every tilt and where it goes), the
// focus series of image outputs and the intensity mapping of the files.
//
// The simulation owns its record (TSimulation::fTiltSeriesRecord) and keeps
// it for the next series; copying a simulation copies its record. Initialize
// fills it from a simulation; it is defined beside the simulation
// (simulation/multislice/TiltSeries.cpp), since this record sits below the
// simulation engine. Field names are those of the dialog's controls.

#include <cstdint>

#include "core/numeric/Vectors.h"

class TSimulation;

// Where the sections of a series go (outputKind).
enum TiltSeriesDestination : int32_t { kTiltSeriesMRCFile = 0, kTiltSeriesImageStack = 1, kTiltSeriesRawFiles = 2 };

// What is computed for every tilt (calculationKind).
enum TiltSeriesOutput : int32_t {
  kTiltSeriesPotential = 0,
  kTiltSeriesComplexExitWave = 1,
  kTiltSeriesAmplitude = 2,
  kTiltSeriesPhase = 3,
  kTiltSeriesImages = 4,
  kTiltSeriesSTEMImages = 5
};

struct TTiltSeriesRecord {
  // The defaults: 0 to 180 by 10 degrees about x, focus -600 Å, images to
  // an image stack, data type 4, y = 5000 x.
  TTiltSeriesRecord();
  // A copy bound to another simulation (the base name at most 511
  // characters).
  TTiltSeriesRecord(const TTiltSeriesRecord* other, TSimulation* simulation);

  // Fills the record from the simulation: its zone, focus, base name
  // ("name_"), slice count and sub-divide flag; 0 to 180 by 10 degrees about
  // y, numbered from 1, an image stack of images not opened afterwards. The
  // button step, data type and k and b values are kept.
  void Initialize(TSimulation* simulation);

  TSimulation* simulation = nullptr;  // not owned
  float startAngle = 0.0f, endAngle = 180.0f;  // degrees
  float incrementAngle = 10.0f;                // tilt step (degrees)
  float angleIncrement = 5.0f;                 // step of the dialog's rotation buttons (degrees)
  bool rotateAboutX = true;                    // false: about the block's y axis
  TVector zone{0.0, 0.0, 1.0, 0.0};            // zone axis [u v w]
  float startFocus = -600.0f, incrementFocus = 0.0f, endFocus = -600.0f;  // Å
  int32_t dataType = 4;  // ImageDataType of raw files and integer MRC modes (list position + 1)
  float kValue = 5000.0f, bValue = 0.0f;  // y = k x + b of amplitudes and images
  char baseName[512] = "tiltseries_";
  int32_t startingNumber = 1;  // number of the first output
  int32_t numSlices = 1;       // slices per pass through the block
  bool subDivide = false;      // the block is cut into numSlices slices (else one projected potential)
  bool focusSeries = false;
  bool openImageStack = true;  // open the written MRC file as an image stack
  int32_t outputKind = kTiltSeriesImageStack;  // TiltSeriesDestination
  int32_t calculationKind = kTiltSeriesImages;  // TiltSeriesOutput
};
