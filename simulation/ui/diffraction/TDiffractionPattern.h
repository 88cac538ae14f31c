#pragma once
// The diffraction pattern of a simulation as a drawable object: the
// reflections of a complex reciprocal-space array (the unscaled transform of
// an exit wave or of a projected potential, in FFT order) that pass the
// options' threshold inside g-max, sorted by |g|. It draws them as spots
// (filled circles or Gaussian blots) with optional labels, aperture and Laue
// circle; the user picks a reflection (status line), drags a reflection to
// change the camera length, drags the central spot's edge to change the spot
// size, drags the centre to move the pattern and zooms with the wheel. It
// renders itself into an image (one Fourier convolution of a spike image with
// a Gaussian kernel), opens a reflection table and writes its reflections as
// tab-separated text.
//
// The list holds only the admitted reflections (a 1024 x 1024 array admits a
// few thousand, not a million records) and a pick is an index into it.
//
// Interface thread only.

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"
#include "core/numeric/TArray.h"
#include "simulation/multislice/TDPDataObject.h"

class QPainter;
class QWidget;
class TImage;
class TSimulation;
class TDiffractionPattern;

// One reflection of a pattern.
struct DiffractionSpotRecord {
  bool mDrawn = false;  // a valid reflection; only drawn records can be picked
  int32_t mScreenX = 0, mScreenY = 0;  // pixel position at the last drawing
  int16_t mRadius = 0;                 // pixel radius at the last drawing (at least 1)
  TVector mIndex2D;  // (h, k, 0, 0), the pattern indices
  TVector mIndex3D;  // the crystal's (h, k, l)
  float mX = 0.0f, mY = 0.0f;  // position in the pattern plane, 1/Å
  Cmplx mValue{0.0f, 0.0f};
  float mLevel = 0.0f;  // log10 of the scaled intensity, or the scaled amplitude
};

// The pattern's options dialog, which lives with the diffraction-pattern
// options of the output windows: runs modally on the options with the parent
// widget; true when accepted, and *minIntensityChanged tells whether the
// minimum intensity changed. Without one installed a pattern offers no
// options dialog.
using DiffractionPatternOptionsDialog = bool (*)(TDPDataObject& options, QWidget* parent, bool* minIntensityChanged);
void SetDiffractionPatternOptionsDialog(DiffractionPatternOptionsDialog dialog);
DiffractionPatternOptionsDialog GetDiffractionPatternOptionsDialog();

// The reflection table window (a window of the application's framework,
// above this library): builds and shows a table of the pattern's reflections
// with the title. Without one installed CreateTable does nothing.
using ReflectionTableMaker = void (*)(const QString& title, TDiffractionPattern* pattern);
void SetReflectionTableMaker(ReflectionTableMaker maker);
ReflectionTableMaker GetReflectionTableMaker();

// The inverse of a pattern's index matrix (its 3 x 3 block) and the product
// of an index matrix with (h, k, l).
TMatrix InverseOfIndexMatrix(const TMatrix& m);
TVector ApplyIndexMatrix(const TMatrix& m, const TVector& v);

class TDiffractionPattern : public TObject, public TListener {
public:
  // From a copy of the array (complex, FFT order) with the simulation's
  // specimen, microscope, tilt and options; magnification 1 from every
  // caller. structureFactorMode: the array is the transform of a projected
  // potential (the output control window shows potentials so).
  TDiffractionPattern(TArray* array, TSimulation* simulation, float magnification,
                      bool structureFactorMode = false);
  // A copy: array, geometry, options, centre and reflections (no pick, no
  // dragging, no pending resize, rectangle (0, 0, 32767, 32767)).
  explicit TDiffractionPattern(TDiffractionPattern* source);
  ~TDiffractionPattern() override;
  TDiffractionPattern(const TDiffractionPattern&) = delete;
  TDiffractionPattern& operator=(const TDiffractionPattern&) = delete;

  // ---- reflections ----
  // Rebuilds the reflection list from the array; returns the smallest
  // non-zero |g| found (√1000 when only the central beam passed).
  float SetReflections();
  // Sorts the list by |g|², ascending; records of equal |g| keep the order
  // of the search (so the central beam comes first).
  void sortReflections();
  int64_t ReflectionCount() const { return mReflectionCount; }
  const DiffractionSpotRecord* Reflections() const { return mReflections.data(); }
  DiffractionSpotRecord* Reflections() { return mReflections.data(); }
  // The picked reflection, or null.
  DiffractionSpotRecord* Picked();
  // The g-max in use: the options' limit when it is set, else the simulation's.
  float EffectiveGMax() const;

  // ---- drawing ----
  void Draw(QPainter& painter) override;
  void DrawGaussianSpots(QPainter& painter, const DiffractionSpotRecord& r, float radius);
  void DrawFilledCircles(QPainter& painter, const DiffractionSpotRecord& r);
  // Draws with the selection mark left out.
  void Print(QPainter& painter);
  // The compact drawing of the live control surface: every reflection
  // inside gmax as a black disc about the rectangle's centre, the radius
  // reaching the half-width, and the Laue circle in blue through the centre.
  void DrawInWindowRect(QPainter& painter, TRect* rect, float gmax);
  // Pixels per 1/Å at the current camera length and g-max.
  float Scale() const;

  // ---- interaction (the int is the tool id of the drawing surface) ----
  void Shift(int dx, int dy) override;
  bool InObject(QPoint& p) override;
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  bool mouseDoubleClickEvent(QMouseEvent* event, int tool) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  void mouseReleaseEvent(QMouseEvent* event, int tool) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  // The context menu's entries and the entry chosen, after the work gate
  // (false when it refused).
  static QStringList ContextMenuEntries();
  bool PerformContextMenuEntry(int entry);
  void wheelEvent(QWheelEvent* event) override;
  void ChangeMagnification(float factor) override;
  void Edit() override { SetOptions(); }
  TObject* Copy() override;
  // The press, move and release at a pointer position (the events call them).
  bool PressAt(QPoint p, int tool);
  bool MoveTo(QPoint p, int tool);
  void Release();
  // Multiplies the camera length by 1.2^(delta / 240) unless it is locked or
  // the change is below 1 %; true when it changed.
  bool WheelBy(int angleDelta);
  // The first drawn record whose spot holds the point (index), or -1.
  int64_t FindReflection(QPoint p) const;
  bool inSelectionRect(QPoint p);

  // ---- options and products ----
  // The options dialog, then the image or table it asked for. False when
  // an image or a table was made.
  bool SetOptions();
  // The pattern as an image of size x size pixels (0 keeps the options'
  // image size): every reflection inside g-max a Gaussian spot of its level,
  // turned so that the direction (crystal indices) lies along +x when one is
  // given. The caller owns the image; null when it cannot be made.
  TImage* CreateImage(int size, TVector* direction);
  // Opens the reflection table of the reflections inside g-max.
  void CreateTable();
  // The table's title and the labels of its value columns.
  QString TableTitle() const;
  QString TableAmplitudeLabel() const { return mStructureFactorMode ? "|F|" : "Intensity"; }
  QString TablePhaseLabel() const { return mStructureFactorMode ? "Phase[Degrees]" : "Phase"; }
  // Writes the reflection list as tab-separated text, laid out as the
  // print-file options say; failures go to the user as messages and answer
  // false (the file stays as it was).
  bool DoFile(const QString& path);
  void File() {}

  // ---- live control ----
  // Gives the pattern its private copy of the current simulation; false
  // without a current simulation.
  bool ActivateLiveControlWindow();
  void UpdateWithNewTiltParameters(TVector& tilt);
  void UpdateWithNewThickness(float thickness);
  void UpdateWithNewMicroscopeParameters();

  // ---- fields, in the documented order ----
  QString mName;
  TSimulation* mLiveSimulation = nullptr;  // owned
  TArray* mArray = nullptr;                 // owned
  std::vector<DiffractionSpotRecord> mReflections;  // the admitted reflections only
  int64_t mPickedIndex = -1;  // index of the picked reflection, -1 for none
  int64_t mReflectionCount = 0;
  float mAStar = 0.0f, mBStar = 0.0f;
  float mCosGammaStar = 0.0f, mSinGammaStar = 1.0f;
  float mGMax = 0.0f;
  float mWavelength = 0.0f;
  float mTiltH = 0.0f, mTiltK = 0.0f;
  float mApertureCenterH = 0.0f, mApertureCenterK = 0.0f;
  float mApertureInner = 0.0f, mApertureOuter = 0.0f;
  float mMinG = 0.0f;
  bool mDragging = false;
  QRect mCenterHandle;
  bool mResizePending = true;
  bool mStructureFactorMode = false;
  TMatrix mIndexMatrix{1.0};
  int32_t mHalfWidth = 0, mHalfHeight = 0;
  int32_t mWidth = 0, mHeight = 0;
  int32_t mCenterX = 0, mCenterY = 0;
  TDPDataObject mOptions;

private:
  // The Laue-circle centre (or any (h, k)) in the pattern plane, 1/Å.
  void planePosition(float h, float k, float& x, float& y) const;
  void setCenter(int x, int y);
  void centerFromRect();
  // The outlines of aperture and Laue circle, widening the extents.
  void drawCircles(QPainter& painter, float s, int& ex, int& ey);
  void repaint();
};
