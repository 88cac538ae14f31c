#include "crystal/ui/TCrystalDisplayWidget.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include "core/drawing/CurrentTool.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"

TCrystalDisplayWidget::TCrystalDisplayWidget(QWidget* parent) : TCrystalView(nullptr, parent) {
  windowColor = kCrystalWindowBlack;
  backgroundColor = RGBblack;
}

TCrystalDisplayWidget::TCrystalDisplayWidget(TCrystal* shown, QWidget* parent) : TCrystalDisplayWidget(parent) {
  crystal = shown;
  setGeometry(200, 150, 640, 640);
  if (crystal) {
    crystal->SetDrawingArea(this);
    crystal->SetParentWidget(this);
    QRect display(0, 0, 640, 640);
    crystal->SetDisplayRect(display);
    crystal->mBackgroundColor = RGBwhite;
  }
}

TCrystalDisplayWidget::~TCrystalDisplayWidget() {
  // The polyhedra dialog goes with the widget; it must not look at a crystal
  // that may be gone already.
  if (editPolyhedraDialog) editPolyhedraDialog->DetachCrystal();
  // The crystal outlives the widget: it must not keep pointing here.
  if (crystal && crystal->GetDrawingArea() == this) {
    crystal->SetDrawingArea(nullptr);
    crystal->SetParentWidget(nullptr);
  }
}

void TCrystalDisplayWidget::setCrystal(TCrystal* shown) {
  mDoubleClickPending = false;
  if (shown != crystal) {
    // The plane and polyhedra dialogs edit the crystal shown so far (which
    // may be gone): the next command makes them for the new one.
    delete editPlaneDialog;
    editPlaneDialog = nullptr;
    if (editPolyhedraDialog) {
      editPolyhedraDialog->DetachCrystal();
      delete editPolyhedraDialog;
      editPolyhedraDialog = nullptr;
    }
  }
  crystal = shown;
  if (crystal) {
    crystal->SetDrawingArea(this);
    crystal->SetParentWidget(this);
    QRect display(0, 0, width(), height());
    crystal->SetDisplayRect(display);
    crystal->UpdateDisplayRect(display);
    crystal->SetObjectRect(0, 0, width(), height());
    crystal->mBackgroundColor = RGBwhite;
  }
  update();
}

void TCrystalDisplayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  FillBackground(painter);
  if (!crystal) return;
  SetContrastColors(painter, false);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::black);
  crystal->Draw(painter);
}

void TCrystalDisplayWidget::resizeEvent(QResizeEvent* event) {
  if (!crystal) return;
  QRect display(0, 0, width(), height());
  crystal->UpdateDisplayRect(display);
  crystal->SetObjectRect(0, 0, event->size().width(), event->size().height());
}

void TCrystalDisplayWidget::contextMenuEvent(QContextMenuEvent* event) {
  if (!crystal) return;
  event->accept();
  if (crystal->contextMenuEvent(event)) {
    update();
    return;
  }
  QMenu menu(this);
  AddModelViewMenu(&menu);
  QMenu* options = menu.addMenu(tr("View Options"));
  AddLatticeViewItems(options);
  options->addSeparator();
  AddViewOptionItems(options);
  menu.exec(event->globalPos());
}

void TCrystalDisplayWidget::mousePressEvent(QMouseEvent* event) {
  QPoint p;
  if (!crystal || !RoundedPoint(event, p)) return;
  mLastPoint = mCurrentPoint = mPressPoint = p;
  mPressOffset = mCurrentOffset = TVector{p.x() - crystal->mViewOffset.x, p.y() - crystal->mViewOffset.y, 0.0, 0.0};
  if (event->button() != Qt::LeftButton) return;
  mMouseDown = true;
  const int tool = GetCurrentTool();
  // The zoom tool zooms the crystal by the same factors the crystal's own
  // press would, and the view keeps its magnification in step with it.
  if (tool != kZoomTool && crystal->mousePressEvent(event, tool)) {
    update();
    return;
  }
  switch (tool) {
  case kZoomTool: ZoomToolPress(event->modifiers()); break;
  case kRulerTool: crystal->MeasureDistance(p, false); break;
  case kAngleTool: crystal->MeasureAngle(p, false); break;
  case kQuestionTool: crystal->Inquire(p, false); return;
  default: return;
  }
  update();
}

void TCrystalDisplayWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!crystal) return;
  mCurrentPoint = QPoint(inear(event->position().x()), inear(event->position().y()));
  const int tool = GetCurrentTool();
  if (crystal->mouseMoveEvent(event, tool)) {
    // The next move the view handles itself starts from here.
    mLastPoint = mCurrentPoint;
    update();
    return;
  }
  const int dx = mCurrentPoint.x() - mLastPoint.x(), dy = mCurrentPoint.y() - mLastPoint.y();
  // The widget tracks the mouse: only a drag turns or pans the crystal.
  const bool dragging = event->buttons() & Qt::LeftButton;
  if (dragging && (tool == kPointerTool || tool == kHandTool || tool == kRotateTool || tool == kLineTraceTool)) {
    RotateOrPan(tool, dx, dy, AltHeld(event->modifiers()), event->modifiers() & Qt::ShiftModifier);
    update();
  }
  mLastPoint = mCurrentPoint;
  mPressOffset = mCurrentOffset;
}

void TCrystalDisplayWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!crystal) return;
  mDoubleClickPending = true;
  const int tool = GetCurrentTool();
  if (crystal->mouseDoubleClickEvent(event, tool)) {
    update();
    return;
  }
  mLastPoint = mCurrentPoint = QPoint(inear(event->position().x()), inear(event->position().y()));
  if (tool == kZoomTool) {
    ResetZoom();
    update();
  }
}

void TCrystalDisplayWidget::wheelEvent(QWheelEvent* event) {
  if (!crystal) return;
  event->accept();
  if (WheelZoom(event)) update();
}

void TCrystalDisplayWidget::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }

void TCrystalDisplayWidget::ColorNewReciprocalLattice(TObject* lattice) { SetReciprocalLatticeColor(lattice, RGBwhite); }

void TCrystalDisplayWidget::doCommandViewPolyhedraProperties() {
  if (!crystal || crystal->mCoordinationShapes.count == 0) return;
  if (editPolyhedraDialog && editPolyhedraDialog->IsVisible())
    editPolyhedraDialog->Hide();
  else
    doCommandEditPolyhedra();
}

void TCrystalDisplayWidget::doCommandViewSiteProperties() {
  if (!crystal) return;
  if (crystal->mSiteBrowser && crystal->mSiteBrowser->IsVisible())
    crystal->mSiteBrowser->Hide();
  else
    crystal->ShowSiteBrowser();
}

void TCrystalDisplayWidget::dismissEditPolyhedra() {
  if (editPolyhedraDialog) editPolyhedraDialog->Hide();
}
