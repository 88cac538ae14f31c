#pragma once
// How far the peaks of an image lie from the points of a lattice: each peak
// close enough to a lattice point is paired with it, the pairs are listed by
// lattice index, optionally averaged over lattice planes (rows of points
// with one index constant) with their change from plane to plane, written
// as a tab-separated file ("displacements.txt") and drawn as magnified
// arrows.
//
// The settings and the results of the last list are process-wide globals
// of the interface thread; the displacement-analysis dialog shows and sets
// them.

#include <cstdint>
#include <memory>
#include <vector>

#include "image/TLineArray.h"

class TImage;
class TLattice;
class TPeakArray;

// U x, U y, V x, V y, origin x, origin y, in pixels.
struct Lattice2D {
  double ux = 0.0, uy = 0.0, vx = 0.0, vy = 0.0, ox = 0.0, oy = 0.0;
};

struct LatticePeak {
  double x = 0.0;
  double y = 0.0;
  int16_t n = 0;  // index along U (a)
  int16_t m = 0;  // index along V (b)
};

// One lattice plane: its average displacement, the next plane's average
// less its own, and its number of peaks.
struct AverageList {
  float dx = 0.0f;
  float dy = 0.0f;
  float ddx = 0.0f;
  float ddy = 0.0f;
  int16_t count = 0;
};

// ---- settings ----
extern float gTolerance;            // largest fractional distance from a lattice point, per index
extern bool gDoAveragePlanes;
extern int gAveragePlane;           // 0: planes along a (m constant); 1: along b (n constant)
extern int16_t gAverageXDirection;  // 1: the x component enters the averages
extern int16_t gAverageYDirection;
extern int16_t gCalculateDerivatives;
extern bool gSaveDisplacements;
extern bool gCreateDisplacementVectors;
extern bool gUseDisplacementArrows;
extern bool gUseBlankBackground;    // draw the arrows over a blank copy of the image
extern int gDisplacementPlotType;   // 0 deviations, 1 plane averages, 2 plane derivatives
extern float gDisplacementScale;
extern float gDisplacementLowerLimit;
extern float gDisplacementUpperLimit;
extern bool gInvertYCoordinate;
extern int gHeight;
// ---- results of the last list ----
extern int16_t gMinN, gMaxN, gMinM, gMaxM;
extern float gDisplacementMin;
extern float gDisplacementMax;

// The lattice's u, v and origin.
Lattice2D Lattice2DFrom(const TLattice& lattice);

// Pairs the count peaks with their nearest lattice points; ideal and
// measured (each of count entries) receive the pairs in input order and
// count their number.
void CreateDisplacementList(LatticePeak* peaks, LatticePeak* ideal, LatticePeak* measured, long* count,
                            Lattice2D* lattice);
// Orders both lists by m, then n.
void SortDisplacements(LatticePeak* measured, LatticePeak* ideal, long count);
// The plane averages: averages must hold one entry per plane from the
// smallest to the largest index of its kind (PlaneCount()).
void CreateAverageDisplacementList(LatticePeak* ideal, LatticePeak* measured, AverageList* averages, long count);
// The number of planes of the kind gAveragePlane chooses in the last list.
long PlaneCount();
// Asks for the file ("displacements.txt") and writes the lists; a failed
// choice or write is told to the user. False when nothing was written.
bool SaveDisplacements(LatticePeak* measured, LatticePeak* ideal, AverageList* averages, long count);
// Writes the lists to the path; false (nothing said) when it cannot.
bool WriteDisplacements(const char* path, LatticePeak* measured, LatticePeak* ideal, AverageList* averages,
                        long count);
// Red arrows (or lines) from each lattice point along its magnified
// displacement, within the drawing limits; the caller owns the array.
TLineArray* CreateDisplacementVectors(LatticePeak* measured, LatticePeak* ideal, long count);
// The same with each pair's plane average (plot type 1) or derivative (2).
TLineArray* CreateAverageDisplacementVectors(AverageList* averages, LatticePeak* ideal, long count);

// The sorts of the same family: both (three) parallel arrays ordered by m or
// by n of the first.
void SortOnIndexM(LatticePeak* first, LatticePeak* second, long count);
void SortOnIndexN(LatticePeak* first, LatticePeak* second, long count);
void SortStrainOnIndexM(LatticePeak* first, LatticePeak* second, float (*strain)[4], long count);
void SortStrainOnIndexN(LatticePeak* first, LatticePeak* second, float (*strain)[4], long count);

// The steps after the dialog: the pairs sorted, the plane averages (also
// when only the drawing needs them), the file and the arrows, as the
// settings ask. gHeight must be set by the caller.
struct DisplacementAnalysis {
  std::vector<LatticePeak> ideal;
  std::vector<LatticePeak> measured;
  std::vector<AverageList> averages;  // empty when not computed
  long count = 0;
  std::unique_ptr<TLineArray> vectors;  // null when not asked for
};
DisplacementAnalysis RunDisplacementAnalysis(TPeakArray* peaks, Lattice2D& lattice);

// The whole analysis without a window: the dialog (through the hook), the
// list, the averages, the file; the arrows are built and dropped.
void DoListDisplacements(TPeakArray* peaks, TLattice* lattice);

// The displacement-analysis dialog, installed by the widget library: edits
// the lattice values and the settings; true when accepted. Without it the
// analysis runs on the settings as they are.
using DisplacementDialogRunner = bool (*)(Lattice2D* lattice, void* parent);
void SetDisplacementDialogRunner(DisplacementDialogRunner runner);
DisplacementDialogRunner GetDisplacementDialogRunner();

// Diagnostic of lattice directions in a centred image: the image resampled
// along rays from its centre, each radius's background removed, shown with
// a per-radius histogram as two new windows. Both images are returned
// through the pointers when given (then not shown).
void TestAngularProjection(TImage* image, TImage** polar = nullptr, TImage** histogram = nullptr);
