#pragma once
// TRecipLattice: the kinematical diffraction view of one crystal. The table
// of its reciprocal-lattice reflections out to g-max, each with the modulus of
// the Fourier coefficient of the crystal potential (volts), and what is needed
// to draw them along a zone axis: the pattern kind (SAD spots, rings of a
// polycrystal, kinematical CBED disks, the spot pattern of the CBED set-up
// pane), scale and centre on the screen, orientation matrices, microscope
// values and drawing options, with Kikuchi and HOLZ lines.
//
// Display frame: mDisplayTransformationMatrix maps indices (h, k, l) to
// (gx, gy, gz) in 1/A, gx to the right, gy up, gz along the beam; a point
// (X, Y) of that frame is drawn at window pixel (cx + S X, cy - S Y), (cx, cy)
// the pattern centre mCenter and S = mCameraLength (pixels per 1/A).
//
// Files: RecipLattice.cpp (constructors, table, small services),
// ReflectionTable.cpp (the structure factors, in parallel),
// RecipLatticeOrientation.cpp (zone axis, orientation, tilt geometry,
// rotations, zone queries), RecipLatticeCBED.cpp (CBED geometry and the
// reflection finder), RecipLatticeDrawing.cpp (the painters),
// RecipLatticeLines.cpp (Kikuchi and HOLZ lines).
//
// Interface thread only; the table is filled on the engine's part threads
// while the interface thread waits handling its events (ReflectionTable.h).
// The painters draw the table there is and never fill one.

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"
#include "core/numeric/Vectors.h"
#include "crystal/CBEDRecord.h"
#include "crystal/CrystalUi.h"

class TCrystal;
class TMicroscope;
class TImage;
class TRecipLattice;

enum DiffractionPatternType : int32_t {
  SADPattern = 0,
  RingPattern = 1,
  KinematicalCBEDPattern = 2,
  CBEDSpotPattern = 3,
};

// One record of the table per index triple. The screen fields describe the
// last drawing; mVisible is 1 only for what that drawing put on the screen.
// A plain record (no initialisers): a table of a large cell is allocated
// untouched and each record is written whole by the fill's part threads,
// not cleared first on the calling thread.
struct TReflection {
  uint8_t mVisible;
  int16_t mScreenX;
  int16_t mScreenY;
  float mScreenRadius;
  int16_t mH, mK, mL;
  float mG;                // 1/A
  float mG2;               // 1/A^2
  float mStructureFactor;  // V; 0 outside g-max
  float mIntensity;        // drawing weight
};

// A drawn Kikuchi or HOLZ line: its indices (h, k, l, 0) and the end points
// of the drawn segment (whole window pixels).
struct DiffractionLine {
  TVector mIndex;
  QPointF mStart, mEnd;
};

// The beams inside the CBED image area, for the CBED parameter dialog, which
// may take the array over (it then sets the pointer to null).
extern TVector* gCBEDBeamsInImage;
extern int32_t gNumCBEDBeamsInImage;

// What the lattice needs of the windows above it: the diffraction window
// and the options dialogs of the patterns, and the window's info line. Empty
// members do nothing.
struct RecipLatticeHooks {
  std::function<void(TRecipLattice*)> display;  // opens the pattern in a window of its own
  std::function<void(TRecipLattice*)> edit;     // runs the options dialog of its kind
  std::function<void(TRecipLattice*, const char*)> writeInfo;  // the window's message line
};
// Installs the hooks and returns those installed before.
RecipLatticeHooks SetRecipLatticeHooks(RecipLatticeHooks hooks);

class TRecipLattice : public TObject, public TListener {
public:
  // The pattern of the calculate commands (SAD, ring, kinematical CBED); the
  // pattern deletes the crystal when it owns it.
  TRecipLattice(TCrystal* crystal, DiffractionPatternType type, bool ownsCrystal);
  // The reciprocal-lattice view of a crystal view; the crystal stays the
  // caller's.
  TRecipLattice(TCrystal* crystal, DiffractionPatternType type);
  // The spot pattern of the CBED set-up pane, on a copy of the crystal, in
  // the pane's frame, set up from the record.
  TRecipLattice(TCrystal* crystal, CBEDRecord* record, TRect& frame);
  // A copy with a deep copy of the crystal; the table is copied, not
  // calculated again.
  explicit TRecipLattice(TRecipLattice* other);
  ~TRecipLattice() override;
  TRecipLattice(const TRecipLattice&) = delete;
  TRecipLattice& operator=(const TRecipLattice&) = delete;

  // ---- small services ----
  void SetName(const QString& name);  // Latin-1, at most 255 characters
  void Display() override;
  void Edit() override;
  TObject* Copy() override;
  void SetMicroscope(TMicroscope* microscope);
  QPoint Center() const { return mCenter; }
  bool IsConstructed() const { return mConstructed; }
  // A line on the window's message line (through the hooks).
  void WriteInfo(const char* text);
  // The options dialog of the pattern's kind (Edit), then a repaint.
  void SetOptions();
  // The pattern drawn on white into a new grey image of the window's size
  // (512 x 512 when not shown), named after the pattern; null when nothing
  // could be drawn.
  TImage* CreateImage();

  // ---- mouse, wheel and keys (RecipLatticeInteraction.cpp) ----
  // The handlers take the palette's tool id; press, move and double click
  // answer whether they handled the event. Messages go to the window's info
  // line and are skipped when the pattern is not shown in a window.
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  void mouseReleaseEvent(QMouseEvent* event, int tool) override;
  bool mouseDoubleClickEvent(QMouseEvent* event, int tool) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  // The context menu's entries, each off while the work gate would refuse
  // it, and the entry chosen, after the gate (false when it refused).
  QList<CrystalMenuEntry> ContextMenuEntries() const;
  bool PerformContextMenuEntry(int entry);
  bool keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void ChangeMagnification(float factor) override;
  void Shift(int dx, int dy) override;
  // The read-outs of the ruler and the angle tool at a window point.
  void MeasureDistance(QPoint p, bool unused);
  void MeasureAngle(QPoint p, bool unused);

  // ---- the reflection table ----
  // Sizes, allocates and fills the table. A table that would not fit in
  // memory, or whose half ranges exceed 16 bits, is refused before
  // allocation ("Out of Memory while making the reciprocal lattice"): false,
  // no table.
  // A fill asked for from the event passes of a running fill (a dialog's OK
  // meanwhile) is not started then: the running fill starts again with the
  // values of now once it has ended.
  bool CreateReciprocalLattice();
  bool ReCalculate();
  // Fills every record again: lengths and structure factors, the rows on
  // the part threads (threads 0: the engine's thread count) while the
  // interface thread handles its events. A fill of more than 10000 atom
  // terms (8 H K L atoms) opens the progress display "Calculating..." when
  // none is open and stops at its Stop; within another run's display it
  // stops with that run. The table is built aside and takes the place of
  // the old one when complete; a stopped fill leaves no table
  // (TableStopped) and false. The pattern and its crystal count as a running
  // calculation (CalculationScope) meanwhile.
  bool CalculateScatteringFactors(int threads = 0);
  bool HasTable() const { return mReflections != nullptr; }
  // The last fill was stopped: the pattern has no table until the next.
  bool TableStopped() const { return mTableStopped; }
  TReflection* GetReflection(int h, int k, int l);
  int64_t NumReflections() const;
  // Told (structure factors summed, to be summed) while the table is being
  // filled, instead of the display; answering false stops the fill.
  std::function<bool(int64_t, int64_t)> mTableProgress;

  // ---- zone axis, orientation and tilt geometry ----
  void SetDisplayRotationMatrix(TypeRotAxis axis, double angle);
  void SetZoneAxis(TVector zone);
  void SetSpotPatternZoneAxis(TVector zone);
  void Orient();
  void OrientSpotPattern(TVector g);
  void SetXDirection(short x, short y);
  void FindShortestGVectorInZone(TVector zone, TVector& out);
  void FindShortestVisibleGVectorInZone(TVector zone, TVector& out);
  bool SetNearestZone(TVector& z);
  void CalculateThetaPhiFromTiltDirection(TVector& tilt, double& theta, double& phi);
  void CalculateTiltAngles(TVector& zone1, TVector& zone2, double& tiltX, double& tiltY);
  void GetHKLTtoImageXYMatrix(TMatrix& out);
  // The matrix from indices to the display frame for the next drawing.
  TMatrix DisplayTransformation();

  // ---- orientation and rotation ----
  void GetCurrentZoneAxis(TVector& zone);
  bool GetCurrentIntZoneAxis(TVector& zone);
  void Rotate(QMouseEvent* event);
  void Rotate(int dx, int dy, bool aboutBeam) override;
  void Rotate(float angle, TypeRotAxis axis) override;
  void RotateToNearestMajorZone();
  void RefreshOrientation();

  // ---- structure factors and CBED geometry ----
  double CalculateCBEDGamma(TVector zone);
  void GetCBEDImageRect(CBEDImageRect& out);
  // The centre of mCBEDFrameRect (single precision) that both conversions
  // between the image area and its corners measure from.
  void CBEDFrameCentre(double& cx, double& cy) const;
  QPointF SnapRectToReflections(QRectF* rect);
  void SnapDiskToReflection();
  void SetBeamsInImage(bool includePartialBeams);
  // The drawn reflection at a window point, or null.
  TReflection* FindReflection(QPoint& p);
  bool InObject(QPoint& p) override;

  // ---- drawing ----
  void Draw(QPainter& painter) override;
  void Draw(QWidget*) override {}
  void Draw(QPainter& painter, TRect& rect);
  void DrawZoneAxis(QPainter& painter);
  void DrawKikuchiLines(QPainter& painter, QRect& rect);
  void DrawHOLZLines(QPainter& painter, QRect& rect);
  void DrawHOLZLines(QPainter& painter, TRect& rect);
  // The d-spacing text of a reflection of length g (1/A).
  QString DSpacingText(float g) const;
  // The label size from the magnification: 9, 9 x magnification, or 24.
  int LabelSize();

  // Members, in declaration order.
  TReflection* mSelectedReflection = nullptr;
  bool mDrawWhiteOnBlack = false;
  TVector mPickedHOLZLine, mPickedKikuchiLine;
  TVector mRotateStart, mRotateCurrent;
  QPoint mLastMousePoint, mPressPoint;
  char mName[256] = {0};
  TCrystal* mCrystal = nullptr;
  TReflection* mReflections = nullptr;
  TReflection mAngleReflection1{}, mAngleReflection2{};
  QRect mCenterHandle;
  DiffractionPatternType mPatternType = SADPattern;
  TVector mXDirection;
  TVector mZoneAxis{0.0, 0.0, 1.0, 0.0};
  TVector mTiltDirection;
  double mRotationX = 0.0, mRotationY = 0.0;
  double mTiltTheta = 0.0, mTiltPhi = 0.0;
  float mMaxGVector = 2.0f;
  float mShortestVisibleG = 1e20f;
  float mMinStructureFactor = 0.1f;
  float mMaxStructureFactor = -1.0f;
  float mConvergenceAngle = 0.3f;
  int16_t mMaxH = 0, mMaxK = 0, mMaxL = 0;
  bool mDraggingCenter = false;
  TRGBColor mSpotColor, mLineColor, mCBEDLineColor, mTextColor, mWindowColor;
  bool mSpotColorChanged = false, mLineColorChanged = false, mCBEDLineColorChanged = false,
       mTextColorChanged = false, mWindowColorChanged = false;
  bool mAngleReflection1Set = false, mAngleReflection2Set = false;
  bool mDrawPartialRings = false;
  bool mIndexDiffractionSpots = false;
  bool mShowLabelValues = false;
  bool mIncludeStructureFactors = false;
  bool mShowDSpacings = false;
  bool mDSpacingReciprocalUnits = false;
  bool mRingPattern = false;
  bool mDrawHOLZLines = false;
  bool mDrawKikuchiLines = false;
  bool mIncludeHOLZLines = false;
  bool mIndexKikuchiLines = false, mIndexHOLZLines = false;
  bool mGrayScale = false;
  bool mDrawArcs = true, mDrawCenterSpot = true, mDrawRightSideCircles = true;
  bool mShowZoneAxis = false;
  bool mLockCameraLength = false, mLockDiskRadius = false;
  TMatrix mDisplayTransformationMatrix{1.0};
  TMatrix mOrientationMatrix{1.0};
  TMatrix mInverseOrientationMatrix{1.0};
  TMatrix mDisplayRotMatrix{1.0};
  TMatrix mReciprocalMetric{1.0};
  float mRecipA = 0.0f, mRecipB = 0.0f, mRecipC = 0.0f;
  float mCosAlphaStar = 0.0f, mCosBetaStar = 0.0f, mCosGammaStar = 0.0f;
  float mCellVolume = 0.0f;
  float mCameraLength = 150.0f;
  float mWavelength = 0.0f;
  float mVoltage = 200.0f;
  float mMaxExcitationError = 0.025f;
  double mCBEDGamma = 0.0;
  float mPixelSize = 0.0f;
  float mDiskRadius = 0.1f;
  QRectF mCBEDImageRect;
  QRectF mCBEDFrameRect;
  QPoint mCenter{-1, -1};
  QList<DiffractionLine> mHOLZLines, mKikuchiLines;
  bool mOwnsCrystal = false;
  bool mUseOwnOrientation = false;
  // The calculate commands show an accepted pattern as a grey image
  // (CreateImage) instead of an object when this is set; no dialog sets it.
  bool mShowAsImage = false;

private:
  // The steps every constructor starts with.
  void CommonStart();
  void SetDefaultColors();
  // The values the first two constructors share, and those of the type.
  void SetCommonValues(DiffractionPatternType type);
  void SetTypeValues(DiffractionPatternType type, bool firstConstructor);
  void SetCenterHandle();
  // The reflection read-out of a press; true when a reflection was hit.
  bool ReadOutReflection(QPoint p);
  // Rescales the pattern by the reflection selected at the press, dragged to p.
  void DragSelectedReflection(QPoint p);
  // Picks the first line of the list within 6 pixels of p into picked.
  void PickLine(const QList<DiffractionLine>& lines, TVector& picked, QPoint p, const char* kind);
  // The window's info line, only when the pattern is shown in a window.
  void Inform(const char* text);
  // Screen point of a display-frame point (1/A), truncated or rounded.
  void DrawSADPattern(QPainter& painter, float background);
  void DrawRingPattern(QPainter& painter, float background, int width, int height);
  void DrawKinematicalCBEDPattern(QPainter& painter, float background);
  // The segment of a HOLZ line inside the central disk; false when none.
  bool HOLZSegment(double gx, double gy, double gz, double g2, double Kz, double ox, double oy, QPointF& start,
                   QPointF& end) const;
  void HOLZGeometry(double& Kz, double& ox, double& oy);
  // Frees the table (the half ranges to 0).
  void DropTable();
  // Fills table (the half ranges given) and makes it the pattern's table.
  bool FillTable(std::unique_ptr<TReflection[]>& table, int H, int K, int L, int threads);
  // The table was refused for this g-max.
  bool mTableRefused = false;
  // A table is being filled: a paint meanwhile draws nothing, a fill asked
  // for waits for it (mRefillWanted).
  bool mFillingTable = false;
  bool mRefillWanted = false;
  bool mTableStopped = false;
  bool mConstructed = false;
};
