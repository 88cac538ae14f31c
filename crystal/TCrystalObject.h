#pragma once
// TCrystalObject: the displayable base of every crystal (TCrystal derives
// from it, the specimen from TCrystal). It holds what a view needs apart
// from crystallography: the unit-cell atoms, the atom types, the screen atoms
// of the current view in depth order, the view transform (scale, pan,
// offset, the fractional-to-view matrix and the display rotation), the
// display rectangle, the bond rules, the overlay objects drawn over the
// crystal, the picked atoms of a measurement, name and file path, and the
// dialogs it owns (made through the installed CrystalUiFactory).
//
// Coordinate frames: fractional block coordinates (ABC), Cartesian (XYZ, A),
// view coordinates and screen coordinates (pixels, y downwards).
//
// Interface thread only.

#include <QFileInfo>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"
#include "crystal/Atoms.h"
#include "crystal/Bonds.h"

class CrystalDialog;
struct TQuorixDataRec;
namespace crystal_grid {
class PointGrid;
}

// Above this many atoms, bond rules and neighbour lists find their pairs
// through a grid of cubes rather than the loop over every pair (the answers
// are the same). Tests set it to compare the two; returns the former value.
int SetPairGridFromForTesting(int atoms);
// The pairs a site keeps at most for the bond rules; returns the former
// value.
int SetPartnersPerSiteForTesting(int partners);

// When a view keeps its drawn picture (Draw2DScreenBalls): from how many
// screen atoms, how long a changed view rests unchanged before its full
// picture is drawn (milliseconds), and whether a painting on another
// device than a widget (an image, a printer) draws the light form too.
struct KeptPictureRule {
  int fromAtoms = 20000;
  int restMilliseconds = 300;
  bool lightOnEveryDevice = false;
};
// For tests: sets the rule; returns the former one.
KeptPictureRule SetKeptPictureRuleForTesting(KeptPictureRule rule);

class TCrystalObject;
struct DrawnPicture;

// While one lives, the crystal's DoDrawBond finds each screen atom's bonds
// through cubes of the screen atoms as they stand when it was made (as wide
// as the longest rule reaches); a painting makes one before its loop.
class BondDrawingScope {
public:
  explicit BondDrawingScope(TCrystalObject& crystal);
  ~BondDrawingScope();
  BondDrawingScope(const BondDrawingScope&) = delete;
  BondDrawingScope& operator=(const BondDrawingScope&) = delete;

private:
  TCrystalObject& mCrystal;
};

class TCrystalObject : public TObject, public TListener {
public:
  TCrystalObject();
  explicit TCrystalObject(TCrystalObject* other);
  ~TCrystalObject() override;
  // Leaves this object without screen atoms; copies the display size only.
  TCrystalObject& operator=(const TCrystalObject& other);
  TCrystalObject(const TCrystalObject&) = delete;

  // A null pointer means memory ran out: reported, then std::bad_alloc.
  static void AssertValid(void* pointer);

  // ---- TObject operations replaced here ----
  void Draw(QPainter&) override {}
  void Draw() override {}
  void Rotate(int, int, bool) override {}
  void Rotate(TypeRotAxis, float) override {}
  void Rotate(TVector&, float) override {}
  void ChangeMagnification(float) override {}
  float GetMagnification() override { return mMagnification; }
  void SetWindow(TObjectWindow* window) override;

  // ---- the crystal object's own operations ----
  virtual void UpdateAtomStyles() {}
  virtual void editBonds();
  virtual void MeasureDistance(QPoint const&, bool) {}
  virtual void MeasureAngle(QPoint const&, bool) {}
  virtual void Inquire(QPoint const&, bool) {}
  virtual void Save() {}
  virtual void SaveAs(QString&) {}
  virtual void ConvertFromCrystalObjectToViewPoint(FPoint3D& p);
  virtual void ConvertFromViewToCrystalObjectPoint(FPoint3D& p);
  virtual void ConvertFromCrystalObjectXYZToViewVector(TVector& p);
  virtual void ConvertFromViewToCrystalObjectXYZVector(TVector& p);
  virtual void ConvertFromCrystalObjectABCToViewPoint(FPoint3D& p);
  virtual void ConvertFromViewToCrystalObjectABCPoint(FPoint3D& p);
  virtual void ConvertFromCrystalObjectABCToViewVector(TVector& p);
  virtual void ConvertFromViewToCrystalObjectABCVector(TVector& p);
  virtual void ConvertFromCrystalObjectABCToXYZVector(TVector& p);
  virtual void ConvertFromXYZToCrystalObjectABCVector(TVector& p);
  virtual void ConvertFromCrystalObjectABCToXYZPoint(FPoint3D& p);
  virtual void ConvertFromXYZToCrystalObjectABCPoint(FPoint3D& p);
  virtual void ConvertFromRelativeABCCoordinatesToXYZCoordinates(TVector& p);
  virtual void ConvertFromXYZCoordinatesToRelativeABCCoordinates(TVector& p);
  virtual FPoint3D ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D p);
  virtual FPoint3D ConvertFromXYZCoordinatesToRelativeABCCoordinates(FPoint3D p);
  virtual FPoint3D ConvertFromCrossSectionToViewPoint(FPoint3D p);
  virtual FPoint3D ConvertFromViewToCrossSectionPoint(FPoint3D p);
  virtual FPoint ConvertFromCrossSectionToViewPoint(FPoint p);
  virtual FPoint ConvertFromViewToCrossSectionPoint(FPoint p);
  virtual void SetCenter() {}
  virtual void UpdateViewAtoms() {}
  virtual void CreatePlanarUnitCell() {}
  virtual float GetMinimumDepth() { return mDepthRange[0]; }
  virtual float GetMaximumDepth() { return mDepthRange[1]; }
  virtual float GetDisplayDepth() { return mDisplayDimensions[2]; }
  virtual void setNeighbors() {}
  virtual void DrawBonds() {}
  virtual void CreateBonds() {}
  // ---- two-dimensional drawing of the screen atoms (CrystalAtomDrawing.cpp) ----
  // All screen atoms back to front, each with its bonds to the atoms drawn
  // before it and its polyhedron. A view of many atoms with bonds or
  // polyhedra keeps what it drew and draws it again while nothing it shows
  // has changed (the atoms, their states and colours, the rules, the
  // polyhedra's styles, the view and the painter's device and transform).
  // On a widget a changed one is drawn at once in its light form, the balls
  // alone at whole pixels; once it has rested unchanged a moment with no
  // mouse button down (after a turn of the model, a resize) its full
  // picture is drawn in parts between events and shown when whole. An image
  // or a printer gets the full picture at once.
  virtual void Draw2DScreenBalls(QPainter& painter);
  // The screen atoms first ... end - 1 as Draw2DScreenBalls draws them in
  // full (withBonds: the bonds' rules are made) or without bonds; light
  // draws the balls alone. The balls painted over are left out only in a
  // painting of them all.
  virtual void PaintScreenBalls(QPainter& painter, std::span<SAtom> shown, bool withBonds, bool light, int first,
                                int end);
  // Whether the full picture of a changed view is being drawn in parts
  // between events (each part a few hundredths of a second; stopped when
  // the view's atoms are replaced or a mouse button goes down).
  bool PictureBeingDrawn() const;
  // Whether the painting draws more than balls (bonds, polyhedra), and the
  // state of what an object draws beyond the atoms, rules and view of its
  // base: a view of many atoms that draws more than balls keeps its
  // picture.
  virtual bool DrawsMoreThanBalls(bool withBonds);
  virtual uint64_t OwnPictureState() { return 0; }
  // The picture Draw2DScreenBalls keeps; null for views that keep none.
  std::shared_ptr<DrawnPicture> mDrawnPicture;

private:
  void StartPictureParts(QPainter& painter, std::span<SAtom> shown, uint64_t key, bool withBonds);
  void ScheduleNextPicturePart();
  // A repaint asked for once the time has passed (a changed view may have
  // rested by then).
  void LookAgainAfter(int milliseconds);
  void DrawNextPicturePart();

public:
  // A ball of radius r at (x, y) in the colour.
  virtual void DrawAtom(QPainter& painter, int x, int y, int r, TRGBColor* color);
  // One screen atom in its drawing state, with its polyhedron and label.
  virtual void DrawAtom(QPainter& painter, SAtom* atom);
  virtual void DrawAtomOutline(QPainter& painter, SAtom* atom);
  // The bonds between screen atom index (of element atomicNumber) and the
  // screen atoms before it, half in each atom's colour.
  virtual void DoDrawBond(QPainter& painter, int atomicNumber, int index);
  // The unit-cell edges from the screen atoms before index to it.
  virtual void DoDrawUnitCellOutline(QPainter& painter, int index);
  // The screen atoms in cubes of their view positions while a painting
  // draws bonds (BondDrawingScope): DoDrawBond then looks for an atom's
  // partners in the cubes round it, in the same order, rather than among
  // every atom before it. Null otherwise.
  std::shared_ptr<const crystal_grid::PointGrid> mBondCubes;
  // Bond rules for the atoms (fractional positions), from distances, radii,
  // valences and element classes; empty without atoms.
  QList<TBondData> createBonds(TAtom* atoms, int n);
  // A pair createBonds weighs: atoms i <= j, j's image in neighbouring
  // cell k (of 27; 13 is the cell itself), d apart.
  struct BondCandidate {
    int i, j, k;
    float d;
  };
  // The pairs createBonds weighs, in increasing i, j, k: at least 0.2 A
  // apart, within the longest bond their elements may have, of element
  // pairs that may be bonded at all, and within the lengths createBonds
  // may take (each site's nearest distance times the pair factor, both
  // ways, and the radii's sum times 1.35); of a site with more such pairs
  // than a real structure gives one (sites crowded together), its nearest
  // ones. nearest, when given, receives each site's nearest distance over
  // all its pairs. A large search shows its progress and takes Stop;
  // mBondSearchEnd says how it ended (a refusal is said in words).
  std::vector<BondCandidate> bondCandidates(TAtom* atoms, int n, std::vector<float>* nearest = nullptr);
  // How the last bond search ended: its pairs found, stopped, or refused
  // for want of memory.
  enum class BondSearchEnd : uint8_t { kFound, kStopped, kRefused };
  BondSearchEnd mBondSearchEnd = BondSearchEnd::kFound;
  // The sites of the last search that kept only their nearest pairs.
  int64_t mBondSearchCrowdedSites = 0;
  // The bond rules for a command that shows bonds (Show Bonds, the wire-
  // frame model, polyhedra, the bonds dialog), made now rather than while
  // the view paints: true when the crystal has its rules; false when the
  // search was stopped or refused, which the next such command tries again.
  bool MakeBondRules();
  virtual void SortBonds() {}

private:
  std::vector<BondCandidate> searchBondCandidates(TAtom* atoms, int n, std::vector<float>* nearest);

public:

  // ---- names and files ----
  void SetFilePath(QString path);
  void SetName(QString& name);

  // ---- overlay objects ----
  void AddObject(TObject* object);
  void RemoveObject(TObject* object);
  void RemoveObject(int index);
  void RemoveAllObjects();
  void DeleteSelectedObjects();
  void DrawObjects(QPainter& painter);
  void DrawObjects(QWidget* widget);
  void UpdateDisplay();

  // ---- dialogs (through the installed CrystalUiFactory) ----
  void ShowSiteBrowser();

  // ---- view ----
  void SetDisplayRect(QRect& rect);
  // The display size (mDisplayWidth, mDisplayHeight) of mDisplayRect, the
  // rectangle the screen atoms and the outline faces were placed in; the
  // outline's y flip uses it, so it must not come from another rectangle.
  void TakeDisplaySizeFromRect();
  void UpdateAtomSize();
  void SortScreenAtoms();
  void SetDisRotMatrix(TypeRotAxis axis, float angle);
  void SetDisRotMatrix(TVector axis, float angle);

  // ---- drawing helpers ----
  static void drawLine(QPainter& painter, int x1, int y1, int x2, int y2);
  static void drawCross(QPainter& painter, int x, int y);
  static void drawCross(QPainter& painter, FPoint p);
  void CreatePicture() {}

  // Replaces the screen-atom array by n default screen atoms.
  void AllocateScreenAtoms(int64_t n);
  // Replaces the screen-atom array by room for n screen atoms, each made
  // when the view first writes its place (ScreenAtomPlace): the room a
  // large view keeps in reserve costs nothing until it is used.
  void ReserveScreenAtoms(int64_t n);
  // The place i (below mScreenAtomCapacity) for a view to write, made
  // (with every place before it) when it was not yet.
  SAtom& ScreenAtomPlace(int64_t i);
  // Replaces the unit-cell atom array by n default atoms (mNumAtoms = n).
  void AllocateAtoms(int64_t n);
  // Replaces the unit-cell atom array by the n atoms given (an array of
  // new[], or null with n = 0), which it then owns (mNumAtoms = n).
  void AdoptAtoms(TAtom* atoms, int64_t n);
  // Makes the unit-cell atom array n records long when it is shorter: the
  // records held keep their atoms (and the atoms their coordination
  // shapes), the new ones are default atoms; mNumAtoms is left as it is.
  void GrowAtomRecords(int64_t n);

  // Fields, in declaration order.
  CrystalDialog* mBondsDialog = nullptr;
  float mRotationAngleX = 0.0f, mRotationAngleY = 0.0f;
  bool mShowPolyhedra = false;
  double mInverseScale = 0.0;
  int64_t mViewValues[4] = {0, 0, 0, 0};
  double mViewFactors[2] = {1.0, 1.0};
  TAtom* mAtoms = nullptr;
  int32_t mNumAtoms = 0;
  // The records mAtoms holds (AllocateAtoms, GrowAtomRecords): at least
  // mNumAtoms.
  int64_t mAtomRecords = 0;
  double mScreenCenter[3] = {0.0, 0.0, 0.0};
  int16_t mViewOrigin[2] = {0, 0};
  TQuorixDataRec* mDataRecord = nullptr;
  TObjectList* mObjectList = nullptr;
  CrystalDialog* mSiteBrowser = nullptr;
  CrystalDialog* mPolyhedraStyleDialog = nullptr;
  int32_t mModelView = 0;
  int32_t mLatticeView = 0;
  int16_t mDisplayWidth = 0, mDisplayHeight = 0;
  float mPanX = 0.0f, mPanY = 0.0f;
  float mGLValue = 0.0f;
  float mScale = 1.0f;
  TVector mViewOffset;
  int32_t mDistanceClicks = 0;
  int32_t mAngleClicks = 0;
  double mFirstClick[2] = {0.0, 0.0}, mSecondClick[2] = {0.0, 0.0};
  bool mCornerAtomAtOrigin = false;
  bool mShadeAtoms = true;
  bool mShowBonds = false;
  bool mDrawUnitCellOutline = false;
  bool mDrawLabels = false;
  bool mNeighborsSet = false;
  TAtomList* mAtomTypes = nullptr;
  // The number of atom types (element and B pairs), in the type of the
  // atoms' own type numbers: a structure may have more than 32,767.
  int32_t mNumAtomTypes = 0;
  int16_t* mTypeZ = nullptr;
  char (*mTypeNames)[8] = nullptr;
  char mName[256] = {0};
  QFileInfo* mFileInfo = nullptr;
  bool mHasFile = false;
  QString mFilePath;
  bool mBondsCreated = false;
  float mAtomSizeFactor = 0.5f;
  TBondList mBondList;
  QRect mDisplayRect;
  float mShortestDistance = 0.0f;
  SAtom mPickedAtom1, mPickedAtom2, mPickedAtom3;
  SAtom* mSelectedAtom = nullptr;
  float mDisplayDimensions[3] = {4.0f, 4.0f, 4.0f};
  float mDepthRange[2] = {0.0f, 0.0f};
  // The view's screen atoms, as its builders make them; readers take them
  // through ScreenAtoms().
  int32_t mNumScreenAtoms = 0;
  SAtom* mScreenAtoms = nullptr;
  int64_t mScreenAtomCapacity = 0;
  // Places of mScreenAtoms made so far (at least mNumScreenAtoms).
  int64_t mMadeScreenAtoms = 0;
  TMatrix mViewMatrix;
  TMatrix mDisplayRotation;

  static float mBondThickness;

  // The view's screen atoms, for everything that reads the view (drawing,
  // picking, files of the shown atoms): a view left to be made
  // (TCrystal::DeferUnitCellView) is made here first, with the updates
  // asked for meanwhile.
  std::span<SAtom> ScreenAtoms();

  // How a painting of screen atoms back to front by DrawAtom takes each.
  enum BallPainting : uint8_t { kBallPainted, kBallNotPainted, kBallPaintedOver };
  // For each screen atom of shown, in a painting in which painted(i) tells
  // the atoms drawn: not painted, or painted over wholly by the balls in
  // front of it (leaving it out leaves the picture), or painted. Only atoms
  // DrawAtom paints as one opaque shaded ball hide others; with labels or
  // polyhedra, or where the painter's pixels are not known
  // (HiddenBallFinder), the answer is empty and every atom is to be asked.
  std::vector<uint8_t> BallPaintings(QPainter& painter, std::span<SAtom> shown,
                                     const std::function<bool(int)>& painted);

protected:
  // Makes a view left to be made; a plain object has none.
  virtual void MakeDeferredView() {}
  // Frees the screen atoms made and their room (no screen atoms left).
  void ReleaseScreenAtoms();
  // Replaces the atom-type tables by copies of another object's.
  void CopyAtomTypes(const TCrystalObject& other);
  void FreeAtomTypes();
  void DeleteDialog(CrystalDialog*& dialog);
  // After the atoms were replaced: a site browser made for the old atoms is
  // deleted, and one that was shown opens again over the new atoms in its
  // old place.
  void RebuildSiteBrowser();
};

// Red, green, blue over 65535 and 1.0.
void rgbColorToFcolor(TRGBColor& color, float* out);
void RGBFillColor(TRGBColor& color, QPainter& painter);
void RGBStrokeColor(TRGBColor& color, QPainter& painter);
// The float colour of an atom colour.
TRGBColor AtomColorToRGB(const AtomColor& color);
