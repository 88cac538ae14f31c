// The image window as an object: construction and placement, window tags and
// the numbers of untitled windows, destruction with the document that owns
// the image, the finders of images by tag and name, the image host side of
// TImage::Display, and the window's events of activation, state and closing.

#include "image/ui/window/TImageWindow.h"
#include "gui/WindowTags.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"
#include "gui/TImageControlWindow.h"
#include "gui/TToolWindow.h"
#include "gui/TWindowApplication.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Random.h"
#include "image/ImageOwner.h"
#include "image/RotatedCrop.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "display/movie/TMovieRecorder.h"
#include "image/TLineTrace.h"
#include "image/ui/window/ImageWindows.h"

char TImageWindow::tagID[100] = {};

namespace {

constexpr int kTagCount = 500;

// The name part of a title cut to 255 bytes of UTF-8 (never inside a character).
QString cutTo255Bytes(const QString& text) {
  QByteArray bytes = text.toUtf8();
  if (bytes.size() <= 255) return text;
  int n = 255;
  while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80) --n;
  return QString::fromUtf8(bytes.left(n));
}

} // namespace

// ---- construction ----------------------------------------------------------------------------

TImageWindow::TImageWindow(TRect& frame, QString& title, TImage* image, TCommander* commander) : TWindow(commander) {
  constructCommon(image, commander);
  mContentWidth = frame.right - frame.left;
  mContentHeight = frame.bottom - frame.top;
  placeNewWindow(true, &frame);
  AssignWindowTag(image ? image->mWindowTag : -1);
  QString name = cutTo255Bytes(title);
  setTitleFromTag(name.isEmpty() ? QStringLiteral("untitled") : name);
  TWindow::setModified(image ? image->mModified : false);
  SetFocus();
  show();
  keepFrameOnScreen();
  activateWindow();
  raise();
  setAttribute(Qt::WA_MouseTracking, true);
  qImageWindowList.append(this);
}

TImageWindow::TImageWindow(TImage* image, TCommander* commander) : TWindow(commander) {
  constructCommon(image, commander);
  setAttribute(Qt::WA_DeleteOnClose, true);
  mContentWidth = image ? image->mWidth : 0;
  mContentHeight = image ? image->mHeight : 0;
  placeNewWindow(false, nullptr);
  AssignWindowTag(image ? image->mWindowTag : -1);
  setTitleFromTag(namePart());
  TWindow::setModified(image ? image->mModified : false);
  show();
  keepFrameOnScreen();
  activateWindow();
  raise();
  SetFocus();
  if (image) {
    image->SetWindow(this);
    DrawImageDisplaySettings(image, true);
  }
  setAttribute(Qt::WA_MouseTracking, true);
  qImageWindowList.append(this);
}

void TImageWindow::constructCommon(TImage* image, TCommander*) {
  ConnectImageMenuSlots();
  SetWindowType(FourCharCode("iwnd"));
  mImage = image;
  setAttribute(Qt::WA_AcceptTouchEvents, true);
  grabGesture(Qt::PinchGesture);
  SetupMenuCallBacks();
  mMagnification = 1.0;
  if (image && image->mWindowMagnification != -1.0f) mMagnification = image->mWindowMagnification;
  // A magnification outside the bound would break every conversion.
  if (!(mMagnification >= 1.0 / 1024.0 && mMagnification <= 1024.0)) mMagnification = 1.0;
  mHorizontalOffset = 0.0;
  mVerticalOffset = 0.0;
  showMagnification();
}

void TImageWindow::placeNewWindow(bool firstConstructor, const TRect* frame) {
  const QPoint cascade = geometry().topLeft();
  int width = 0, height = 0;
  const bool remembered = mImage && mImage->mWindowPosition[0] != -1;
  if (!remembered) {
    TPoint unused;
    const TPoint size = GetIdealSize(unused);
    width = int(size.h);
    height = int(size.v);
  } else if (firstConstructor) {
    width = frame->right - frame->left;
    height = frame->bottom - frame->top;
  } else {
    const float gamma = mImage->mGamma;
    double sn = 1.0, cs = 0.0;
    if (std::fabs(gamma - 90.0f) >= 0.01f) {
      const double g = (gamma > 90.0f ? 180.0 - gamma : gamma) * M_PI / 180.0;
      sn = std::sin(g);
      cs = std::cos(g);
    }
    const double m = mMagnification;
    width = inear((mImage->mWidth + mImage->mHeight * cs) * m);
    height = inear(sn * mImage->mHeight * m);
    const int smaller = std::min(width, height), larger = std::max(width, height);
    if (smaller > 0 && smaller <= 63 && larger <= 255) {
      const int k = 64 / smaller;
      width *= k;
      height *= k;
    }
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The window lies within the available screen: a window larger than it is
  // scaled down with the image's proportions (the magnification with it),
  // and a place that would push it over an edge is moved in.
  const QRect screen = screenRect();
  if (width > screen.width() || height > screen.height()) {
    const double f = std::min(double(screen.width()) / width, double(screen.height()) / height);
    width = std::clamp(int(width * f), 1, screen.width());
    height = std::clamp(int(height * f), 1, screen.height());
    SetMagnificationInBounds(mMagnification * f);
    mHorizontalOffset = mVerticalOffset = 0.0;
    mImageRect = QRect(0, 0, width, height);
  }
  const QPoint wanted = remembered ? QPoint(mImage->mWindowPosition[0], mImage->mWindowPosition[1]) : cascade;
  const int left = std::clamp(wanted.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - width));
  const int top = std::clamp(wanted.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - height));
  setGeometry(QRect(0, 0, width, height));
  move(left, top);
}

// Once shown the window has its frame: the frame too stays on the screen.
void TImageWindow::keepFrameOnScreen() {
  const QRect screen = screenRect();
  const QRect client = geometry();
  QRect frame = frameGeometry();
  const int extraWidth = frame.width() - client.width(), extraHeight = frame.height() - client.height();
  if (frame.width() > screen.width() || frame.height() > screen.height()) {
    const double f = std::min(double(screen.width() - extraWidth) / std::max(client.width(), 1),
                              double(screen.height() - extraHeight) / std::max(client.height(), 1));
    resize(std::max(1, int(client.width() * f)), std::max(1, int(client.height() * f)));
    frame = frameGeometry();
  }
  const int left = std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width()));
  const int top = std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height()));
  if (left != frame.left() || top != frame.top()) move(left, top);
}

QString TImageWindow::namePart() const {
  QString name = mImage ? cutTo255Bytes(mImage->GetName()) : QString();
  return name.isEmpty() ? QStringLiteral("untitled") : name;
}

void TImageWindow::setTitleFromTag(const QString& name) {
  QString title = cutTo255Bytes(QString::fromLatin1(GetWindowTag()) + QStringLiteral(" : ") + name);
  SetWindowTitle(title);
  if (title.contains(QLatin1String("untitled"), Qt::CaseInsensitive)) setNumberID();
}

// ---- tags and numbers ------------------------------------------------------------------------

void TImageWindow::AssignWindowTag(int n) {
  n = ClaimImageWindowTag(n);
  if (n >= 0 && mImage) mImage->mWindowTag = int16_t(n);
}

void TImageWindow::SetWindowTag(int n) {
  if (n < 0) {
    AssignWindowTag(-1);
  } else {
    if (n > kTagCount - 1) {
      PutMessage("Please use a window tag in the range 0-499");
      n = kTagCount - 1;
    }
    char* tags = WindowTagTable();
    const int old = GetWindowTagNumber();
    if (old >= 0 && old < kTagCount) tags[old] = 0;
    // A tag that another window holds is not taken from it: the first free
    // tag instead, as AssignWindowTag does.
    if (tags[n]) n = FirstFreeWindowTag();
    if (n >= 0) {
      tags[n] = 1;
      char text[16];
      std::snprintf(text, sizeof text, "A%d", n);
      SetWindowTagText(text);
      if (mImage) mImage->mWindowTag = int16_t(n);
    } else if (old >= 0 && old < kTagCount) {
      tags[old] = 1;
    }
  }
  SetWindowTitle(cutTo255Bytes(QString::fromLatin1(GetWindowTag()) + QStringLiteral(" : ") + namePart()));
}

void TImageWindow::setNumberID() {
  int k = 0;
  while (k < 100 && tagID[k]) ++k;
  if (k < 100) {
    tagID[k] = 1;
    mWindowNumber = k;
  }
  if (mWindowNumber > 0) SetWindowTitle(windowTitle() + QStringLiteral(" %1").arg(mWindowNumber));
}

// ---- destruction -----------------------------------------------------------------------------

TImageWindow::~TImageWindow() {
  // A movie being recorded ends here, complete.
  stopRecording();
  NotifyCommandersOfRemoval();
  if (TListener* follower = GetListenerToMessage(FourCharCode("Lfft"))) follower->RemoveMessageCode(FourCharCode("Lfft"));
  const int tag = GetWindowTagNumber();
  if (windowTags && tag >= 0 && tag < kTagCount) windowTags[tag] = 0;
  if (mWindowNumber >= 0 && mWindowNumber < 100) tagID[mWindowNumber] = 0;
  if (TImage* image = mImage) {
    mImage = nullptr;
    if (image->mImageStack && image->mImageStack->mWindow == this) image->mImageStack->mWindow = nullptr;
    image->SetWindow(nullptr);
    // The shown image of a stack or a volume's section goes with the whole
    // stack or volume.
    DeleteImageWithOwner(image);
  }
  qImageWindowList.removeOne(this);
  if (gCurrentFrontImageWindow == this) gCurrentFrontImageWindow = nullptr;
  if (gFrontWindow == this) gFrontWindow = nullptr;
}

// ---- the image host side ---------------------------------------------------------------------

void TImageWindow::ShowHostedImage(TImage* image) {
  mImage = image;
  if (image) image->SetWindow(this);
  DoUpdate();
  TMessage message(this, FourCharCode("chIM"), image);
  BroadCastMessage(message);
}

void TImageWindow::ReleaseImageAndClose() {
  if (mImage && mImage->mImageStack && mImage->mImageStack->mWindow == this) mImage->mImageStack->mWindow = nullptr;
  mImage = nullptr;
  TWindow::setModified(false);
  update();
  TMessage message(this, FourCharCode("chIM"), nullptr);
  BroadCastMessage(message);
  close();
}

// ---- what lines read of the image -----------------------------------------------------------

void TImageWindow::GetLineCalibration(int32_t& unit, float& factor) {
  unit = mImage ? mImage->mCalibrationUnit : kPixels;
  factor = mImage ? mImage->mCalibrationX : 1.0f;
}

QString TImageWindow::LineImageName() { return mImage ? mImage->GetName() : QString(); }

bool TImageWindow::ShowRotatedCrop(float clockwiseDegrees, const QString& name) {
  if (!mImage) return false;
  TImage* crop = RotatedCroppedCopy(*mImage, clockwiseDegrees);
  if (!crop) return false;
  crop->SetName(name);
  crop->mSurveyMode = kSurveyCrossHair;
  crop->Display(nullptr, nullptr);
  return true;
}

// ---- modified flag, focus --------------------------------------------------------------------

bool TImageWindow::isModified() const { return mImage ? mImage->mModified : TWindow::isModified(); }

void TImageWindow::setModified(bool modified) {
  TWindow::setModified(modified);
  if (mImage) mImage->mModified = modified;
}

void TImageWindow::SetupMenuCallBacks() { TWindow::SetupMenuCallBacks(); }

// ---- window events ---------------------------------------------------------------------------

void TImageWindow::enterEvent(QEnterEvent* event) {
  SetCursor(this, GetCurrentTool());
  TWindow::enterEvent(event);
}

void TImageWindow::leaveEvent(QEvent* event) {
  setCursor(Qt::ArrowCursor);
  TWindow::leaveEvent(event);
}

void TImageWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && ActivationMakesFrontWindow(this)) {
    gFrontWindow = this;
    gCurrentFrontImageWindow = this;
    SetToolButtons();
    SetMenuItems();
    SetWindowsMenu(this);
    if (mImage) DrawImageDisplaySettings(mImage, true);
    writeObjectReadOut();
    setLineTraceIcon();
    QMainWindow::changeEvent(event);
    return;
  }
  if (event->type() == QEvent::WindowStateChange) {
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    const Qt::WindowStates now = windowState();
    if (!(old & Qt::WindowMinimized)) {
      const bool wasNormal = !(old & (Qt::WindowMaximized | Qt::WindowFullScreen));
      const bool isNormal = !(now & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
      if (wasNormal && (now & Qt::WindowMaximized) && !mImageMaximised) {
        mNormalGeometry = geometry();
        mImageMaximised = true;
      } else if (wasNormal && (now & Qt::WindowFullScreen)) {
        HideFloatingWindows();
        mImageFullScreen = true;
      } else if ((old & Qt::WindowMaximized) && isNormal) {
        mImageMaximised = false;
        mHorizontalOffset = mVerticalOffset = 0.0;
      } else if ((old & Qt::WindowFullScreen) && isNormal) {
        mImageFullScreen = false;
        mHorizontalOffset = mVerticalOffset = 0.0;
        ShowFloatingWindows();
      }
    }
    QMainWindow::changeEvent(event);
    return;
  }
  TWindow::changeEvent(event);
}

void TImageWindow::closeEvent(QCloseEvent* event) {
  // Shift closes every image window, each modified one asked in turn; a
  // Cancel keeps that window and this one open and stops there.
  if (mShiftDown && !(mOptionDown || gOptionKeyDown)) {
    const bool allClosed =
        ForEachOpenWindow(qImageWindowList, [this](TWindow* window) { return window == this || window->close(); });
    if (!allClosed) {
      event->ignore();
      return;
    }
  }
  if (!AttemptClose()) {
    event->ignore();
    return;
  }
  event->accept();
  // A closed window leaves the list of image windows at once: it is deleted
  // only when the event loop that closed it returns, and until then the
  // image-choice lists must not offer it.
  qImageWindowList.removeOne(this);
}

// ---- finders and the screen ------------------------------------------------------------------

QList<TImageWindow*> ImageWindows() {
  QList<TImageWindow*> windows;
  for (TWindow* window : qImageWindowList)
    if (auto* image = qobject_cast<TImageWindow*>(window)) windows << image;
  return windows;
}

TImageWindow* CurrentFrontImageWindow() { return qobject_cast<TImageWindow*>(gCurrentFrontImageWindow); }

namespace {

// The image a window of kind iwnd, igrf or iTbl shows, or null. A closed
// window is hidden until the event loop deletes it; it shows nothing.
TImage* imageOfWindow(TWindow* window) {
  if (window->isHidden()) return nullptr;
  const unsigned int kind = window->GetWindowType();
  if (kind != FourCharCode("iwnd") && kind != FourCharCode("igrf") && kind != FourCharCode("iTbl")) return nullptr;
  auto* host = dynamic_cast<TImageHost*>(window);
  return host ? host->HostedImage() : nullptr;
}

} // namespace

TImage* FindImageWithWindowTag(const char* tag) {
  if (!tag) return nullptr;
  const QByteArray wanted = QByteArray(tag).left(7).toUpper();
  for (TWindow* window : qWindowList) {
    TImage* image = imageOfWindow(window);
    if (!image) continue;
    if (std::strncmp(wanted.constData(), window->GetWindowTag(), 7) == 0) return image;
  }
  return nullptr;
}

TImage* FindImageWithWindowName(const char* name) {
  if (!name) return nullptr;
  const QString wanted = QString::fromUtf8(name);
  for (TWindow* window : qWindowList) {
    TImage* image = imageOfWindow(window);
    if (!image) continue;
    if (image->GetName().compare(wanted, Qt::CaseInsensitive) == 0) return image;
    if (image->mHasFile && QFileInfo(image->mFilePath).fileName().compare(wanted, Qt::CaseInsensitive) == 0)
      return image;
  }
  return nullptr;
}

QRect screenRect() {
  const QRect forced = ScreenRectOverride();
  if (forced.isValid()) return forced;
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
}

void GetScreenSize(int& width, int& height) {
  const QRect r = screenRect();
  width = r.right() - r.left() + 1;
  height = r.bottom() - r.top() + 1;
}


void TestGaussianRandomNumbers() {
  InitializeRandomNumberGenerator();
  auto* image = new TImage(512, 512, nullptr, 90.0f, FloatData);
  float* pixels = image->GetArray()->data;
  std::fill(pixels, pixels + 512 * 512, 0.0f);
  double sum = 0.0;
  for (int n = 0; n < 1000000; ++n) {
    float dx, dy;
    Create2DGaussianDisplacement(30.0f, &dx, &dy);
    const int i = inear(dx), j = inear(dy);
    if (i >= -256 && i < 256 && j >= -256 && j < 256) pixels[(j + 256) * 512 + (i + 256)] += 1.0f;
    sum += double(dx) * dx + double(dy) * dy;
  }
  image->GetArray()->InvalidateStatistics();
  char name[64];
  std::snprintf(name, sizeof name, "Distribution rms = %.4f", std::sqrt(sum / 1000000.0));
  image->SetName(name);
  image->Display(nullptr, nullptr);
}
