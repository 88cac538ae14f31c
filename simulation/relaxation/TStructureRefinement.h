#pragma once
// The record one structure refinement lives in: which structure is refined,
// which atoms and which of their parameters may change, the image measure and
// the chemical constraints that decide whether a trial is accepted, the
// annealing schedule and the working values of a running refinement.
//
// The record is plain: the libraries below the refinement engine (the
// refinement specimen, the projected crystal view) read and write its fields.
// What refers to a structure (the refinement simulation, the crystal view,
// images, the PDB copy) is held through owning pointers whose deleters their
// makers set, so a record made and destroyed down here never needs the
// engine. The constructors that attach a structure, and the files, are the
// engine's (analysis/refinement/).

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"
#include "crystal/Atoms.h"
#include "simulation/specimen/BondStrengthRecord.h"
#include "simulation/specimen/CartesianPositions.h"

class CCrystal;
class PDBStructure;
class TImage;
class TRefinementSimulation;
class TRefinementSpecimen;
class TSimulation;
class TSpecimen;

// What a refinement varies for one atom of a group.
enum RefinementFlag : uint8_t {
  kRefineX = 0x01,
  kRefineY = 0x02,
  kRefineZ = 0x04,
  kRefineDebyeWaller = 0x08,
  kRefineOccupancy = 0x10,
};

// The most chemical bonds a refinement keeps.
inline constexpr int kMaxChemicalBonds = 20;

// Equilibrium distance and well depth of the pair energy of two elements.
struct ChemicalBond {
  int16_t typeAtom1 = 0;  // atomic numbers; the pair matches in either order
  int16_t typeAtom2 = 0;
  float optimumDistance = 0.0f;  // A
  float weight = 0.0f;           // well depth (eV)
  bool use3Ddistance = false;    // the 3-D distance instead of the projected one
  bool isActive = false;
};

struct ChemicalBondData {
  int32_t numberOfBonds = 0;  // entries of bonds in use, at most kMaxChemicalBonds
  std::vector<ChemicalBond> bonds;
};

// Atoms moved together: indices into the specimen's unit-cell atoms
// (ascending) and, per atom, the RefinementFlag bits of what is refined.
struct RefinementGroup {
  int32_t numInGroup = 0;
  std::vector<int32_t> atomIndex;
  std::vector<uint8_t> refinementFlag;
};

// The groups of a refinement, in the order the refinement takes them.
struct RefinementList {
  int32_t numGroups = 0;
  std::vector<RefinementGroup> groups;  // numGroups entries
};

// Frees every group's arrays and the groups; numGroups becomes 0.
void DeleteRefinementList(RefinementList* list);

// A uniform draw in [0, 1) from the calling thread's engine, as a float.
float RandomProbability();
// The Metropolis rule on the change dE of the matching energy at the
// temperature: dE <= 0 accepts without a draw, otherwise exp(-dE / T) must
// exceed a RandomProbability draw (analysis/refinement/RefinementTrials.cpp).
bool MetropolisAccepts(float dE, float temperature);

// The smallest numeric atom tag of the structure last asked (the refinement
// dialog offers it as the next tag to enter); 1 until one is found.
extern int gTagID;

// What is compared (imageComparisonType) and how (fittingMethod).
enum RefinementComparisonObject : int32_t {
  kCompareImage = 1,
  kCompareExitWaveAmplitude = 2,
  kCompareExitWavePhase = 3,
  kCompareComplexExitWave = 4
};
enum RefinementFittingMethod : int32_t { kFitCrossCorrelation = 0, kFitChiSquare = 1, kFitRelativeEntropy = 3 };
enum RefinementComplexFitting : int32_t { kFitRealImaginary = 0, kFitAmplitudePhase = 1 };

// The annealing schedule and the comparison settings.
struct RelaxationParamRecord {
  int32_t imageComparisonType = kCompareImage;
  float startTemperature = 0.1f;
  float endTemperature = 0.0001f;
  float currentTemperature = 0.1f;
  float deltaTemperature = 0.9f;
  int32_t numAttemptsPerTemp = 10;
  int32_t numSuccessfulAttempts = 5;
  float acceptedEnergy = 0.0f;
  float currentEnergy = 0.0f;
  float energyScale = 0.01f;
  int32_t numLoopsAtTemperature = 0;
  int32_t fittingMethod = kFitChiSquare;
  int32_t complexFittingMethod = kFitAmplitudePhase;
  bool groupCloseAtoms = false;  // an atom chosen alone pulls the atoms
  float groupAtomsWithin = 0.1f; // within this distance (A, in the a-b projection) into its group
  float maxAmplitude = 0.6f;     // largest displacement of one trial move
  bool useActiveRect = false;
  FRect activeRect = WholeRect();

  static FRect WholeRect() {
    FRect r;
    r.top = 0.0, r.left = 0.0, r.bottom = 1.0, r.right = 1.0;
    return r;
  }
};

// Made with the defaults at start; a run's start overwrites it; every new
// refinement starts from it.
extern RelaxationParamRecord gRelaxationParamRecord;

class TStructureRefinement;
// The settings of the last started refinement or of the last settings file
// read (owned; null at start).
extern TStructureRefinement* gStructureRefinement;

// An owning pointer whose deleter its maker sets (the engine's types are
// complete only above this library).
template <class T>
using RefinementOwned = std::unique_ptr<T, void (*)(T*)>;

template <class T>
RefinementOwned<T> NoRefinementObject() {
  return RefinementOwned<T>(nullptr, [](T*) {});
}

class TStructureRefinement;

// The projected crystal view belongs to the widget library, which installs
// these at start-up; without them a refinement has no view and the atom
// choice setters only report it.
struct RefinementCrystalViewHooks {
  // A view of the specimen serving the refinement, its active elements set.
  CCrystal* (*make)(TSpecimen* specimen, TStructureRefinement* refinement) = nullptr;
  void (*destroy)(CCrystal* view) = nullptr;
  // Marks every atom of an active element whose fractional (x, y) lies in
  // the rectangle, bounds included; earlier marks stay.
  void (*markArea)(CCrystal* view, float xmin, float ymin, float xmax, float ymax) = nullptr;
  // One group per marked atom, in the view's order, with the given flags;
  // the number of groups.
  int (*makeList)(CCrystal* view, RefinementList* list, uint8_t flags) = nullptr;
  // Redraws the atoms where the refinement has moved them.
  void (*redisplay)(CCrystal* view) = nullptr;
  // Gives the view the symmetry of the specimen's crystal and shows the
  // symmetry-independent atoms.
  void (*useSymmetry)(CCrystal* view, TSpecimen* specimen) = nullptr;
};

// A neighbour list of the refinement's bonding energies: the pairs within
// the energy's cut-off plus a skin, at the positions it was built for; it
// serves until an atom has moved more than half the skin from them.
struct BondingNeighborList {
  NeighborRows rows;
  std::vector<TVector> builtAt;
  double cutoff = 0.0;     // of the energy; the list reaches cutoff + skin
  bool tagGroups = false;  // built with atoms paired only within their tag groups
  void clear() {
    rows.clear();
    builtAt.clear();
  }
};

// Installs the hooks and returns the previous ones.
RefinementCrystalViewHooks SetRefinementCrystalViewHooks(const RefinementCrystalViewHooks& hooks);
const RefinementCrystalViewHooks& InstalledRefinementCrystalViewHooks();

// Held by a shared pointer when a progress window may keep it (the command
// and the script object do so); see analysis/refinement/RefinementRun.h.
class TStructureRefinement : public std::enable_shared_from_this<TStructureRefinement> {
public:
  // The defaults and a copy of gRelaxationParamRecord; no structure.
  TStructureRefinement();
  // The settings of another record and none of its structure.
  TStructureRefinement(const TStructureRefinement& other);
  TStructureRefinement& operator=(const TStructureRefinement&) = delete;
  ~TStructureRefinement();

  // Engine constructors (analysis/refinement/StructureRefinement.cpp):
  // the structure of a simulation, taking over the settings of
  // gStructureRefinement when it names the same structure file;
  explicit TStructureRefinement(TSimulation* simulation);
  // the structure file at the path (throws "Error Reading the input file").
  explicit TStructureRefinement(const QString& path);

  // ---- setters of the script object ----
  // Whole words first ("image", "amplitude", "phase", "complex", "xcf",
  // "cross correlation", "chi-square", any case), then single letters.
  void setComparisonMethod(const QString& method);
  void setComplexFittingMethod(const QString& method);
  void setComparisonObject(const QString& object);
  // The bits spelled by the first five characters ("1" sets bit k).
  void setRefinementParameters(const QString& flags);
  void setStartTemp(float t) { mRelaxationParams.startTemperature = t; }
  void setEndTemp(float t) { mRelaxationParams.endTemperature = t; }
  void setDeltaTemp(float t) { mRelaxationParams.deltaTemperature = t; }
  void setMaxDisplacement(float d) { mRelaxationParams.maxAmplitude = d; }
  void setImageArea(float top, float left, float bottom, float right);
  // The atom choice in the crystal view: mark the atoms of the active
  // elements inside a fractional rectangle (all atoms no longer refined; the
  // list is not rebuilt); rebuild the list from the marks, one group per
  // atom with mRefinementFlags, returning the number of groups. Without a
  // view (no structure): a message, and 0 groups.
  void setRefinementArea(float xmin, float ymin, float xmax, float ymax);
  void addRefinementArea(float xmin, float ymin, float xmax, float ymax);
  int setRefinementList();
  // A crystal view of the specimen for this record by the installed hooks
  // (none without them).
  void MakeCrystalView(TSpecimen* specimen);
  bool isActiveElement(int z) const;

  // ---- the refinement basis ----
  void SaveBasis();
  void RestoreBasis();
  void DeleteSavedBasis();

  // ---- bonding energies (analysis/refinement/RefinementEnergies.cpp) ----
  // Energies of the specimen's atoms by mBondingPotentialType: 0 the pair
  // energy of the chemical bond table, 1 Tersoff (every atom as carbon), 2
  // both; any other type 0. Whole structure, freshly listed:
  double BondingPotential();
  double LennardJonesPotential();
  double TersoffPotential();
  double LennardJonesTersoffPotential();
  // Around one atom (it and its neighbours), plus, for BondingPotential,
  // twice the type's allowed change when keepAtLeastOneBond is on and the
  // atom has fewer than numBondsToMaintain bonded neighbours.
  double BondingPotential(int atom);
  double LennardJonesPotential(int atom);
  double TersoffPotential(int atom);
  double LennardJonesTersoffPotential(int atom);
  // Neighbours closer than maxBondDistance.
  int actualNumNeighbors(int atom);
  double ValenceSumPotential(int atom);
  // The pair energy of two atoms by the first matching entry of the chemical
  // bond table (either order; none: 0): w ((r0/r)^12 - 2 (r0/r)^6), r the
  // distance across the beam unless the entry asks for the 3-D one.
  double ChemicalBondEnergy(int i, int j, const TVector* positions);
  // The change of the energy by the pending trial (mTrialGroup moved by
  // mTrialValues, already applied): the energy of the moved atoms and their
  // neighbours after the move less before it, on lists right for both. For
  // a one-atom group it equals the change of the whole-structure energy.
  double changeInBondingPotential();
  double deltaLennardJonesPotential();
  double deltaTersoffPotential();
  double deltaLennardJonesTersoffPotential();
  // The allowed change of the type (0 for a type outside 0 .. 2).
  double allowedBondingChange() const;
  // The type's allowed change is greater than mDeltaBondEnergy (a type
  // outside 0 .. 2 is refused); |mDeltaValenceEnergy| is within its limit.
  bool acceptChangeInBondingPotential() const;
  bool acceptChangeInBondValenceSum() const;
  // The lists are made anew at the next evaluation.
  void DiscardNeighborLists();

  // ---- energy minimisation (analysis/refinement/RefinementEnergies.cpp) ----
  // By mBondingPotentialType: 0 the pair energy of the chemical bond table,
  // 1 Tersoff with an x-y restraint of force constant k towards the start,
  // 2 Tersoff inside the five groups of 748, 60, 60, 60 and 60 atoms and
  // Lennard-Jones between them (other layouts refused with a message); each
  // minimises energy plus restraint and leaves every atom at its relaxed
  // position in [0, 1). False when refused or stopped.
  bool minimizeBondingEnergy(double k);
  bool minimizeLennardJonesBondingEnergies();
  bool minimizeTersoffBondingEnergies(double k);
  bool minimizeLennardJonesTersoffBondingEnergies(double k);

  // ---- trial moves (analysis/refinement/RefinementTrials.cpp) ----
  // The matching energy of the working image (chi-square parameter count 3
  // per group) and the constraint energies at the start of a run.
  float CalculateInitialMatchingEnergy(TImage* experimental, TImage* deviation, TImage* working);
  // The measure of fittingMethod of an image against the experimental one
  // over mComparisonRect, with the chi-square parameter count.
  float MatchingEnergy(TImage* experimental, TImage* image, TImage* deviation, int parameterCount);
  // The largest move of a trial at the current temperature: maxAmplitude at
  // the start temperature falling linearly to a fifth of it at the end.
  float DisplacementBound() const;
  // Draws the changes of one trial of the group (x, y, z fractional, B,
  // occupancy) under the flags of its first atom.
  void ModifyStructure(int group, float* dx, float* dy, float* dz, float* dB, float* dOcc);
  // Applies the changes to the group's atoms (each under its own flags),
  // keeping their old values; coordinates wrapped into [0, 1], B and
  // occupancy at least 0. Under symmetry on the basis, and the specimen
  // regenerated.
  void ReplaceStructureWithNew(int group, float dx, float dy, float dz, float dB, float dOcc);
  // Undoes the last ReplaceStructureWithNew exactly and restores the
  // accepted potential; under symmetry the basis of the last accepted
  // structure comes back and the specimen is regenerated from it.
  void RewindStructure(int group, float dx, float dy, float dz, float dB, float dOcc);
  // Re-simulates the trial structure, measures it and decides; accepted,
  // the working image becomes the trial image. A stop found during the
  // re-simulation rejects the trial.
  bool AcceptNewStructure(TImage* experimental, TImage* deviation, TImage* calculated, TImage* working,
                          TRect* local);
  // After a minimisation: the whole potential, the image and the matching
  // energy of the structure as it now is, made the accepted ones.
  void computeImageWithUpdatedStructure(TImage* experimental, TImage* deviation, TImage* calculated,
                                        TImage* working);
  // The measure over a pixel rectangle of the experimental image (no
  // deviation image); 0 for relative entropy.
  double localImageMatch(TImage* experimental, TImage* trial, TRect* rect);
  // mCurrentSparseImage with a new sparse patch of the image inside the
  // rectangle (electrons in proportion to its area). Caller owns.
  TImage* createLocalSparseImage(TImage* image, double count, TRect* rect);
  // The pixel rectangle of the experimental image around the group's atoms
  // (a square of mLocalAreaSide per atom), clipped to the image.
  TRect GroupRectangle(int group, const TImage* experimental);

  // The group's atoms as they were before the pending trial (group order),
  // for the undo and the incremental potential; mTrialOldGroup -1 when none.
  int32_t mTrialOldGroup = -1;
  std::vector<TAtom> mTrialOldAtoms;
  // Neighbour lists of the bonding energies.
  BondingNeighborList mPairNeighbors, mTersoffNeighbors;

  // ---- files (analysis/refinement/StructureRefinementFiles.cpp) ----
  // Writes the refined structure as a structure text file: a name without
  // "/" goes into mOutputDirectory, an empty one is asked for; a suffix
  // other than "at" gives name.at and, with a PDB model, name.pdb after it.
  // False, after a message, when the file could not be written (the old one
  // is kept); false without one when the question was cancelled.
  bool save(const QString& name);
  // Replaces the model by the structure file at the path (empty: asked for);
  // "Error Reading the input file" and false when it cannot be read.
  bool open(const QString& path);
  // Makes the image file the program-wide experimental image (shown when
  // show is not 0; otherwise this refinement keeps it); a file that cannot
  // be read leaves the previous image. True when an image was read.
  bool openImage(const QString& path, int show);
  // A copy of the final image of the last run, "Final Image", shown.
  void showFinalImage();
  // The refined structure as a new document in a structure display window.
  void showFinalStructure();

  // ---- the run (analysis/refinement/RefinementRun.cpp) ----
  // The annealing run against the experimental image: the settings asked
  // for first when askSettings, a progress window when showProgress. False
  // when the settings were cancelled, a check refused the run or the first
  // simulation failed (after a message); true when the cycles ran.
  bool execute(bool askSettings, bool showProgress);
  // The script's run: every atom of an active element chosen when
  // mRefineAllAtoms, the list rebuilt, then execute(false, showProgress);
  // false without a group.
  bool run(bool showProgress);
  // The refinement's structure as a new document in a display window.
  void display();

  // ---- settings exchange with gStructureRefinement ----
  // Takes the global's settings when it names the same structure file
  // (exact comparison) and its refinement list fits this structure.
  bool loadRefinementParameters();
  // The global becomes a copy of this record.
  void saveRefinementParameters();

  RefinementOwned<PDBStructure> mPDBStructure = NoRefinementObject<PDBStructure>();
  bool mIncludeImageComparison = true;
  bool mIncludeBondDistances = false;
  bool mCalculateBondStrengths = false;
  bool mIncludeBondValenceSum = false;
  bool mUseSymmetryElements = false;
  bool mCreateLogFile = false;
  bool mCreateMovieFile = false;
  bool mModifyOneByOne = false;
  bool mActiveBondStrengths = false;
  bool mShowFinalStructure = false;
  bool mRunEnergyMinimization = false;
  bool mUseStartingSparseImage = false;
  bool mRecalculateSparseImage = true;
  bool mStopRequested = false;
  float mImageSampling = 0.0f;
  double mBondValenceWeight = 0.01;
  double mImageComparisonWeight = 1.0;
  double mPreviousBondEnergy = -1.0;
  double mPreviousValenceEnergy = -1.0;
  double mAcceptedMatchingEnergy = -1.0;
  // The weighted bond-valence deviation of the last evaluation (before the
  // bond-valence weight).
  double mBondValenceEnergy = -1.0;
  double mBondDistanceEnergy = -1.0;
  double mReferenceMatchingEnergy = 10000.0;
  double mDeltaBondEnergy = 0.0;
  double mDeltaValenceEnergy = 0.0;
  double mMatchingEnergy = 0.0;
  double mCutoffImageMatchingEnergy = 1.0;
  FRect mComparisonRect = RelaxationParamRecord::WholeRect();
  uint32_t mTimeBetweenFrames = 1;
  // The atomic numbers that may move, one entry per run of equal numbers of
  // the view's atoms; entries from mNumActiveElements on are unused.
  int32_t mNumActiveElements = 0;
  std::vector<int32_t> mActiveElementNumber;
  QString mTimeStamp;
  QString mOutputDirectory;
  // The refined basis and the operators (4 x 4, fractional) that expand it.
  // The projected crystal view replaces both when it reduces a structure by
  // its symmetry (the operators then in the specimen's basis).
  std::vector<TAtom> mRefinedBasisAtoms;
  std::vector<TMatrix> mSymmetryOperators;
  // The atoms that moves change (not owned) and the copy SaveBasis keeps.
  int32_t mNumBasisAtoms = 0;
  TAtom* mBasis = nullptr;
  std::vector<TAtom> mSavedBasis;
  float mTrialValues[5] = {0, 0, 0, 0, 0};  // x, y, z, B, occupancy
  int32_t mTrialGroup = 0;
  bool mRefineAllAtoms = true;
  RefinementList mRefinementList;
  uint8_t mRefinementFlags = kRefineX | kRefineY | kRefineZ;
  uint8_t mCurrentGroupFlag = 0;  // flags of the group being changed
  QList<BondStrengthRecord> mBondStrengthList;
  RelaxationParamRecord mRelaxationParams;
  ChemicalBondData mChemicalBondData;
  bool mSparseImage = false;
  bool mSmoothImage = false;
  double electronCount = 1000000.0;
  double mFrequencyCutoff = 1.5;
  TImage* mExperimentalImage = nullptr;  // the run's copy, handed on by the run
  // An experimental image openImage read without showing it.
  RefinementOwned<TImage> mUnshownExperimentalImage = NoRefinementObject<TImage>();
  RefinementOwned<TImage> mStandardDeviationImage = NoRefinementObject<TImage>();
  RefinementOwned<TImage> mStartingSparseImage = NoRefinementObject<TImage>();
  int32_t mBondingPotentialType = 0;  // 0 Lennard-Jones, 1 Tersoff, 2 both
  bool mUseTershoffPotential = false;
  double mMaxAllowedChangeInTershoffPotential = 1.5;
  double mMaxAllowedChangeInLenardJonesPotential = 3.0;
  double mMaxAllowedChangeInPairPotential = 3.0;
  double mMaxAllowedChangeInBondValenceSum = 3.0;
  double mStartingForceConstant = 10.0;
  double mDeltaForceConstant = 10.0;
  int32_t mDeltaForceCycleIncrease = 1;
  double mLocalMatchEnergy = 0.0;
  double mNewLocalMatchEnergy = 0.0;
  bool mUseLocalImageMatch = false;
  double mLocalAreaSide = 3.0;
  bool mRunMolecularEnergyMinimization = false;
  int32_t mNumAlowedSuccessiveIncreaseInRunningAverage = 3;
  int32_t mNumMaximumCycles = 4;
  bool useRefineTagGroups = false;
  bool keepAtLeastOneBond = true;
  int32_t numBondsToMaintain = 1;
  double maxBondDistance = 2.5;
  QString mStructureFileName;
  RefinementOwned<TImage> mFinalImage = NoRefinementObject<TImage>();
  RefinementOwned<TImage> mCurrentSparseImage = NoRefinementObject<TImage>();
  RefinementOwned<CCrystal> mCrystalView = NoRefinementObject<CCrystal>();
  RefinementOwned<TRefinementSimulation> mRefinementSimulation = NoRefinementObject<TRefinementSimulation>();
  TRefinementSpecimen* mSpecimen = nullptr;  // the refinement simulation's

  // The specimen's atomic numbers as the active elements, one entry per run
  // of equal numbers in the specimen's atom order.
  void SetActiveElementsFromSpecimen();

private:
  void copySettingsFrom(const TStructureRefinement& other);
  void copySharedSettings(const TStructureRefinement& other);
};
