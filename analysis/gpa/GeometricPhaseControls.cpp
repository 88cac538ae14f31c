#include "analysis/gpa/GeometricPhaseControls.h"

#include "core/messaging/FourCharCode.h"

namespace {

using C = GPAControl;

bool Same(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }
bool IsPhaseName(const QString& n) { return Same(n, "Phase Image 1") || Same(n, "Phase Image 2"); }
bool IsMoireName(const QString& n) { return Same(n, "Moire Image-G1") || Same(n, "Moire Image-G2"); }

void EnableUnwrapAndAdd(GPAControlChanges& c) {
  c.set(C::addPhase, true);
  c.set(C::unwrapXY, true);
  c.set(C::unwrapYX, true);
}

// Showing an entry: the exact-case names of the image the button rules
// act on.
void ShownByExactName(GPAControlChanges& c, const QString& n) {
  if (n == "Phase Image 1" || n == "Phase Image 2") {
    const QString digit = n.right(1);
    c.label(C::createMoire, "Calculate Moire Image " + digit);
    c.set(C::setAsPhaseImage, true, "Set As Phase Image " + digit);
    EnableUnwrapAndAdd(c);
    c.radioHandler = digit.toInt();
  } else if (n == "Moire Image-G1" || n == "Moire Image-G2") {
    EnableUnwrapAndAdd(c);
  } else {
    c.set(C::unwrapXY, false);
    c.set(C::unwrapYX, false);
    c.set(C::addPhase, false);
    c.set(C::setAsPhaseImage, false);
  }
}

// Steps 3 and 4 of the general rule for the active reflection (1 or 2).
void ActiveReflection(GPAControlChanges& c, const GPAControlState& s, int g) {
  const QString digit = QString::number(g);
  const bool ownPhase = g == 1 ? s.phaseImage1 : s.phaseImage2;
  const bool otherPhase = g == 1 ? s.phaseImage2 : s.phaseImage1;
  if (Same(s.shownName, "PowerSpectrum")) c.set(C::calculatePhase, true, "Calculate Phase Image " + digit);
  else c.set(C::calculatePhase, false, "Calculate Phase Image");
  const bool showsOwnPhase = Same(s.shownName, g == 1 ? "Phase Image 1" : "Phase Image 2");
  if (g == 1) {
    if (showsOwnPhase) {
      c.set(C::createMoire, true);
    } else {
      c.set(C::createMoire, false);
      c.set(C::refineGVector, false);
    }
  } else {
    if (showsOwnPhase) c.set(C::createMoire, true, "Calculate Moire Image 2");
    else c.set(C::createMoire, false, "Calculate Moire Image");
  }
  if (ownPhase) {
    c.set(C::createMoire, true);
    c.set(C::calculateDisplacements, otherPhase);
    c.set(C::calculateStrain, otherPhase);
    c.set(C::calculateLattice, otherPhase);
  } else {
    c.set(C::createMoire, false);
  }
}

void GeneralRule(GPAControlChanges& c, const GPAControlState& s) {
  const QString& n = s.shownName;
  if (Same(n, "PowerSpectrum")) {
    c.set(C::g1Tool, true);
    c.set(C::g2Tool, true);
    c.set(C::g1Set, s.g1Circle);
    c.set(C::g2Set, s.g2Circle);
  } else {
    for (C off : {C::g1Set, C::g2Set, C::g1Tool, C::g2Tool}) c.set(off, false);
  }
  if (IsPhaseName(n)) {
    EnableUnwrapAndAdd(c);
    c.set(C::refineGVector, s.selection);
  } else if (IsMoireName(n)) {
    EnableUnwrapAndAdd(c);
  } else {
    if (n.contains("Unwrapped", Qt::CaseInsensitive)) {
      c.set(C::unwrapXY, true);
      c.set(C::unwrapYX, true);
      c.set(C::setAsPhaseImage, true,
            Same(n, "Unwrapped Phase Image 1") ? "Set As Phase Image 1" : "Set As Phase Image 2");
    } else {
      c.set(C::unwrapXY, false);
      c.set(C::unwrapYX, false);
      c.set(C::setAsPhaseImage, false, "Set As Phase Image");
    }
    c.set(C::addPhase, false);
  }
  if (s.g1Checked && s.g1Circle) {
    ActiveReflection(c, s, 1);
  } else if (!s.g1Checked && s.g2Circle) {
    ActiveReflection(c, s, 2);
  } else {
    for (C off : {C::calculatePhase, C::refineGVector, C::createMoire, C::calculateDisplacements, C::calculateStrain,
                  C::calculateLattice})
      c.set(off, false);
  }
}

} // namespace

GPAControlChanges GeometricPhaseControlChanges(uint32_t code, const GPAControlState& s) {
  GPAControlChanges c;
  switch (code) {
  case FourCharCode("G1Sl"):
  case FourCharCode("G2Sl"):
    // Both look at "Phase Image 1": the moiré of g2 needs the g1 phase too.
    if (s.phaseImage1) {
      const QString digit = code == FourCharCode("G1Sl") ? "1" : "2";
      c.label(C::calculatePhase, "Calculate Phase Image " + digit);
      c.label(C::createMoire, "Calculate Moire Image " + digit);
    }
    break;
  case FourCharCode("G1Vc"):
  case FourCharCode("G2Vc"):
    c.set(C::calculatePhase, true, code == FourCharCode("G1Vc") ? "Calculate Phase Image 1" : "Calculate Phase Image 2");
    c.set(C::g1Set, s.g1Circle);
    c.set(C::g2Set, s.g2Circle);
    break;
  case FourCharCode("GPDs"):
    c.set(C::createMap, true);
    break;
  case FourCharCode("GPPs"): {
    const bool both = s.phaseImage1 && s.phaseImage2;
    if (both) c.set(C::calculatePhase, false, "Calculate Phase Image");
    c.set(C::calculateDisplacements, both);
    c.set(C::calculateStrain, both);
    c.set(C::calculateLattice, both);
    c.set(C::createMoire, true, s.g1Checked ? "Calculate Moire Image 1" : "Calculate Moire Image 2");
    if (IsPhaseName(s.shownName)) EnableUnwrapAndAdd(c);
    break;
  }
  case FourCharCode("GPim"):
    c.set(C::g1Tool, s.shownName == "PowerSpectrum");
    c.set(C::g2Tool, s.shownName == "PowerSpectrum");
    ShownByExactName(c, s.shownName);
    break;
  default:
    GeneralRule(c, s);
    break;
  }
  return c;
}

GPAControlChanges GeometricPhaseButtonsByName(const QString& n, bool selected) {
  GPAControlChanges c;
  if (n == "Phase Image 1" || n == "Phase Image 2") {
    c.set(C::setAsPhaseImage, true, "Set As Phase Image " + n.right(1));
    c.set(C::addPhase, true);
    if (selected) EnableUnwrapAndAdd(c);
  } else if (n == "Moire Image-G1" || n == "Moire Image-G2") {
    c.set(C::addPhase, true);
    if (selected) EnableUnwrapAndAdd(c);
    else c.set(C::setAsPhaseImage, false);
  } else {
    c.set(C::addPhase, false);
    c.set(C::setAsPhaseImage, false);
    if (selected) {
      c.set(C::unwrapXY, false);
      c.set(C::unwrapYX, false);
    }
  }
  return c;
}
