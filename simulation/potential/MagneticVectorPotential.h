#pragma once
// The beam component A_z of the magnetic vector potential of the specimen's
// magnetic atoms (a diagnostic: the maps are shown, never added to the
// electrostatic potential). Each magnetic element has a radial function of
// five terms,
//   f(r) = sum_k a[k] / (r^p_k + b[k]),  p = 3, 3.5, 4, 4.5, 5  (T, r in Å),
// and an atom with moment direction m contributes A_z = (m_x y - m_y x) f(r)
// (T·Å) at (x, y, z) from its centre, within the sphere inscribed in its
// element volume. The parameters come from a text table: one header line,
// then per element "symbol a0 b0 a1 b1 a2 b2 a3 b3 a4 b4 A B".

#include <QString>

#include "core/numeric/Vectors.h"

class TArray;
class TArray3D;
class TImage3D;
class TSpecimen;
struct TAtom;

struct MagneticParameters {
  char symbol[8] = {};  // at most 7 characters
  double a[5] = {};     // numerators, T·Å^p
  double b[5] = {};     // constants, Å^p
  double A = 0.0;       // T·Å, kept but not used
  double B = 0.0;       // T, kept but not used
};

constexpr int kMaxMagneticElements = 25;
// The compiled-in table. It has no element lines: no parameters are
// available for any element yet.
inline const QString kMagneticParameterResource = QStringLiteral(":/Datafiles/ParametrizedMagneticVectorPotential.txt");

// Reads the table at the path into room for kMaxMagneticElements records;
// *count gets the number read. False when the file cannot be opened (after a
// message) or at the first line that does not hold 13 fields; the records
// before such a line stay. Blank lines are skipped.
bool loadMagneticVectorPotentialParameters(MagneticParameters* table, int* count,
                                           const QString& path = kMagneticParameterResource);

// The program's table, loaded from the resource on first use and kept for
// the run.
struct MagneticParameterTable {
  MagneticParameters records[kMaxMagneticElements];
  int count = 0;
};
const MagneticParameterTable& magneticVectorPotentialParameters();
// Replaces the program's table by the records of the file (whatever could be
// read of it); the result of the reading.
bool UseMagneticParameterFile(const QString& path);

// Index in the program's table of the atom's element (symbols compared
// ignoring case), or -1.
int hasMagneticPotential(const TAtom* atom);
int MagneticElementIndex(const QString& symbol);

// f(r) of a record (T).
double MagneticRadialFunction(const MagneticParameters& record, double r);

// Fills the real volume (its voxel sizes samplingX, Y, Z in Å) with A_z of
// one atom of the table's element at the volume's centre (width/2, height/2,
// depth/2), for the moment direction. Voxels at or beyond the largest sphere
// about the centre that fits in the volume are zero.
void magneticVectorPotential(int index, TVector moment, TImage3D* volume);

// Shows the two maps of the specimen's magnetic vector potential for the
// in-plane moment (cos 45°, sin 45°, 0) on the grid nx x ny (x nz) through
// the image-display hook: the beam-averaged map as an image of a/nx by b/ny
// Å pixels, the 3-D map as a stack of its planes. With no parameters in the
// table it says so in the log instead of showing zero maps. The potential
// driver calls it when the Option key is held.
void ShowMagneticVectorPotentialMaps(TSpecimen* specimen, int nx, int ny, int nz);
