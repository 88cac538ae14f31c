#pragma once

#include "core/numeric/Vectors.h"
#include "crystal/TCrystal.h"
#include "simulation/specimen/TAtomicSite.h"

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

// The crystal as a simulation sees it: its own crystal state is the
// crystal's content in a cell whose c edge runs along the zone axis and whose
// a and b edges span the projected plane.
class TSpecimen : public TCrystal {
public:
  explicit TSpecimen(TCrystal* crystal);
  ~TSpecimen() override;
  TSpecimen(const TSpecimen&) = delete;
  TSpecimen& operator=(const TSpecimen&) = delete;

  // Groups the unit-cell atoms into sites: a fully occupied atom opens its
  // own site; a partially occupied one joins the first open site within
  // 1e-5 per coordinate, or opens one.
  void CreateAtomSites();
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

  TCrystal* mCrystal;  // not owned
  bool mReciprocalZone = false;
  int mNumSlices = 1;
  bool mUse3DPotential = false;
  bool mFull3DUnitCell = false;
  double mTolerance = 1e-7;
  // Cartesian edges (Å): c along z, a in the x-z plane.
  TVector mCellA, mCellB, mCellC;
  // Columns: the new reciprocal axes in the crystal's reciprocal basis.
  TMatrix mLatticeTransform{1.0};
  // Crystal fractional coordinates to specimen fractional coordinates.
  TMatrix mCoordinateTransform{1.0};
  // Rows: the new edges a', b', c' in crystal lattice coordinates.
  TMatrix mCellVectors{1.0};
  bool mMonoLayer = false;
  bool mMonoLayerBoundsSet = false;
  float mMonoLayerSize[3] = {0.0f, 0.0f, 0.0f};  // box edges X, Y, Z (Å)
  float mMonoLayerRotX = 0.0f, mMonoLayerRotY = 0.0f;  // degrees
  // Rows x, y, z: column 0 carried along, columns 1 and 2 the parts of the
  // projected extent the box reaches below and above its centre.
  TMatrix mMonoLayerBounds = DefaultMonoLayerBounds();
  TAtomicSite* mAtomSites = nullptr;  // one slot per unit-cell atom, owned
  int mNumAtomSites = 0;

  static TMatrix DefaultMonoLayerBounds();

private:
  void setBoxCell(float x, float y, float z);
  void finishMonoLayer();
  void copyCrystalCell();
  void setCartesianEdges();
  void keepCrystalCell();
  void finishAtoms();
};
