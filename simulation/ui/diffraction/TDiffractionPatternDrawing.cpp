// Drawing and mouse handling of the diffraction pattern.

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/drawing/Colors.h"
#include "simulation/ui/diffraction/SpotLabels.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/progress/WorkGate.h"
#include "image/TImage.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"

namespace {

int truncated(float x) { return int(std::trunc(x)); }

QPoint rounded(const QPointF& p) { return QPoint(inear(p.x()), inear(p.y())); }

bool isFreshRect(const QRect& r) { return r.left() == 0 && r.top() == 0 && r.right() == 32767 && r.bottom() == 32767; }

} // namespace

void TDiffractionPattern::setCenter(int x, int y) {
  mCenterX = x;
  mCenterY = y;
  mCenterHandle.setCoords(x - 4, y - 4, x + 3, y + 3);
}

void TDiffractionPattern::centerFromRect() { setCenter((mRect.left() + mRect.right()) / 2, (mRect.top() + mRect.bottom()) / 2); }

void TDiffractionPattern::repaint() { UpdateWindow(); }

float TDiffractionPattern::Scale() const {
  const float gm = EffectiveGMax();
  return gm > 0.0f ? mOptions.mCameraLength * 300.0f / (520.0f * gm) : 0.0f;
}

void TDiffractionPattern::Draw(QPainter& painter) {
  // A pattern that no window has placed yet stands about its initial centre.
  if (isFreshRect(mRect)) mRect.setCoords(mCenterX - 10, mCenterY - 10, mCenterX + 10, mCenterY + 10);
  centerFromRect();
  const int cx = mCenterX, cy = mCenterY;
  const float background = float(painter.background().color().redF());
  TRGBColor textColor = background < (mOptions.mGaussianSpots ? 0.5f : 0.4f) ? RGBwhite : RGBblack;
  const bool labels = mOptions.mShowHKL || mOptions.mShowDSpacings;
  if (labels) {
    QFont font("monaco");
    font.setPointSize(9);
    painter.setFont(font);
    painter.setLayoutDirection(Qt::LeftToRight);
  }
  const float gm = EffectiveGMax();
  const float s = Scale();
  const float r0 = mOptions.mDivergence * (mStructureFactorMode ? 0.02f : 0.25f) * s * 1000.0f;
  const QFontMetrics metrics(painter.font());
  int ex = 0, ey = 0;
  std::vector<SpotLabelRequest> labelRequests;
  for (DiffractionSpotRecord& r : mReflections) {
    const float g2 = r.mX * r.mX + r.mY * r.mY;
    if (!(g2 < gm * gm)) {
      r.mDrawn = false;  // not on screen: not pickable at a stale place
      continue;
    }
    const float radius = r0 * std::sqrt(r.mLevel);
    int rp = inear(radius);
    if (rp == 0) rp = 1;
    const int dx = truncated(r.mX * s), dy = truncated(-r.mY * s);
    const int px = cx + dx, py = cy + dy;
    r.mScreenX = px;
    r.mScreenY = py;
    r.mRadius = int16_t(std::clamp(rp, 1, 32767));
    r.mDrawn = true;
    if (mOptions.mGaussianSpots)
      DrawGaussianSpots(painter, r, radius);
    else {
      RGBForeColor(painter, &textColor);
      DrawFilledCircles(painter, r);
    }
    if (mSelected && g2 < 1e-4f) frameRect(painter, TRect(px - 4, py - 4, px + 4, py + 4), &RGBred, -1.0f);
    if (labels) {
      SpotLabelRequest label;
      label.x = px, label.y = py, label.radius = rp;
      label.below = radius + 10.0f;
      label.order = double(g2);
      if (mOptions.mShowHKL) {
        char text[64];
        if (mOptions.mThreeDIndexing)
          std::snprintf(text, sizeof text, "%d %d %d", inear(r.mIndex3D.x), inear(r.mIndex3D.y), inear(r.mIndex3D.z));
        else
          std::snprintf(text, sizeof text, "%d %d", inear(r.mIndex2D.x), inear(r.mIndex2D.y));
        label.index = QString::fromLatin1(text);
        label.indexWidth = metrics.horizontalAdvance(label.index);
      }
      if (mOptions.mShowDSpacings) {
        float value = 0.0f;
        if (g2 != 0.0f) {
          const float g = std::sqrt(g2);
          value = mOptions.mRealUnits ? 1.0f / g : g;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(value));
        label.spacing = QString::fromLatin1(text);
        label.spacingWidth = metrics.horizontalAdvance(label.spacing);
      }
      labelRequests.push_back(label);
    }
    ex = std::max(ex, std::abs(dx) + rp);
    ey = std::max(ey, std::abs(dy) + rp);
  }
  // The labels after every spot, placed so that none covers another.
  for (const SpotLabelPlacement& p : PlaceSpotLabels(labelRequests, metrics.ascent(), metrics.descent())) {
    const SpotLabelRequest& label = labelRequests[size_t(p.spot)];
    if (p.index)
      drawText(painter, float(p.indexAt.x()), float(p.indexAt.y()), label.index.toLatin1().constData(), &textColor);
    if (p.spacing)
      drawText(painter, float(p.spacingAt.x()), float(p.spacingAt.y()), label.spacing.toLatin1().constData(),
               &textColor);
  }
  int extentX = mReflections.empty() ? 20 : 2 * ex + 20;
  int extentY = mReflections.empty() ? 20 : 2 * ey + 20;
  drawCircles(painter, s, extentX, extentY);
  if (mResizePending) {
    Size(extentX, extentY);
    mResizePending = false;
  } else {
    mRect.setCoords(cx - extentX / 2, cy - extentY / 2, cx + extentX / 2, cy + extentY / 2);
  }
  centerFromRect();
}

void TDiffractionPattern::drawCircles(QPainter& painter, float s, int& ex, int& ey) {
  const int cx = mCenterX, cy = mCenterY;
  if (mOptions.mShowAperture) {
    float x = 0.0f, y = 0.0f;
    planePosition(mApertureCenterH, mApertureCenterK, x, y);
    const int ax = truncated(s * x + float(cx)), ay = truncated(float(cy) - s * y);
    const float ri = s * mApertureInner;
    if (ri > 0.0f) {
      const TRect inner(truncated(ax - ri), truncated(ay - ri), truncated(ax + ri), truncated(ay + ri));
      frameOval(painter, &inner, &RGBgreen, -1.0f);
    }
    const float ro = s * mApertureOuter;
    const TRect outer(truncated(ax - ro), truncated(ay - ro), truncated(ax + ro), truncated(ay + ro));
    frameOval(painter, &outer, &RGBgreen, -1.0f);
    ex = std::max(ex, truncated(2.0f * (std::fabs(s * x) + ro + 8.0f)));
    ey = std::max(ey, truncated(2.0f * (std::fabs(s * y) + ro + 8.0f)));
  }
  if (mOptions.mShowLaueCircle) {
    float x = 0.0f, y = 0.0f;
    planePosition(mTiltH, mTiltK, x, y);
    const int ax = truncated(s * x + float(cx)), ay = truncated(float(cy) - s * y);
    const int radius = inear(s * std::sqrt(x * x + y * y));
    const TRect circle(ax - radius, ay - radius, ax + radius, ay + radius);
    frameOval(painter, &circle, &RGBblue, -1.0f);
    ex = std::max(ex, truncated(2.0f * (std::fabs(s * x) + float(radius) + 8.0f)));
    ey = std::max(ey, truncated(2.0f * (std::fabs(s * y) + float(radius) + 8.0f)));
  }
}

void TDiffractionPattern::DrawGaussianSpots(QPainter& painter, const DiffractionSpotRecord& r, float radius) {
  const int rp = r.mRadius;
  const float b = float(painter.background().color().redF());
  const bool dark = InterfaceDarkMode();
  const float width = radius / 2.0f;
  const float w2 = width * width;
  for (int w = -(rp - 1); w <= rp - 1; ++w)
    for (int u = -(rp - 1); u <= rp - 1; ++u) {
      const float g = w2 > 0.0f ? std::exp(-float(u * u + w * w) / w2) : (u == 0 && w == 0 ? 1.0f : 0.0f);
      const float level = dark ? b + g * (1.0f - b) : (1.0f - g) * b;
      painter.setPen(QColor::fromRgbF(level, level, level));
      painter.drawPoint(r.mScreenX + u, r.mScreenY + w);
    }
}

void TDiffractionPattern::DrawFilledCircles(QPainter& painter, const DiffractionSpotRecord& r) {
  const int rp = r.mRadius;
  const TRect spot(r.mScreenX - rp, r.mScreenY - rp, r.mScreenX + rp, r.mScreenY + rp);
  paintOval(painter, &spot, painter.pen().color());
}

void TDiffractionPattern::Print(QPainter& painter) {
  const bool selected = mSelected;
  mSelected = false;
  Draw(painter);
  mSelected = selected;
}

void TDiffractionPattern::DrawInWindowRect(QPainter& painter, TRect* rect, float gmax) {
  if (!rect || !(gmax > 0.0f)) return;
  mGMax = gmax;
  mRect.setCoords(rect->left, rect->top, rect->right, rect->bottom);
  const int cx = (rect->left + rect->right) / 2, cy = (rect->top + rect->bottom) / 2;
  mCenterX = cx;
  mCenterY = cy;
  const float s = float(cx) / gmax;
  const float lambda = mWavelength > 0.0f ? mWavelength : 1.0f;
  const float q = std::min(0.3f * std::min(mAStar, mBStar) * lambda, 0.0005f);
  const float unit = float(cx) * q / (gmax * lambda);
  for (int64_t i = 0; i < mReflectionCount; ++i) {
    const DiffractionSpotRecord& r = mReflections[size_t(i)];
    if (!(r.mX * r.mX + r.mY * r.mY < gmax * gmax)) continue;
    int radius = inear(std::sqrt(r.mLevel * unit * unit));
    if (radius == 0) radius = 1;
    const int px = truncated(r.mX * s) + cx, py = truncated(-r.mY * s) + cy;
    const TRect spot(px - radius, py - radius, px + radius, py + radius);
    paintOval(painter, &spot, &RGBblack);
  }
  float x = 0.0f, y = 0.0f;
  planePosition(mTiltH, mTiltK, x, y);
  const int ax = truncated(s * x + float(cx)), ay = truncated(float(cy) - s * y);
  const int radius = inear(s * std::sqrt(x * x + y * y));
  const TRect circle(ax - radius, ay - radius, ax + radius, ay + radius);
  frameOval(painter, &circle, &RGBblue, -1.0f);
}

// ---- interaction --------------------------------------------------------

void TDiffractionPattern::Shift(int dx, int dy) {
  mRect.translate(dx, dy);
  centerFromRect();
}

bool TDiffractionPattern::inSelectionRect(QPoint p) {
  const int dx = p.x() - mCenterX, dy = p.y() - mCenterY;
  if (!mCenterHandle.contains(p) && dx * dx + dy * dy >= 25) return false;
  Select(true);
  return true;
}

int64_t TDiffractionPattern::FindReflection(QPoint p) const {
  for (int64_t i = 0; i < mReflectionCount; ++i) {
    const DiffractionSpotRecord& r = mReflections[size_t(i)];
    if (!r.mDrawn) continue;
    const int dx = p.x() - r.mScreenX, dy = p.y() - r.mScreenY;
    if (dx * dx + dy * dy < int(r.mRadius) * int(r.mRadius)) return i;
  }
  return -1;
}

bool TDiffractionPattern::InObject(QPoint& p) {
  if (inSelectionRect(p)) return true;
  return FindReflection(p) >= 0;
}

bool TDiffractionPattern::PressAt(QPoint p, int tool) {
  mDragging = false;
  mPickedIndex = -1;
  if (tool != 0 && tool != 10) return true;
  if (inSelectionRect(p)) {
    mDragging = true;
    return true;
  }
  const int64_t found = FindReflection(p);
  if (found < 0) return true;
  mPickedIndex = found;
  Select(true);
  const DiffractionSpotRecord& r = mReflections[size_t(found)];
  // Values as in the text export: |F| = |v|/N and |F|² its square, with N
  // the number of pixels of the unscaled transform.
  const double n = double(mWidth) * double(mHeight);
  const double modulus2 = double(r.mValue.re) * r.mValue.re + double(r.mValue.im) * r.mValue.im;
  const double g = std::sqrt(double(r.mX) * r.mX + double(r.mY) * r.mY);
  char text[256];
  if (mStructureFactorMode)
    std::snprintf(text, sizeof text, " [%d,%d,%d] g=%.2f 1/A : |F| = %.2f", inear(r.mIndex3D.x), inear(r.mIndex3D.y),
                  inear(r.mIndex3D.z), g, std::sqrt(modulus2) / n);
  else
    std::snprintf(text, sizeof text, " [%d,%d,%d] g=%.2f 1/A : |F|**2 = %.2f", inear(r.mIndex3D.x), inear(r.mIndex3D.y),
                  inear(r.mIndex3D.z), g, modulus2 / (n * n));
  WriteStatus(text);
  return true;
}

bool TDiffractionPattern::MoveTo(QPoint p, int tool) {
  if (mDragging) {
    setCenter(p.x(), p.y());
    mRect.setCoords(p.x() - 50, p.y() - 50, p.x() + 50, p.y() + 50);
    repaint();
    return true;
  }
  DiffractionSpotRecord* picked = Picked();
  if (!picked || tool != 0) return picked != nullptr;
  const double dx = p.x() - mCenterX, dy = p.y() - mCenterY;
  const double d = std::sqrt(dx * dx + dy * dy);
  const double g2 = double(picked->mX) * picked->mX + double(picked->mY) * picked->mY;
  if (g2 != 0.0) {
    // The camera length that puts the picked reflection under the pointer.
    const float gm = EffectiveGMax();
    if (!mOptions.mLockCameraLength && d > 0.0 && gm > 0.0f)
      mOptions.mCameraLength = float(d * 520.0 * gm / (300.0 * std::sqrt(g2)));
  } else if (d > 4.0) {
    // The central spot's edge follows the pointer.
    mOptions.mDivergence = float(mOptions.mDivergence / float(std::max<int16_t>(picked->mRadius, 1)) * d);
  }
  repaint();
  return true;
}

void TDiffractionPattern::Release() {
  mDragging = false;
  mPickedIndex = -1;
}

bool TDiffractionPattern::mousePressEvent(QMouseEvent* event, int tool) {
  return PressAt(rounded(event->position()), tool);
}

bool TDiffractionPattern::mouseMoveEvent(QMouseEvent* event, int tool) {
  return MoveTo(rounded(event->position()), tool);
}

void TDiffractionPattern::mouseReleaseEvent(QMouseEvent*, int) { Release(); }

bool TDiffractionPattern::mouseDoubleClickEvent(QMouseEvent* event, int tool) {
  if (mMouseDoubleClickCallback) return mMouseDoubleClickCallback(this, event, tool);
  SetOptions();
  return true;
}

bool TDiffractionPattern::WheelBy(int angleDelta) {
  if (mOptions.mLockCameraLength) return false;
  const double f = std::pow(1.2, double(angleDelta) / 240.0);
  if (std::fabs(1.0 - f) < 0.01) return false;
  mOptions.mCameraLength = float(mOptions.mCameraLength * f);
  repaint();
  return true;
}

void TDiffractionPattern::wheelEvent(QWheelEvent* event) {
  if (WheelBy(event->angleDelta().y())) event->accept();
}

void TDiffractionPattern::ChangeMagnification(float factor) {
  if (!mOptions.mLockCameraLength) mOptions.mCameraLength *= factor;
}

bool TDiffractionPattern::contextMenuEvent(QContextMenuEvent* event) {
  if (mContextMenuCallback) return mContextMenuCallback(this, event);
  QMenu menu;
  for (const QString& text : ContextMenuEntries())
    menu.addAction(text)->setEnabled(!NamedCommandOff(text, ARunUsesItsWindowsDocument()));
  // Without the options dialog the entry is there but cannot be chosen.
  if (!GetDiffractionPatternOptionsDialog()) menu.actions().constFirst()->setEnabled(false);
  const int chosen = int(menu.actions().indexOf(menu.exec(event->globalPos())));
  return chosen < 0 || PerformContextMenuEntry(chosen);
}

QStringList TDiffractionPattern::ContextMenuEntries() { return {QStringLiteral("Set Options...")}; }

bool TDiffractionPattern::PerformContextMenuEntry(int entry) {
  if (entry != 0 || NamedCommandRefused(ContextMenuEntries().constFirst(), ARunUsesItsWindowsDocument())) return true;
  return SetOptions();
}

TObject* TDiffractionPattern::Copy() {
  auto* copy = new TDiffractionPattern(this);
  copy->mRect = mRect;
  copy->mDragging = true;
  return copy;
}

bool TDiffractionPattern::SetOptions() {
  DiffractionPatternOptionsDialog dialog = GetDiffractionPatternOptionsDialog();
  if (!dialog) return true;
  bool minIntensityChanged = false;
  QWidget* parent = mWindow ? mWindow->SurfaceWidget() : GetDrawingWidget() ? GetDrawingWidget() : GetParentWidget();
  if (!dialog(mOptions, parent, &minIntensityChanged)) return true;
  if (minIntensityChanged) SetReflections();
  bool made = false;
  if (mOptions.mCreateImage) {
    mOptions.mCreateImage = false;
    if (TImage* image = CreateImage(0, nullptr)) {
      image->SetName(QString("Diffraction Pattern for ") + mName);
      image->Display(nullptr, nullptr);
      made = true;
    }
  } else if (mOptions.mCreateTable) {
    mOptions.mCreateTable = false;
    CreateTable();
    made = true;
  }
  repaint();
  return !made;
}
