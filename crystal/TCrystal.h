#pragma once
// TCrystal: a crystal structure. A unit cell (lengths in A, angles in
// radians, and what follows from them: reciprocal cell, orthogonalisation
// and metric matrices), a space group with its symmetry operators, the basis
// atoms and the unit-cell atoms generated from them, and the state of its
// 3-D view (cells shown, zone axis, plane, colours).
//
// Editors change the members and then call Update(), which re-expands the
// basis by the operators. Symmetry operators act on fractional column
// vectors (x, y, z, 1): rotation in the upper-left 3x3 block, translation in
// column 3.
//
// Files: TCrystal.cpp (construction, copies, cell geometry, update),
// SpaceGroups.cpp (operators and the expansion), SymmetryOperators.cpp
// (generator codes and operator texts), CrystalView.cpp (view transform,
// view atoms, extended cells), CrystalCoordinates.cpp (conversions).
//
// Interface thread only; different crystals may be built on different
// threads, as the space-group generation keeps its work matrices per call.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/messaging/TListArray.h"
#include "core/numeric/Planes.h"
#include "core/numeric/Vectors.h"
#include "crystal/ScatteringFactors.h"
#include "crystal/SymmetryOperators.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystalObject.h"

class CCrystal;
class CrystalStructureData;
class PDBStructure;
class QWidget;
class TCoordinationShape;
class TCrystalStructureData;
class CifFile;
struct AtomSite;
struct SymmetryOperation;

// Places in a basis sorted by element and type: where each element's run
// of atoms starts, and the first atom of each type (type t + 1 at
// firstOfType[t]).
struct SortedBasisPlaces {
  std::vector<int> elementRunStarts;
  std::vector<int> firstOfType;
};
struct UnitCell;
class TPlane;
class TSpecimen;
struct UCellFace;

constexpr int kMaxSymops = 200;

// The heap bytes of one coordination polyhedron of 4 or 6 corners with its
// faces, as the polyhedra view counts them before it makes any.
int64_t PolyhedronBytes(int corners);

class TCrystal : public TCrystalObject {
public:
  TCrystal();
  explicit TCrystal(TCrystal* other);
  // A copy of everything but the atoms and the view (no atoms, no types of
  // its own): for a derived object that places the other's atoms in a cell
  // of its own and builds its view from them.
  enum class WithoutAtoms { kTag };
  TCrystal(TCrystal* other, WithoutAtoms);
  // A whole copy whose view (the one a copy makes) is deferred: for a
  // derived object that is mostly given a view of its own at once.
  enum class WithDeferredView { kTag };
  TCrystal(TCrystal* other, WithDeferredView);
  // From a structure record (CrystalFromRecord.cpp): cell, space group,
  // operators and the atoms (taken from the record, duplicates dropped),
  // expanded by symmetry; the record's microscope becomes gGlobalMicroscope.
  // The crystal refers to the record (mDataRecord) and does not own it.
  explicit TCrystal(TQuorixDataRec* record);
  // Through a record made from the PDB structure, which the crystal owns.
  explicit TCrystal(PDBStructure* structure);
  // From other sources (CrystalFromOtherSources.cpp; the specimen's in the
  // specimen library). Each refuses a source it cannot make a crystal of by
  // throwing a const char* text naming the fault.
  // A P 1 crystal of the atoms of a specimen's cell, without expanding
  // them; the display is the widget's rectangle, or 640 x 480 without one.
  TCrystal(TSpecimen* specimen, QWidget* displayWidget);
  // A P 1 crystal of the atoms of a projected view (its angles in radians);
  // defined beside the view (simulation/ui/specimen/).
  explicit TCrystal(CCrystal* view);
  // A P 1 crystal in the box around atoms at Cartesian positions (A) with
  // 2 A on every side; the crystal takes the array (new[], n atoms) and
  // makes the positions fractional in it.
  TCrystal(TAtom* atoms, int n);
  // The cell (degrees), sites (element, position, occupancy, B) and
  // operator texts of a structure-data record.
  explicit TCrystal(CrystalStructureData const& data);
  explicit TCrystal(TCrystalStructureData const& data);
  // The crystal of block `block` (from 0) of a CIF file the caller has read
  // and keeps, read by TCrystalStructureData; a block it refuses throws
  // "Read Error" after "file: reason" in the log. The caller names it.
  TCrystal(CifFile* file, int block);
  ~TCrystal() override;
  TCrystal(const TCrystal&) = delete;
  TCrystal& operator=(const TCrystal&) = delete;

  // A null pointer means memory ran out: reported, then std::bad_alloc.
  static void Assert(void* pointer);

  TObject* Copy() override;

  // ---- atom typing ----
  void SortAtomsByType();
  void SetAtomTypes();
  // The Shell sort by element and then SetAtomTypes(), each atom moved once.
  void SortAtomsByElementAndSetTypes();
  // Takes over count basis atoms (from new[]) that are already in the order
  // and have the types SortAtomsByElementAndSetTypes gives them (numTypes
  // types, see ElementAndTypeOrder), and makes their type tables (from the
  // places given, when given, instead of a pass over the atoms); the
  // caller then updates with UpdateWithSortedBasis().
  void AdoptSortedAndTypedBasis(TAtom* atoms, int count, int numTypes, const SortedBasisPlaces* places = nullptr);

  // ---- cell geometry ----
  void SetReciprocalSpace();
  void SetTMatrix();
  void SetSMatrix();
  void UpdateUnitCellParameters();

  // ---- lattice-vector geometry ----
  // Lattice vectors hold indices (u v w or h k l) in x, y, z and the fourth
  // index of four-index notation in t.
  double LengthOfRecipVector(TVector& g);  // 1/A
  double LengthOfRealVector(TVector& u);   // A
  double ReciprocalDotProduct(TVector& g1, TVector& g2);
  double RealDotProduct(TVector& u1, TVector& u2);
  void RecipToRlVector(TVector& g, TVector& out);    // real-lattice components of g
  void RlToRecipVector(TVector& u, TVector& out);    // reciprocal-lattice components of u
  void RecipToCartVector(TVector& g, TVector& out);  // Cartesian components of g (1/A)
  TVector xyzVector(TVector& u);                     // Cartesian components of u (A)
  double distance(TAtom* first, TAtom* second);      // A, no lattice translation
  // The real direction parallel to the reciprocal one, its smallest
  // non-zero component +-1.
  void CalculateRealZoneFromReciprocal(TVector& d);
  // The shortest non-zero reflection of the zone (indices of the zone
  // truncated to integers; only reflections that satisfy the zone law).
  bool FindShortestGVector(TVector& zone, TVector& g);
  // Two short reflections spanning the zero-order Laue zone, g1 along the
  // preferred g1 given when the candidates hold one.
  bool FindPerpendicularGVectors(TVector& zone, TVector& g1, TVector& g2);
  void SetXtalToXSection(TVector& zone, TVector& g, TMatrix& m, TVector& xAxis, TVector& yAxis);
  void SetFieldOfViewAxes(TVector& zone, TMatrix& m);

  // ---- bonds ----
  void CreateBonds() override;
  void SortBonds() override;
  void setNeighbors() override;
  void showNeighbors(int atom);

  // ---- coordination polyhedra ----
  // Tetrahedra and octahedra of the unit-cell atoms (and copies for the
  // screen atoms) from the active bond rules, once per set of atoms;
  // oxygen-centred ones start hidden. Each centre's neighbours come from
  // cubes of the atoms, a large structure's with the progress and Stop of a
  // long run; false when stopped (the crystal is then left as it was, and
  // the next call searches again). A view of polyhedra the memory cannot
  // hold is refused in words before any is made, and one that fails to be
  // made whole leaves none: either way the view stays as it was drawn.
  bool FindCoordinationSites();
  // Show Polyhedra: turns the polyhedra off, or on once the bond rules and
  // the polyhedra are found (not when either search is stopped).
  void ToggleShowPolyhedra();
  // Colour, opacity and visibility of the prototypes onto every polyhedron.
  void UpdatePolyhedraStyles();

  // ---- scattering and structure factors ----
  // Reads the table choice from the settings, then fills the records.
  void LoadScatteringFactors();
  // Fills the records for the table flags as they stand.
  void updateScatteringFactors();
  // Whether the records are those of the present atom types: one per type,
  // each made for that type's element, from the chosen table.
  bool ScatteringFactorsCurrent() const;
  // Refills existing X-ray records from the five-Gaussian fits.
  void Load5ParameterXRayFactors();
  // Electron scattering amplitude (A) of an atom of the type at g2 = |g|^2
  // (1/A^2), damped by exp(-B s^2), s = |g|/2, B = 8 pi^2 <u^2> (A^2).
  // Reads only: any thread, while the records are not being refilled.
  double ScatteringFactor(float g2, int32_t type, int16_t Z, float B) const;
  // |F(hkl)| (A) of the unit cell.
  double StructureFactor(int32_t h, int32_t k, int32_t l) const;
  // Fourier coefficient U(hkl) (1/A^2) of the crystal potential for
  // electrons of kV kilovolts: gamma F / (pi V).
  void StructureFactor(float kV, int32_t h, int32_t k, int32_t l, Cmplx& U) const;
  // |g|^2 of the reflection hkl (1/A^2).
  double ReciprocalLengthSquared(int32_t h, int32_t k, int32_t l) const;

  // ---- updates ----
  void Update();
  // Update() of a basis already in the order and with the types its sort
  // gives (AdoptSortedAndTypedBasis): the basis is left as it is.
  // cellAtoms, when given, is a new[] array of as many default atoms as the
  // basis atoms times the operators, taken as the unit-cell atoms' records
  // (made beforehand, beside other work).
  void UpdateWithSortedBasis(TAtom* cellAtoms = nullptr);
  // Takes over cell, basis and operators of other (its basis becomes null).
  void update(TCrystal* other);
  // Takes the cell and the unit-cell atoms of a crystal as a P 1 basis.
  void updateBasis(TCrystal* specimen);
  void UpdateAtomStyles() override;
  void SizeAtoms(bool smaller);
  void Invalidate() override;
  TListArray<TCoordinationShape>::Node* AddCoordinationShape(TCoordinationShape* shape);
  // A line of information: the window's info line, else the log.
  void WriteInfo(const char* text);
  void Display() override;
  // ---- the crystal's files (CrystalFiles.cpp, CrystalExchange.cpp) ----
  // Each writer fixes the file name's suffix (the path is changed in place),
  // writes through a temporary file and returns false after telling the
  // user why when the file could not be written; an existing file then
  // stays as it was.
  // Save writes the structure file to the crystal's own file, if it has one.
  void Save() override;
  void SaveAs(QString& path) override;
  // The structure text file (".at"): the ordinary form keeps the basis atoms
  // in the order they were read; with mWriteAsP1 the P 1 form lists the
  // unit-cell atoms that are present (occupancy above 0).
  bool SaveAsStructureFile(QString& path);
  // The short CIF file: the present basis atoms, U = B / 8 pi^2.
  bool SaveAsCIFFile(QString& path);
  // The mmCIF-style CIF file with every basis atom; without a path the
  // installed chooser asks for one (false when cancelled).
  bool CreateCifFile();
  bool CreateCifFile(QString path);
  // The shown atoms in Cartesian coordinates about the centre of the viewed
  // block, or in view coordinates.
  bool SaveAsXYZFile(QString& path);
  bool SaveViewAsXYZFile(QString& path);
  // The unit cell as a PDB file in P 1, atoms grouped by basis atom in read
  // order; false without unit-cell atoms.
  bool saveToPDBFIle(QString const& path);
  // Positions, occupancies and B of the basis atoms into the structure's
  // records (record = the atom's read index); nothing is added or removed.
  void UpdatePDBStructure(PDBStructure* structure);
  // Replaces the basis atoms by the structure's atoms and rebuilds the cell
  // and the view. Throws a const char* text, before anything changes, when
  // the cell edges differ by more than 0.1 A, the atom counts differ, or an
  // element column names no element.
  // Throws the refusal's text when the structure does not fit the crystal
  // (its cell axes, its number of atoms, an element not known), before
  // anything is changed.
  void CheckPDBStructureFits(PDBStructure& structure) const;
  void ModifyUsingPDBStructure(PDBStructure& structure);

  // ---- space groups and the expansion ----
  void SetSpacegroup(int16_t number, bool secondSetting);
  // The label of the setting the operators were read in ("P 1 1 21/a",
  // "C c m m"); it stands while the group number and the number of
  // operators are those it was given with, and SettingSymbol() is empty
  // otherwise (the table's setting of mSpaceGroup).
  void SetSettingSymbol(const QString& symbol);
  QString SettingSymbol() const;
  void AssembleSpacegroup(int16_t number);
  void GenerateSpcgrp(const char* line);
  // Decodes the generators of a table line into generators (at most 20);
  // returns their count and sets the centrosymmetry flag.
  int DecodeSpcgrp(const char* line, TMatrix* generators, int* centrosymmetric);
  void DecodeGenerator(int rotationCode, int translationCode, TMatrix* out);
  bool NewSymop(const TMatrix* m, int n) const;
  bool IsIdentity(const TMatrix* m) const;
  void TransformGenerator(TMatrix* m);
  void ApplySymmops();
  bool NotInAtomList(int basisIndex, int count);
  bool Equivalent(const TAtom* atoms, const char* symbol, double x, double y, double z, double B, int n) const;
  void ConvertToMonoclinic();
  // Writes every operator's text from its matrix.
  void EncodeSymopTexts();
  // Decodes every operator text into its matrix; false names a bad text.
  bool DecodeSymopTexts();

  // ---- view (block view of mNumCellsA x mNumCellsB x mNumCellsC cells) ----
  // faceAtomsCounted: mNumFaceAtoms already counts the cell atoms' face
  // atoms (ApplySymmops counts them as it makes the atoms).
  void CreateView(int16_t na, int16_t nb, int16_t nc, bool faceAtomsCounted = false);
  void SetTransformationMatrix(TVector direction);
  // The block view's matrix from the cell and the display rotation:
  // transpose(mOrthoMatrix x mDisplayRotation), fractional coordinates to
  // the rotated Cartesian frame (translations left for SetCenter).
  void SetBlockViewMatrix();
  void UpdateDisplayRect(QRect& rect);
  void SetScale(float width, float height);
  void SetScale();
  void GetDisplayDimensions(float& width, float& height, float& depth);
  void SetViewingDirection(TVector& direction);
  void ResetView();
  void SetCenter() override;
  void Shift(int dx, int dy) override;
  void PanView(float dx, float dy);
  void UpdateViewAtoms() override;
  FPoint VectorToPoint(TVector p);
  FPoint3D VectorToFPoint3D(TVector p);
  FPoint3D ConvertFromCrystalObjectXYZToViewPoint(FPoint3D& p);
  bool findAtom(QPoint& point, SAtom* out);
  bool InObject(QPoint& point) override;
  // ---- slicing into slab files (CrystalSlicing.cpp) ----
  // Asks for the number of slices (at most the proposal) and a base name,
  // then writes the slab files. The specimen has its own.
  virtual void SliceUnitCell();
  // The number of slices between the layers of atoms along c: about one
  // over the largest gap between neighbouring heights; 1 for fewer than two
  // atoms or a single height.
  int ProposeSliceCount() const;
  // Writes slab k of `slices` equal slabs to base + k + ".at" (structure
  // text, P 1, c = the slab thickness), every shown atom of the cell in the
  // slab SlabOfHeight names. Returns the number of files written; a file
  // that cannot be written is reported and ends the slicing.
  int SliceUnitCell(int slices, const QString& base);
  // The number-of-slices dialog for c, starting from count; true when
  // accepted (count then holds the choice).
  bool getNumberOfSlices(int& count);
  virtual void CreateUnitCellViewAtoms();
  // Leaves the view to be made when its screen atoms are first read
  // (ScreenAtoms()): an object nobody looks at (a document's own crystal and
  // specimen, which windows show copies of) makes none. Update() keeps a
  // deferred view deferred, and UpdateViewAtoms() meanwhile is applied when
  // the view is made.
  void DeferUnitCellView();
  bool ViewDeferred() const { return mViewDeferred; }
  // Moves the screen atoms into room for capacity of them (none when there
  // is that much room already).
  void GrowScreenAtoms(int64_t capacity);
  void AddViewAtom(double x, double y, double z, double perspective, double scale, int index, double radius,
                   CRGBColor* color = nullptr);
  // A place of the view for unit-cell atom index (block coordinates).
  struct ViewPlace {
    double x, y, z;
    int index;
  };
  // Adds the screen atoms of the places (AddViewAtom, with each atom's own
  // radius) in the order that sorting them afterwards (SortScreenAtoms: the
  // same sort of the same depths, ties included) would leave them in, so
  // that no screen atom is moved once made.
  void AddViewAtomsInDepthOrder(const std::vector<ViewPlace>& places, double perspective, double scale);
  int CalculateNumFaceAtoms();
  // The images an atom has on the other faces, edges and corners of the
  // cell: 1, 3 or 7 for an atom on one, two or three faces through the
  // origin, else 0.
  static int FaceImagesOf(const TAtom& atom) {
    const int k = (std::fabs(atom.x) < 0.001) + (std::fabs(atom.y) < 0.001) + (std::fabs(atom.z) < 0.001);
    return (1 << k) - 1;
  }
  bool CreateCrossSectionViewAtoms();
  void SetUCellFaces();
  // The lattice plane mPlaneIndices through the centre of the viewed block,
  // clipped to the block: mPlane, mPlaneCorners (block coordinates, in
  // outline order), mNumPlaneCorners and mPlaneDistance. With all indices 0,
  // or fewer than three corners, mNumPlaneCorners is 0 and mPlane is kept.
  void CreatePlane();
  // Clips the plane (block coordinates) to the viewed block and, with three
  // corners or more, makes it the shown polygon at the given distance;
  // false (nothing changed) otherwise.
  bool SetPlanePolygon(Plane& plane, float distance);
  void Extend(int16_t na, int16_t nb, int16_t nc);
  // ---- cross-sections and cell conversion (CrossSections.cpp) ----
  // Shows the atoms inside a box width x height A wide around the
  // direction, as deep as the direction's length; the type tag becomes
  // 'xsec'. A copy of a cross-section rebuilds it.
  void CreateXtalXSection(TVector direction, float width, float height);
  // The block of cells shown becomes the unit cell, in space group 1, with
  // the shown atoms (not those on the far faces) as its basis; the drawing
  // stays as it was (same rotation, centre and scale).
  void ConvertUnitCellToMonoClinic();
  // When single atoms of the view were edited (mAtomsEdited), converts the
  // viewed block as above, so the edits become the new cell's atoms, and
  // logs the change of space group; true when it converted. Saving and
  // every command that rebuilds the view's atoms call it first.
  bool ConvertEditedCell();
  // The block position (fractions of the cell, whole cells added) of a
  // point of the cross-section given in the section's coordinates (A,
  // centred on the section box, as its screen atoms hold them); false when
  // the crystal is no cross-section or the point has no cell position.
  bool SectionToCellFractions(const double section[3], double fractions[3]);
  // An atom of the cross-section edited at the section position it had
  // before: its cell atom takes the edit, moved through the cell; false
  // (nothing changed in the cell) when a position has no cell position or
  // the cell atom would lie beyond what a structure file holds
  // (FarSiteAxis).
  bool ApplySectionEdit(SAtom& atom, const double oldPosition[3]);
  void ChangeBoundingVolume(float* factors);
  void RandomizeAtoms(bool keepSymmetry);

  // ---- drawing with the painter (CrystalDrawing.cpp) ----
  // By the display mode (mLatticeView): the cell faces, atoms, plane and
  // origin, the reciprocal lattice when one exists, the overlay objects and
  // the zone-axis text.
  void Draw(QPainter& painter) override;
  void DrawUnitCell(QPainter& painter);
  // Orders the faces by the c coordinate of their centres.
  void SortFaces();
  // The face turns towards the viewer.
  bool IsFaceVisible(const UCellFace& face) const;
  void DrawFace(QPainter& painter, const UCellFace& face);
  void DrawInvisibleUCellFaces(QPainter& painter);
  void DrawVisibleUCellFaces(QPainter& painter);
  void DrawZoneAxis(QPainter& painter);
  // The direction (real-lattice indices) the view looks along; snapped to a
  // zone axis of indices up to 20 unless exact.
  TVector ViewingDirection(bool exact);
  void SetScreenPositions();
  // The shown lattice plane as a translucent polygon; records its screen
  // equation in mPlaneViewEquation.
  void DrawPlane(QPainter& painter);
  // The a, b, c axis marks at the origin of the block.
  void DrawOrigin(QPainter& painter);

  // ---- interaction (CrystalInteraction.cpp) ----
  // Events a widget forwards with the palette's tool; true: repaint.
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  bool mouseDoubleClickEvent(QMouseEvent* event, int tool) override;
  void wheelEvent(QWheelEvent* event) override;
  bool keyPressEvent(QKeyEvent* event) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  // The entries of the context menu in its current state, and the action of
  // one (true: the event goes on to the selected overlay objects).
  QList<CrystalMenuEntry> ContextMenuEntries();
  bool PerformContextMenuEntry(int entry);
  // Asks for a PDB file and, in a structure window, takes its positions.
  void ImportPDBPositions();
  // The crystal a double-click opens in a new window: a copy (a specimen
  // answers a crystal made from it).
  virtual TCrystal* NewCrystalForWindow();
  // A drag of dx, dy pixels: 0.75 degrees per pixel (0.1 in a cross-section).
  void Rotate(int dx, int dy, bool aboutViewAxis) override;
  void Rotate(TypeRotAxis axis, float degrees) override;
  void Rotate(TVector& axis, float degrees) override;
  // Turns the view onto the nearest low-index zone.
  void RotateToNearestMajorZone();
  void ChangeMagnification(float factor) override;
  void SetPercentWindowSize(float fraction);

  // ---- OpenGL drawing (CrystalGL.cpp), in the widget's current context ----
  // By the display mode: the crystal, the overlay objects, the reciprocal
  // lattice (made on first use) and the zone-axis text; ends with glFlush.
  void DrawGL(QWidget* widget);
  // Clears the frame; atoms as spheres (a picked atom at half brightness),
  // labels, bonds, polyhedra, plane, outline and origin.
  void DrawUnitCellGL(QWidget* widget);
  void DrawZoneAxisGL(QWidget* widget);
  void DrawBondsGL(QWidget* widget);
  void DrawWireframeGL(QWidget* widget);
  void DrawPlaneGL(QWidget* widget);
  void DrawUnitCellOutlineGL(QWidget* widget);
  void DrawOriginGL(QWidget* widget);

  // ---- inquiry, measurements and plane stepping (CrystalInquiry.cpp) ----
  void Inquire(QPoint const& point, bool openDialog) override;
  // After the atom editor: a screen atom's position from its record, and
  // the edit carried to the atom's images on the block's far faces.
  void PlaceEditedScreenAtom(SAtom& atom);
  void EditFaceImages(const SAtom& edited, const double oldPosition[3]);
  void MeasureDistance(QPoint const& point, bool) override;
  void MeasureAngle(QPoint const& point, bool) override;
  // Moves the shown plane 0.1 A away from (towards) the block origin.
  void IncreasePlaneDistance();
  void DecreasePlaneDistance();
  void IncreasePlaneOpacity();
  void DecreasePlaneOpacity();
  void resetVisibility();
  // The screen atom under the point (the point is moved onto its centre), or
  // null.
  SAtom* GetAtom(QPoint& point);
  // Writes the scaled view position of the block point into the atom and
  // returns its rounded screen point.
  QPoint SelectThisAtom(double x, double y, double z, double, double scale, TAtom* atom);
  // Calls HiliteAtom at every image of the atom in the viewed block.
  void ShowSelectedAtom(TAtom* atom);
  virtual void HiliteAtom(TAtom*, QPoint) {}

  // ---- coordinate conversions of the crystal ----
  void ConvertFromCrystalObjectXYZToViewVector(TVector& p) override;
  void ConvertFromViewToCrystalObjectXYZVector(TVector& p) override;
  FPoint3D ConvertFromViewToCrystalObjectXYZPoint(FPoint3D& p);
  void ConvertFromCrystalObjectABCToXYZVector(TVector& p) override;
  void ConvertFromXYZToCrystalObjectABCVector(TVector& p) override;
  void ConvertFromRelativeABCCoordinatesToXYZCoordinates(TVector& p) override;
  void ConvertFromXYZCoordinatesToRelativeABCCoordinates(TVector& p) override;
  FPoint3D ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D p) override;
  FPoint3D ConvertFromXYZCoordinatesToRelativeABCCoordinates(FPoint3D p) override;

  // Own members, in declaration order.
  TListArray<TCoordinationShape> mCoordinationShapes;
  TPlane* mPlane = nullptr;
  TVector mPlaneIndices{1.0, 0.0, 0.0, 0.0};
  bool mShowPlane = false;
  bool mHideBelowPlane = false, mHideAbovePlane = false;
  int16_t mNumPlaneCorners = 0;
  TVector mPlaneCorners[12];
  float mPlaneDistance = 0.0f;
  double mPlaneViewEquation[4] = {0, 0, 0, 0};
  float mPlaneOpacity = 0.6f;
  TRGBColor mPlaneColor = RGBblue;
  int32_t mNumCellsA = 1, mNumCellsB = 1, mNumCellsC = 1;
  TVector mViewDirection{0.0, 0.0, 1.0, 0.0};
  bool mWriteAsP1 = false;
  int32_t mNumCellAtoms2 = 1;
  double mA = 4.0, mB = 4.0, mC = 4.0;
  double mAlpha, mBeta, mGamma;
  double mVolume = 64.0;
  double mCosAlpha = 0.0, mCosBeta = 0.0, mCosGamma = 0.0;
  double mSinAlpha = 1.0, mSinBeta = 1.0, mSinGamma = 1.0;
  double mAStar = 0.25, mBStar = 0.25, mCStar = 0.25;
  double mAlphaStar, mBetaStar, mGammaStar;
  double mSinAlphaStar = 1.0, mCosAlphaStar = 0.0, mCosBetaStar = 0.0, mSinBetaStar = 1.0, mCosGammaStar = 0.0,
         mSinGammaStar = 1.0;
  double mRecipVolume = 1.0 / 64.0;
  TVector mZoneAxis{0.0, 0.0, 1.0, 0.0};
  UCellFace* mUnitCellFaces = nullptr;
  bool mHasCoordinationShapes = false;
  // Polyhedra: style prototypes, one per (central Z, neighbour Z, vertex
  // count), and whether the polyhedra of the current atoms were built.
  TListArray<TCoordinationShape> mPolyhedraStyles;
  bool mCoordinationSitesFound = false;
  bool mDrawOrigin = false;
  bool mDrawZoneAxis = false;
  TVector mCrossSectionDirection{0.0, 0.0, 1.0, 0.0};
  TRGBColor mBackgroundColor = RGBblack;
  TRGBColor mForegroundColor = RGBblack;
  float mLineWidth = 1.0f;
  int32_t mCellAtomCapacity = 0;
  int16_t mSpaceGroup = 1;
  bool mSecondSetting = false;
  QString mSettingSymbol;
  int16_t mSettingGroup = 0;
  int32_t mSettingOperators = 0;
  bool mHexagonal = false;
  bool mHasAlternativeSetting = false;
  bool mCentrosymmetric = false;
  bool mUpdatePending = true;
  bool mStructureChanged = true;
  bool mShowAtoms = true;
  bool mUseElectronScatteringParameters = false;
  bool mUse5ParameterXRayFit = true;
  // Scattering-factor records, one per atom type (record i: type i + 1);
  // only the array of the chosen table exists.
  ElectronScatteringRecord* mElectronFactors = nullptr;
  XRayScatteringRecord* mXRayFactors = nullptr;
  int32_t mNumFactorRecords = 0;  // one a type (mNumAtomTypes)
  // The atom type each record was made for (Z and name, record by record),
  // so that a change of an atom's element is seen (ScatteringFactorsCurrent).
  std::vector<std::pair<int16_t, std::string>> mFactorTypes;
  float mAtomRadiusScale = 0.0f;
  int32_t mViewRotated = 0;
  TObject* mRecipLattice = nullptr;  // made by the installed CrystalUiFactory, owned
  int32_t mNumFaceAtoms = 0;  // cell atoms on a face, edge or corner, counted once per image there
  float mWindowFraction = 0.85f;
  float mCrossSectionBounds[6] = {0, 0, 0, 0, 0, 0};
  QRect mCrossSectionFrame;  // the section box on screen (pixels)
  float mPercentWindowSize = 0.85f;
  TVector mPreviousMouseVector;  // of a rotation drag, from the screen centre
  int32_t mNumBasisAtoms = 1;
  int32_t mNumCellAtoms = 1;
  int32_t mNumSymops = 1;
  char mSymopText[kMaxSymops][64];
  double mCrossSectionOrigin[4] = {0, 0, 0, 0};
  TAtom* mBasisAtoms = nullptr;
  TMatrix mSymops[kMaxSymops];
  TMatrix mOrthoMatrix;
  TMatrix mMetric;
  TMatrix mFurtherMatrices[2];
  TMatrix mSettingMatrix;
  TVector mOriginShift;
  // The setting transformation of the group being built and its inverse.
  TMatrix mPMatrix;
  TMatrix mQMatrix;

  // View state of the crystal's views.
  int32_t mViewMode = 0;  // 0 block view, 1 cross-section
  float mPerspective = 0.0f;
  // Set when the atom editor changed single atoms of the view; the viewed
  // block must become a P 1 cell before it is saved or rebuilt.
  bool mAtomsEdited = false;
  bool mLatticeChanged = false;
  bool mModified = false;
  // The record a crystal made from a PDB structure keeps (mDataRecord).
  std::shared_ptr<TQuorixDataRec> mOwnedRecord;

  // The steps every constructor ends with (CrystalFromOtherSources.cpp).
  void CompleteFromSource(const QRect& display, bool keepTrigonometry, bool expand);
  // Space group 1 with the single operator x,y,z.
  void SetP1Operators();

private:
  // FindCoordinationSites without its handling of a failed allocation.
  bool findCoordinationSites();
  void BuildFromRecord(TQuorixDataRec* record);
  void BuildFromSites(const UnitCell& cell, const QList<AtomSite>& sites, const QList<SymmetryOperation>& operations,
                      int spaceGroupNumber);
  void SetIdentitySymmetry();
  void ReallocateCellAtoms();
  // The type tables of the basis atoms once typed and sorted by type.
  void FinishAtomTypes(int numTypes, const SortedBasisPlaces* places = nullptr);
  // Update(), the basis sorted and typed first or left as it is.
  void UpdateFromBasis(bool sortAndType, TAtom* cellAtoms = nullptr);
  // The screen atom of unit-cell atom index at block place x, y, z (all but
  // its coordination shape, which it does not get).
  void SetScreenAtom(SAtom& a, double x, double y, double z, double perspective, double scale, int index, double radius);
  enum class CopyKind { kWhole, kDeferredView, kWithoutAtoms };
  TCrystal(TCrystal* other, CopyKind kind);
  void CopyFrom(TCrystal* other, CopyKind kind);
  bool mViewDeferred = false;
  bool mViewUpdateDeferred = false;
  // The deferred view is the crystal's own kind (a copy's), not a derived
  // object's.
  bool mDeferredCrystalView = false;

protected:
  // Makes a deferred view (with the updates asked for meanwhile).
  void MakeDeferredView() override;
  // The start of making a view: the shapes of the old screen atoms freed,
  // no screen atoms, none selected, the view no longer deferred.
  void StartUnitCellView();
};

// What an atom is typed by: its element (symbol and Z) and B; type is the
// type it has, kept when there is no symbol.
struct AtomTypeKey {
  const char* symbol;
  double b;
  int16_t z;
  int32_t type;
};
// The arrangement TCrystal::SortAtomsByElementAndSetTypes moves atoms of
// these keys into (the first place of the atom at each place), the type it
// gives each (in the keys' order) and the number of types; the atoms need
// not be made yet.
std::vector<int64_t> ElementAndTypeOrder(const std::vector<AtomTypeKey>& keys, std::vector<int32_t>* types,
                                         int* numTypes);

// Sorts the atoms by ascending z (Shell sort).
void sortOnAscendingZ(TAtom* atoms, int count);
// Sorts the keys ascending and the vectors with them (Shell sort).
void SortVectors(TVector* vectors, double* keys, short n);
// Snaps value to 0 or to bound when within 1e-4 of it relative to bound.
void checkBoundary(double* value, double bound);

// The refusal of a source a crystal cannot be made of: throws the text as a
// const char* (valid until the next refusal).
[[noreturn]] void RefuseCrystalSource(const QString& text);
// Refuses a cell without positive finite lengths, angles (radians) inside
// 0..pi or volume.
void CheckCrystalSourceCell(double a, double b, double c, double alpha, double beta, double gamma);

// One face of the outline of the viewed block: the mean of its corners in
// cell units, the corners in screen coordinates (pixels, y upwards, the
// display rectangle's offset applied) and the normal (corner 1 - corner 0) x
// (corner 2 - corner 1), whose z is positive when the face turns towards
// the viewer.
struct UCellFace {
  float center[3] = {0, 0, 0};
  double corners[4][3] = {};
  double normal[3] = {0, 0, 0};
};
