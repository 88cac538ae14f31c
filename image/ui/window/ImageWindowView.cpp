// The view of the image window: the first size of a window, the re-fit after
// the image changed size, the refresh, painting and the off-screen pictures,
// resizing, and the conversions between window and image coordinates.

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "gui/TImageControlWindow.h"
#include "core/drawing/MagnificationRange.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"
#include "image/ui/window/TImageWindow.h"

namespace {

double boundedMagnification(double m) {
  if (!(m == m)) return 1.0;
  return std::clamp(m, kMinimumMagnification, kMaximumMagnification);
}

} // namespace

// ---- conversions -----------------------------------------------------------------------------

ImageViewMapping TImageWindow::ViewMapping() const {
  return ImageViewMapping{mMagnification, mHorizontalOffset, mVerticalOffset, mImage, false};
}

double TImageWindow::ScreenToObjectX(double x) { return (x - mHorizontalOffset) / mMagnification; }
double TImageWindow::ScreenToObjectY(double y) { return (y - mVerticalOffset) / mMagnification; }
double TImageWindow::ObjectToScreenX(double x) { return x * mMagnification + mHorizontalOffset; }
double TImageWindow::ObjectToScreenY(double y) { return y * mMagnification + mVerticalOffset; }

// ---- sizing ----------------------------------------------------------------------------------

bool TImageWindow::SetMagnificationInBounds(double magnification) {
  if (!(magnification >= kMinimumMagnification && magnification <= kMaximumMagnification)) return false;
  mMagnification = magnification;
  return true;
}

TPoint TImageWindow::GetIdealSize(TPoint&) {
  if (!mImage) return TPoint(0, 0);
  const TRect display = mImage->imageRect();
  const double W = std::max(display.right, 1), H = std::max(display.bottom, 1);
  int Sw, Sh;
  GetScreenSize(Sw, Sh);
  double m = mMagnification;
  int w0 = inear(W * m), h0 = inear(H * m);
  const int smaller = std::min(w0, h0);
  if (smaller > 0 && smaller <= 127 && std::max(w0, h0) <= 1023) {
    const int k = 128 / smaller;
    w0 *= k;
    h0 *= k;
  }
  if (w0 > 0 && h0 > 0) m = std::min(w0 / W, h0 / H);
  int hh = int(H * m);
  if (hh <= 7) {
    m = 8.0 / H;
    hh = int(H * m);
  }
  int ww = int(W * m);
  if (ww <= 127) {
    m = 128.0 / W;
    ww = int(W * m);
    hh = int(H * m);
  }
  if (ww > Sw - 128) {
    m = (Sw - 128.0) / W;
    hh = std::max(8, w0 > 0 ? inear((Sw - 128.0) * h0 / w0) : 8);
  }
  if (hh > Sh - 120) m = (Sh - 120.0) / H;
  mMagnification = boundedMagnification(m);
  mMagnificationChosen = false;
  mHorizontalOffset = mVerticalOffset = 0.0;
  const int width = int(W * mMagnification), height = int(H * mMagnification);
  mImageRect = QRect(QPoint(0, 0), QPoint(width, height));
  return TPoint(width, height);
}

void TImageWindow::DoZoomOut() {
  if (!mImage) return;
  const TRect display = mImage->imageRect();
  const double W = std::max(display.right, 1), H = std::max(display.bottom, 1);
  int Sw, Sh;
  GetScreenSize(Sw, Sh);
  const int w = std::max(mImageRect.width(), 1), h = std::max(mImageRect.height(), 1);
  int nw = w, nh = h;
  double m = mMagnification;
  if (w <= 15) {
    nh = std::min(Sh - 100, inear(h * 16.0 / w));
    nw = 16;
    m = (16.0 / W + nh / H) / 2.0;
  }
  if (nh <= 15) {
    nw = std::min(Sw - 100, inear(w * 16.0 / h));
    nh = 16;
    m = (nw / W + 16.0 / H) / 2.0;
  } else if (nw > Sw - 100) {
    nh = std::max(16, inear(h * (Sw - 100.0) / w));
    nw = Sw - 100;
    m = (nw / W + nh / H) / 2.0;
  }
  if (nh > Sh - 100) {
    nw = std::max(16, inear(w * (Sh - 100.0) / h));
    nh = Sh - 100;
    m = (nw / W + nh / H) / 2.0;
  }
  if (std::fabs(m - 1.0) < 0.001) m = 1.0;
  // A re-fit: from now on resizing fits the image again.
  mMagnificationChosen = false;
  mMagnification = boundedMagnification(m);
  mHorizontalOffset = mVerticalOffset = 0.0;
  mImageRect = QRect(QPoint(0, 0), QPoint(nw, nh));
  resize(nw, nh);
  mImage->mSizeChanged = false;
  DoUpdate();
}

void TImageWindow::DoUpdate() {
  if (!mImage) {
    UpdateWindow();
    return;
  }
  if (mImage->mSizeChanged) {
    mImage->mSizeChanged = false;
    DoZoomOut();
    return;
  }
  mImage->Update(true);
  UpdateWindow();
  TWindow::setModified(mImage->mModified);
  if (TDisplayObjectList* list = GetDisplayList()) {
    for (int i = 0; i < list->count; ++i) {
      TObject* object = list->GetListObject(i);
      if (!object || object->GetType() != FourCharCode("trac")) continue;
      auto* trace = static_cast<TLineTrace*>(object);
      if (trace->GetImage() != mImage) trace->SetImage(mImage);
      trace->SetTraceData();
    }
  }
  if (mImage->GetQImage()) DrawImageDisplaySettings(mImage, true);
}

void TImageWindow::UpdateImage(bool survey) {
  if (!mImage) return;
  mImage->Update(survey);
  setModified(true);
  DrawImageDisplaySettings(mImage, true);
}

// Unlike a plain window's, the image window's current object stays what it
// was: the commands that add objects choose the current one themselves.
void TImageWindow::AddObject(TObject* object) {
  if (!object) return;
  AppendObject(object);
  object->SetDrawingArea(nullptr);
  object->SetWindow(this);
}

void TImageWindow::GetContentSize(int& width, int& height) const {
  width = mImageRect.width();
  height = mImageRect.height();
}

// ---- painting --------------------------------------------------------------------------------

QString TImageWindow::MagnificationText(double magnification) {
  const double percent = magnification * 100.0;
  const QString number = percent >= 99.5 ? QString::number(std::llround(percent)) : QString::number(percent, 'g', 3);
  return QStringLiteral("Zoom ") + number + QLatin1Char('%');
}

// The read-out sits in the lower left corner of the window, above the image,
// when the window is wide enough for it.
void TImageWindow::showMagnification() {
  if (!mMagnificationReadout) {
    mMagnificationReadout = new QLabel(this);
    mMagnificationReadout->setObjectName(QStringLiteral("magnificationReadout"));
    mMagnificationReadout->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    mMagnificationReadout->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(0, 0, 0, 150); color: white; padding: 1px 4px; }"));
    mMagnificationReadout->show();
  }
  const QString text = MagnificationText(mMagnification);
  if (mMagnificationReadout->text() != text) {
    mMagnificationReadout->setText(text);
    mMagnificationReadout->adjustSize();
  }
  mMagnificationReadout->move(0, std::max(0, height() - mMagnificationReadout->height()));
  // A window narrower than the read-out shows none rather than a cut one.
  const bool fits = mMagnificationReadout->width() <= width();
  if (mMagnificationReadout->isVisibleTo(this) != fits) mMagnificationReadout->setVisible(fits);
}

void TImageWindow::paintEvent(QPaintEvent*) {
  if (mMagnificationReadout) showMagnification();
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (!mImage) return;
  const TRect display = mImage->imageRect();
  const float wm = float(display.right * mMagnification), hm = float(display.bottom * mMagnification);
  int x1 = inear(mHorizontalOffset), y1 = inear(mVerticalOffset);
  int x2 = inear(double(wm) + mHorizontalOffset), y2 = inear(double(hm) + mVerticalOffset);
  // Real-space images are drawn at their physical aspect.
  if (mImage->mRealSpace && wm > 0.0f && hm > 0.0f) {
    const double a = mImage->mPhysicalHeight, b = mImage->mPhysicalWidth;
    const double gamma = mImage->mGamma > 90.0f ? 180.0 - mImage->mGamma : mImage->mGamma;
    const double g = gamma * M_PI / 180.0;
    const double denominator = a * std::cos(g) + b;
    if (a > 0.0 && denominator > 0.0) {
      const double r0 = a * std::sin(g) / denominator, r1 = double(hm) / double(wm);
      if (std::fabs(r0 - r1) / r1 > 0.001) {
        const int nh = inear((x2 - x1 + 1) * r0);
        const int oldWidth = x2 - x1;
        x1 = (x1 + x2) / 2 - oldWidth / 2;
        x2 = x1 + oldWidth;
        y1 = (y1 + y2) / 2 - (nh - 1) / 2;
        y2 = y1 + nh - 1;
      }
    }
  }
  mImageRect = QRect(QPoint(x1, y1), QPoint(x2, y2));
  renderContent(painter, mImageRect);
}

void TImageWindow::renderContent(QPainter& painter, const QRect& target) {
  TRect destination(target.left(), target.top(), target.right(), target.bottom());
  mImage->SetObjectRect(&destination);
  TRect source = mImage->imageRect();
  mImage->Draw(painter, source, destination, false);
  const FRect frame(target);
  if (TDisplayObjectList* list = GetDisplayList()) {
    for (int i = 0; i < list->count; ++i) {
      TObject* object = list->GetListObject(i);
      if (!object) continue;
      object->mRealRect = frame;
      object->Draw(painter);
    }
  }
  if (TObject* selection = GetSelection()) {
    selection->mRealRect = frame;
    selection->Draw(painter);
  }
}

QSize TImageWindow::evenClientSize() const { return QSize(width() - width() % 2, height() - height() % 2); }

QImage TImageWindow::qImage() {
  const QSize size = evenClientSize();
  QPixmap picture(std::max(size.width(), 1), std::max(size.height(), 1));
  picture.fill(Qt::black);
  if (mImage) {
    QPainter painter(&picture);
    mImageRect = QRect(QPoint(0, 0), QPoint(size.width(), size.height()));
    TRect destination(0, 0, size.width(), size.height());
    mImage->SetObjectRect(&destination);
    TRect source = mImage->imageRect();
    mImage->Draw(painter, source, destination, false);
    if (TDisplayObjectList* list = GetDisplayList()) {
      for (int i = 0; i < list->count; ++i)
        if (TObject* object = list->GetListObject(i)) object->Draw(painter);
    }
    if (TObject* selection = GetSelection()) selection->Draw(painter);
  }
  return picture.toImage();
}

QPixmap* TImageWindow::getPixmap() {
  const QImage picture = qImage();
  auto* pixmap = new QPixmap(picture.size());
  QPainter painter(pixmap);
  painter.drawImage(0, 0, picture);
  return pixmap;
}

// ---- resizing --------------------------------------------------------------------------------

void TImageWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!mImage) return;
  QSize S = event->size();
  if (S.width() > 0 && S.width() % 2) S.setWidth(S.width() - 1);
  if (S.height() > 0 && S.height() % 2) S.setHeight(S.height() - 1);
  const QRect G = geometry();
  float Ew = float(mImage->mWidth), Eh = float(mImage->mHeight);
  if (mImage->mGamma != 90.0f) {
    const float g = (mImage->mGamma > 90.0f ? 180.0f - mImage->mGamma : mImage->mGamma) * float(M_PI) / 180.0f;
    Ew = float(mImage->mWidth) + float(mImage->mHeight) * std::cos(g);
    Eh = float(mImage->mHeight) * std::sin(g);
  }
  if (Ew <= 0.0f || Eh <= 0.0f || S.width() <= 0 || S.height() <= 0) return;
  // The image is fitted to the window, unless the user has chosen a
  // magnification (zoom tool, wheel, pinch, or a magnification set): that
  // one is kept, and a maximised or full-screen window only centres it.
  auto place = [&](int usableWidth, int usableHeight, bool centre) {
    double m = mMagnification;
    if (!mMagnificationChosen) {
      const float fit = std::min(float(usableWidth) / Ew, float(usableHeight) / Eh);
      if (!SetMagnificationInBounds(fit)) return false;
      m = fit;
    }
    const int Dw = int(Ew * m), Dh = int(Eh * m);
    if (centre) {
      mHorizontalOffset = (usableWidth - Dw) / 2;
      mVerticalOffset = (usableHeight - Dh) / 2;
    }
    mImageRect = QRect(0, 0, Dw, Dh).translated(inear(mHorizontalOffset), inear(mVerticalOffset));
    return true;
  };
  int Sw, Sh;
  GetScreenSize(Sw, Sh);
  if (mImageMaximised) {
    if (S.width() == mContentWidth && S.height() == mContentHeight) return;
    if (S.width() < Sw) {
      if (!place(S.width(), S.height(), true)) return;
      mContentWidth = S.width();
      mContentHeight = S.height();
      setGeometry(G);
    } else {
      const int U = Sw - 160;
      if (!place(U, S.height(), true)) return;
      mContentWidth = U - (U > 0 && U % 2 ? 1 : 0);
      mContentHeight = S.height();
      setGeometry(160, 42, mContentWidth, mContentHeight);
    }
    return;
  }
  if (!place(S.width(), S.height(), mImageFullScreen)) return;
  if (S.width() != mContentWidth || S.height() != mContentHeight) {
    mContentWidth = S.width();
    mContentHeight = S.height();
  }
}
