#pragma once
// Specimens of a few atoms for the interatomic-energy and relaxation tests:
// a P 1 crystal with a large cubic cell holding the atoms at the Cartesian
// positions given (A, about the cell centre), and its specimen.

#include <memory>
#include <vector>

#include "core/numeric/Vectors.h"
#include "simulation/specimen/TSpecimen.h"

struct AtomAt {
  const char* element;
  double x, y, z;  // A from the cell centre
};

struct CellSpecimen {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  double edge = 0.0;
  TSpecimen* operator->() { return specimen.get(); }
  TSpecimen& operator*() { return *specimen; }
};

CellSpecimen MakeCellSpecimen(const std::vector<AtomAt>& atoms, double edge = 40.0);

// The Cartesian positions of the specimen's atoms (A, about the cell centre).
std::vector<TVector> CentredPositions(CellSpecimen& s);

// Carbon atoms at random in a small box, no two closer than `closest`, with
// at least one pair inside the Tersoff cut-off band (1.8 to 2.1 A).
std::vector<AtomAt> RandomCarbonCluster(unsigned seed, int count, double box = 3.0, double closest = 1.3);
