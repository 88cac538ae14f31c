#pragma once
// The stages of the Bloch-wave CBED calculation below
// TCBEDSimulation::CalculateBlochWaveCBEDPattern, which runs them: the output
// window, and the problem every beam direction reads (beams, potential
// matrix, geometry).

#include <functional>
#include <utility>
#include <vector>

#include <QString>

#include "simulation/cbed/BlochWaveSolver.h"
#include "simulation/specimen/AbsorptionControl.h"

struct CBEDRecord;
class TCBEDSimulation;
class TCrystal;
class TSpecimen;

// The absorption of a CBED run, the document's choice (its specimen's
// absorption model): none; the imaginary potential a fraction of the real
// one (the multislice potentials' percentage); or the absorptive scattering
// factors with the record's extra mean absorption.
struct BlochWaveAbsorption {
  int model = kNoAbsorption;
  double fraction = 0.0;  // the percentage model's fraction
};
BlochWaveAbsorption BlochWaveAbsorptionOf(const TSpecimen& specimen);
// "no absorption", "absorption 10 % of the potential", ... for the logs.
QString CBEDAbsorptionText(const TSpecimen& specimen);

// The largest calculation g-max (1/A) a CBED run takes: the beams within it
// fill the beam list and the memory of a run long before (g-max 100 asks
// for more than any machine has), and beyond it the enumeration box's
// indices would not fit their integers.
constexpr double kCBEDMostGMax = 20.0;
// The largest extra mean absorption a run takes, as a fraction of U0: an
// absorption potential beyond the mean potential itself damps the wave
// within a few slices.
constexpr double kCBEDMostAbsorptionRatio = 1.0;
// The weak beams a run takes are those of an estimated strength above the
// record's least; a strength of 0 takes every beam within the g-max, more
// than the memory of a run holds, and a beam close to its Bragg condition
// counts 10000, so that a least of 10000 or more takes none.
constexpr double kCBEDMostWeakBeamStrength = 1000.0;
// The strong beams are those excited within this bound (1/A^2); far beyond
// the square of the largest g-max every beam is strong.
constexpr double kCBEDMostStrongBeamExcitation = 1e9;

struct BlochWaveLayout {
  int radius = 0;               // r, directions across a disk radius
  int width = 0, height = 0;    // output image
  double pixelSize = 0.0;       // 1/A per pixel
  int n0 = 0;                   // the initial beam count
  int differences = 0;          // distinct differences of two beams
  bool sameReflection = false;  // a beam listed twice stopped the run
  BlochWaveAbsorption absorption;
  double meanPotential = 0.0, meanAbsorption = 0.0;  // U0 and U'0
};

// The output window of the record: false when it is narrower or lower than
// 2 pixels or r < 1.
bool BlochWaveOutputWindow(const CBEDRecord& record, BlochWaveLayout& layout);

// The initial beams of a Bloch-wave run against the quarter of the memory a
// run may take (BlochWaveMemoryBytes).
struct BlochWaveBeamBudget {
  enum Outcome {
    kRefused,         // the record's geometry or g-max, after a message
    kSearchTooLarge,  // the candidate box of the g-max alone is beyond it
    kTooManyBeams,    // more than mostBeams beams
    kStopped,         // Stop was pressed while the beams were counted
    kFits
  } outcome = kRefused;
  int beams = 0;             // the initial count; mostBeams + 1 when there are more
  int mostBeams = 0;         // the most the quarter holds
  double searchBytes = 0.0;  // the candidate box
  double quarterBytes = 0.0;
};
// Counts the beams as the set-up of a run of `record` on `crystal` does,
// stopping past what the memory holds, so that the parameter dialog can
// refuse what no run can hold before one starts. A long count runs under
// the progress display, whose Stop ends it with kStopped.
BlochWaveBeamBudget CountBlochWaveBeams(const CBEDRecord& record, TCrystal& crystal);

// Everything before the directions, with `threads` threads for the
// coefficients: the beams, the output beams and their disk centres, the
// potential matrix and the direction geometry, into p (its intensity blocks
// left to the caller). False after a message.
bool PrepareBlochWaveProblem(TCBEDSimulation& simulation, int threads, BlochWaveProblem& p, BlochWaveLayout& layout);

// Solves every direction of p on `workers` threads (batches of four from a
// shared counter), or on the calling thread for one or when no thread can
// be had. poll(done), on the calling thread at once and then every 25 ms
// until the last direction is solved (after every direction on the calling
// thread), keeps the interface live
// and returns false to stop. True when every direction was solved; after a
// failure its text is in `failure`.
bool RunBlochWaveDirections(const BlochWaveProblem& p, int workers, BlochWaveFailure& failure,
                            const std::function<bool(int done)>& poll);
