// The crystal's answers to the mouse, the wheel, the keyboard and its
// context menu, and the view rotations and zoom they lead to. Widgets
// forward their events with the palette's tool and repaint on true.

#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/ZoneAxes.h"
#include "crystal/CrystalSupport.h"
#include "crystal/CrystalUi.h"
#include "crystal/PDBStructure.h"
#include "crystal/TCrystal.h"

namespace {

constexpr int kColorTool = 17;
using crystal_support::kDegree;

bool Held(Qt::KeyboardModifiers modifiers, Qt::KeyboardModifier key) { return modifiers.testFlag(key); }

QPoint Rounded(const QPointF& p) { return QPoint(inear(p.x()), inear(p.y())); }

using crystal_support::IsRotateTool;

// The angle (degrees) reduced by whole turns, keeping its sign.
float ReducedAngle(float v) { return float(v - 360.0 * std::trunc(v / 360.0)); }

}  // namespace

// After the display rotation changed: the view matrix (re-centred in the
// block view) and the atoms' projection.
static void RebuildView(TCrystal& c) {
  if (c.mViewMode == 1) {
    TransposeMatrix(c.mDisplayRotation, c.mViewMatrix);
  } else {
    c.SetBlockViewMatrix();
    c.SetCenter();
  }
  c.UpdateViewAtoms();
}

// "Crystal [uvw] = [...]" (info kind 1) or "Specimen [uvw] = [...]" (kind 2).
static void WriteViewDirectionInfo(TCrystal& c, const TMatrix& m) {
  TObjectInfo* info = c.GetInfo();
  if (!info || (info->kind != 1 && info->kind != 2)) return;
  const TVector u = m * TVector{0.0, 0.0, 1.0, 0.0};
  std::snprintf(info->text, sizeof info->text, "%s [uvw] = [%.1f,%.1f,%.1f]", info->kind == 1 ? "Crystal" : "Specimen",
                u.x, u.y, u.z);
}

// ---- rotations and zoom ----

void TCrystal::Rotate(int dx, int dy, bool aboutViewAxis) {
  const bool section = mViewMode == 1;
  const float k = section ? 0.1f : 0.75f;
  if (section) dy = -dy;
  if (aboutViewAxis) {
    const float phi = k * float(dx - dy);
    if (phi != 0.0f) SetDisRotMatrix(zAxis, float(phi * kDegree));
  } else {
    const float phiY = k * float(dx);
    mRotationAngleY = ReducedAngle(mRotationAngleY + phiY);
    if (phiY != 0.0f) SetDisRotMatrix(yAxis, float(phiY * kDegree));
    const float phiX = k * float(dy);
    mRotationAngleX = ReducedAngle(mRotationAngleX + phiX);
    if (phiX != 0.0f) SetDisRotMatrix(xAxis, float(phiX * kDegree));
  }
  RebuildView(*this);
  WriteViewDirectionInfo(*this, section ? mDisplayRotation : mOrthoMatrix * mDisplayRotation);
}

void TCrystal::Rotate(TypeRotAxis axis, float degrees) {
  SetDisRotMatrix(axis, float(degrees * kDegree));
  SetBlockViewMatrix();
  SetCenter();
  UpdateViewAtoms();
  if (axis == xAxis) mRotationAngleX = ReducedAngle(mRotationAngleX + degrees);
  if (axis == yAxis) mRotationAngleY = ReducedAngle(mRotationAngleY + degrees);
  WriteViewDirectionInfo(*this, mOrthoMatrix * mDisplayRotation);
}

void TCrystal::Rotate(TVector& axis, float degrees) {
  SetDisRotMatrix(axis, float(degrees * kDegree));
  SetBlockViewMatrix();
  SetCenter();
  UpdateViewAtoms();
}

void TCrystal::RotateToNearestMajorZone() {
  TVector v = ViewingDirection(false);
  SetNearestMajorZone(v);
  TVector w = mViewMatrix * TVector{v.x, v.y, v.z, 0.0};
  w.t = 0.0;
  NormalizeVector(w);
  const float length2 = float(w.x * w.x + w.y * w.y + w.z * w.z);
  if (length2 < 1e-4f) return;
  const float theta = std::acos(float(std::clamp(w.z / std::sqrt(double(length2)), -1.0, 1.0)));
  if (std::fabs(theta) < 1e-4f) return;
  SetDisRotMatrix(TVector{-w.y, w.x, 0.0, 0.0}, theta);
  SetBlockViewMatrix();
  mRotationAngleX = mRotationAngleY = 0.0f;
  mViewDirection = v;
  SetCenter();
  UpdateViewAtoms();
  UpdateWindow();
}

void TCrystal::ChangeMagnification(float factor) {
  mScale *= factor;
  mInverseScale = 1.0 / mScale;
  mMagnification *= factor;
  SetCenter();
  UpdateViewAtoms();
}

void TCrystal::SetPercentWindowSize(float fraction) {
  if (fraction == mPercentWindowSize) return;
  mPercentWindowSize = fraction;
  SetTransformationMatrix(mZoneAxis);
}

// ---- mouse ----

bool TCrystal::mousePressEvent(QMouseEvent* event, int tool) {
  if (mMousePressCallback) return mMousePressCallback(this, event, tool);
  QPoint p = Rounded(event->position());
  mPreviousMouseVector = TVector{p.x() - mScreenCenter[0], p.y() - mScreenCenter[1], 0.0, 0.0};
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const bool alt = Held(modifiers, Qt::AltModifier), shift = Held(modifiers, Qt::ShiftModifier);
  CrystalUiFactory* factory = GetCrystalUiFactory();

  switch (tool) {
    case kPointerTool: {
      QPoint probe = p;
      if (SAtom* hit = GetAtom(probe)) {
        hit->SetDrawingState(kDrawNormal);
        mSelected = true;
        const TAtom& a = hit->atom;
        char line[512];
        if (mType == FourCharCode("xsec")) {
          std::snprintf(line, sizeof line, "Atom ( # %3d ):\t%s%s\tx = %.2f\ty = %.2f\tz = %.2f", hit->atomIndex + 1,
                        a.symbol ? a.symbol : "", a.tag, a.x + mDisplayDimensions[0] / 2, a.y,
                        a.z + mDisplayDimensions[2] / 2);
        } else {
          const FPoint3D xyz = ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(a.x, a.y, a.z));
          std::snprintf(line, sizeof line,
                        "Atom ( # %3d ):\t%s%s\tFractonal pos:(%.2f, %.2f, %.2f)\tx = %.2f,\ty = %.2f\tz = "
                        "%.2f\tdw = %.2f\tocc = %.2f",
                        hit->atomIndex + 1, a.symbol ? a.symbol : "", a.tag, a.x, a.y, a.z, xyz.x, xyz.y, xyz.z,
                        a.debyeWaller, a.occupancy);
        }
        WriteInfo(line);
      }
      TObject* overlay = nullptr;
      if (mObjectList) {
        mObjectList->DeselectAllObjects();
        overlay = mObjectList->GetListObject(p);
      }
      if (!overlay) return false;
      overlay->Select(true);
      if (alt && overlay->GetType() == FourCharCode("sPln")) {
        if (factory) factory->EditSurfacePlane(overlay);
        overlay->Select(false);
      }
      return true;
    }
    case kZoomTool:
      ChangeMagnification(alt ? (shift ? 0.5f : 0.9090909f) : (shift ? 2.0f : 1.1f));
      return true;
    case kRulerTool:
      MeasureDistance(p, shift);
      return true;
    case kColorTool: {
      if (mObjectList) {
        mObjectList->DeselectAllObjects();
        TObject* overlay = mObjectList->GetListObject(p);
        if (overlay && overlay->GetType() == FourCharCode("sPln") && factory) factory->EditSurfacePlane(overlay);
      }
      QPoint probe = p;
      SAtom* hit = GetAtom(probe);
      if (hit && factory) {
        TRGBColor color = AtomColorToRGB(hit->atom.color);
        if (factory->AskColor(color)) {
          const auto channel = [](float v) { return uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
          for (int i = 0; i < mNumBasisAtoms; ++i) {
            TAtom& basis = mBasisAtoms[i];
            if (basis.type != hit->atom.type || basis.atomicNumber != hit->atom.atomicNumber) continue;
            basis.color.red = channel(color.red);
            basis.color.green = channel(color.green);
            basis.color.blue = channel(color.blue);
          }
          UpdateAtomStyles();
          if (mSiteBrowser) mSiteBrowser->RefreshFromCrystal();
        }
      }
      return true;
    }
    default:
      return false;
  }
}

bool TCrystal::mouseMoveEvent(QMouseEvent* event, int tool) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (!IsRotateTool(tool) || !Held(modifiers, Qt::ShiftModifier) || Held(modifiers, Qt::AltModifier)) return false;
  const QPoint p = Rounded(event->position());
  const TVector w{p.x() - mScreenCenter[0], p.y() - mScreenCenter[1], 0.0, 0.0};
  const TVector v = mPreviousMouseVector;
  const TVector cross = w * v;
  const double lengths = w.length() * v.length();
  double theta = std::asin(std::clamp(cross.length() / lengths, -1.0, 1.0));
  if (cross.z < 0.0) theta = -theta;
  // Through the centre (a zero-length vector) the angle is no number.
  if (std::isfinite(theta) && theta != 0.0) {
    SetDisRotMatrix(zAxis, float(theta));
    RebuildView(*this);
  }
  mPreviousMouseVector = w;
  return true;
}

bool TCrystal::mouseDoubleClickEvent(QMouseEvent* event, int tool) {
  if (mMouseDoubleClickCallback) return mMouseDoubleClickCallback(this, event, tool);
  if (tool == kPointerTool) {
    const bool specimen = mType == FourCharCode("spec");
    if (!specimen && mType != FourCharCode("crys")) return false;
    TCrystal* copy = NewCrystalForWindow();
    if (!copy) return false;
    copy->SetFilePath(QString());
    copy->mHasFile = false;
    copy->mDrawZoneAxis = true;
    const QString title = QString::fromLatin1(specimen ? "Specimen Object: " : "Crystal Object: ") +
                          QString::fromLocal8Bit(mName);
    if (CrystalUiFactory* factory = GetCrystalUiFactory())
      factory->DisplayCrystal(copy, title);
    else
      delete copy;
    return true;
  }
  if (IsRotateTool(tool)) {
    if (mViewMode == 1) {
      mViewMatrix = 1.0;
      mDisplayRotation = 1.0;
      UpdateViewAtoms();
    } else {
      RotateToNearestMajorZone();
    }
    return true;
  }
  return false;
}

TCrystal* TCrystal::NewCrystalForWindow() { return new TCrystal(this); }

void TCrystal::wheelEvent(QWheelEvent* event) {
  event->accept();
  const int delta = event->angleDelta().y();
  if (std::abs(delta) < 6) return;
  const float factor = float(std::pow(1.2, delta / 240.0));
  const bool overlay = mLatticeView == 1 || (mLatticeView == 2 && Held(event->modifiers(), Qt::AltModifier));
  if (overlay) {
    if (mRecipLattice) mRecipLattice->ChangeMagnification(factor);
  } else {
    ChangeMagnification(factor);
  }
}

// ---- keys ----

bool TCrystal::keyPressEvent(QKeyEvent* event) {
  if (mKeyPressCallback) return mKeyPressCallback(this, event);
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const bool alt = Held(modifiers, Qt::AltModifier), shift = Held(modifiers, Qt::ShiftModifier);
  const int key = event->key();
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      if (mObjectList && mObjectList->GetSelectedObject()) {
        DeleteSelectedObjects();
        return false;
      }
      if (alt && !shift) {
        mAtomSizeFactor = 0.5f;
        return true;
      }
      return false;
    case Qt::Key_Z:
      if (!Held(modifiers, Qt::ControlModifier) || !mObjectList || !mObjectList->head) return false;
      RemoveObject(0);
      return true;
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Down: {
      const bool larger = key == Qt::Key_Up || key == Qt::Key_Right;
      if (alt && !shift) {
        mAtomSizeFactor = larger ? mAtomSizeFactor * 1.1f : mAtomSizeFactor / 1.1f;
        UpdateAtomSize();
        return true;
      }
      if (!mShowPlane) return false;
      if (larger)
        IncreasePlaneDistance();
      else
        DecreasePlaneDistance();
      return true;
    }
    default:
      return false;
  }
}

void SAtom::SetDrawingState(DrawingState state) {
  drawingState = state;
  atom.drawingState = state;
  if (owner && owner->mAtoms && atomIndex >= 0 && atomIndex < owner->mNumAtoms)
    owner->mAtoms[atomIndex].drawingState = state;
}
