// The crystal made from a projected view: a P 1 crystal of the view's atoms
// in the view's cell (angles in radians, the view's own cosines and sines).
#include "crystal/TCrystal.h"
#include "simulation/ui/specimen/CCrystal.h"

TCrystal::TCrystal(CCrystal* view) : TCrystal() {
  if (!view || !view->mAtoms || view->mNumAtoms <= 0) RefuseCrystalSource("The view has no atoms");
  CheckCrystalSourceCell(view->mA, view->mB, view->mC, view->mAlpha, view->mBeta, view->mGamma);
  mA = view->mA, mB = view->mB, mC = view->mC;
  mAlpha = view->mAlpha, mBeta = view->mBeta, mGamma = view->mGamma;
  mCosAlpha = view->mCosAngles[0], mCosBeta = view->mCosAngles[1], mCosGamma = view->mCosAngles[2];
  mSinAlpha = view->mSinAngles[0], mSinBeta = view->mSinAngles[1], mSinGamma = view->mSinAngles[2];
  const int m = view->mNumAtoms;
  delete[] mBasisAtoms;
  mBasisAtoms = new TAtom[size_t(m)];
  mNumBasisAtoms = m;
  for (int i = 0; i < m; ++i) {
    TAtom& atom = mBasisAtoms[i];
    atom = view->mAtoms[i];
    // The basis atom of the source crystal it stands for, when the view
    // keeps those.
    const int source = view->mAtoms[i].basisIndex;
    if (source >= 0 && view->mUnitCellAtoms && source < view->mNumUnitCellAtoms)
      atom.basisIndex = view->mUnitCellAtoms[source].basisIndex;
    atom.siteIndex = i;
  }
  SortAtomsByElementAndSetTypes();
  SetReciprocalSpace();
  SetP1Operators();
  CompleteFromSource(QRect(), true, true);
  mUpdatePending = mStructureChanged = true;
}
