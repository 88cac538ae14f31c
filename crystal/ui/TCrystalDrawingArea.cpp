#include "crystal/ui/TCrystalDrawingArea.h"

#include <QBitmap>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPixmap>
#include <QResizeEvent>
#include <QWheelEvent>
#include <cmath>

#include "gui/GuiMessageSink.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CrystalSurfacePlane.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "image/TImage.h"
#include "image/TOvalSelection.h"
#include "image/TPolygonSelection.h"
#include "image/TSelection.h"
#include "image/ui/dialogs/ImageFileDialogs.h"

namespace {
constexpr int kOptionKey = 0x010000E1;  // Qt::Key_Option on some platforms

QCursor ZoomCursor(const char* picture) {
  const QBitmap mask(":/Images/zoomCursorMask.png");
  QPixmap pixmap(picture);
  if (!mask.isNull() && mask.size() == pixmap.size()) pixmap.setMask(mask);
  return QCursor(pixmap, -1, -1);  // hot spot in the middle
}
} // namespace

TCrystalDrawingArea::TCrystalDrawingArea(TCrystal* shown, QWidget* parent) : TCrystalView(shown, parent) {
  windowColor = kCrystalWindowNone;
  backgroundColor = RGBwhite;
  mMagnification = shown ? double(shown->GetMagnification()) : 1.0;
  mSecondMagnification = 1.0;
}

TCrystalDrawingArea::~TCrystalDrawingArea() { removeBackgroundImage(); }

// ---- background image -------------------------------------------------------------------

void TCrystalDrawingArea::setBackgroundImage(TImage* image) {
  removeBackgroundImage();
  backgroundImage = image;
  if (backgroundImage) {
    backgroundImage->SetParentWidget(this);
    // Until the image is moved or scaled it sits centred in the area.
    imageCenter = QPoint(width() / 2, height() / 2);
  }
}

void TCrystalDrawingArea::removeBackgroundImage() {
  if (!backgroundImage) return;
  backgroundImage->SetParentWidget(nullptr);
  delete backgroundImage;
  backgroundImage = nullptr;
}

void TCrystalDrawingArea::scaleImageToModel() {
  if (!backgroundImage || !crystal) return;
  const int unit = backgroundImage->mCalibrationUnit;
  if (unit != kAngstrom && unit != kNanometer) return;
  float pixel = backgroundImage->mCalibrationX;
  if (unit == kNanometer) pixel *= 10.0f;
  const float s = crystal->mScale;
  const float w = pixel * s * float(backgroundImage->Width());
  const float h = pixel * s * float(backgroundImage->Height());
  const int left = int(imageCenter.x() - w / 2.0f);
  const int top = int(imageCenter.y() - h / 2.0f);
  backgroundImage->SetObjectRect(left, top, left + int(w) - 1, top + int(h) - 1);
}

void TCrystalDrawingArea::doCommandScaleBackgroundImage() {
  scaleToModel = !scaleToModel;
  if (scaleToModel) scaleImageToModel();
  update();
}

void TCrystalDrawingArea::doCommandLoadBackgroundImage() {
  TImage* image = ReadImageFromFile(false);
  if (!image) return;
  setBackgroundImage(image);
  const QSize size(image->Width(), image->Height());
  backgroundImage->SetObjectRect(imageCenter.x() - size.width() / 2, imageCenter.y() - size.height() / 2,
                                 imageCenter.x() - size.width() / 2 + size.width() - 1,
                                 imageCenter.y() - size.height() / 2 + size.height() - 1);
  update();
}

void TCrystalDrawingArea::doCommandRemoveBackgroundImage() {
  removeBackgroundImage();
  scaleToModel = false;
  update();
}

void TCrystalDrawingArea::CrystalMagnificationChanged() {
  if (backgroundImage && scaleToModel) scaleImageToModel();
}

bool TCrystalDrawingArea::AltHeld(Qt::KeyboardModifiers modifiers) const {
  return mOptionDown || (modifiers & Qt::AltModifier);
}

// ---- what differs from the display widget ------------------------------------------------

void TCrystalDrawingArea::PrepareCellForViewChange() {
  if (crystal && crystal->ConvertEditedCell()) update();
}

void TCrystalDrawingArea::ColorNewReciprocalLattice(TObject* lattice) {
  // On black the pattern is drawn white, on white black; otherwise the
  // lattice keeps the colours it follows the background with.
  if (windowColor == kCrystalWindowBlack)
    SetReciprocalLatticeColor(lattice, RGBwhite);
  else if (windowColor == kCrystalWindowWhite)
    SetReciprocalLatticeColor(lattice, RGBblack);
}

void TCrystalDrawingArea::doCommandEditPolyhedra() {
  if (!crystal->mPolyhedraStyleDialog) {
    CrystalUiFactory* factory = GetCrystalUiFactory();
    crystal->mPolyhedraStyleDialog = factory ? factory->MakePolyhedraStyleDialog(crystal, this) : nullptr;
  }
  if (crystal->mPolyhedraStyleDialog) crystal->mPolyhedraStyleDialog->ShowAndRaise();
}

// ---- background colours ---------------------------------------------------------------------

void TCrystalDrawingArea::SetBackground(CrystalWindowColor mode) {
  setWindowColor(mode);
  update();
}

void TCrystalDrawingArea::doCommandNoBackground() { SetBackground(kCrystalWindowNone); }
void TCrystalDrawingArea::doCommandBlackBackground() { SetBackground(kCrystalWindowBlack); }
void TCrystalDrawingArea::doCommandWhiteBackground() { SetBackground(kCrystalWindowWhite); }
void TCrystalDrawingArea::doCommandRedBackground() { SetBackground(kCrystalWindowRed); }
void TCrystalDrawingArea::doCommandGreenBackground() { SetBackground(kCrystalWindowGreen); }
void TCrystalDrawingArea::doCommandBlueBackground() { SetBackground(kCrystalWindowBlue); }

void TCrystalDrawingArea::doCommandCustomBackground() {
  const QColor old = QColor::fromRgbF(backgroundColor.red, backgroundColor.green, backgroundColor.blue);
  QColorDialog dialog(old, this);
  // A cancelled dialog changes nothing: neither the colour nor the mode.
  if (dialog.exec() != QDialog::Accepted) return;
  const QColor chosen = dialog.selectedColor();
  if (!chosen.isValid()) return;
  backgroundColor = TRGBColor{float(chosen.redF()), float(chosen.greenF()), float(chosen.blueF()), 1.0f};
  windowColor = kCrystalWindowCustom;
  update();
}

// ---- painting and resizing ----------------------------------------------------------------------

void TCrystalDrawingArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  crystal->SetObjectRect(0, 0, width(), height());
  FillBackground(painter);
  SetContrastColors(painter, true);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (backgroundImage) backgroundImage->Draw(painter);
  painter.setPen(Qt::black);
  crystal->Draw(painter);
  DrawObjects(painter);
  if (mSelection) mSelection->Draw(painter);
  DrawOpenPolygonBand(painter);
}

void TCrystalDrawingArea::resizeEvent(QResizeEvent*) {
  QRect display(0, 0, width(), height());
  crystal->UpdateDisplayRect(display);
  crystal->SetObjectRect(0, 0, width(), height());
  if (backgroundImage && scaleToModel) {
    imageCenter = QPoint(width() / 2, height() / 2);
    scaleImageToModel();
    update();
  }
}

// ---- context menus ------------------------------------------------------------------------------------

void TCrystalDrawingArea::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  QPoint p = event->pos();
  if (backgroundImage && backgroundImage->IsSelected() && backgroundImage->InObject(p)) {
    contextMenuEventInBackgroundImage(event);
    return;
  }
  QMenu menu(this);
  AddModelViewMenu(&menu);
  QMenu* options = menu.addMenu(tr("View Options"));
  AddLatticeViewItems(options);
  options->addSeparator();
  menu.addSeparator();
  AddViewOptionItems(&menu);
  menu.addSeparator();
  QMenu* colors = menu.addMenu(tr("Window Background Color"));
  struct Entry {
    const char* text;
    CrystalWindowColor mode;
    void (TCrystalDrawingArea::*slot)();
  };
  static const Entry entries[] = {
      {"None", kCrystalWindowNone, &TCrystalDrawingArea::doCommandNoBackground},
      {"Black", kCrystalWindowBlack, &TCrystalDrawingArea::doCommandBlackBackground},
      {"White", kCrystalWindowWhite, &TCrystalDrawingArea::doCommandWhiteBackground},
      {"Red", kCrystalWindowRed, &TCrystalDrawingArea::doCommandRedBackground},
      {"Green", kCrystalWindowGreen, &TCrystalDrawingArea::doCommandGreenBackground},
      {"Blue", kCrystalWindowBlue, &TCrystalDrawingArea::doCommandBlueBackground},
      {"Choose...", kCrystalWindowCustom, &TCrystalDrawingArea::doCommandCustomBackground},
  };
  for (const Entry& e : entries) {
    if (e.mode == kCrystalWindowBlack || e.mode == kCrystalWindowCustom) colors->addSeparator();
    QAction* action = colors->addAction(tr(e.text));
    action->setCheckable(true);
    action->setChecked(windowColor == e.mode);
    connect(action, &QAction::triggered, this, e.slot);
  }
  menu.addSeparator();
  QAction* load = menu.addAction(tr("Load Background Image..."));
  connect(load, &QAction::triggered, this, &TCrystalDrawingArea::doCommandLoadBackgroundImage);
  QAction* remove = menu.addAction(tr("Remove Background Image"));
  remove->setEnabled(backgroundImage != nullptr);
  connect(remove, &QAction::triggered, this, &TCrystalDrawingArea::doCommandRemoveBackgroundImage);
  menu.exec(event->globalPos());
}

void TCrystalDrawingArea::contextMenuEventInBackgroundImage(QContextMenuEvent* event) {
  QMenu menu(tr("Image Options"), this);
  QAction* scale = menu.addAction(tr("Scale to model"));
  scale->setCheckable(true);
  scale->setChecked(scaleToModel);
  const int unit = backgroundImage->mCalibrationUnit;
  scale->setEnabled(unit == kAngstrom || unit == kNanometer);
  connect(scale, &QAction::triggered, this, &TCrystalDrawingArea::doCommandScaleBackgroundImage);
  menu.exec(event->globalPos());
}

// ---- mouse -------------------------------------------------------------------------------------------------

TCrystalSurfacePlane* TCrystalDrawingArea::OpenSurfacePlane() {
  if (!mSurfacePlane || !crystal->mObjectList) return mSurfacePlane = nullptr;
  for (int i = 0; i < crystal->mObjectList->count; ++i)
    if (crystal->mObjectList->GetListObject(i) == mSurfacePlane) return mSurfacePlane;
  return mSurfacePlane = nullptr;  // removed with the annotations
}

void TCrystalDrawingArea::PickSurfacePlaneCorner(QPoint p) {
  QPoint at = p;
  SAtom atom;
  if (!crystal->findAtom(at, &atom)) return;
  FPoint3D corner(atom.atom.x, atom.atom.y, atom.atom.z);
  TCrystalSurfacePlane* plane = OpenSurfacePlane();
  if (!plane) {
    mSurfacePlane = new TCrystalSurfacePlane(crystal, corner);
    crystal->AddObject(mSurfacePlane);
    return;
  }
  const FPoint3D* first = plane->mCorners.GetObject(0);
  const bool closes = first && std::fabs(first->x - corner.x) < 1e-6 && std::fabs(first->y - corner.y) < 1e-6 &&
                      std::fabs(first->z - corner.z) < 1e-6;
  if (!closes) {
    plane->mCorners.AddObject(new FPoint3D(corner));
    return;
  }
  if (plane->mCorners.count < 3) return;  // a polygon needs three corners
  plane->mFinished = true;
  plane->Select(true);
  mSurfacePlane = nullptr;
}

void TCrystalDrawingArea::PointerPress(QPoint p) {
  if (mSelection) {
    if (mSelection->IsSelected()) {
      if (!mSelection->InObject(p)) mSelection->Select(false);
    } else if (mSelection->InObject(p) && !mSelection->IsInside(p, true)) {
      mSelection->Select(true);
      return;
    }
  }
  TObject* hit = mDisplayList ? mDisplayList->GetListObject(p) : nullptr;
  if (hit) {
    hit->Select(true);
    mCurrentObject = hit;
    if (backgroundImage) backgroundImage->Select(false);
    return;
  }
  DeselectAllObjects();
  QPoint atomPoint = p;
  SAtom atom;
  const bool atomHit = crystal->findAtom(atomPoint, &atom);
  crystal->Select(atomHit);
  if (backgroundImage) {
    QPoint inImage = p;
    backgroundImage->Select(!atomHit && backgroundImage->InObject(inImage));
  }
}

void TCrystalDrawingArea::mousePressEvent(QMouseEvent* event) {
  QPoint p;
  if (!RoundedPoint(event, p)) return;
  mLastPoint = mCurrentPoint = mPressPoint = p;
  mPressOffset = mCurrentOffset = TVector{p.x() - crystal->mViewOffset.x, p.y() - crystal->mViewOffset.y, 0.0, 0.0};
  if (event->button() != Qt::LeftButton) return;
  mMouseDown = true;
  ReadModifiers(event->modifiers());
  mPressModifiers = event->modifiers();
  const int tool = GetCurrentTool();
  // The zoom tool zooms the crystal by the same factors the crystal's own
  // press would, and the view keeps its magnification in step with it.
  if (tool != kZoomTool && crystal->mousePressEvent(event, tool)) {
    update();
    return;
  }
  switch (tool) {
  case kPointerTool: PointerPress(p); break;
  case kZoomTool: ZoomToolPress(event->modifiers()); break;
  case kRectSelectionTool:
  case kOvalSelectionTool:
    DeselectAllObjects();
    if (mSelection && mSelection->InObject(p)) break;
    if (tool == kRectSelectionTool)
      SetSelection(new TSelection(p, mPressModifiers, static_cast<TObjectSurface*>(this), 90.0f));
    else
      SetSelection(new TOvalSelection(p, mPressModifiers, static_cast<TObjectSurface*>(this)));
    break;
  case kPolygonSelectionTool:
    DeselectAllObjects();
    if (mSelection && !mSelection->IsDefined()) {
      mSelection->DoMouseDown(p);
      if (mSelection->IsDefined()) SetCurrentTool(kPointerTool);
    } else if (!(mSelection && mSelection->GetType() == FourCharCode("psel") && mSelection->InObject(p))) {
      SetSelection(new TPolygonSelection(p, mPressModifiers, static_cast<TObjectSurface*>(this)));
      mSelection->Select(true);
    }
    break;
  case kRulerTool: crystal->MeasureDistance(p, false); break;
  case kAngleTool: crystal->MeasureAngle(p, false); break;
  case kQuestionTool: crystal->Inquire(p, AltHeld(event->modifiers())); break;
  case kRotateTool:
  case kLineTraceTool: crystal->mousePressEvent(event, kRotateTool); break;
  case kLineTool: PickSurfacePlaneCorner(p); break;
  default: return;
  }
  update();
}

void TCrystalDrawingArea::mouseMoveEvent(QMouseEvent* event) {
  mCurrentPoint = QPoint(inear(event->position().x()), inear(event->position().y()));
  const int tool = GetCurrentTool();
  if (crystal->mouseMoveEvent(event, tool)) {
    // The next move the view handles itself starts from here.
    mLastPoint = mCurrentPoint;
    update();
    return;
  }
  // Drags only: a hover moves nothing (an open polygon's band follows it).
  if (!mMouseDown) {
    if (mSelection && mSelection->GetType() == FourCharCode("psel") && !mSelection->IsDefined()) update();
    mLastPoint = mCurrentPoint;
    return;
  }
  const int dx = mCurrentPoint.x() - mLastPoint.x(), dy = mCurrentPoint.y() - mLastPoint.y();
  const bool alt = AltHeld(event->modifiers());
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  bool handled = true;
  switch (tool) {
  case kPointerTool:
    if (backgroundImage && backgroundImage->IsSelected())
      backgroundImage->mouseMoveEvent(event, tool);
    else if (mSelection && mSelection->IsSelected())
      mSelection->mouseMoveEvent(event, 0);
    else
      crystal->PanView(float(dx), float(dy));
    break;
  case kHandTool:
    if (backgroundImage && backgroundImage->IsSelected())
      backgroundImage->mouseMoveEvent(event, tool);
    else
      crystal->PanView(float(dx), float(dy));
    break;
  case kRectSelectionTool:
  case kOvalSelectionTool:
    if (mSelection) mSelection->mouseMoveEvent(event, 0);
    break;
  case kRotateTool:
  case kLineTraceTool: RotateOrPan(tool, dx, dy, alt, shift); break;
  default: handled = false; break;
  }
  if (handled) update();
  mLastPoint = mCurrentPoint;
}

void TCrystalDrawingArea::mouseReleaseEvent(QMouseEvent* event) {
  if (mDoubleClickPending) {
    mDoubleClickPending = false;
    mMouseDown = mSecondMouseDown = false;
    return;
  }
  const int tool = GetCurrentTool();
  switch (tool) {
  case kPointerTool:
  case kHandTool:
    if (backgroundImage && backgroundImage->IsSelected()) {
      const QRect* r = backgroundImage->GetObjectRect();
      imageCenter = QPoint(inear((r->left() + r->right()) * 0.5), inear((r->top() + r->bottom()) * 0.5));
    }
    if (mSelection && mSelection->IsSelected()) mSelection->mouseReleaseEvent(event, 0);
    break;
  case kRectSelectionTool:
  case kOvalSelectionTool:
    if (mSelection) {
      const FRect& r = mSelection->selectionRect;
      if (r.right == r.left || r.bottom == r.top) {
        DeleteSelection();
      } else {
        if (!mSelection->IsDefined()) mSelection->SetDefined(true, false);
        mSelection->mouseReleaseEvent(event, 0);
        mSelection->Select(true);
      }
    }
    update();
    SetCurrentTool(kPointerTool);
    break;
  case kPolygonSelectionTool:
    if (mSelection && mSelection->IsDefined()) mSelection->SetDefined(true, false);
    break;
  default: break;
  }
  mMouseDown = mSecondMouseDown = false;
}

void TCrystalDrawingArea::mouseDoubleClickEvent(QMouseEvent* event) {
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
  } else if (tool == kPolygonSelectionTool) {
    if (mSelection && !mSelection->IsDefined()) mSelection->SetDefined(true, false);
    update();
    SetCurrentTool(kPointerTool);
  }
}

void TCrystalDrawingArea::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (WheelZoom(event)) update();
}

void TCrystalDrawingArea::pinchTriggered(QPinchGesture* gesture) {
  if ((gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) && crystal) {
    const float b = float(gesture->scaleFactor() * mSecondMagnification / mMagnification);
    if (b != 1.0f) {
      if (mOptionDown) {
        if (crystal->mRecipLattice) crystal->mRecipLattice->ChangeMagnification(b);
      } else {
        crystal->ChangeMagnification(b);
        CrystalMagnificationChanged();
      }
      mMagnification *= b;
      update();
    }
  }
  if (gesture->state() == Qt::GestureFinished) {
    mMagnification = mSecondMagnification;
    mSecondMagnification = 1.0;
  }
}

// ---- keys ------------------------------------------------------------------------------------------------------

bool TCrystalDrawingArea::DeleteSelected() {
  if (IsAnyObjectSelected()) {
    DeleteSelectedObjects();
    mCurrentObject = nullptr;
    return true;
  }
  if (mSelection && mSelection->IsSelected()) {
    DeleteSelection();
    return true;
  }
  if (backgroundImage && backgroundImage->IsSelected()) {
    removeBackgroundImage();
    scaleToModel = false;
    return true;
  }
  return false;
}

void TCrystalDrawingArea::Nudge(int dx, int dy) {
  if (IsAnyObjectSelected()) {
    ShiftSelectedObjects(short(dx), short(dy));
  } else if (backgroundImage && backgroundImage->IsSelected()) {
    backgroundImage->Shift(dx, dy);
    imageCenter += QPoint(dx, dy);
  } else {
    crystal->Rotate(dx, dy, mShiftDown);
  }
}

void TCrystalDrawingArea::keyPressEvent(QKeyEvent* event) {
  ReadModifiers(event->modifiers());
  const int key = event->key();
  if (mOptionDown && GetCurrentTool() == kZoomTool) setCursor(ZoomCursor(":/Images/zoomDownCursor.png"));
  if (crystal->keyPressEvent(event)) {
    update();
    return;
  }
  switch (key) {
  case Qt::Key_X:
  case Qt::Key_Backspace:
  case Qt::Key_Delete:
    if (!DeleteSelected()) return;
    break;
  case Qt::Key_Left: Nudge(-1, 0); break;
  case Qt::Key_Up: Nudge(0, -1); break;
  case Qt::Key_Right: Nudge(1, 0); break;
  case Qt::Key_Down: Nudge(0, 1); break;
  case Qt::Key_Shift: mShiftDown = true; return;
  case Qt::Key_Control: mControlDown = true; return;
  case Qt::Key_Alt:
  case kOptionKey: mOptionDown = true; return;
  default: return;
  }
  update();
}

void TCrystalDrawingArea::keyReleaseEvent(QKeyEvent* event) {
  ReadModifiers(event->modifiers());
  const int key = event->key();
  if (key == Qt::Key_Shift) {
    mShiftDown = false;
  } else if (key == Qt::Key_Control) {
    mControlDown = false;
  } else if (key == Qt::Key_Alt || key == kOptionKey) {
    if (GetCurrentTool() == kZoomTool) setCursor(ZoomCursor(":/Images/zoomUpCursor.png"));
    mOptionDown = false;
  }
}

void TCrystalDrawingArea::enterEvent(QEnterEvent*) { SetCursor(this, GetCurrentTool()); }
void TCrystalDrawingArea::leaveEvent(QEvent*) { setCursor(Qt::ArrowCursor); }
