#pragma once
// TQuorixDataRec: the flat record of one structure and the parameters of its
// simulation, in the units of the structure text file (lengths in Å, angles
// in degrees, Cs in mm, divergence in mrad, voltage in kV). Readers fill it;
// the crystal (TCrystal(TQuorixDataRec*)), the specimen, the microscope and
// the simulation are then built from it. The structure document keeps a
// record only while it is being constructed.
//
// The record owns its atom array and the three Pendellösung index arrays;
// the stacking information of a layered specimen is handed over to the
// layered simulation and is never deleted here. Copies are deep.
//
// Interface thread only.

#include <QString>
#include <cstdint>

#include "core/numeric/Vectors.h"
#include "crystal/Atoms.h"

class PDBStructure;
class TCrystalStructureData;
class TStackingInfo;

// Where a record is read from (TQuorixDataRec(char*, ...) and
// TQuorixDataRec(QString&, ...)).
enum CrystalInputFileType : int32_t {
  kStructureTextInput = 0,  // the system's structure text file (.at)
  kXYZInput = 1,
  kCIFInput = 2,
  kNewRecordInput = 3,
};

constexpr int kMaxRecordSymops = 200;
constexpr int kSymopTextSize = 64;       // 63 characters and the terminator
constexpr int kMicroscopeNameSize = 32;  // 31 characters and the terminator
constexpr int kRecordTitleSize = 256;

struct TQuorixDataRec {
  explicit TQuorixDataRec(bool layered = false);
  // The whole file in memory, NUL-terminated: kind 0 reads a structure text
  // file, kind 1 an XYZ file, kind 3 gives the defaults (CIF files, kind 2,
  // are read from their path: the QString form below).
  TQuorixDataRec(char* text, CrystalInputFileType kind);
  // A record made from a PDB structure: P 1, the CRYST1 cell or a box around
  // the atoms, the atoms in fractional coordinates. Invalid when the
  // structure is null or holds no atoms.
  explicit TQuorixDataRec(const PDBStructure* structure);
  // Kind 2 reads the CIF file at path (InitializeFromCIFFile); any other
  // kind gives the defaults.
  TQuorixDataRec(QString& path, CrystalInputFileType kind);
  TQuorixDataRec(const TQuorixDataRec& other);
  TQuorixDataRec& operator=(const TQuorixDataRec& other);
  ~TQuorixDataRec();

  // Every field to its default; the stacking pointer becomes a new empty
  // stacking record when layered (through the hook below), else null.
  void Initialize(bool layered);
  void InitializeFromEMSFile(char*) { Initialize(false); }
  // The record reader of the structure text file (StructureTextFile.cpp).
  // Re-initialises the record; valid tells whether the text was read.
  void InitializeFromQuorixStructureFile(char* text);
  // The record reader of XYZ files (XYZStructureFile.cpp).
  void InitializeFromXYZFile(char* text);
  // The record reader of CIF files (CrystalFromCif.cpp): re-initialises the
  // record and takes the cell, group, operator texts and atoms of the first
  // block with atom sites, as TCrystalStructureData reads them. A refused
  // file leaves valid false and "file: reason" in the log. The bool is not
  // used.
  void InitializeFromCIFFile(QString& path, bool);
  // Cell, group, operator texts (blanks left out) and atoms (basis, then
  // attached hydrogens) of a structure read; false with the reason, and the
  // record untouched, when they do not fit it (at most kMaxRecordSymops
  // texts of kSymopTextSize - 1 characters).
  bool TakeStructure(const TCrystalStructureData& data, QString* reason);

  // Replaces the atom array by count default atoms (count >= 0).
  void AllocateAtoms(int32_t count);
  // Replaces the Pendellösung arrays by count zeroed entries each.
  void AllocatePendellosung(int16_t count);
  // Releases the atom and Pendellösung arrays (not the stacking record).
  void ReleaseArrays();

  bool layered = false;
  bool valid = true;
  char title[kRecordTitleSize];
  int16_t spaceGroup = 1;
  bool hexagonal = false;     // rhombohedral group on hexagonal axes ("-h")
  bool secondOrigin = false;  // second origin choice ("-2")
  float a = 4.0f, b = 4.0f, c = 4.0f;
  float alpha = 90.0f, beta = 90.0f, gamma = 90.0f;
  float gMax = 2.0f;             // 1/Å
  bool reciprocalZone = false;   // zone given in reciprocal-lattice indices
  double zoneValues[4] = {0, 0, 1, 0};  // as read; the fourth for hexagonal axes
  TVector zoneDirection{0.0, 0.0, 1.0, 0.0};
  int16_t numSymops = 1;
  int16_t numSlices = 1;
  int16_t full3DUnitCell = 0;
  int16_t slicingCounts[2] = {0, 0};
  int32_t numAtoms = 1;
  int32_t numAtomTypes = 1;  // as TCrystalObject::mNumAtomTypes
  TAtom* atoms = nullptr;  // numAtoms entries; siteIndex holds the row read
  float astig2 = 0.0f;     // Å
  TStackingInfo* stacking = nullptr;  // not owned
  float astig2Angle = 0.0f;  // degrees
  float astig3 = 0.0f, astig3Angle = 0.0f;
  float furtherAberration = 0.0f, furtherAberrationAngle = 0.0f;
  float coma = 0.0f, comaAngle = 0.0f;
  char microscopeName[kMicroscopeNameSize];
  float voltage = 300.0f;     // kV
  float cs = 0.6f;            // mm
  float cs5 = 0.0f;           // mm
  float divergence = 0.2f;    // mrad, convergence semi-angle
  float spreadOfFocus = 20.0f;  // Å
  float laueCentre[2] = {0.0f, 0.0f};  // h, k
  float thickness[3] = {100.0f, 100.0f, 0.0f};  // start, end, step (Å)
  bool pendellosung = false;
  int16_t numPendellosung = 0;
  int16_t* pendellosungH = nullptr;
  int16_t* pendellosungK = nullptr;
  int16_t* pendellosungL = nullptr;
  float defocus[3] = {-600.0f, -600.0f, 0.0f};  // start, end, step (Å)
  float innerAperture = 0.0f;  // 1/Å
  float outerAperture = 2.0f;  // 1/Å
  float apertureCentre[2] = {0.0f, 0.0f};   // h, k
  float opticAxisCentre[2] = {0.0f, 0.0f};  // h, k
  float phasePlateShift = 0.0f;         // units of π
  float phasePlateInnerRadius = 0.01f;  // 1/Å
  float phasePlateOuterRadius = 0.01f;  // 1/Å
  int16_t phasePlateArms = 0;
  float armWidth = 0.01f;
  float armAngles[4] = {0.0f, 90.0f, 180.0f, 270.0f};  // degrees
  int16_t phasePlateActive = 0;
  int16_t strongCentralBeam = 0;
  char symopTexts[kMaxRecordSymops][kSymopTextSize];
  int16_t calculationState = 1;
  float vibration[3] = {0.0f, 0.0f, 0.0f};  // sigma a, sigma b (Å), angle (degrees)
  int32_t absorptionMode = 1;  // 1 none, 2 one parameter, 3 three parameters
  float absorptionParameter = 0.0f;
  float absorptionParameters[3] = {0.0f, 0.0f, 0.0f};
  bool absorptionOn = false;
  int16_t monoLayer = 0;
  float minLensIntensity = 8.0f;
  TMatrix monoLayerBounds{1.0};
  bool boundsDefined = false;
  float monoLayerDimensions[5] = {4.0f, 4.0f, 4.0f, 0.0f, 0.0f};

private:
  void clear();
  void copyFrom(const TQuorixDataRec& other);
};

// The default mono-layer bounds of a record: the identity with the first
// three elements of rows 0 to 2 set to (0.5, 0.75, 0.75), (0.5, 0.75, 0.75)
// and (0.6, 0.6, 0.6).
TMatrix DefaultRecordMonoLayerBounds();

// Makes the empty stacking record of a new layered record. The layered
// simulation installs it; without it a layered record has no stacking.
using StackingInfoMaker = TStackingInfo* (*)();
void SetStackingInfoMaker(StackingInfoMaker maker);
