#include "tests/simulation/relaxation/RelaxationTestSupport.h"

#include <cmath>
#include <random>

#include "tests/crystal/CrystalTestSupport.h"

CellSpecimen MakeCellSpecimen(const std::vector<AtomAt>& atoms, double edge) {
  std::vector<BasisSite> basis;
  for (const AtomAt& a : atoms)
    basis.push_back(BasisSite{a.element, 0.5 + a.x / edge, 0.5 + a.y / edge, 0.5 + a.z / edge, 1.0, 0.5});
  CellSpecimen s;
  s.edge = edge;
  s.crystal.reset(MakeCrystal(edge, edge, edge, 90, 90, 90, 1, false, basis));
  s.specimen = std::make_unique<TSpecimen>(s.crystal.get());
  return s;
}

std::vector<TVector> CentredPositions(CellSpecimen& s) {
  std::vector<TVector> out;
  for (int i = 0; i < s->mNumAtoms; ++i) {
    const TAtom& a = s->mAtoms[i];
    out.push_back(TVector{(a.x - 0.5) * s.edge, (a.y - 0.5) * s.edge, (a.z - 0.5) * s.edge, 0.0});
  }
  return out;
}

std::vector<AtomAt> RandomCarbonCluster(unsigned seed, int count, double box, double closest) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-box / 2, box / 2);
  for (;;) {
    std::vector<AtomAt> atoms;
    int attempts = 0;
    while (int(atoms.size()) < count && attempts++ < 10000) {
      const AtomAt p{"C", u(rng), u(rng), u(rng)};
      bool apart = true;
      for (const AtomAt& q : atoms)
        apart = apart && std::hypot(p.x - q.x, p.y - q.y, p.z - q.z) >= closest;
      if (apart) atoms.push_back(p);
    }
    bool inBand = false;
    for (size_t i = 0; i < atoms.size(); ++i)
      for (size_t j = i + 1; j < atoms.size(); ++j) {
        const double r = std::hypot(atoms[i].x - atoms[j].x, atoms[i].y - atoms[j].y, atoms[i].z - atoms[j].z);
        inBand = inBand || (r > 1.81 && r < 2.09);
      }
    if (int(atoms.size()) == count && inBand) return atoms;
  }
}
