#pragma once
// A two-dimensional lattice laid over an image: lattice point (i, j) lies at
// origin + i·u + j·v, in the image's pixel coordinates (on a graph window in
// the graph's x and y units, and then one-dimensional: vertical lines along
// x). The handles are what the user drags: the U handle spans
// numLatticeVectorsU unit vectors, so u = handleU / count for a count above 0
// and u = handleU otherwise (the same for v). A count of 0 or less means the
// lattice has no extent along that vector: that family shows only its line
// through the origin, and the vector has neither arrow nor handle.
//
// Drawing (LatticeDrawing.cpp), hit testing, mouse editing and the context
// menu (LatticeEditing.cpp), the refinements against peaks
// (LatticeRefinement.cpp, LatticeDistortion.cpp) and the equivalent cells
// (EquivalentCells.cpp) live beside this file. Its dialogs are widgets and
// reach it through SetLatticeDialogs.
//
// Interface thread only.

#include <QList>

#include <cstdint>
#include <functional>

#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

class QWidget;
class TImage;
class TPeakArray;
class TPeakList;
class TDisplayObjectList;
struct TRGBColor;

// The two families of lattice lines: family 0 passes through origin + n·u
// and runs along v; family 1 passes through origin + n·v and runs along u.
enum AxisType : int32_t { kLinesAlongV = 0, kLinesAlongU = 1 };

class TLattice : public TObject, public TCommander {
public:
  // Origin and vectors 0, counts 1 and 1, no image.
  TLattice();
  // A lattice made by a click at p on the image's window: in image pixels
  // (a graph window: window pixels), selected, shown in the info panel.
  TLattice(QPoint& p, TImage* image);
  TLattice(FPoint& origin, FPoint& u, FPoint& v);
  // A lattice from its origin and its two unit vectors (x and y of each);
  // counts 1 and 1, no image, not selected.
  TLattice(TVector& origin, TVector& u, TVector& v);
  // A copy of the lattice's geometry and image, in no window.
  explicit TLattice(TLattice* other);
  ~TLattice() override = default;

  // ---- object behaviour ----
  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  bool InObject(QPoint& p) override;
  bool mousePressEvent(QMouseEvent* event, int kind) override;
  bool mouseDoubleClickEvent(QMouseEvent* event, int kind) override;
  bool mouseMoveEvent(QMouseEvent* event, int kind) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  bool InHandles(QPoint& p) override;
  void Edit() override;
  void GetObjectInfoText(char* text) override;
  TObject* Copy() override;

  // The length of i·u + j·v in calibrated units.
  double GetCalibratedLength(int i, int j) const;
  // u and v from the handle vectors and the counts.
  void UpdateVectorsFromHandles();
  // Whether the lattice is drawn in a graph window (one-dimensional).
  bool OnGraph() const;

  // ---- drawing ----
  void Draw2DGrid(QPainter& painter, TImage* image);
  void DrawBaseUnits(QPainter& painter, int partCode);
  void DrawHandles(QPainter& painter);
  void Draw2DVectors(QPainter& painter, TImage* image);
  void DrawUnitVectors(QPainter& painter, TImage* image);
  // Where line n of a family meets an edge of a w × h image (y = 0, y = h-1,
  // x = 0, x = w-1), in object coordinates; false when it misses that edge.
  bool InterceptY0(long w, long h, int n, QPointF* end, AxisType axis) const;
  bool InterceptYH(long w, long h, int n, QPointF* end, AxisType axis) const;
  bool InterceptX0(long w, long h, int n, QPointF* end, AxisType axis) const;
  bool InterceptXH(long w, long h, int n, QPointF* end, AxisType axis) const;

  // ---- editing ----
  // p in screen coordinates.
  bool InLattice(QPoint& p);
  // Alt-click on a handle end: one more unit vector along it (with Shift one
  // less; one of the two counts always stays positive).
  void EditLattice(QMouseEvent* event);
  // The lattice dialog; on OK the vectors follow the handles and counts.
  bool EditLatticeParameters();

  // ---- refinement against peaks ----
  // The residual √Σd²/m of the fit (0 when it failed or took no peak); the
  // true rms deviation √(Σd²/m) and the number of peaks behind it are kept
  // in lastRmsDeviation and lastAcceptedPeaks.
  float Refine(TPeakArray* peaks, float tolerance);
  float RefineUV(TPeakArray* peaks, float tolerance);
  float Refine2UV(TPeakArray* peaks, float tolerance);
  // Distorted lattices: each coordinate a polynomial in h and k (6 terms
  // 1, h, k, h², k², hk; 13 terms adding h³, h²k, hk², k³, h⁴, k⁴, h²k²).
  // tolerance is a squared distance in pixels². They need 6 (13) distinct
  // accepted lattice points; with fewer the lattice stays as it was.
  void RefineQuad(TPeakArray* peaks, float tolerance, float* cx, float* cy);
  void RefineCubic(TPeakArray* peaks, float tolerance, float* cx, float* cy, int& status);
  // Iteratively reweighted (Tukey biweight) fit of origin, u and v; returns
  // the final residual scale, 0 on failure.
  float RefineBiweight(TPeakArray* peaks, float tolerance);

  FPoint origin;
  FPoint u;
  FPoint v;
  FPoint handleOrigin;
  TImage* image = nullptr;  // not owned
  int16_t numLatticeVectorsU = 1;
  int16_t numLatticeVectorsV = 1;
  TVector handleU;  // relative to handleOrigin
  TVector handleV;
  int32_t calibrationUnit = 0;
  double calibration = 1.0;
  // Of the last refinement: √(Σd²/m) and m.
  double lastRmsDeviation = 0.0;
  int32_t lastAcceptedPeaks = 0;

private:
  // Keeps the count of accepted peaks and their root-mean-square deviation
  // from the summed squares; returns the fit residual √(Σd²)/m (0 when none).
  float recordResidual(double sumD2, int accepted);
  void setDefaults();
  void copyGeometryFrom(const TLattice& other);
  float refineRow(TPeakArray* peaks, float tolerance, bool alongU, bool graph);
  void drawArrow(QPainter& painter, const FPoint& from, const FPoint& to, TRGBColor* colour);
  void drawGraphGrid(QPainter& painter);
};

// The record the Fit Lattice dialog edits: a working copy of the lattice
// (origin, u, v) and the tolerance as a fraction of the lattice constants.
struct RefineLatticeRecord {
  TLattice lattice;
  float tolerance = 0.1f;
};

// The dialogs of lattices, installed by the widget library (the lattice
// editing dialog, the choice among equivalent cells, the Fit Lattice
// dialog). An empty member answers Cancel.
struct LatticeDialogs {
  // Edits the lattice's handles, origin and counts; true on OK.
  std::function<bool(TLattice* lattice, QWidget* parent)> edit;
  // The row chosen among the lattices (row 0 the lattice itself), -1 on Cancel.
  std::function<int(QList<TLattice*>& lattices, QWidget* parent)> select;
  // Edits the record; true on OK. The title is the window title to show.
  std::function<bool(RefineLatticeRecord* record, const char* title, QWidget* parent)> refine;
  // The display list and the current selection (null when none) of the
  // window or drawing area the lattice is drawn in; the window libraries
  // answer it. Without it the context menu's fit finds no peaks.
  std::function<void(TLattice* lattice, TDisplayObjectList*& list, TObject*& selection)> surroundings;
};
// Installs the dialogs and returns those installed before.
LatticeDialogs SetLatticeDialogs(const LatticeDialogs& dialogs);
const LatticeDialogs& GetLatticeDialogs();

// The peaks a lattice fit takes from a list: all of them without a
// selection, those inside a polygon or oval selection, else those inside the
// selection's rectangle rounded to whole pixels. The caller owns the array.
TPeakArray* PeaksForLatticeFit(TPeakList* list, TObject* selection);

// Fit Lattice: the starting lattice and tolerance in the dialog, then
// refinements against the peaks PeaksForLatticeFit takes until two
// successive residuals differ by at most 0.001, at most 100 times (the log
// says when they did not settle) and a log line of the result. False when
// the dialog was cancelled (nothing changed).
bool FitLatticeToPeaks(TLattice* lattice, TPeakList* peaks, TObject* selection, QWidget* parent);

// The lattice through three indexed spots: each vector holds a spot's
// position (x, y) and its indices (z = h, t = k). On success the first
// vector receives the origin, the second u and the third v (x and y; the
// indices stay) and the result is true. False, with nothing written, when
// the three index points lie on one line.
bool FindInitialReciprocalLattice(TVector& first, TVector& second, TVector& third);

// ---- mapping under a distortion model (quadratic: 6 coefficients per
// coordinate; cubic: 13) ----
// The squared pixel distance from (x, y) to the nearest distorted lattice
// point; that point's indices go to LatticeIndexH/K().
float RealHKValueQ(const float* cx, const float* cy, float x, float y);
float RealHKValueC(const float* cx, const float* cy, float x, float y);
// The coordinate of lattice point (h, k) under the model.
float RealXYValueQ(int h, int k, const float* coefficients);
float RealXYValueC(int h, int k, const float* coefficients);
// As RealHKValueQ/C when the quadratic (cubic) fit option is on and a fit of
// that kind is held, else as RealHKValueS.
float RealHKValue(const float* cx, const float* cy, float x, float y);
// The squared fractional distance to the nearest point of the linear lattice
// given by the first three coefficients.
float RealHKValueS(const float* cx, const float* cy, float x, float y);
void UnsetQuadPars();
void UnsetCubePars();
// The indices found by the last nearest-point search.
int LatticeIndexH();
int LatticeIndexK();
// The coefficients of the last successful distorted fit (13 per coordinate,
// the unused ones 0) and which model they carry.
const float* HeldDistortionX();
const float* HeldDistortionY();
bool QuadraticDistortionHeld();
bool CubicDistortionHeld();

// ---- equivalent unit cells ----
// A basis pair as a 2 × 2 matrix: column 0 the first vector, column 1 the
// second ([0][0] first x, [0][1] second x, [1][0] first y, [1][1] second y).
using BasisPair = float[2][2];
// The other bases U + jV (paired with V) and jU + V (paired with U),
// j = -8..8 without 0, that are right, square or hexagonal where (U, V) is
// not, in the order found; at most 32.
constexpr int kMaxCellCandidates = 32;
void trace2D(float ux, float uy, float vx, float vy, BasisPair* candidates, long& count);
// Offers the candidates in the selection dialog; the lattice takes the basis
// chosen. Nothing is shown when there is none.
void FindEquivalentUnitCellChoices(TLattice* lattice);
// Flags 0, 1, 2: the pair is right, square, hexagonal.
void psymcheck(const BasisPair pair, long& right, long& square, long& hexagonal);
void mat2mult(const BasisPair a, const BasisPair b, BasisPair result);
