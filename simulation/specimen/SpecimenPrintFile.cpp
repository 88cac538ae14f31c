// The specimen's section of the potential report.

#include <QString>

#include <algorithm>

#include "core/numeric/NumericHelpers.h"
#include "simulation/specimen/PrintFile.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

constexpr int kListedAtoms = 100;

void writeMatrix(const TMatrix& m) {
  for (int row = 0; row < 3; ++row)
    WritePrintText(QString::asprintf("   %6.3f  %6.3f  %6.3f\n", m(row, 0), m(row, 1), m(row, 2)));
}

} // namespace

void TSpecimen::WritePrintFile() {
  if (!gPrintFile) return;
  if (mHexagonalZone) {
    WritePrintText(QString::asprintf("Zone Axis = [%d,%d,%d,%d]\n", inear(float(mZoneAxis4.x)), inear(float(mZoneAxis4.y)),
                                     inear(float(mZoneAxis4.z)), inear(float(mZoneAxis4.t))));
    WritePrintText(QString::asprintf("Non-Hexagonal Zone Axis = [%d,%d,%d]\n", inear(float(mZoneAxis.x)),
                                     inear(float(mZoneAxis.y)), inear(float(mZoneAxis.z))));
  } else {
    WritePrintText(QString::asprintf("Zone Axis = [%d,%d,%d]\n", inear(float(mZoneAxis.x)), inear(float(mZoneAxis.y)),
                                     inear(float(mZoneAxis.z))));
  }
  WritePrintText("Lattice constants are :\n");
  WritePrintText(QString::asprintf("A = %.4f A,   B = %.4f A,   C = %.4f A\n", mA, mB, mC));
  WritePrintText(QString::asprintf("GAMMA = %.2f Degrees\n\n", double(float(mGamma) * float(180.0 / 3.14159265358979323846))));
  WritePrintText("Reciprocal Space:\n");
  WritePrintText(QString::asprintf("AST = %.4f, BST = %.4f, CST = %.4f\n", mAStar, mBStar, mCStar));
  WritePrintText(QString::asprintf("\nVolume of the new unit cell: %f\n\n", mVolume));
  WritePrintText("\n ------ Lattice Transformation Matrix X' = TX ---------\n\n");
  writeMatrix(mCellVectors);
  WritePrintText("\n\n ------ Coordinate/hkl Transformation Matrix ---------\n\n");
  writeMatrix(mCoordinateTransform);

  WritePrintText("\n\n ------ Parameter fit for the electron formfactors ------- \n");
  const int types = std::min<int>(mNumAtomTypes, mNumFactorRecords);
  auto typeLine = [&](int t) {
    WritePrintText(QString::asprintf("\n Atom Type # %d  Name: %s", t + 1, mTypeNames ? mTypeNames[t] : ""));
  };
  auto pairLine = [](int k, float a, float b) { WritePrintText(QString::asprintf("\n A%d: %7.4f    B%d: %7.4f", k, a, k, b)); };
  if (mUseElectronScatteringParameters) {
    WritePrintText(" ------ using electron scattering factor fits ------- \n");
    for (int t = 0; t < types && mElectronFactors; ++t) {
      typeLine(t);
      for (int k = 0; k < 4; ++k) pairLine(k + 1, mElectronFactors[t].a[k], mElectronFactors[t].b[k]);
    }
  } else {
    const int pairs = mUse5ParameterXRayFit ? 5 : 4;
    WritePrintText(mUse5ParameterXRayFit ? " ------ using 11 parameter x-ray scattering factor fits ------- \n"
                                         : " ------ using 9 parameter x-ray scattering factor fits ------- \n");
    for (int t = 0; t < types && mXRayFactors; ++t) {
      typeLine(t);
      for (int k = 0; k < pairs; ++k) pairLine(k + 1, mXRayFactors[t].a[k], mXRayFactors[t].b[k]);
      WritePrintText(QString::asprintf("\n C : %7.4f", mXRayFactors[t].c0));
    }
  }

  WritePrintText("\n\n --- Atom positions are as listed ------ \n\n");
  if (mNumAtoms > kListedAtoms) WritePrintText("Only the first 100 Atom positions are  listed \n");
  for (int i = 0; i < std::min<int>(mNumAtoms, kListedAtoms); ++i) {
    const TAtom& atom = mAtoms[i];
    WritePrintText(QString::asprintf(" %d %s z=%d %f %f %f %f %f \n", i + 1, atom.symbol ? atom.symbol : "",
                                     int(atom.atomicNumber), atom.x, atom.y, atom.z, atom.debyeWaller, atom.occupancy));
  }
  WritePrintText(QString::asprintf("\n\n The unit cell contains %d atoms\n\n", int(mNumAtoms)));
  WritePrintText(QString::asprintf("\n\n The x-axis is divided into  %d intervals of length %.4f A", int(mNx),
                                   mNx > 0 ? mA / mNx : 0.0));
  WritePrintText(QString::asprintf("\n The y-axis is divided into %d intervals of length %.4f A", int(mNy),
                                   mNy > 0 ? mB / mNy : 0.0));
  WritePrintText(QString::asprintf("\n The calculation extends out to %.2f reciprocal Angstrom", double(mGMax)));
  WritePrintText(QString::asprintf("\n The unit cell is divided into %d slices of thickness %.2f A\n", int(mNumSlices),
                                   mNumSlices > 0 ? mC / mNumSlices : 0.0));
}
