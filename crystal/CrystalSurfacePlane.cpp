#include "crystal/CrystalSurfacePlane.h"

#include <GL/gl.h>

#include <QAction>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ObjectMenus.h"
#include "core/messaging/FourCharCode.h"
#include "core/progress/WorkGate.h"
#include "crystal/TCrystalObject.h"

namespace {

constexpr double kCentreHitRadius = 8.0;
constexpr double kEdgeHitDistance = 5.0;

}  // namespace

TCrystalSurfacePlane::TCrystalSurfacePlane(TCrystalObject* crystal, FPoint3D& firstCorner)
    : TPlane(firstCorner), mCrystal(crystal) {
  mType = FourCharCode("sPln");
  mOpacity = 0.5f;
}

TCrystalSurfacePlane::TCrystalSurfacePlane(TCrystalSurfacePlane* other)
    : TPlane(static_cast<TPlane*>(other)), mCrystal(other->mCrystal), mFinished(other->mFinished) {
  mType = FourCharCode("sPln");
  mOpacity = 0.5f;
}

int TCrystalSurfacePlane::OpacityPercent() const { return int(std::lround(double(mOpacity) * 100.0)); }

void TCrystalSurfacePlane::SetOpacityPercent(int percent) { mOpacity = float(std::clamp(percent, 0, 100) / 100.0); }

namespace {

TVector ViewVector(TCrystalObject* crystal, const FPoint3D& p) {
  TVector v{p.x, p.y, p.z, 0.0};
  if (crystal) crystal->ConvertFromCrystalObjectABCToViewVector(v);
  return v;
}

FPoint3D ViewPoint(TCrystalObject* crystal, const FPoint3D& p) {
  FPoint3D q = p;
  if (crystal) crystal->ConvertFromCrystalObjectABCToViewPoint(q);
  return q;
}

}  // namespace

bool TCrystalSurfacePlane::InObject(QPoint& p) {
  const int n = int(mCorners.count);
  if (n == 0) return false;
  const TVector mean = ViewVector(mCrystal, center());
  const double dx = mean.x - double(p.x()), dy = mean.y - double(p.y());
  const double d2 = dx * dx + dy * dy;
  if (d2 == 0.0 || std::sqrt(d2) < kCentreHitRadius) return true;
  const FPoint3D click(p.x(), p.y(), 0.0);
  for (int i = 0; i < n; ++i) {
    const FPoint3D a = ViewPoint(mCrystal, *mCorners.GetObject(i));
    const FPoint3D b = ViewPoint(mCrystal, *mCorners.GetObject(i + 1 < n ? i + 1 : 0));
    const Segment edge{FPoint3D(a.x, a.y, 0.0), FPoint3D(b.x, b.y, 0.0)};
    if (dist_Point_to_Segment(click, edge) < kEdgeHitDistance) return true;
  }
  return false;
}

bool TCrystalSurfacePlane::contextMenuEvent(QContextMenuEvent* event) {
  QPoint where = event->pos();
  if (!InObject(where)) return false;
  event->accept();
  QMenu menu;
  for (const QString& text : ContextMenuEntries())
    menu.addAction(text)->setEnabled(!NamedCommandOff(text, ARunUsesItsWindowsDocument()));
  PerformContextMenuEntry(int(menu.actions().indexOf(RunObjectMenu(&menu, event->globalPos()))));
  return true;
}

QStringList TCrystalSurfacePlane::ContextMenuEntries() {
  return {QStringLiteral("Set Plane Color..."), QStringLiteral("Set Plane Transparency...")};
}

bool TCrystalSurfacePlane::PerformContextMenuEntry(int entry) {
  const QStringList entries = ContextMenuEntries();
  if (entry < 0 || entry >= entries.size() || NamedCommandRefused(entries[entry], ARunUsesItsWindowsDocument()))
    return false;
  if (entry == 0)
    EditColor();
  else
    EditOpacity();
  Select(false);
  return true;
}

void TCrystalSurfacePlane::EditColor() {
  QColorDialog dialog(ToQColor(&mColor));
  if (dialog.exec() != QDialog::Accepted) return;
  QColor selected = dialog.selectedColor();
  ConvertQColorToRGBColor(&selected, &mColor);
}

void TCrystalSurfacePlane::EditOpacity() {
  QInputDialog dialog;
  dialog.setInputMode(QInputDialog::IntInput);
  dialog.setWindowTitle("Plane Opacity");
  dialog.setLabelText("Enter Opacity of plane (0-100):");
  dialog.setIntRange(0, 100);
  dialog.setIntStep(1);
  dialog.setIntValue(OpacityPercent());
  if (dialog.exec() == QDialog::Accepted) SetOpacityPercent(dialog.intValue());
}

void TCrystalSurfacePlane::Draw(QPainter& painter) {
  const int n = int(mCorners.count);
  if (n == 0) return;
  const QBrush savedBrush = painter.brush();
  if (ViewPoint(mCrystal, center()).z < 0.0) return;

  QPolygonF polygon;
  FPoint3D previous;
  for (int i = 0; i < n; ++i) {
    const FPoint3D& corner = *mCorners.GetObject(i);
    const TVector v = ViewVector(mCrystal, corner);
    if (!mFinished) {
      drawCross(painter, float(v.x), float(v.y), &RGBgreen, 4.0f, float(painter.pen().widthF()));
      drawText(painter, float(v.x + 4), float(v.y), QString::asprintf("%d", i + 1), &RGBwhite, 14, true);
      const FPoint3D here = ViewPoint(mCrystal, corner);
      if (i > 0) drawLine(painter, float(previous.x), float(previous.y), float(here.x), float(here.y), 4.0f, &RGBred);
      previous = here;
    }
    polygon << QPointF(v.x, v.y);
  }
  polygon << polygon.first();
  QPainterPath path;
  path.addPolygon(polygon);
  QColor fill = ToQColor(&mColor);
  fill.setAlphaF(std::clamp(mOpacity, 0.0f, 1.0f));
  painter.setBrush(fill);
  painter.drawPath(path);

  if (IsSelected()) {
    const TVector mean = ViewVector(mCrystal, center());
    drawCross(painter, float(int(mean.x)), float(int(mean.y)), &RGBred, 6.0f, 4.0f);
    QPen outline = painter.pen();
    outline.setColor(Qt::red);
    outline.setWidthF(3.0);
    painter.strokePath(path, outline);
  }
  painter.setBrush(savedBrush);
}

void TCrystalSurfacePlane::Draw(QWidget*) {
  const int n = int(mCorners.count);
  // The face normal needs three corners; a polygon of one or two shows nothing.
  if (n < 3) return;
  std::vector<TVector> corners;
  for (int i = 0; i < n; ++i) {
    const FPoint3D* c = mCorners.GetObject(i);
    TVector v{c->x, c->y, c->z, 0.0};
    if (mCrystal) mCrystal->ConvertFromCrystalObjectABCToXYZVector(v);
    corners.push_back(v);
  }
  TVector normal = (corners[1] - corners[0]) * (corners[2] - corners[1]);
  const double length = normal.length();
  if (!(length > 0.0)) return;  // the first three corners lie on a line
  normal = normal / length;
  const bool reversed = normal.z < 0.0;
  if (reversed) normal = -normal;

  auto sendPolygon = [&]() {
    glBegin(GL_POLYGON);
    glNormal3f(float(normal.x), float(normal.y), float(normal.z));
    if (reversed)
      for (auto v = corners.rbegin(); v != corners.rend(); ++v) glVertex3f(float(v->x), float(v->y), float(v->z));
    else
      for (const TVector& v : corners) glVertex3f(float(v.x), float(v.y), float(v.z));
    glEnd();
  };
  glColor4f(mColor.red, mColor.green, mColor.blue, mOpacity);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  sendPolygon();
  glDisable(GL_BLEND);
  if (IsSelected()) {
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    sendPolygon();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
}
