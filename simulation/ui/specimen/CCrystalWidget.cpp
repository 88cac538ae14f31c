#include "simulation/ui/specimen/CCrystalWidget.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/specimen/CCrystal.h"

CCrystalWidget::Question CCrystalWidget::sQuestion = [](const QString& question) {
  return QMessageBox::question(nullptr, QStringLiteral("Quorin"), question, QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Cancel) == QMessageBox::Ok;
};

namespace {

QPoint EventPoint(const QPointF& p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); }

bool IsMarkTool(int tool) { return tool == kRectSelectionTool || tool == kLineTool || tool == kStemInputTool; }

}  // namespace

CCrystalWidget::CCrystalWidget(QWidget* parent) : TDrawingArea(parent) {}

void CCrystalWidget::setCrystal(CCrystal* view) {
  if (!view) return;
  crystal = view;
  crystal->mArea = this;
  QRect r(0, 0, width(), height());
  crystal->SetDisplayRect(r);
}

void CCrystalWidget::setZone(TVector& zone) {
  if (!crystal) return;
  crystal->DrawCrystal(zone);
  update();
}

// ---- scan marks ----

void CCrystalWidget::clearSelections() { mHasRect = mHasLine = mHasPoint = false; }

void CCrystalWidget::selectCrystal() { setSelectionRect({0.0, 0.0}, {1.0, 1.0}); }

void CCrystalWidget::setSelectionRect() { setSelectionRect({1.0, 0.0}, {0.0, 1.0}); }

void CCrystalWidget::setSelectionLine() { setSelectionLine({0.0, 0.5}, {1.0, 0.5}); }

void CCrystalWidget::setSelectionPoint() { setSelectionPoint({0.5, 0.5}); }

void CCrystalWidget::setSelectionRect(CellFraction a, CellFraction b) {
  clearSelections();
  mRectLow = {std::min(a.u, b.u), std::min(a.v, b.v)};
  mRectHigh = {std::max(a.u, b.u), std::max(a.v, b.v)};
  mHasRect = true;
  update();
}

void CCrystalWidget::setSelectionLine(CellFraction start, CellFraction end) {
  clearSelections();
  mLineStart = start;
  mLineEnd = end;
  mHasLine = true;
  update();
}

void CCrystalWidget::setSelectionPoint(CellFraction at) {
  clearSelections();
  mPoint = at;
  mHasPoint = true;
  update();
}

QPointF CCrystalWidget::areaPointOf(CellFraction f) const {
  if (!crystal) return QPointF();
  return crystal->CellPointInArea(f.u, f.v, 0.0);
}

CellFraction CCrystalWidget::fractionAt(QPointF p) const {
  if (!crystal) return {};
  // The cell's plane as seen: p = o + u·ea + v·eb.
  const QPointF o = crystal->CellPointInArea(0, 0, 0);
  const QPointF ea = crystal->CellPointInArea(1, 0, 0) - o, eb = crystal->CellPointInArea(0, 1, 0) - o;
  const double det = ea.x() * eb.y() - ea.y() * eb.x();
  if (std::fabs(det) < 1e-12) return {};
  const QPointF d = p - o;
  return {(d.x() * eb.y() - d.y() * eb.x()) / det, (ea.x() * d.y() - ea.y() * d.x()) / det};
}

void CCrystalWidget::moveMarks(CellFraction by) {
  auto shift = [by](CellFraction& f) {
    f.u += by.u;
    f.v += by.v;
  };
  if (mHasRect) {
    shift(mRectLow);
    shift(mRectHigh);
  }
  if (mHasLine) {
    shift(mLineStart);
    shift(mLineEnd);
  }
  if (mHasPoint) shift(mPoint);
}

void CCrystalWidget::drawMarks(QPainter& painter) const {
  if (!crystal) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  if (mHasRect) {
    painter.setPen(QPen(QColor(255, 64, 64), 1.5));
    const QPointF corners[4] = {areaPointOf(mRectLow), areaPointOf({mRectHigh.u, mRectLow.v}), areaPointOf(mRectHigh),
                                areaPointOf({mRectLow.u, mRectHigh.v})};
    painter.drawPolygon(corners, 4);
  }
  if (mHasLine) {
    painter.setPen(QPen(QColor(64, 255, 64), 2.0));
    painter.drawLine(areaPointOf(mLineStart), areaPointOf(mLineEnd));
  }
  if (mHasPoint) {
    const QPointF c = areaPointOf(mPoint);
    painter.setPen(QPen(QColor(255, 255, 0), 2.0));
    painter.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
    painter.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
    painter.drawEllipse(c, 4.0, 4.0);
  }
  painter.restore();
}

void CCrystalWidget::selectPointerTool() { SetCurrentTool(kPointerTool); }
void CCrystalWidget::selectHandTool() { SetCurrentTool(kHandTool); }
void CCrystalWidget::selectRotateTool() { SetCurrentTool(kRotateTool); }
void CCrystalWidget::selectZoomTool() { SetCurrentTool(kZoomTool); }
void CCrystalWidget::selectMeasureTool() { SetCurrentTool(kRulerTool); }

void CCrystalWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.setBackground(Qt::black);
  const QRect frame(1, 1, width() - 3, height() - 3);
  if (crystal) {
    crystal->DrawCrystal(painter);
    crystal->DrawObjects(painter);
  }
  DrawObjects(painter);
  drawMarks(painter);
  // Grey on a dark ground, black on a light one.
  painter.setPen(QPen(PainterBackgroundIsDark(painter) ? QColor::fromRgbF(0.7f, 0.7f, 0.7f) : QColor(Qt::black), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(frame);
}

void CCrystalWidget::resizeEvent(QResizeEvent* event) {
  TDrawingArea::resizeEvent(event);
  if (!crystal) return;
  QRect r(0, 0, width(), height());
  crystal->SetDisplayRect(r);
}

void CCrystalWidget::mousePressEvent(QMouseEvent* event) {
  if (!crystal) return;
  pressPoint = EventPoint(event->position());
  mLastPoint = mCurrentPoint = pressPoint;
  drag = Drag::None;
  if (event->modifiers() & Qt::AltModifier) return;  // an Option-drag pans
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const int tool = GetCurrentTool();
  const CellFraction at = fractionAt(event->position());
  if (IsMarkTool(tool)) {
    if (!marksAllowed) return;
    if (tool == kRectSelectionTool) {
      drag = Drag::Rect;
      setSelectionRect(at, at);
    } else if (tool == kLineTool) {
      drag = Drag::Line;
      setSelectionLine(at, at);
    } else {
      drag = Drag::Point;
      setSelectionPoint(at);
    }
    dragFrom = at;
    return;
  }
  if (tool == kPointerTool && (mHasRect || mHasLine || mHasPoint)) {
    drag = Drag::Move;
    dragFrom = at;
    return;
  }
  switch (tool) {
  case kZoomTool:
    crystal->ChangeMagnification(shift ? 2.0f : 1.1f);
    break;
  case kRulerTool:
    crystal->MeasureDistance(pressPoint);
    break;
  case kQuestionTool:
    crystal->Inquire(pressPoint);
    break;
  case kAngleTool:
    crystal->MeasureAngle(pressPoint);
    break;
  case kAddAtomTool:
    if (!startNewRefinementList()) return;
    crystal->AddAtomToBeRefined(pressPoint);
    break;
  case kDeleteAtomTool:
    if (!startNewRefinementList()) return;
    crystal->RemoveAtomToBeRefined(pressPoint);
    break;
  case kPointerTool:
  case kHandTool:
  case kRotateTool:
  case kLineTraceTool:
    return;
  default:
    TDrawingArea::mousePressEvent(event);
    return;
  }
  update();
}

namespace {

double InCell(double f) { return std::clamp(f, 0.0, 1.0); }

// The part of the segment a–b inside the cell (0..1 in both fractions);
// false when the segment misses it.
bool ClipToCell(CellFraction& a, CellFraction& b) {
  double t0 = 0.0, t1 = 1.0;
  const double du = b.u - a.u, dv = b.v - a.v;
  const double p[4] = {-du, du, -dv, dv}, q[4] = {a.u, 1.0 - a.u, a.v, 1.0 - a.v};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const CellFraction from = a;
  a = {from.u + t0 * du, from.v + t0 * dv};
  b = {from.u + t1 * du, from.v + t1 * dv};
  return true;
}

}  // namespace

void CCrystalWidget::fitMarksIntoCell() {
  if (mHasRect) {
    mRectLow = {InCell(mRectLow.u), InCell(mRectLow.v)};
    mRectHigh = {InCell(mRectHigh.u), InCell(mRectHigh.v)};
  } else if (mHasLine) {
    CellFraction a = mLineStart, b = mLineEnd;
    if (ClipToCell(a, b)) mLineStart = a, mLineEnd = b;
  } else if (mHasPoint) {
    mPoint = {InCell(mPoint.u), InCell(mPoint.v)};
  }
}

bool CCrystalWidget::startNewRefinementList() {
  TStructureRefinement* refinement = crystal->mStructureRefinement;
  if (!refinement || refinement->mRefinementList.numGroups <= 0) return true;
  const QString question = QStringLiteral(
      "This will delete the defined list of atoms to be refined so you will be starting over. Continue?");
  if (!sQuestion || !sQuestion(question)) return false;
  crystal->DeselectAllAtomsToBeRefined();
  return true;
}

void CCrystalWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!crystal || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint p = EventPoint(event->position());
  mCurrentPoint = p;
  const int dx = p.x() - mLastPoint.x(), dy = p.y() - mLastPoint.y();
  mLastPoint = p;
  if (drag != Drag::None && !(event->modifiers() & Qt::AltModifier)) {
    const CellFraction at = fractionAt(event->position());
    if (drag == Drag::Rect) {
      setSelectionRect(dragFrom, at);
    } else if (drag == Drag::Line) {
      setSelectionLine(dragFrom, at);
    } else if (drag == Drag::Point) {
      setSelectionPoint(at);
    } else {
      moveMarks({at.u - dragFrom.u, at.v - dragFrom.v});
      dragFrom = at;
    }
    update();
    return;
  }
  const int tool = GetCurrentTool();
  if ((event->modifiers() & Qt::AltModifier) || tool == kHandTool) {
    crystal->PanView(dx, -dy);
  } else if (tool == kRotateTool || tool == kLineTraceTool) {
    crystal->Rotate(dx, dy, bool(event->modifiers() & Qt::ShiftModifier));
  } else {
    return;
  }
  update();
}

void CCrystalWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!crystal) return;
  mCurrentPoint = EventPoint(event->position());
  const Drag ended = drag;
  drag = Drag::None;
  update();
  // What was drawn or moved is told once, after the drag.
  unsigned long long id = 0;
  if (ended == Drag::Rect || (ended == Drag::Move && mHasRect))
    id = MessageId("SRct");
  else if (ended == Drag::Line || (ended == Drag::Move && mHasLine))
    id = MessageId("SLin");
  else if (ended == Drag::Point || (ended == Drag::Move && mHasPoint))
    id = MessageId("SPnt");
  if (!id) return;
  if (id == MessageId("SRct")) {
    // An area is finished or discarded: a click that drew no extent leaves
    // none, a new one hands the palette back to the pointer.
    if (ended == Drag::Rect && (mCurrentPoint.x() == pressPoint.x() || mCurrentPoint.y() == pressPoint.y())) {
      mHasRect = false;
      TMessage discarded(this, MessageId("CSel"), nullptr);
      BroadCastMessage(discarded);
      return;
    }
    if (ended == Drag::Rect) SetCurrentTool(kPointerTool);
    TMessage finished(this, MessageId("CSel"), this);
    BroadCastMessage(finished);
  }
  fitMarksIntoCell();
  // A point released on an atom sits on its centre.
  if (id == MessageId("SPnt")) {
    QPointF centre;
    if (crystal->AtomCentreAt(areaPointOf(mPoint).toPoint(), centre)) {
      mPoint = fractionAt(centre);
      update();
    }
  }
  TMessage message(this, id, this);
  BroadCastMessage(message);
  // The refinement's control dialog marks the atoms under the area.
  if (id == MessageId("SRct")) {
    TMessage area(this, MessageId("RfAc"), this);
    BroadCastMessage(area);
  }
}

void CCrystalWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (crystal && crystal->mouseDoubleClickEvent(event, GetCurrentTool())) update();
}

void CCrystalWidget::wheelEvent(QWheelEvent* event) {
  if (!crystal) return;
  if (!mZoomEnabled) {
    event->accept();
    return;
  }
  const double factor = std::pow(1.2, event->angleDelta().y() / 240.0);
  if (std::fabs(1.0 - factor) < 0.01) {
    event->ignore();
    return;
  }
  crystal->ChangeMagnification(float(factor));
  update();
  event->accept();
}
