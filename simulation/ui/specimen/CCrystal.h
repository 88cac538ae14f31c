#pragma once
// CCrystal: the flat, projected view of a specimen's atoms that the STEM,
// specimen-bounds and structure-refinement dialogs show. It keeps its own
// copies of the specimen's cell, atoms and symmetry operators, so that those
// dialogs can change, reduce and re-display atoms without touching the
// specimen.
//
// Frames: a position in the shown block of cells (fractional coordinates
// plus cell indices, "cell units") has view coordinates M·r in Å (x right,
// y up, z towards the viewer), M = (T·D)ᵀ with T the Cartesian lattice
// vectors as rows and D the display rotation. Screen positions are
// s·(M·r) + the screen centre (M's fourth column), counted from the left and
// the bottom of the display rectangle; in drawing-area pixels a screen point
// (x, y) is (left + x, top + height − y).
//
// Members live in files by topic: CCrystal.cpp (construction, atoms, cell,
// orientation, scale, view atoms), CCrystalSymmetry.cpp (operators in the
// specimen's basis and the symmetry-reduced view), CCrystalInteraction.cpp
// (rotation, pan, zoom, hit tests, events), CCrystalDrawing.cpp (faces,
// balls, origin, magnification), CCrystalRefinement.cpp (the choice of atoms
// to refine), CCrystalMeasurement.cpp (inquiry, distances, angles, overlays,
// rotations, conversions). Interface thread only.

#include <functional>
#include <QPoint>
#include <cstdint>
#include <vector>

#include "core/drawing/TObject.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"
#include "crystal/Atoms.h"
#include "crystal/TCrystal.h"  // UCellFace
#include "simulation/relaxation/TStructureRefinement.h"

class QPainter;
class QRect;
class TDrawingArea;
class TObjectList;
class TSpecimen;

bool isInteger(const char* text);

class CCrystal : public TObject {
public:
  // A view drawn into area within rect.
  CCrystal(TDrawingArea* area, TRect& rect, TSpecimen* specimen, TStructureRefinement* refinement);
  // A view without a drawing area, display rectangle (0, 0, 256, 256);
  // SetDisplayRect attaches and sizes it later.
  CCrystal(TSpecimen* specimen, TStructureRefinement* refinement);
  // An empty view of no specimen (its fields are filled by hand).
  CCrystal();
  ~CCrystal() override;
  CCrystal(const CCrystal&) = delete;
  CCrystal& operator=(const CCrystal&) = delete;

  // ---- atoms and types ----
  void SetAtomTypes();
  void SortAtomsByType();
  void SortAtomsByElement();
  // Builds mUnitCellAtoms from mAtoms with the current operators.
  void ApplySymmops();
  // False when atom `index` of mAtoms lies within 0.1 Å per axis (across the
  // cell faces) of one of the first `count` unit-cell atoms of its element.
  bool NotInAtomList(int index, int count);
  // True when one of the first count atoms has the symbol and B and lies
  // within 0.001 Å per axis of (x, y, z), across the cell faces.
  bool Equivalent(TAtom* atoms, const char* symbol, double x, double y, double z, double b, int count);
  // The refinement's active elements: one entry per run of equal atomic
  // numbers of mAtoms (its array grows when too small).
  void SetActiveElements();
  // Replaces mAtoms, or the unit-cell atoms, by copies of n atoms.
  void SetAtoms(const TAtom* atoms, int32_t n);
  void SetUnitCellAtoms(const TAtom* atoms, int32_t n);

  // ---- cell, orientation, scale ----
  void SetTMatrix();
  void SetSMatrix();
  // Looks along the lattice direction, a to the right, then fits and centres.
  void SetTransformationMatrix(TVector& direction);
  void SetScale();
  void UpdateDrawingSize() { SetScale(); }
  void SetCenter();
  void SetDisplayRect(TRect& rect);
  void SetDisplayRect(QRect& rect);

  // ---- view atoms ----
  // Sets the shown cells and makes room for their view atoms; false (with a
  // message, the view unchanged) when a count is below 1 or the atoms would
  // not fit in memory.
  bool CreateView(int32_t nA, int32_t nB, int32_t nC);
  void CreateUnitCellViewAtoms();
  void AddViewAtom(double x, double y, double z, double scale, int index, float radius);
  void UpdateViewAtoms();
  void SortScreenAtoms();
  int64_t ViewAtomSlots() const { return mViewAtomSlots; }
  // The i-th view atom from the back.
  SAtom& ViewAtomInDepthOrder(int i) { return mViewAtoms[mDrawOrder[size_t(i)]]; }

  // ---- symmetry operators and the symmetry-reduced view ----
  // The operators of space group number (1..230) in the specimen's basis,
  // setting's upper 3x3 block being the change of basis P from the crystal's
  // cell to the specimen's; then the atoms are reduced. A number outside
  // 1..230 or a singular P is refused with a message.
  void SetSymmops(short number, bool secondSetting, TMatrix* setting);
  // count ready operators of the crystal's basis, setting with an origin
  // shift in its fourth column.
  void SetSymmops(short count, TMatrix* operators, TMatrix* setting);
  void TransformGenerator(TMatrix* op);
  bool IsIdentity(TMatrix* op);
  bool NewSymop(TMatrix* op, int count);
  void SwitchSymmetryView(bool on);
  void RedisplayShiftedAtoms();
  // Reduces the unit-cell atoms to the symmetry-independent ones (mAtoms).
  void ReduceToIndependentAtoms();

  // ---- interaction ----
  void SetDisRotMatrix(TypeRotAxis axis, float angle);
  void SetDisRotMatrix(TVector axis, float angle);
  void RotateMonoLayer(float degrees, TypeRotAxis axis);
  void Shift(int dx, int dy) override;
  void PanView(int dx, int dy) { Shift(dx, dy); }
  void ResetView();
  void SizeAtoms(bool smaller);
  void Invalidate() override {}
  bool InObject(QPoint& point) override;
  bool findAtom(QPoint& point, SAtom* atom);
  bool mousePressEvent(QMouseEvent* event, int kind) override;
  bool mouseDoubleClickEvent(QMouseEvent* event, int kind) override;
  bool mouseMoveEvent(QMouseEvent* event, int kind) override;
  void wheelEvent(QWheelEvent* event) override;
  bool keyPressEvent(QKeyEvent* event) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  // The wheel's zoom for a vertical angle delta (eighths of a degree): the
  // factor handed to ChangeMagnification, or 0 when the delta does nothing.
  float WheelZoom(int delta);
  void RlToRecipVector(TVector& r, TVector& g);
  void RecipToRlVector(TVector& g, TVector& r);
  double LengthOfRealVector(TVector& r);
  double LengthOfRecipVector(TVector& g);
  bool CalculateRealZoneFromReciprocal(TVector g);

  // ---- drawing ----
  void DrawCrystal(QPainter& painter) { Draw(painter); }
  void Draw(QPainter& painter) override;
  void DrawUnitCell(QPainter& painter);
  void DrawInvisibleUCellFaces(QPainter& painter);
  void DrawVisibleUCellFaces(QPainter& painter);
  void Draw2DScreenBalls(QPainter& painter);
  void DrawAtom(QPainter& painter, SAtom* atom);
  virtual void SetUCellFaces();
  virtual void DrawFace(QPainter& painter, UCellFace face);
  virtual void WriteInfo(const char* text);
  virtual void DrawOrigin(QPainter& painter);
  void SortFaces();
  bool IsFaceVisible(const UCellFace& face) const { return face.normal[2] > 0.0; }
  int CalculateNumFaceAtoms();
  QPointF VectorToPoint(TVector v);
  // The drawing-area point of a position in cell units, unrounded.
  QPointF CellPointInArea(double x, double y, double z) const;
  void SetMagnification(float m) override;
  void ChangeMagnification(float factor) override;
  float GetMagnification() override { return mMagnification; }
  void SetObjectRect(TRect* r) override;
  void SetObjectRect(QRect* r) override;
  void SetObjectRect(int left, int top, int right, int bottom) override;
  SAtom* GetAtom(QPoint& point);
  QPoint SelectThisAtom(double a, double b, double c, double unused, double factor, TAtom* atom);
  void ShowSelectedAtom(TAtom* atom);
  // The highlighting hook of ShowSelectedAtom: draws nothing.
  virtual void HiliteAtom(TAtom*, QPoint) {}

  // ---- atoms chosen for refinement ----
  bool isActiveElement(int atomicNumber);
  void DeselectAllAtomsToBeRefined();
  void AddAtomToBeRefined(const QPoint& point);
  void RemoveAtomToBeRefined(const QPoint& point);
  // The drawn centre of the atom under a widget point (the strict pick);
  // false when no atom is there.
  bool AtomCentreAt(const QPoint& point, QPointF& centre);
  void AddAtomsToBeRefined(TRect& rect);
  void AddAtomsToBeRefined(FRect& rect);
  void AddGroupedAtomsToBeRefined(TRect& rect);
  void AddTagAtomsToBeRefined(int tag);
  void AddGroupedTagAtomsToBeRefined(int tag);
  bool hasTagGroups();
  bool hasTagGroup(int tag);
  void CreateRefinementList(RefinementList* list);
  void UseRefinementList(RefinementList* list);
  void CreateNonGUIRefinementList(RefinementList* list);
  void UseNonGUIRefinementList(RefinementList* list);
  // Marks the unit-cell atoms of active elements whose fractional (x, y)
  // lies in [xmin, xmax] x [ymin, ymax]; earlier marks stay.
  void MarkAtomsInArea(double xmin, double ymin, double xmax, double ymax);
  // Replaces the list by one group per marked unit-cell atom, in order, each
  // refining `flags` (stored in the atom with its group index); the number
  // of groups.
  int MakeOneAtomGroups(RefinementList* list, uint8_t flags);

  // ---- inquiry, measurement, overlays, rotations, conversions ----
  void Inquire(const QPoint& point);
  void MeasureDistance(const QPoint& point);
  void MeasureAngle(const QPoint& point);
  void AddObject(TObject* object);
  void RemoveObject(TObject* object);
  void RemoveObject(int index);
  void RemoveAllObjects();
  void DeleteSelectedObjects();
  void DrawObjects(QPainter& painter);
  void DrawCrystal(TVector& direction);
  void Rotate(int dx, int dy, bool aboutViewAxis) override;
  void Rotate(TypeRotAxis axis, float degrees) override;
  void Rotate(TVector& axis, float degrees) override;
  void ConvertFromRelativeABCCoordinatesToXYZCoordinates(TVector& v);
  void ConvertFromXYZCoordinatesToRelativeABCCoordinates(TVector& v);
  void ConvertFromCrystalObjectABCToXYZVector(TVector& v);
  void ConvertFromXYZToCrystalObjectABCVector(TVector& v);
  void ConvertFromCrystalObjectXYZToViewVector(TVector& v);
  FPoint3D ConvertFromCrystalObjectXYZToViewPoint(FPoint3D& p);
  void ConvertFromViewToCrystalObjectXYZVector(TVector& v);
  FPoint3D ConvertFromViewToCrystalObjectXYZPoint(FPoint3D& p);
  void RecipToCartVector(TVector& g, TVector& out);

  // Throws std::bad_alloc (reported as "Unable to allocate sufficient
  // memory" by the command dispatch) when p is null.
  static void Assert(const void* p);

  TDrawingArea* DrawingArea() const { return mArea; }

  // ---- fields ----
  SAtom mFirstAtom, mSecondAtom, mThirdAtom;  // picked by the measurements
  float mScale = 1.0f;                        // pixels per Å
  TVector mViewCenter;                        // screen centre of the shown cells
  TStructureRefinement* mStructureRefinement = nullptr;  // not owned
  double mCosAngles[3] = {0.0, 0.0, 0.0};  // cos alpha, beta, gamma
  double mSinAngles[3] = {1.0, 1.0, 1.0};
  TDrawingArea* mArea = nullptr;  // the drawing area showing the view; not owned
  bool mShowUnitCell = true;
  bool mShowOrigin = true;
  bool mShadeAtoms = true;
  int32_t mNumUnitCellAtoms = 0;
  double mA = 0.0, mB = 0.0, mC = 0.0;             // Å
  double mAlpha = 0.0, mBeta = 0.0, mGamma = 0.0;  // radians
  TVector mViewDirection{0.0, 0.0, 1.0, 0.0};
  bool mOriginChoice = false;   // the group's table line has an alternative origin
  bool mSecondSetting = false;  // its second setting is used
  bool mSymmetryView = false;
  int32_t mUnitCellCapacity = 0;
  TObjectList* mObjects = nullptr;  // overlays, owned
  TSpecimen* mSpecimen = nullptr;   // not owned
  int32_t mNumCellsA = 1, mNumCellsB = 1, mNumCellsC = 1;
  int32_t mNumFaceAtoms = 0;
  float mPan[2] = {0.0f, 0.0f};
  int32_t mNextGroup = 1;
  int32_t mMinTag = 0;
  int32_t mNumViewAtoms = 0;
  int32_t mDistanceState = 0, mAngleState = 0;
  float mAtomSize = 0.5f;
  UCellFace mFaces[6];
  float mInvScale = 1.0f;  // Å per pixel
  TRect mDisplayRect;
  int32_t mDisplayWidth = 0, mDisplayHeight = 0;
  int32_t mNumAtoms = 0;
  int32_t mNumFullUnitCellAtoms = 0;
  int32_t mNumSymmops = 0;
  TAtom* mUnitCellAtoms = nullptr;  // owned
  TAtom* mAtoms = nullptr;          // owned unless it is mUnitCellAtoms
  std::vector<TMatrix> mSymmops;    // in the specimen's basis; the first is the identity
  SAtom* mViewAtoms = nullptr;      // owned, mViewAtomSlots of them, in the order made
  // The view atoms back to front (ascending screen depth): the order in
  // which they are drawn, and from the end the order of every hit test.
  std::vector<int32_t> mDrawOrder;
  TMatrix mTransformationMatrix{1.0};
  TMatrix mDisRotMatrix{1.0};
  TMatrix mTMatrix{1.0};
  TMatrix mSMatrix{1.0};
  TMatrix mSettingMatrix{1.0};
  TMatrix mSettingMatrixInvT{1.0};

protected:
  // The six faces of the box from lower to upper (cell units), set up as
  // SetUCellFaces does for the block of cells.
  void SetBoxFaces(const double lower[3], const double upper[3]);
  // The drawing-area point of a position in cell units (coordinates by inear).
  QPoint CellPointToArea(double x, double y, double z) const;
  // Draws the origin marker from `origin` with axis ends and label points.
  void DrawAxes(QPainter& painter, const double origin[3], const double ends[3][3], const double labels[3][3],
                TRGBColor* lineColor, TRGBColor* shadowColor);

private:
  void construct(TSpecimen* specimen);
  void copySpecimenUnitCellAtoms(int count);
  void ensureUnitCellCapacity(int64_t count);
  void screenPosition(SAtom& atom, float s) const;
  // The draw order from the depth keys in mSortKeys, one per view atom.
  void sortDrawOrder();
  void updateObjectRegion();
  void repaint();
  // Pick rules: the measuring one (within max(10, r²)) and the strict one of
  // the refinement choice (within r²).
  SAtom* pickMeasured(const QPoint& point);
  int pickStrict(const QPoint& point);
  void markUnitCellAtom(int unitCellIndex, int group);
  // Marks, with the group, every view atom of an active element that `take`
  // accepts, in drawing order; repaints when any was marked.
  bool markAtomsForRefinement(const std::function<bool(const SAtom&)>& take, int group);
  // Whether the atom is drawn inside the window rectangle.
  bool drawnInside(const SAtom& atom, const TRect& rect) const;
  void setUnitCellAndViewState(int unitCellIndex, int state, int group);
  void atomName(const SAtom& atom, char* name);

  int64_t mViewAtomSlots = 0;
  std::vector<uint64_t> mSortKeys;
};

// The specimen-bounds dialog's side of a bounds view: where its texts go.
class TBoundsInfoReceiver {
public:
  virtual ~TBoundsInfoReceiver() = default;
  virtual void WriteInfo(const char* text) = 0;
};
