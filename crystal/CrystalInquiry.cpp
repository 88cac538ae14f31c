// Clicking atoms of a crystal view: the inquiry (the atom's data in the
// info line, its editor through the installed crystal UI), distance and
// angle picks that build measurement overlays, and the stepping of the
// shown lattice plane along its normal and of its opacity.

#include <QCursor>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CoordinationShape.h"
#include "crystal/CrystalSupport.h"
#include "crystal/CrystalUi.h"
#include "crystal/Measurements.h"
#include "crystal/TCrystal.h"

namespace {

constexpr int kHilited = 1;

void AtomName(const TAtom& atom, char name[16]) {
  EncodeAtomName(name, 16, atom.symbol ? atom.symbol : "", atom.tag);
}

using crystal_support::Row;

// The overlay of the type most recently added to the list.
TObject* NewestOverlay(TObjectList* list, uint32_t type) { return list ? list->GetObjectOfType(type, 0) : nullptr; }

}  // namespace

// ---- picking ----

SAtom* TCrystal::GetAtom(QPoint& point) {
  const std::span<SAtom> shown = ScreenAtoms();
  for (int i = int(shown.size()) - 1; i >= 0; --i) {
    SAtom& a = shown[i];
    const double dx = point.x() - a.screenX, dy = point.y() - a.screenY;
    if (dx * dx + dy * dy < double(a.screenRadius) * a.screenRadius) {
      point = QPoint(int(a.screenX), int(a.screenY));
      return &a;
    }
  }
  return nullptr;
}

void TCrystal::Inquire(QPoint const& where, bool openDialog) {
  QPoint point = where;
  SAtom found;
  if (!findAtom(point, &found) || !found.link) return;
  SAtom* atom = found.link;
  if (atom->drawingState == kHilited) {
    atom->drawingState = kDrawNormal;
    WriteInfo("");
    return;
  }
  const std::span<SAtom> shown = ScreenAtoms();
  for (int i = 0; i < int(shown.size()); ++i)
    if (shown[i].drawingState == kHilited) shown[i].drawingState = kDrawNormal;
  atom->drawingState = kHilited;
  mSelectedAtom = atom;
  char name[16], text[256];
  AtomName(atom->atom, name);
  std::snprintf(text, sizeof(text), "%s: at\tx: %.3f\ty: %.3f\tz: %.3f\tdw: %.3f\tocc: %.3f\n", name, atom->atom.x,
                atom->atom.y, atom->atom.z, atom->atom.debyeWaller, atom->atom.occupancy);
  WriteInfo(text);
  if (!openDialog) return;
  CrystalUiFactory* factory = GetCrystalUiFactory();
  if (!factory) return;

  const int16_t oldZ = atom->atom.atomicNumber;
  const double oldPosition[3] = {atom->atom.x, atom->atom.y, atom->atom.z};
  const TAtom before = atom->atom;
  // A cross-section's atoms stand in Å, a block's in fractions of the cell.
  const bool section = mType == FourCharCode("xsec");
  const double edges[3] = {section ? 1.0 : mA, section ? 1.0 : mB, section ? 1.0 : mC};
  if (factory->EditAtom(&atom->atom, edges, QCursor::pos(), "Crystal Atom Info")) {
    TAtom& edited = atom->atom;
    if (edited.atomicNumber != oldZ) SetCovalentRadiusAndColor(&edited);
    if (section) {
      // The section's atoms stand in A in the section's frame: the edit
      // reaches the cell only through the cell's fractions.
      if (ApplySectionEdit(*atom, oldPosition)) {
        mAtomsEdited = true;
      } else {
        atom->atom = before;
        PutMessage(QStringLiteral("The position in the cross-section has no place in the unit cell; the atom was "
                                  "not changed"));
      }
      atom->drawingState = kDrawNormal;
      mSelectedAtom = nullptr;
      return;
    }
    PlaceEditedScreenAtom(*atom);
    if (atom->atomIndex >= 0 && atom->atomIndex < mNumAtoms) {
      // The screen atom stands in one cell of the block; the unit-cell atom
      // keeps its place in the cell, moved by the edit only.
      TAtom& cellAtom = mAtoms[atom->atomIndex];
      const double cell[3] = {oldPosition[0] - cellAtom.x, oldPosition[1] - cellAtom.y, oldPosition[2] - cellAtom.z};
      cellAtom = edited;
      cellAtom.x = edited.x - cell[0];
      cellAtom.y = edited.y - cell[1];
      cellAtom.z = edited.z - cell[2];
    }
    if (mViewMode == 0) EditFaceImages(*atom, oldPosition);
    // Only an accepted change asks for the block to become a P 1 cell.
    mAtomsEdited = true;
  }
  atom->drawingState = kDrawNormal;
  mSelectedAtom = nullptr;
}

// Screen position, depth and radius of a screen atom from its atom record.
void TCrystal::PlaceEditedScreenAtom(SAtom& atom) {
  const TAtom& a = atom.atom;
  const TMatrix& m = mViewMatrix;
  atom.viewX = Row(m, 0, a.x, a.y, a.z);
  atom.viewY = Row(m, 1, a.x, a.y, a.z);
  atom.viewZ = Row(m, 2, a.x, a.y, a.z);
  const double s = mScale;
  const int height = mDisplayRect.bottom() - mDisplayRect.top() + 1;
  atom.screenX = s * atom.viewX + m(0, 3);
  atom.screenY = height - (s * atom.viewY + m(1, 3));
  atom.screenDepth = s * atom.viewZ + m(2, 3);
  atom.screenRadius = inear(mAtomSizeFactor * s * a.radius);
}

// An atom on a face of the block is shown again on the opposite face (and
// at the edges and corners); those images are one atom of the block's cell.
// They take the edit too, moved by the same amount, so the view shows the
// edited atom everywhere it stands and the conversion into a P 1 cell,
// which keeps only the image at 0, keeps the edit whichever was clicked.
void TCrystal::EditFaceImages(const SAtom& edited, const double oldPosition[3]) {
  const std::span<SAtom> shown = ScreenAtoms();
  const double extent[3] = {double(mNumCellsA), double(mNumCellsB), double(mNumCellsC)};
  const double moved[3] = {edited.atom.x - oldPosition[0], edited.atom.y - oldPosition[1], edited.atom.z - oldPosition[2]};
  for (int i = 0; i < int(shown.size()); ++i) {
    SAtom& image = shown[i];
    if (&image == &edited || image.atomIndex != edited.atomIndex) continue;
    const double p[3] = {image.atom.x, image.atom.y, image.atom.z};
    bool sameAtom = true;
    for (int axis = 0; axis < 3 && sameAtom; ++axis) {
      const double d = std::fabs(p[axis] - oldPosition[axis]);
      sameAtom = d < 1e-5 || std::fabs(d - extent[axis]) < 1e-5;
    }
    if (!sameAtom) continue;
    const int32_t state = image.atom.drawingState;
    image.atom = edited.atom;
    image.atom.drawingState = state;
    image.atom.x = p[0] + moved[0];
    image.atom.y = p[1] + moved[1];
    image.atom.z = p[2] + moved[2];
    PlaceEditedScreenAtom(image);
  }
}

void TCrystal::MeasureDistance(QPoint const& where, bool) {
  QPoint point = where;
  SAtom found;
  if (!findAtom(point, &found) || !found.link) {
    InterfaceBeep();
    return;
  }
  SAtom* atom = found.link;
  char name[16], text[256];
  AtomName(atom->atom, name);
  if (mDistanceClicks == 0) {
    mPickedAtom1 = *atom;
    mPickedAtom1.link = atom;
    mDistanceClicks = 1;
    AddObject(new TLineMeasurement(this, &mPickedAtom1));
    mFirstClick[0] = where.x();
    mFirstClick[1] = where.y();
    atom->drawingState = kHilited;
    std::snprintf(text, sizeof(text), "First Atom:\t'%s' at\tx = %.2f\ty = %.2f\tz = %.2f", name, atom->viewX,
                  atom->viewY, atom->viewZ);
    WriteInfo(text);
    return;
  }
  mPickedAtom2 = *atom;
  mPickedAtom2.link = atom;
  mDistanceClicks = 0;
  if (auto* line = dynamic_cast<TLineMeasurement*>(NewestOverlay(mObjectList, FourCharCode("meas")))) line->SetSecondAtom(&mPickedAtom2);
  atom->drawingState = kHilited;
  mSecondClick[0] = where.x();
  mSecondClick[1] = where.y();
  SetCurrentTool(kRotateTool);
  double real, projected;
  MeasuredDistances(mPickedAtom1, mPickedAtom2, &real, &projected);
  char first[16];
  AtomName(mPickedAtom1.atom, first);
  std::snprintf(text, sizeof(text), "Distance:\t%s' - '%s' \tReal: %.2f A\tProj : %.2f A\n", first, name, real,
                projected);
  WriteInfo(text);
}

void TCrystal::MeasureAngle(QPoint const& where, bool) {
  QPoint point = where;
  SAtom found;
  if (!findAtom(point, &found) || !found.link) {
    InterfaceBeep();
    return;
  }
  SAtom* atom = found.link;
  atom->drawingState = kHilited;
  switch (mAngleClicks) {
    case 0:
      mPickedAtom1 = *atom;
      mPickedAtom1.link = atom;
      mAngleClicks = 1;
      AddObject(new TAngleMeasurement(this, &mPickedAtom1));
      mFirstClick[0] = where.x();
      mFirstClick[1] = where.y();
      return;
    case 1:
      mPickedAtom2 = *atom;
      mPickedAtom2.link = atom;
      mAngleClicks = 2;
      if (auto* overlay = dynamic_cast<TAngleMeasurement*>(NewestOverlay(mObjectList, FourCharCode("angl"))))
        overlay->SetSecondAtom(&mPickedAtom2);
      mSecondClick[0] = where.x();
      mSecondClick[1] = where.y();
      return;
    default: {
      mPickedAtom3 = *atom;
      mPickedAtom3.link = atom;
      if (auto* overlay = dynamic_cast<TAngleMeasurement*>(NewestOverlay(mObjectList, FourCharCode("angl"))))
        overlay->SetThirdAtom(&mPickedAtom3);
      mAngleClicks = 0;
      SetCurrentTool(kRotateTool);
      double angle, projected;
      MeasuredAngles(mPickedAtom1, mPickedAtom2, mPickedAtom3, &angle, &projected);
      char text[256];
      std::snprintf(text, sizeof(text), "Measured Angle:  %.2f Deg. Projected: %.2f\n", angle, projected);
      WriteInfo(text);
      return;
    }
  }
}

// ---- the shown plane ----

namespace {

// Length (A) of a vector in block coordinates under the cell's metric.
double MetricLengthOfComponents(const TCrystal& c, double x, double y, double z) {
  const double a = c.mA, b = c.mB, cc = c.mC;
  const double q = x * x * a * a + y * y * b * b + z * z * cc * cc + 2 * x * y * a * b * c.mCosGamma +
                   2 * x * z * a * cc * c.mCosBeta + 2 * y * z * b * cc * c.mCosAlpha;
  return std::sqrt(std::max(q, 0.0));
}

}  // namespace

static void StepPlane(TCrystal& crystal, double step) {
  const double h = crystal.mPlaneIndices.x, k = crystal.mPlaneIndices.y, l = crystal.mPlaneIndices.z;
  if (h == 0.0 && k == 0.0 && l == 0.0) return;
  Plane plane(h, k, l);
  const double d = crystal.mPlaneDistance;
  plane.setDistanceFromOrigin(d);
  const double length = MetricLengthOfComponents(crystal, d * plane.normal.x, d * plane.normal.y, d * plane.normal.z);
  // A plane through the origin cannot move (its new distance is undefined
  // and the polygon finds no corners).
  const double moved = (step / length + 1.0) * d;
  if (!std::isfinite(moved)) return;
  plane.setDistanceFromOrigin(moved);
  crystal.SetPlanePolygon(plane, float(moved));
}

void TCrystal::IncreasePlaneDistance() { StepPlane(*this, 0.1); }

void TCrystal::DecreasePlaneDistance() { StepPlane(*this, -0.1); }

void TCrystal::IncreasePlaneOpacity() { mPlaneOpacity = std::clamp(mPlaneOpacity + 0.01f, 0.0f, 1.0f); }

void TCrystal::DecreasePlaneOpacity() { mPlaneOpacity = std::clamp(mPlaneOpacity - 0.01f, 0.0f, 1.0f); }

// ---- visibility and selection ----

void TCrystal::resetVisibility() {
  for (int i = 0; i < mNumScreenAtoms; ++i) {
    SAtom& a = mScreenAtoms[i];
    a.atom.opacity = 1.0f;
    if (a.atomIndex >= 0 && a.atomIndex < mNumAtoms) mAtoms[a.atomIndex].opacity = 1.0f;
  }
}

QPoint TCrystal::SelectThisAtom(double x, double y, double z, double, double scale, TAtom* atom) {
  const TMatrix& m = mViewMatrix;
  const double px = scale * Row(m, 0, x, y, z) + m(0, 3);
  const double py = scale * Row(m, 1, x, y, z) + m(1, 3);
  const double pz = scale * Row(m, 2, x, y, z) + m(2, 3);
  if (atom) {
    atom->x = px;
    atom->y = py;
    atom->z = pz;
  }
  return QPoint(inear(px), inear(mDisplayHeight - py));
}

void TCrystal::ShowSelectedAtom(TAtom* atom) {
  if (!atom) return;
  TAtom scratch;
  for (int i = 0; i < mNumCellsA; ++i)
    for (int j = 0; j < mNumCellsB; ++j)
      for (int k = 0; k < mNumCellsC; ++k) {
        const double p[3] = {atom->x + i, atom->y + j, atom->z + k};
        HiliteAtom(atom, SelectThisAtom(p[0], p[1], p[2], 0, mScale, &scratch));
        // Images on the far faces, edges and corner of an atom on a lower
        // face of the cell.
        const bool onFace[3] = {std::fabs(atom->x) < 1e-5, std::fabs(atom->y) < 1e-5, std::fabs(atom->z) < 1e-5};
        for (int mask = 1; mask < 8; ++mask) {
          double q[3] = {p[0], p[1], p[2]};
          bool valid = true;
          for (int axis = 0; axis < 3; ++axis) {
            if (!(mask & (1 << axis))) continue;
            if (!onFace[axis]) valid = false;
            q[axis] += 1.0;
          }
          if (valid) HiliteAtom(atom, SelectThisAtom(q[0], q[1], q[2], 0, mScale, &scratch));
        }
      }
}
