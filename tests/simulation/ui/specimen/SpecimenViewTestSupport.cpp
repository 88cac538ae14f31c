#include "tests/simulation/ui/specimen/SpecimenViewTestSupport.h"

#include <QApplication>

namespace {

// Painting text needs the font database of a GUI application, the test
// widget an application of widgets.
void EnsureGuiApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_specimen_view";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // kept to the end of the process
}

}  // namespace

SpecimenCase MakeSpecimen(TCrystal* crystal, TVector zone, bool full3D) {
  EnsureGuiApplication();
  SpecimenCase made{std::unique_ptr<TCrystal>(crystal), std::make_unique<TSpecimen>(crystal)};
  if (full3D) {
    made.specimen->mNumSlices = 2;
    made.specimen->mUse3DPotential = true;
  }
  made.specimen->CreateSpecimenUnitCell(zone);
  return made;
}

TCrystal* Silicon() { return MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}); }

TCrystal* RockSalt() {
  return MakeCrystal(5.64, 5.64, 5.64, 90, 90, 90, 225, false, {{"Na", 0, 0, 0}, {"Cl", 0.5, 0.5, 0.5}});
}

TCrystal* Rutile() {
  return MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false, {{"Ti", 0, 0, 0}, {"O", 0.3053, 0.3053, 0}});
}

TCrystal* PlainCrystal(double a, double b, double c, double gamma, const std::vector<BasisSite>& atoms) {
  return MakeCrystal(a, b, c, 90, 90, gamma, 1, false, atoms);
}

QPoint AreaPoint(CCrystal& view, double x, double y, double z) {
  const QPointF p = view.VectorToPoint(TVector{x, y, z, 0.0});
  return QPoint(int(p.x()), int(p.y()));
}
