#include "tests/crystal/CrystalTestSupport.h"

#include <QFile>

#include "tests/support/TestPaths.h"

int InitQuorinResources();

void EnsureCrystalResources() {
  static const bool loaded = [] {
    InitQuorinResources();
    LoadAtomData();
    LoadElectronScatteringFactors();
    LoadXRayScatteringFactors();
    return true;
  }();
  (void)loaded;
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

void SetBasis(TCrystal& crystal, const std::vector<BasisSite>& basis) {
  delete[] crystal.mBasisAtoms;
  crystal.mNumBasisAtoms = int(basis.size());
  crystal.mBasisAtoms = new TAtom[basis.size()];
  for (size_t i = 0; i < basis.size(); ++i) {
    TAtom& atom = crystal.mBasisAtoms[i];
    setChemicalSymbolAndTag(&atom, basis[i].element);
    SetCovalentRadiusAndColor(&atom);
    atom.x = basis[i].x;
    atom.y = basis[i].y;
    atom.z = basis[i].z;
    atom.occupancy = basis[i].occupancy;
    atom.debyeWaller = basis[i].debyeWaller;
  }
}

TCrystal* MakeCrystal(double a, double b, double c, double alpha, double beta, double gamma, int group, bool second,
                      const std::vector<BasisSite>& basis) {
  EnsureCrystalResources();
  auto* crystal = new TCrystal;
  crystal->mA = a;
  crystal->mB = b;
  crystal->mC = c;
  crystal->mAlpha = alpha * M_PI / 180.0;
  crystal->mBeta = beta * M_PI / 180.0;
  crystal->mGamma = gamma * M_PI / 180.0;
  SetBasis(*crystal, basis);
  crystal->mSecondSetting = second;
  crystal->mSpaceGroup = int16_t(group);
  crystal->AssembleSpacegroup(int16_t(group));
  crystal->Update();
  return crystal;
}

QStringList FixtureLines(const QString& name) {
  QFile file(SourceTreePath("tests/crystal/fixtures/" + name));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}
