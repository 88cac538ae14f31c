#pragma once
// The parameters of a tilt series of a mono-layer specimen, as the tilt
// series dialog edits them and the simulation runs them: the tilt range and
// axis, the output (what is computed for every tilt and where it goes), the
// focus series of image outputs and the intensity mapping of the files.
//
// The simulation owns its record (TSimulation::fTiltSeriesRecord) and keeps
// it for the next series. Initialize fills it from a simulation; it is
// defined beside the simulation (simulation/multislice/TiltSeries.cpp), since
// this record sits below the simulation engine.

#include <cstdint>

class TSimulation;

// Where the sections of a series go.
enum TiltSeriesDestination : int32_t { kTiltSeriesMRCFile = 0, kTiltSeriesImageStack = 1, kTiltSeriesRawFiles = 2 };

// What is computed for every tilt.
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
  // A copy bound to another simulation.
  TTiltSeriesRecord(const TTiltSeriesRecord* other, TSimulation* simulation);

  // Fills the record from the simulation: its focus, base name ("name_"),
  // slice count and sub-divide flag; rotation about y, no opening after.
  void Initialize(TSimulation* simulation);

  TSimulation* simulation = nullptr;
  float startAngle = 0.0f, endAngle = 180.0f, angleStep = 10.0f;  // degrees
  bool rotateAboutX = true;  // false: about the block's y axis
  float focusStart = -600.0f, focusStep = 0.0f, focusEnd = -600.0f;  // Å
  int32_t dataType = 4;  // ImageDataType of raw files and integer MRC modes
  float scaleK = 5000.0f, offsetB = 0.0f;  // y = k x + b of amplitudes and images
  char baseName[512] = "tiltseries_";
  int32_t sliceCount = 1;  // slices per pass through the block
  bool subDivide = false;  // the block is cut into sliceCount slices (else one projected potential)
  bool focusSeries = false;
  bool openAfter = true;
  int32_t destination = kTiltSeriesImageStack;
  int32_t outputKind = kTiltSeriesImages;
};
