#include "crystal/ui/TDiffractionWindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QStatusBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"
#include "gui/SaveFileDialog.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "gui/TToolWindow.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "crystal/ui/AppActions.h"
#include "image/TImage.h"
#include "image/ui/dialogs/ImageFileDialogs.h"

namespace {

using crystal_window::AppAction;
using crystal_window::Enable;

}  // namespace

TDiffractionWindow* DisplayDiffractionPattern(TRecipLattice* lattice) {
  if (!lattice) return nullptr;
  auto* window = new TDiffractionWindow(lattice, nullptr);
  window->SetWindowTitle(QString::fromLatin1(lattice->mName));
  window->show();
  return window;
}

TDiffractionWindow::TDiffractionWindow(TRecipLattice* lattice, TCommander* commander)
    : TWindow(commander), mLattice(lattice) {
  setAttribute(Qt::WA_DeleteOnClose);
  SetWindowType(FourCharCode("DfrW"));
  mLattice->SetWindow(this);
  resize(750, 620);
  mLattice->Select(false);
  mLattice->mCenter = QPoint(-1, -1);
  mLattice->mCenterHandle = QRect(QPoint(-5, -5), QPoint(2, 2));
  statusBar()->showMessage(tr("Info:"));
  SetupMenuCallBacks();
  show();
}

TDiffractionWindow::~TDiffractionWindow() {
  delete mLattice;
  mLattice = nullptr;
  delete mBackgroundImage;
  mBackgroundImage = nullptr;
}

void TDiffractionWindow::WriteInfo(const char* text) {
  const QString line = QString::fromLatin1(text ? text : "");
  statusBar()->showMessage(QStringLiteral("Info: %1").arg(line));
  // The progress of a table being filled shows on the info line only; it
  // would fill the log with a hundred lines per rebuild.
  if (!line.isEmpty() && !line.startsWith("Calc. Struct. Factors")) Report(line + "\n");
}

QPoint TDiffractionWindow::WindowPoint(const QPointF& p) const { return QPoint(inear(p.x()), inear(p.y())); }

// ---- the background image ----

void TDiffractionWindow::FitBackgroundImage() {
  const int w = width(), h = height();
  const int nx = mBackgroundImage->Width(), ny = mBackgroundImage->Height();
  const float rx = float(nx) / float(w), ry = float(ny) / float(h);
  int dw = nx, dh = ny;
  if (rx > 1.0f || ry > 1.0f) {
    const float m = std::max(rx, ry);
    dw = int(float(nx) / m);
    dh = int(float(ny) / m);
  }
  const int ox = std::max(0, int((w - dw) * 0.5)), oy = std::max(0, int((h - dh) * 0.5));
  mBackgroundImage->SetObjectRect(ox, oy, ox + dw, oy + dh);
  mBackgroundCenter = QPoint(ox + dw / 2, oy + dh / 2);
  mScaleToModel = false;
}

void TDiffractionWindow::scaleImageToModel() {
  if (!mBackgroundImage) return;
  const int unit = mBackgroundImage->mCalibrationUnit;
  if (unit != kInverseAngstrom && unit != kInverseNanometer) return;
  float k = mBackgroundImage->mCalibrationX;
  if (unit == kInverseNanometer) k /= 10.0f;
  if (mLattice->mPixelSize == 0.0f) return;
  const float s = k / mLattice->mPixelSize;
  const float sw = s * float(mBackgroundImage->Width()), sh = s * float(mBackgroundImage->Height());
  const int left = int(float(mBackgroundCenter.x()) - 0.5f * sw);
  const int top = int(float(mBackgroundCenter.y()) - 0.5f * sh);
  mBackgroundImage->SetObjectRect(left, top, left + int(sw) - 1, top + int(sh) - 1);
}

void TDiffractionWindow::ApplyScaleToModelIfOn() {
  if (mBackgroundImage && mScaleToModel) scaleImageToModel();
}

void TDiffractionWindow::SetBackgroundImage(TImage* image) {
  if (!image) return;
  delete mBackgroundImage;
  mBackgroundImage = image;
  mBackgroundImage->SetWindow(this);
  FitBackgroundImage();
}

void TDiffractionWindow::doCommandLoadBackgroundImage() {
  if (gFrontWindow != this) return;
  // The present image stays until a new one has been read.
  SetBackgroundImage(ReadImageFromFile(true));
  UpdateWindow();
}

void TDiffractionWindow::doCommandRemoveBackgroundImage() {
  if (gFrontWindow != this) return;
  if (mBackgroundImage) {
    delete mBackgroundImage;
    mBackgroundImage = nullptr;
    UpdateWindow();
  }
  mScaleToModel = false;
}

void TDiffractionWindow::doCommandScaleBackgroundImage() {
  if (gFrontWindow != this || !mBackgroundImage) return;
  mScaleToModel = !mScaleToModel;
  if (!mScaleToModel) return;
  scaleImageToModel();
  UpdateWindow();
}

void TDiffractionWindow::doCommandEditPattern() {
  mLattice->Edit();
  UpdateWindow();
}

// ---- painting and pictures ----

void TDiffractionWindow::paintEvent(QPaintEvent*) {
  if (!mLattice) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (mBackgroundImage) mBackgroundImage->Draw(painter);
  mLattice->Draw(painter);
}

QImage TDiffractionWindow::qImage() {
  QPixmap picture(std::max(1, width()), std::max(1, height()));
  picture.fill(Qt::white);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBackground(Qt::white);
    if (mBackgroundImage) mBackgroundImage->Draw(painter);
    mLattice->Draw(painter);
  }
  return picture.toImage();
}

bool TDiffractionWindow::SaveScreenTo(QString path, const QString& filter) {
  const char* format = nullptr;
  const char* suffix = nullptr;
  if (!ScreenPictureFormat(filter, &format, &suffix)) return false;
  if (QFileInfo(path).suffix().isEmpty()) path += suffix;
  QPixmap picture(std::max(1, width()), std::max(1, height()));
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  return WriteScreenPicture(picture, path, format);
}

void TDiffractionWindow::doCommandSaveScreen() {
  if (gFrontWindow != this) return;
  const QString start =
      QSettings().value("simulation/opendirectory", QDir::homePath()).toString() + "/" + windowTitle();
  QString filter;
  const QString name = ChooseSaveScreenPath(this, start, &filter);
  if (name.isEmpty()) return;
  SaveScreenTo(name, filter);
}

// ---- clipboard and duplicates ----

void TDiffractionWindow::doCommandCopy() {
  if (gFrontWindow != this) return;
  if (gClipBoard) {
    gClipBoard->Clear();
    AddObjectToClipBoard(new TRecipLattice(mLattice));
  }
  AddImageToClipBoard(qImage());
  Enable("actionPaste", true);
}

void TDiffractionWindow::doCommandDuplicate() {
  if (gFrontWindow != this) return;
  const QString title = "Duplicate of " + windowTitle();
  auto* copy = new TRecipLattice(mLattice);
  copy->Display();
  if (auto* window = dynamic_cast<TWindow*>(copy->GetWindow())) window->SetWindowTitle(title);
}

void TDiffractionWindow::doCommandPaste() {
  if (gFrontWindow != this || !gClipBoard) return;
  TObject* object = gClipBoard->Objects()->GetListObject(0);
  if (!object) return;
  const uint32_t type = object->GetType();
  if (type == FourCharCode("imag") || type == FourCharCode("simg")) {
    SetBackgroundImage(new TImage(static_cast<TImage*>(object), nullptr));
    UpdateWindow();
  } else if (type == FourCharCode("crys")) {
    if (CrystalUiFactory* factory = GetCrystalUiFactory())
      factory->DisplayCrystal(new TCrystal(static_cast<TCrystal*>(object)));
  } else if (type == FourCharCode("diff")) {
    (new TRecipLattice(static_cast<TRecipLattice*>(object)))->Display();
  }
}

// ---- commands and menus ----

bool TDiffractionWindow::handleCommand(int code) {
  switch (static_cast<unsigned int>(code)) {
    case FourCharCode("copy"): doCommandCopy(); return true;
    case FourCharCode("past"): doCommandPaste(); return true;
    case FourCharCode("dupl"): doCommandDuplicate(); return true;
    case FourCharCode("svwn"): doCommandSaveScreen(); return true;
    default: return TWindow::handleCommand(code);
  }
}

bool TDiffractionWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  switch (static_cast<unsigned int>(id)) {
    case FourCharCode("copy"):
    case FourCharCode("dupl"):
    case FourCharCode("svwn"):
      if (enabled) *enabled = true;
      return true;
    case FourCharCode("past"):
      if (enabled) *enabled = gClipBoard && gClipBoard->Count() > 0;
      return true;
    default: return TWindow::GetCommandStatus(id, enabled, marked);
  }
}

QString TDiffractionWindow::DuplicateText() const {
  switch (mLattice->mPatternType) {
    case SADPattern: return "Duplicate SAD Pattern";
    case RingPattern: return "Duplicate Ring Pattern";
    case KinematicalCBEDPattern: return "Duplicate Kinematical CBED Pattern";
    default: return QString();
  }
}

void TDiffractionWindow::on_actionFileMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionFileMenuAboutToShow();
  Enable("actionSaveWindow", true);
}

void TDiffractionWindow::on_actionEditMenuAboutToShow() {
  if (gFrontWindow != this) return;
  SetToolButtons();
  TWindow::on_actionEditMenuAboutToShow();
  Enable("actionCopy", true);
  if (QAction* duplicate = AppAction("actionDuplicate")) {
    duplicate->setEnabled(true);
    const QString text = DuplicateText();
    if (!text.isEmpty()) duplicate->setText(text);
    duplicate->setShortcut(QKeySequence(QCoreApplication::translate("TQuorinApplication", "Ctrl+D")));
  }
  Enable("actionLoad_Background_Image", true);
  Enable("actionRemove_Background_Image", mBackgroundImage != nullptr);
  if (QAction* scale = AppAction("actionScale_Background_Image")) {
    scale->setEnabled(mBackgroundImage != nullptr);
    scale->setChecked(mScaleToModel);
  }
}

// ---- mouse, wheel, keys ----

void TDiffractionWindow::mousePressEvent(QMouseEvent* event) {
  if (gFrontWindow != this) {
    gFrontWindow = this;
    activateWindow();
    SetWindowsMenu(this);
  }
  const QPoint p = WindowPoint(event->position());
  const int w = width(), h = height();
  if (p.x() < 0 || p.x() > w || p.y() < 0 || p.y() > h) return;
  mMouseDownPoint = mLastMousePoint = mCurrentMousePoint = p;
  const QPoint center = mLattice->Center();
  mLattice->mRotateStart.x = double(p.x()) - double(center.x());
  mLattice->mRotateStart.y = double(p.y()) - double(center.y());
  mLattice->mLastMousePoint = p;
  if (event->button() == Qt::RightButton) return;
  if (event->button() != Qt::LeftButton) return;
  setFocus();
  mMouseDown = true;
  const int tool = GetCurrentTool();
  QPoint hit = p;
  if (mLattice->InObject(hit)) {
    mLattice->Select(true);
    if (mBackgroundImage) mBackgroundImage->Select(false);
  } else {
    if (mBackgroundImage) mBackgroundImage->Select(mBackgroundImage->InObject(hit));
    mLattice->Select(false);
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  switch (tool) {
    case kPointerTool:
      if (mLattice->IsSelected()) {
        setRotateIcon();
        mLattice->mousePressEvent(event, tool);
      } else if (mBackgroundImage && mBackgroundImage->InObject(hit)) {
        mBackgroundImage->Select(true);
      }
      break;
    case kZoomTool: {
      const bool shift = modifiers & Qt::ShiftModifier, alt = modifiers & Qt::AltModifier;
      const float factor = alt ? (shift ? 0.5f : 1.0f / 1.1f) : (shift ? 2.0f : 1.1f);
      mLattice->mCameraLength *= factor;
      break;
    }
    case kRulerTool: mLattice->MeasureDistance(p, false); break;
    case kAngleTool: mLattice->MeasureAngle(p, false); break;
    default: return;
  }
  UpdateWindow();
}

void TDiffractionWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!mLattice || !mMouseDown) return;
  if (!(event->buttons() & Qt::LeftButton)) {
    mMouseDown = false;
    return;
  }
  const QPoint p = WindowPoint(event->position());
  if (p == mLastMousePoint) return;
  const int tool = GetCurrentTool();
  if (tool == kLineTraceTool || tool == kRotateTool) {
    mLattice->mouseMoveEvent(event, tool);
    UpdateWindow();
  } else if (tool == kPointerTool) {
    if (mBackgroundImage && mBackgroundImage->IsSelected()) {
      mBackgroundImage->mouseMoveEvent(event, tool);
      UpdateWindow();
    } else if (mLattice->IsSelected()) {
      if (mLattice->mouseMoveEvent(event, tool) && mBackgroundImage && mScaleToModel) {
        scaleImageToModel();
        UpdateWindow();
      }
    } else {
      return;
    }
  }
  mLastMousePoint = p;
}

void TDiffractionWindow::mouseReleaseEvent(QMouseEvent* event) {
  mLattice->mouseReleaseEvent(event, GetCurrentTool());
  mLastMousePoint = WindowPoint(event->position());
  mMouseDown = false;
}

void TDiffractionWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  mDoubleClicked = true;
  if (event->modifiers() & Qt::AltModifier)
    mLattice->Edit();
  else
    mLattice->mouseDoubleClickEvent(event, GetCurrentTool());
  UpdateWindow();
}

void TDiffractionWindow::wheelEvent(QWheelEvent* event) {
  const int d = event->angleDelta().y();
  if (std::abs(d) < 6) {
    event->ignore();
    return;
  }
  mLattice->mCameraLength = float(double(mLattice->mCameraLength) * std::pow(1.2, double(d) / 240.0));
  ApplyScaleToModelIfOn();
  event->accept();
  UpdateWindow();
}

void TDiffractionWindow::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  mShiftDown = modifiers & Qt::ShiftModifier;
  mOptionDown = modifiers & Qt::AltModifier;
  mControlDown = modifiers & Qt::MetaModifier;
  const int key = event->key();
  if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_X) {
    TObject* current = GetCurrentObject();
    if (IsAnyObjectSelected()) {
      DeleteSelectedObjects();
    } else if (current && current->IsSelected()) {
      delete current;
      SetCurrentObject(nullptr);
    } else if (mBackgroundImage && mBackgroundImage->IsSelected()) {
      delete mBackgroundImage;
      mBackgroundImage = nullptr;
    } else {
      return;
    }
    UpdateWindow();
    return;
  }
  int dx = 0, dy = 0;
  switch (key) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Down: dy = 1; break;
    default: QWidget::keyPressEvent(event); return;
  }
  if (IsAnyObjectSelected()) {
    ShiftSelectedObjects(short(dx), short(dy));
  } else if (mBackgroundImage && mBackgroundImage->IsSelected()) {
    mBackgroundImage->Shift(dx, dy);
  } else {
    return;
  }
  UpdateWindow();
}

// ---- context menu, resize, activation ----

void TDiffractionWindow::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  QMenu menu;
  connect(menu.addAction(tr("Edit pattern...")), &QAction::triggered, this,
          &TDiffractionWindow::doCommandEditPattern);
  menu.addSeparator();
  // The application's menus hold no background-image commands: they are here.
  connect(menu.addAction(tr("Load Background Image...")), &QAction::triggered, this,
          &TDiffractionWindow::doCommandLoadBackgroundImage);
  QAction* remove = menu.addAction(tr("Remove Background Image"));
  remove->setEnabled(mBackgroundImage != nullptr);
  connect(remove, &QAction::triggered, this, &TDiffractionWindow::doCommandRemoveBackgroundImage);
  QMenu* options = menu.addMenu(tr("Image Options"));
  QAction* scale = options->addAction(tr("Scale to model"));
  scale->setCheckable(true);
  scale->setChecked(mScaleToModel);
  connect(scale, &QAction::triggered, this, &TDiffractionWindow::doCommandScaleBackgroundImage);
  options->setEnabled(mBackgroundImage != nullptr);
  // The commands act on the front window, which this one becomes.
  gFrontWindow = this;
  menu.exec(event->globalPos());
}

void TDiffractionWindow::resizeEvent(QResizeEvent* event) {
  TWindow::resizeEvent(event);
  const QPoint center(width() / 2, height() / 2);
  mLattice->mCenter = center;
  mLattice->mCenterHandle = QRect(QPoint(center.x() - 4, center.y() - 4), QPoint(center.x() + 3, center.y() + 3));
  if (mBackgroundImage && mScaleToModel) {
    mBackgroundCenter = center;
    scaleImageToModel();
  }
}

void TDiffractionWindow::changeEvent(QEvent* event) {
  TWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) setRotateIcon();
}
