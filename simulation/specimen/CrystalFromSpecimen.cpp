// The crystal made from a specimen: the atoms of the specimen's cell (a
// crystal along its zone axis) as a P 1 crystal in that cell, without a
// second expansion. The structure document of a structure refinement makes
// its crystal this way. Built here, since the crystal library lies below
// the specimen's.
#include <QWidget>

#include "crystal/TCrystal.h"
#include "simulation/specimen/TSpecimen.h"

TCrystal::TCrystal(TSpecimen* specimen, QWidget* displayWidget) : TCrystal() {
  if (!specimen) throw "There is no specimen to make a crystal of";
  const TCrystal& s = *specimen;
  const int n = s.mNumAtoms;
  if (n <= 0 || !s.mAtoms) throw "The specimen has no atoms in its cell";
  mUseElectronScatteringParameters = s.mUseElectronScatteringParameters;
  mUse5ParameterXRayFit = s.mUse5ParameterXRayFit;
  mA = s.mA, mB = s.mB, mC = s.mC;
  mAlpha = s.mAlpha, mBeta = s.mBeta, mGamma = s.mGamma;

  // The basis: the specimen's cell atoms, each carrying the read order of
  // the crystal's basis atom it was made from.
  delete[] mBasisAtoms;
  mBasisAtoms = new TAtom[size_t(n)];
  mNumBasisAtoms = n;
  for (int i = 0; i < n; ++i) {
    TAtom& atom = mBasisAtoms[i];
    atom = s.mAtoms[i];
    const int source = s.mAtoms[i].basisIndex;
    if (s.mBasisAtoms && source >= 0 && source < s.mNumBasisAtoms) {
      atom.basisIndex = s.mBasisAtoms[source].basisIndex;
      atom.siteIndex = s.mBasisAtoms[source].siteIndex >= 0 ? s.mBasisAtoms[source].siteIndex : source;
    }
  }
  SetP1Operators();
  SortAtomsByElementAndSetTypes();

  // The cell atoms are the specimen's as they stand.
  AllocateAtoms(n);
  mCellAtomCapacity = n;
  for (int i = 0; i < n; ++i) mAtoms[i] = s.mAtoms[i];
  mNumAtoms = mNumCellAtoms = mNumCellAtoms2 = n;

  const QRect display = displayWidget ? QRect(QPoint(0, 0), QPoint(displayWidget->width() - 1, displayWidget->height() - 1))
                                      : QRect(QPoint(0, 0), QPoint(640, 480));
  CompleteFromSource(display, false, false);
  mUpdatePending = mStructureChanged = false;
}

TCrystal* TSpecimen::NewCrystalForWindow() { return new TCrystal(this, nullptr); }
