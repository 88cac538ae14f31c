// A pattern under the mouse, the wheel and the keyboard, once the window
// that shows it has passed an event on with the palette's tool: picking and
// reading out reflections and lines, moving the centre, rescaling by a
// dragged reflection, rotating, the ruler and angle read-outs, the context
// menu, the options dialog, and the grey picture of the pattern.
//
// Every hit test works on what the last paint left in the reflection
// records and line lists.

#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/drawing/CurrentTool.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Planes.h"
#include "core/progress/WorkGate.h"
#include "crystal/CrystalSupport.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "image/TImage.h"

namespace {

// An event position rounded half away from zero to whole pixels, held in the
// 32-bit range.
int RoundedCoordinate(double v) {
  const double r = v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
  return int(std::clamp(r, double(INT_MIN), double(INT_MAX)));
}

QPoint EventPoint(const QPointF& p) { return QPoint(RoundedCoordinate(p.x()), RoundedCoordinate(p.y())); }

double Distance(QPoint a, QPoint b) { return std::hypot(double(a.x() - b.x()), double(a.y() - b.y())); }

using crystal_support::IsRotateTool;

}  // namespace

void TRecipLattice::Inform(const char* text) {
  if (GetWindow()) WriteInfo(text);
}

// ---- press, move, release, double click ----

bool TRecipLattice::ReadOutReflection(QPoint p) {
  if (mPatternType == CBEDSpotPattern) return false;
  TReflection* r = FindReflection(p);
  if (!r) return false;
  mSelectedReflection = r;
  char text[160];
  if (r->mG2 != 0.0f) {
    std::snprintf(text, sizeof(text), " g = [%d,%d,%d] V=%.2fV g=%.2f A-1", r->mH, r->mK, r->mL,
                  double(r->mStructureFactor), double(r->mG));
    Inform(text);
  } else if (mPatternType == SADPattern || mPatternType == KinematicalCBEDPattern) {
    TVector zone;
    GetCurrentIntZoneAxis(zone);
    std::snprintf(text, sizeof(text), "Zone Axis [%d,%d,%d] V0 = %.2fV", inear(zone.x), inear(zone.y),
                  inear(zone.z), double(r->mStructureFactor));
    Inform(text);
  }
  return true;
}

bool TRecipLattice::mousePressEvent(QMouseEvent* event, int tool) {
  if (mMousePressCallback) return mMousePressCallback(this, event, tool);
  const QPoint p = EventPoint(event->position());
  mRotateStart.x = p.x() - mCenter.x();
  mRotateStart.y = p.y() - mCenter.y();
  mPressPoint = p;
  mSelectedReflection = nullptr;
  mDraggingCenter = false;
  switch (tool) {
    case kPointerTool:
      if (mCenterHandle.contains(p)) {
        mDraggingCenter = true;
        return true;
      }
      return ReadOutReflection(p);
    case kQuestionTool:
      return ReadOutReflection(p);
    case kHandTool:
      if (!mCenterHandle.contains(p)) return false;
      mDraggingCenter = true;
      return true;
    default:
      return false;
  }
}

void TRecipLattice::DragSelectedReflection(QPoint p) {
  const TReflection& r = *mSelectedReflection;
  const float dx = float(p.x() - mCenter.x()), dy = float(p.y() - mCenter.y());
  const float r2 = dx * dx + dy * dy;
  if (r.mG2 > 0.0f) {
    // A locked camera length holds the scale whatever the pattern type.
    if (mLockCameraLength) return;
    mCameraLength = std::sqrt(r2 / r.mG2);
    if (mPatternType == KinematicalCBEDPattern) {
      char text[64];
      std::snprintf(text, sizeof(text), "Camera Length = %.2f", double(mCameraLength));
      Inform(text);
    }
    return;
  }
  if (mLockDiskRadius) return;
  if (mPatternType == SADPattern) {
    // The central spot's edge follows the pointer; every spot scales with it.
    if (r.mScreenRadius <= 0.0f) return;
    const float q = std::sqrt(r2) * mConvergenceAngle / r.mScreenRadius;
    if (q > 1e-4f) mConvergenceAngle = q;
  } else if (mPatternType == KinematicalCBEDPattern && mCameraLength != 0.0f) {
    mDiskRadius = std::sqrt(r2) / mCameraLength;
  }
}

bool TRecipLattice::mouseMoveEvent(QMouseEvent* event, int tool) {
  if (mMouseMoveCallback) return mMouseMoveCallback(this, event, tool);
  const QPoint p = EventPoint(event->position());
  if (tool == kPointerTool && mDraggingCenter) {
    mCenter = p;
    const int w = mCenterHandle.right() - mCenterHandle.left(), h = mCenterHandle.bottom() - mCenterHandle.top();
    mCenterHandle.moveTo(p.x() - w / 2, p.y() - h / 2);
    UpdateWindow();
    return true;
  }
  if (IsRotateTool(tool)) {
    Rotate(event);
    UpdateWindow();
    return true;
  }
  if (!mSelectedReflection || tool != kPointerTool || Distance(p, mPressPoint) < 5.0 ||
      mPatternType == CBEDSpotPattern)
    return true;
  DragSelectedReflection(p);
  UpdateWindow();
  return true;
}

void TRecipLattice::PickLine(const QList<DiffractionLine>& lines, TVector& picked, QPoint p, const char* kind) {
  picked = TVector{0.0, 0.0, 0.0, 0.0};
  const FPoint point{double(p.x()), double(p.y())};
  for (const DiffractionLine& line : lines) {
    const Segment2D segment{FPoint{line.mStart.x(), line.mStart.y()}, FPoint{line.mEnd.x(), line.mEnd.y()}};
    if (dist_Point_to_Segment(point, segment) < 6.0) {
      picked = line.mIndex;
      char text[80];
      std::snprintf(text, sizeof(text), "%s [%d,%d,%d]", kind, inear(picked.x), inear(picked.y), inear(picked.z));
      Inform(text);
      break;
    }
  }
  UpdateWindow();
}

void TRecipLattice::mouseReleaseEvent(QMouseEvent* event, int tool) {
  if (mMouseReleaseCallback) {
    mMouseReleaseCallback(this, event, tool);
    return;
  }
  mDraggingCenter = false;
  const QPoint p = EventPoint(event->position());
  // Only a click, not the end of a drag, picks lines.
  if (tool != kPointerTool || Distance(p, mPressPoint) >= 4.0) return;
  if (mDrawKikuchiLines) PickLine(mKikuchiLines, mPickedKikuchiLine, p, "Kikuchi Line");
  if (mDrawHOLZLines) PickLine(mHOLZLines, mPickedHOLZLine, p, "HOLZ Line");
}

bool TRecipLattice::mouseDoubleClickEvent(QMouseEvent* event, int tool) {
  if (mMouseDoubleClickCallback) return mMouseDoubleClickCallback(this, event, tool);
  if (IsRotateTool(tool)) {
    RotateToNearestMajorZone();
  } else {
    Edit();
  }
  UpdateWindow();
  return true;
}

// ---- wheel, magnification, shift, keys ----

void TRecipLattice::wheelEvent(QWheelEvent* event) {
  if (mLockCameraLength) {
    event->accept();
    return;
  }
  const float f = float(std::pow(1.2, double(event->angleDelta().y()) / 240.0));
  if (std::fabs(1.0f - f) < 0.01f) return;
  if (GetMagnification() * f > 0.01f) {
    SetMagnification(GetMagnification() * f);
    mCameraLength *= f;
  }
  UpdateWindow();
  event->accept();
}

void TRecipLattice::ChangeMagnification(float factor) {
  if (mLockCameraLength) return;
  mCameraLength *= factor;
  SetMagnification(GetMagnification() * factor);
}

void TRecipLattice::Shift(int dx, int dy) {
  mCenter += QPoint(dx, dy);
  SetCenterHandle();
}

bool TRecipLattice::keyPressEvent(QKeyEvent* event) {
  if (mKeyPressCallback) return mKeyPressCallback(this, event);
  return false;
}

// ---- context menu and options ----

bool TRecipLattice::contextMenuEvent(QContextMenuEvent* event) {
  if (mContextMenuCallback) return mContextMenuCallback(this, event);
  event->accept();
  CrystalUiFactory* factory = GetCrystalUiFactory();
  if (!factory) return true;
  PerformContextMenuEntry(factory->RunContextMenu(ContextMenuEntries(), event->globalPos()));
  return true;
}

QList<CrystalMenuEntry> TRecipLattice::ContextMenuEntries() const {
  QList<CrystalMenuEntry> entries(2);
  entries[0].text = "Edit Pattern Settings";
  entries[1].text = "Show Diffraction Object in new Window";
  entries[1].separatorBefore = true;
  for (CrystalMenuEntry& entry : entries)
    if (NamedCommandOff(entry.text, ARunUsesItsWindowsDocument())) entry.enabled = false;
  return entries;
}

bool TRecipLattice::PerformContextMenuEntry(int entry) {
  const QList<CrystalMenuEntry> entries = ContextMenuEntries();
  if (entry < 0 || entry >= entries.size() || NamedCommandRefused(entries[entry].text, ARunUsesItsWindowsDocument()))
    return false;
  if (entry == 0)
    Edit();
  else
    // The copy belongs to the window Display opens for it.
    (new TRecipLattice(this))->Display();
  return true;
}

void TRecipLattice::SetOptions() {
  Edit();
  UpdateWindow();
}

// ---- the ruler and angle read-outs ----

void TRecipLattice::MeasureDistance(QPoint p, bool) {
  TReflection* r = FindReflection(p);
  if (!r || r->mG2 == 0.0f) return;
  mSelectedReflection = r;
  char text[160];
  std::snprintf(text, sizeof(text), " [%d,%d,%d] V=%.2f g=%.2f A-1", r->mH, r->mK, r->mL,
                double(r->mStructureFactor), double(r->mG));
  Inform(text);
}

void TRecipLattice::MeasureAngle(QPoint p, bool) {
  TReflection* r = FindReflection(p);
  if (!r || r->mG2 == 0.0f) return;
  char text[200];
  if (mAngleReflection1Set && !mAngleReflection2Set) {
    mAngleReflection2 = *r;
    mAngleReflection2Set = true;
  } else {
    // The first of a new pair.
    mAngleReflection1 = *r;
    mAngleReflection1Set = true;
    mAngleReflection2Set = false;
    std::snprintf(text, sizeof(text), " Reflection 1: [%d,%d,%d] V=%.2fV g=%.2f A-1", r->mH, r->mK, r->mL,
                  double(r->mStructureFactor), double(r->mG));
    Inform(text);
  }
  if (!mAngleReflection2Set) return;
  const TReflection& a = mAngleReflection1;
  const TReflection& b = mAngleReflection2;
  // The angle between the two g vectors in the crystal's reciprocal metric.
  TVector ga{double(a.mH), double(a.mK), double(a.mL), 0.0}, gb{double(b.mH), double(b.mK), double(b.mL), 0.0};
  const double la = mCrystal->LengthOfRecipVector(ga), lb = mCrystal->LengthOfRecipVector(gb);
  const double cosine = std::clamp(mCrystal->ReciprocalDotProduct(ga, gb) / (la * lb), -1.0, 1.0);
  std::snprintf(text, sizeof(text), " Angle between  [%d,%d,%d] g=%.2f A-1 and [%d,%d,%d] g=%.2f A-1: %.2f deg", a.mH,
                a.mK, a.mL, double(a.mG), b.mH, b.mK, b.mL, double(b.mG), std::acos(cosine) * 180.0 / M_PI);
  Inform(text);
}

// ---- the pattern as an image ----

TImage* TRecipLattice::CreateImage() {
  int width = 512, height = 512;
  if (TObjectWindow* window = GetWindow()) {
    width = std::max(1, window->width());
    height = std::max(1, window->height());
  }
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    // Drawn as in a window of that size, the centre placed anew.
    const QRect rect = mRect;
    const QPoint center = mCenter;
    TObjectWindow* window = mWindow;
    mWindow = nullptr;
    QPainter painter(&picture);
    painter.setBackground(Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    SetObjectRect(0, 0, width - 1, height - 1);
    mCenter = QPoint(-1, -1);
    Draw(painter);
    painter.end();
    mWindow = window;
    mRect = rect;
    mCenter = center;
    SetCenterHandle();
  }
  QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  auto* image = new TImage(grey);
  image->SetName(mName);
  return image;
}
