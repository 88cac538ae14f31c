#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/numeric/Vectors.h"
#include "crystal/TCrystal.h"
#include "crystal/ViewRecord.h"
#include "simulation/specimen/AbsorptionControl.h"
#include "simulation/specimen/BondLengths.h"
#include "simulation/specimen/BondStrengthRecord.h"
#include "simulation/specimen/ReflectionTable.h"
#include "simulation/specimen/TAtomicSite.h"

class QPainter;
class QWidget;
class TArray;
class TArray3D;
struct fftwf_plan_s;
class TSimulation;
struct TQuorixDataRec;
struct SliceUnitCellOptions;

// The reflections of the current zone, sorted by |g|² (1/Å²): index vectors
// (h, k, l) in the crystal's reciprocal basis. Shared with the views that
// mark the zone's reflections.
constexpr int kMaxZoneReflections = 10000;
extern TVector gHKL[kMaxZoneReflections];
extern float gVectorsSquared[kMaxZoneReflections];
extern int gNumGVectors;

// Sorts a reflection table by ascending |g|² (Shell sort; equal values keep
// their relative order within one gap pass).
void SortReflections(TVector* hkl, float* gSquared, int count);

// Turns atoms of a mono layer (fractional coordinates in an a x b x c box)
// about the box centre by the angle (degrees) about axis x, y or z.
void TurnMonoLayerAtoms(TAtom* atoms, int count, double a, double b, double c, float angle, TypeRotAxis axis);

class TSpecimen;
// Told of every specimen as it is destroyed, so that objects that draw a
// specimen without owning it (the atom overlay of simulated images) let it
// go. One observer for the program; null for none.
using SpecimenDestroyedObserver = void (*)(TSpecimen* specimen);
void SetSpecimenDestroyedObserver(SpecimenDestroyedObserver observer);

// While one lives on a thread, the search for the atoms of a specimen's new
// cell along a zone (a specimen built there along a zone) can be stopped:
// once it has taken a third of a second it shows its progress in the
// progress display (its own, over parent, unless one is open) and ends at
// Stop (gAbort) or at stop(). stopped() then answers true and the specimen
// built is incomplete: it is only to be deleted. Without one, a search runs
// to its end, as every other caller needs. Interface thread, or a thread
// of its own without the display.
class StoppableCellSearch {
public:
  explicit StoppableCellSearch(QWidget* parent = nullptr);
  ~StoppableCellSearch();
  StoppableCellSearch(const StoppableCellSearch&) = delete;
  StoppableCellSearch& operator=(const StoppableCellSearch&) = delete;

  // Asks the search under way to end at its next row.
  void stop() { mStopAsked = true; }
  bool stopped() const { return mStopped; }
  // The search's report after rowsDone of rows rows of the scan: false when
  // it is to end.
  bool goOn(int64_t rowsDone, int64_t rows);

private:
  QWidget* mParent;
  StoppableCellSearch* mOuter;
  int64_t mStart = 0, mLastShown = 0;
  int64_t mRowsShown = 0;
  bool mOwnDisplay = false;
  bool mStopAsked = false;
  bool mStopped = false;
};
// Tests: how long a search runs before it shows its progress (333 ms).
void SetCellSearchQuietMillisecondsForTesting(int milliseconds);

// Fills the global table with the reflections of the specimen's zone, sorted
// by |g|²; returns their number.
int SetZoneReflections(TSpecimen* specimen);

// The crystal as a simulation sees it: its own crystal state is the
// crystal's content in a cell whose c edge runs along the zone axis and whose
// a and b edges span the projected plane.
class TSpecimen : public TCrystal {
public:
  // The crystal's content with no specimen cell yet: CreateSpecimenUnitCell
  // builds one.
  explicit TSpecimen(TCrystal* crystal);
  // The specimen of a document: the options of its structure record, the
  // cell along the record's zone (or the mono layer), sites, view and the
  // zone title as its information text.
  TSpecimen(TCrystal* crystal, TQuorixDataRec* record);
  // The true three-dimensional lattice cell along the zone, re-expressed so
  // that its zone is [0 0 1] (slicing).
  TSpecimen(TCrystal* crystal, TVector& zone, bool reciprocal);
  // A copy with its own sites and no stored beams.
  explicit TSpecimen(TSpecimen* other);
  ~TSpecimen() override;
  TSpecimen(const TSpecimen&) = delete;
  TSpecimen& operator=(const TSpecimen&) = delete;

  TObject* Copy() override;
  // A double-click opens a crystal made from the specimen's cell.
  TCrystal* NewCrystalForWindow() override;

  // Rebuilds after the crystal changed (atoms, types, cell): the specimen
  // cell or the mono layer, sites, scattering factors and view.
  void Update(TCrystal* crystal);
  // Rebuilds the cell and sites after the lattice parameters changed.
  void UpdateLatticeParameters(TCrystal* crystal);
  // A new zone axis: the cell, sites and the view of the shown kind.
  void SetZoneAxis(TVector& zone);
  // Uses (or stops using) the full three-dimensional cell, with two slices.
  void MakeFull3DUnitCell(bool full);
  // The unit-cell atoms become the basis of a P 1 structure.
  using TCrystal::updateBasis;
  void updateBasis();
  // The default cell of a layered specimen: c = 3 Å, alpha = beta = 90°.
  void DefineLayeredParameters();
  void UpdateAtomStyles() override;

  // 'mono' toggles the mono layer, 'sCIF' writes the crystal as CIF.
  void DoCommand(unsigned long long id, bool* handled) override;
  using TListener::GetCommandStatus;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;

  // Groups the unit-cell atoms into sites: a fully occupied atom opens its
  // own site; a partially occupied one joins the first open site within
  // 1e-5 per coordinate, or opens one.
  void CreateAtomSites();
  // Lets the sites go: they are grouped from the unit-cell atoms as they
  // are when next asked for (a large specimen opens without them).
  void DeferAtomSites();
  // The sites, grouped now when deferred.
  TAtomicSite* AtomSites();
  int NumAtomSites();
  // Mono layer: a finite block of the displayed cell's atoms in an
  // orthogonal box centred on the cell. The first definition takes a box of
  // twice the cell edges; a set box is kept.
  void DefineMonoLayer();
  // Rescales the layer's atoms into a changed box (mMonoLayerSize).
  void UpdateMonoLayer();
  // The default bounds, unless the box was set.
  void ResetMonoLayerBounds();
  // Turns the layer's atoms about the box centre; axis 0, 1 or 2 (x, y, z).
  void RotateMonoLayer(float angle, TypeRotAxis axis);
  // The same for the atoms alone, without the view (any thread, on a copy).
  void RotateMonoLayerAtoms(float angle, TypeRotAxis axis);
  // The tilt-series dialog (TiltSeries.h) and, when accepted, the series of
  // the simulation on this mono layer; false when cancelled.
  bool SetTiltSeries(TSimulation* simulation);
  // Extents (Å) of the crystal cell seen along the direction: x and y across,
  // z along it. With centre, the extents of the mono-layer box instead (the
  // set box, whose bounds it records, or the bounds times the extents).
  void CalculateMonoLayerDimensions(TVector& direction, double& x, double& y, double& z, bool centre);
  // Runs the specimen-bounds dialog (SpecimenHooks); its result when
  // accepted, false when cancelled or when no dialog is installed.
  bool TrimSpecimenBoundingVolume();
  // Writes the mono layer as a structure text file at the path (".at" is
  // added to a name without suffix). False, with a message, when the file
  // cannot be written; an existing file is then left as it was.
  bool ExportMonoLayer(const QString& path);
  // Asks for the file (SpecimenHooks) and writes it; false when cancelled.
  bool ExportMonoLayer();

  // Slab files (SliceUnitCell.h). The proposed number of slabs: the cell
  // edge over the largest gap between consecutive atom heights; 1 for fewer
  // than two atoms or atoms all at one height.
  int ProposeSliceCount() const;
  // Writes slab j of options.slices as <directory>/<base>_j.at, directory
  // and base taken from the path (its complete base name), each through a
  // temporary file; SlabOfHeight says which slab an atom is in. With
  // options.calculatePotentials each slab's potential is computed
  // (SpecimenHooks::calculateSlabPotential). Stops at the first failure,
  // after a message; true when every slab was written.
  bool SliceUnitCell(const SliceUnitCellOptions& options, const QString& basePath);
  // 'slic': asks for the options and the base name through SpecimenHooks,
  // then slices. Does nothing without the slicing dialog.
  virtual void SliceUnitCell();

  // True when some unit-cell atom is not fully occupied.
  bool HasPartialOccupancy() const;

  // Builds the specimen cell for the zone (a real direction, or a reciprocal
  // one when mReciprocalZone is set). A zone without a usable second
  // reflection gives a message and the crystal's cell along [0 0 1].
  void CreateSpecimenUnitCell(TVector& zone);
  // Lists the reflections (h k l), |h|,|k| or the two free indices up to 15,
  // that obey the zone law for the integer parts of the zone.
  void SetPerpendicularReflections(TVector& zone, TVector* hkl, float* gSquared, int* count);
  // Chooses the new cell from a sorted reflection list (entry 0 the origin):
  // edges a, b, c in crystal lattice coordinates and the crystal cells to
  // scan for its atoms. False when no second reflection fits.
  bool FindSpecimenUnitCell(TVector& a, TVector& b, TVector& c, TVector* reflections, float* ignored, int count,
                            int* rangeA, int* rangeB, int* rangeC);
  // Fills the basis with the crystal atoms that fall into the new cell.
  void FindAtomsInNewUnitCell(int* rangeA, int* rangeB, int* rangeC, int capacity);

  // Shows the specimen along the direction; its zone axis stays.
  void ViewAlong(TVector direction);
  // "Simulation Cell: Zone[u,v,w]", or [U,V,T,W] for a four-index zone.
  QString ZoneTitle() const;

  // ---- views of the specimen (SpecimenViews.cpp) ----
  // The view atoms of the viewed block of specimen cells: every cell atom
  // in every cell, and an atom on a lower face, edge or corner once more on
  // each opposite one (coordinates below 1e-5 count as 0).
  void CreateUnitCellViewAtoms() override;
  // The view atoms back to front: plain balls (with their connections when
  // shown), balls with bonds, or the coordination polyhedra alone; light:
  // the balls alone.
  void PaintScreenBalls(QPainter& painter, std::span<SAtom> shown, bool withBonds, bool light, int first,
                        int end) override;
  bool DrawsMoreThanBalls(bool withBonds) override;
  uint64_t OwnPictureState() override { return mShowConnections ? 1 : 0; }
  // The connections of view atom i to the view atoms before it that show
  // one of its connected cell atoms, so each connection is drawn once.
  void DrawConnections(QPainter& painter, int i);
  // A copy of the specimen in its planar unit cell: the full 3-D cell
  // along the zone, its a and b edges projected onto the plane normal to
  // the beam, the atoms in P 1 and a view along [0 0 1]. The caller owns it.
  TSpecimen* MakePlanarUnitCell();
  // Shows the planar unit cell in a crystal window of its own (when the
  // crystal window is part of the program).
  void CreatePlanarUnitCell() override;
  // 'ucel': the viewing dialog on a record filled from the specimen, then
  // the chosen view shown in the front structure window.
  void OnCommandDrawUnitCell();
  // The view a record asks for (a new crystal or specimen the caller owns,
  // null for a type it does not know) and its title.
  TCrystal* MakeUnitCellView(const ViewRecord& record, QString& title);
  // The viewing record of the specimen as the dialog starts from.
  ViewRecord CurrentViewRecord() const;

  // Writes the specimen's section of the potential report (zone, cells,
  // transformations, scattering-factor fits, atoms, sampling) to the print
  // file and the log; nothing when no print file is open (PrintFile.h).
  void WritePrintFile();

  // ---- potentials (simulation/potential/, library quorin_potential) ----
  // The grid nx x ny (x nz) and the lowered g-max for a resolution g-max.
  void SetCalculationSize(float* gMax, int* nx, int* ny, int* nz);
  // Why no grid samples the projected cell at the resolution gMax (1/Å):
  // an edge a or b narrower than the sampling 1/(4 gMax), as high-index
  // zones give ("the projected cell is 0.055 Å wide along b, narrower than
  // the sampling of 0.125 Å at g-max 2 1/Å"); empty when both are wider.
  QString NarrowCellRefusal(float gMax) const;
  // Angle between the cell's a and b axes in degrees (90 and 120 snapped).
  float GetSpecimenGamma();
  // Switches 3-D potentials on or off and rebuilds the specimen.
  void Set3DCalculation(bool on);
  // Projected potential (V) of the cell's atoms on the array's grid, in real
  // space; with report the reflection table goes to the log.
  bool Calculate2DPotential(TArray* potential, bool report);
  bool CalculateConcurrent2DPotential(TArray* potential, bool unused);
  // The projected potential for the STEM output (progress through the simulation).
  bool CalculatePotential(TArray* potential);
  // Fourier coefficients of the projected potential, left in FFT order.
  bool CalculateWPOPotential(TArray* coefficients);
  // |V(hkl)| (V) of one reflection of length g (1/A).
  float Structurefactor(float g, TVector* hkl);
  void SortStructureFactors();
  // Full 3-D potential of the cell (real space, nx x ny x nz).
  bool CalculateFull3DPotential(TArray3D* potential, bool status);
  bool CalculateConcurrent3DPotential(TArray3D* potential, bool status);
  // Mean of the band-limited 3-D potential over slice `slice` of mNumSlices.
  bool Calculate3DPotential(TArray* potential, int16_t slice, bool status);
  // Beam component A_z (T·Å) of the magnetic vector potential of the cell's
  // magnetic atoms for the moment direction, added into the real part of the
  // zeroed map: averaged along the beam (nx x ny) or per plane (nx x ny x nz)
  // (MagneticVectorPotential.h). False, after a message, for a grid of width
  // or height zero.
  bool CalculateMagneticVectorPotential(TVector moment, TArray* map);
  bool CalculateMagneticVectorPotential(TVector moment, TArray3D* map);

  // Selects the concurrent routes (the simulation's commands set it).
  static bool useConcurrentCalculation;

  // ---- configurations (simulation/potential/SpecimenConfigurations.cpp) ----
  // Moves every atom by a random vector of length below size (Å) and folds
  // the fractions into [0, 1).
  void disturb(float size);
  // The projected potential of slice `slice` of mNumSlices (the whole cell
  // when negative) of a thermally displaced configuration: every atom moves
  // by independent normal deviates of sigma = sqrt(B / 8 pi^2) Å along x, y
  // and z (B = 0 counts as 0.5 Å^2). Slice 0 (or the first call) draws a
  // new configuration of the whole cell, which the following slices of the
  // same cell repeat share, so every atom lies in exactly one slice. The
  // backward transform runs the plan given (of the potential's size), else
  // the calling thread's cached plan. False when stopped.
  bool CalculateFrozenPhonon2DPotential(TArray* potential, int slice, fftwf_plan_s* backward = nullptr);
  // Sub-slice sequence: Initialize sorts the atoms into the mNumSlices slabs
  // of the cell (SlabOfHeight) and divides the volume by their number, Set
  // makes slab i's atoms the specimen's, End restores atoms and volume.
  void InitializeSubSliceSequence(bool unused);
  void SetSubSliceSequence(int index);
  void EndSubSliceSequence();
  // STEM configuration sequence: the atoms are replaced by one configuration
  // (random occupants of the sites, and with displace a thermal shift in x
  // and y of sigma = sqrt(B / 8 pi^2) Å per axis) until End restores them.
  void InitializeSTEMUnitCellSequence(bool displace, bool randomOccupancy);
  void EndSTEMUnitCellSequence();
  // True while a sub-slice or STEM sequence holds the specimen's own atoms.
  bool SequenceRunning() const { return mStoredAtoms != nullptr; }
  // The displaced configuration the frozen-phonon slices of the current cell
  // repeat share (empty before the first slice).
  std::vector<TAtom> mFrozenPhononAtoms;

  // ---- interatomic energies and relaxation (NeighborLists.cpp,
  // InteratomicEnergies.cpp, Relaxation.cpp; the term functions and the
  // minimiser are in simulation/relaxation/, library quorin_interatomic) ----
  // Positions are Cartesian (A), one per unit-cell atom; distances are plain
  // distances inside the one cell (no periodic images). Energies in eV.
  // Tersoff energy into mBondEnergy and forces (-gradient) into mForces.
  virtual void cal_tersoff(TVector* positions);
  // Lennard-Jones energy (well depth 0.00239) into mBondEnergy, forces into
  // mForces.
  virtual void cal_lennardJones(TVector* positions);
  // Full neighbour list from the atoms' own positions.
  void buildNeighborList(double cutoff);
  // Full list from the positions given (one per unit-cell atom).
  void build_neighbors(const TVector* positions, double cutoff);
  // List among the first count positions only.
  void build_neighbors(const TVector* positions, int count, double cutoff);
  // Each atom of a group paired only with the atoms of all later groups
  // (groups are consecutive runs of atoms of the sizes given).
  void build_neighbors(const TVector* positions, double cutoff, const int* groupSizes, int numGroups);
  // Lennard-Jones energy (well depth 0.345) of the specimen, or around one
  // atom (the atom and its neighbours within 8 A); the double is not read.
  double LennardJonesPotential(double unused);
  double LennardJonesPotential(int atom, double unused);
  // Tersoff energy of the specimen (a 2.1 A list is built), or around one
  // atom on the list last built (a 2.1 A list when none exists).
  double TersoffPotential();
  double TersoffPotential(int atom);
  // Tersoff energy and forces of the first count positions.
  double cal_tersoff(const TVector* positions, int count, TVector* forces);
  double cal_lennardJones(const TVector* positions, TVector* forces);
  // Harmonic restraint in x and y towards the reference positions, force
  // constant k (eV/A^2): forces into mRestraintForces, energy into
  // mRestraintEnergy, or into the array given and returned.
  void cal_const(const TVector* positions, const TVector* reference, double k);
  double cal_const(const TVector* positions, const TVector* reference, TVector* forces, double k);
  // Equilibrium distance (A) of a pair: the first matching mBondLengths
  // entry, else the sum of the two elements' covalent radii.
  double PairDistance(int i, int j) const;

  // Relaxations by steepest descent (Relaxation.cpp). Each reports through
  // the progress display, logs "%5d%15.5f" per iteration, writes the new
  // fractional positions back into [0, 1) and returns true; false when the
  // stop flag ended it (the positions reached are kept) or when it was
  // refused. The objective is the potential energy plus the restraint.
  bool minimizeLennardJonesBondingEnergies();
  bool minimizeTersoffBondingEnergies(double forceConstant);
  // Tersoff inside each of five consecutive groups of 748, 60, 60, 60 and 60
  // atoms, Lennard-Jones between groups; other atom counts are refused.
  bool minimizeLennardJonesTersoffBondingEnergies(double forceConstant);
  // The objectives the relaxations minimise, at the positions given: energy
  // returned, total force (-gradient) into forces; the parts are left in the
  // energy and force members below.
  double LennardJonesObjective(const TVector* positions, TVector* forces);
  double TersoffObjective(const TVector* positions, const TVector* start, double k, TVector* forces);
  double LennardJonesTersoffObjective(const TVector* positions, const TVector* start, double k, TVector* forces);

  // Neighbour list (compressed rows): the neighbours of atom i are entries
  // mNeighborStart[i] .. + mNeighborCount[i] - 1 of mNeighborList, in
  // increasing index; empty arrays mean no list.
  std::vector<int32_t> mNeighborCount;
  std::vector<int32_t> mNeighborStart;
  std::vector<TVector> mForces;
  double mBondEnergy = 0.0;
  double mTersoffEnergy = 0.0;
  double mLennardJonesEnergy = 0.0;
  std::vector<TVector> mRestraintForces;
  double mRestraintEnergy = 0.0;
  std::vector<int32_t> mNeighborList;
  std::vector<BondLengthRecord> mBondLengths;
  // Bond-valence parameters of the refinement that uses this specimen.
  std::vector<BondStrengthRecord> mBondStrengths;

  TCrystal* mCrystal;  // not owned
  int32_t mNx = 0, mNy = 0, mNz = 0;  // calculation grid
  float mGMax = 2.0f;                 // resolution limit (1/Å)
  bool mReciprocalZone = false;
  // Beams whose amplitudes are stored per thickness (owned arrays).
  bool mStoreAmplitudes = false;
  int16_t mNumStoredBeams = 0;
  int16_t* mStoredBeamH = nullptr;
  int16_t* mStoredBeamK = nullptr;
  int16_t* mStoredBeamL = nullptr;
  int mNumSlices = 1;
  int16_t mCurrentSubSlice = 0;
  bool mUse3DPotential = false;
  bool mFull3DUnitCell = false;
  int16_t mSliceOption = 0;
  double mTolerance = 1e-7;
  bool mUseTagGroups = false;
  // What the specimen's window shows: 0 the crystal's cell, 1 a
  // cross-section of the crystal, 2 the specimen cell.
  int32_t mViewType = 0;
  // The zone as written in four indices (x U, y V, z W, t T) when
  // mHexagonalZone is set.
  bool mHexagonalZone = false;
  TVector mZoneAxis4{0.0, 0.0, 1.0, 0.0};
  TVector mDisplayDirection{0.0, 0.0, 1.0, 0.0};
  // The 2-D view draws each atom's connections (its neighbour list).
  bool mShowConnections = false;
  // The cross-section size the viewing dialog starts from (Å).
  float mCrossSectionWidth = 50.0f, mCrossSectionHeight = 50.0f;
  TSimulation* mSimulation = nullptr;  // not owned
  TVector mThickness{0.0, 0.0, 0.0, 0.0};    // start, end, step (Å)
  TVector mCrystalTilt{0.0, 0.0, 0.0, 0.0};  // Gx, Gy (a*, b*), angle (rad), direction (deg)
  AbsorptionControl mAbsorption;
  ReflectionTable mReflectionTable;  // reflections of the last potential
  // Cartesian edges (Å): c along z, a in the x-z plane.
  TVector mCellA, mCellB, mCellC;
  // Columns: the new reciprocal axes in the crystal's reciprocal basis.
  TMatrix mLatticeTransform{1.0};
  // Crystal fractional coordinates to specimen fractional coordinates.
  TMatrix mCoordinateTransform{1.0};
  // Rows: the new edges a', b', c' in crystal lattice coordinates.
  TMatrix mCellVectors{1.0};
  bool mMonoLayer = false;
  // The thickness series the specimen had when it became a mono layer,
  // given back when it stops being one (the layer is simulated through its
  // box height alone).
  std::optional<TVector> mThicknessBeforeMonoLayer;
  bool mMonoLayerBoundsSet = false;
  float mMonoLayerSize[3] = {0.0f, 0.0f, 0.0f};  // box edges X, Y, Z (Å)
  float mMonoLayerRotX = 0.0f, mMonoLayerRotY = 0.0f;  // degrees
  // Rows x, y, z: column 0 carried along, columns 1 and 2 the parts of the
  // projected extent the box reaches below and above its centre.
  TMatrix mMonoLayerBounds = DefaultMonoLayerBounds();

  static TMatrix DefaultMonoLayerBounds();

private:
  void initializeMembers(TCrystal* crystal);
  void rebuildCell();
  void releaseStoredBeams();
  void setUpView();
  void applyDrawingAreaSize();
  void showCurrentView();
  void setBoxCell(float x, float y, float z);
  void finishMonoLayer();
  // After the mono-layer switch: keeps the series `before` for the layer's
  // end, or gives the kept one back; the log says which.
  void takeThicknessAcrossMonoLayer(const TVector& before);
  void copyCrystalCell();
  void setCartesianEdges();
  void keepCrystalCell();
  void finishAtoms(TAtom* cellAtoms = nullptr);
  void restoreStoredAtoms();
  TAtomicSite* mAtomSites = nullptr;  // one slot per unit-cell atom, owned
  int mNumAtomSites = 0;
  bool mAtomSitesDeferred = false;
  // The state of a running configuration sequence: the specimen's own atoms
  // (and for STEM its sites) while working copies replace them. Kept per
  // specimen, so copies of a specimen run sequences at the same time.
  TAtom* mStoredAtoms = nullptr;
  int32_t mNumStoredAtoms = 0;
  TAtomicSite* mStoredAtomSites = nullptr;
  int32_t mNumStoredAtomSites = 0;
  bool mStoredAtomSitesDeferred = false;
  bool mSTEMSequence = false;
  double mStoredVolume = 0.0;
  std::vector<std::vector<TAtom>> mSubSliceAtoms;
};
