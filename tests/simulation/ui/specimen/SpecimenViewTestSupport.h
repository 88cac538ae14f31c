#pragma once
// Specimens for the projected-view tests: a crystal and its specimen along a
// zone (the three-dimensional zone cell when asked), and a few structures.

#include <memory>
#include <vector>

#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/specimen/CCrystal.h"
#include "tests/crystal/CrystalTestSupport.h"

struct SpecimenCase {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
};

// The specimen of the crystal (taken over) along zone; full3D gives the cell
// that repeats along the beam (a whole-numbered supercell of the crystal's).
SpecimenCase MakeSpecimen(TCrystal* crystal, TVector zone = TVector{0, 0, 1, 0}, bool full3D = false);

TCrystal* Silicon();    // Fd-3m, a = 5.431 A
TCrystal* RockSalt();   // Fm-3m, a = 5.64 A
TCrystal* Rutile();     // P4_2/mnm, a = 4.594, c = 2.959 A
// A P 1 crystal of the given cell (A, degrees) and atoms.
TCrystal* PlainCrystal(double a, double b, double c, double gamma, const std::vector<BasisSite>& atoms);

// The drawing-area point of a position in cell units.
QPoint AreaPoint(CCrystal& view, double x, double y, double z);
