// What an image does as a drawn object and as the document of a window: hit
// tests on its body and corner handles, dragging and corner resizing, zoom
// by tool and wheel, keys of its line trace, its context menu and
// information dialog (through the hooks of ImageWindowHooks.h), opening and
// closing its window, and the disc-averaged pixel probes and the histogram
// that cursor read-outs and scripts use.

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <limits>
#include <map>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/MagnificationRange.h"
#include "core/drawing/PointerInput.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/ImagePalette.h"
#include "image/ImageWindowHooks.h"
#include "image/ShownElement.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"

namespace {

std::map<int, ImageWindowMaker>& makers() {
  static std::map<int, ImageWindowMaker> table;
  return table;
}

ImageInteractionHooks& interactionHooks() {
  static ImageInteractionHooks installed;
  return installed;
}

bool (*gImageShiftQuery)() = nullptr;
bool (*gImageOptionQuery)() = nullptr;
bool shiftDown() { return gImageShiftQuery && gImageShiftQuery(); }
bool optionDown() { return gImageOptionQuery && gImageOptionQuery(); }

bool inSquare(const QPoint& p, int x, int y) { return std::abs(p.x() - x) <= 2 && std::abs(p.y() - y) <= 2; }

// Pixel i of the array in the addressing of the image: direct (false when
// outside) or centred Fourier order (wrapping).
bool pixelAt(const TImage& image, int x, int y, float& re, float& im) {
  const TArray* a = image.GetArray();
  if (a == nullptr || a->data == nullptr) return false;
  const int w = a->width, h = a->height;
  int64_t index;
  if (image.mRealSpace) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    index = int64_t(y) * w + x;
  } else {
    int hh = (x - w / 2) % w, kk = (y - h / 2) % h;
    if (hh < 0) hh += w;
    if (kk < 0) kk += h;
    index = int64_t(kk) * w + hh;
  }
  if (a->isComplex) {
    re = a->data[2 * index];
    im = a->data[2 * index + 1];
  } else {
    re = a->data[index];
    im = 0.0f;
  }
  return true;
}

// The mean of a quantity over the disc of radius r about (x, y).
template <class Quantity>
float discMean(const TImage& image, int x, int y, int r, Quantity quantity) {
  if (r < 0) return std::numeric_limits<float>::quiet_NaN();
  double sum = 0.0;
  int64_t count = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      if (dx * dx + dy * dy > r * r) continue;
      float re, im;
      if (!pixelAt(image, x + dx, y + dy, re, im)) continue;
      sum += quantity(re, im);
      ++count;
    }
  return count > 0 ? float(sum / double(count)) : std::numeric_limits<float>::quiet_NaN();
}

} // namespace

// ---- registrations ---------------------------------------------------------------------------

void RegisterImageWindowMaker(int displayType, ImageWindowMaker maker) {
  if (maker)
    makers()[displayType] = std::move(maker);
  else
    makers().erase(displayType);
}

bool HasImageWindowMaker(int displayType) { return makers().count(displayType) > 0; }

ImageWindowMaker GetImageWindowMaker(int displayType) {
  const auto found = makers().find(displayType);
  return found == makers().end() ? ImageWindowMaker() : found->second;
}

namespace {
VolumeViewOpener& volumeViewOpener() {
  static VolumeViewOpener opener;
  return opener;
}
VolumeViewOpener& isoSurfaceViewOpener() {
  static VolumeViewOpener opener;
  return opener;
}
VolumeViewOpener& thresholdViewOpener() {
  static VolumeViewOpener opener;
  return opener;
}
} // namespace

void SetVolumeViewOpener(VolumeViewOpener opener) { volumeViewOpener() = std::move(opener); }

const VolumeViewOpener& GetVolumeViewOpener() { return volumeViewOpener(); }
void SetIsoSurfaceViewOpener(VolumeViewOpener opener) { isoSurfaceViewOpener() = std::move(opener); }
const VolumeViewOpener& GetIsoSurfaceViewOpener() { return isoSurfaceViewOpener(); }
void SetThresholdViewOpener(VolumeViewOpener opener) { thresholdViewOpener() = std::move(opener); }
const VolumeViewOpener& GetThresholdViewOpener() { return thresholdViewOpener(); }

void SetImageInteractionHooks(const ImageInteractionHooks& h) { interactionHooks() = h; }
const ImageInteractionHooks& GetImageInteractionHooks() { return interactionHooks(); }

void SetImageZoomModifierQueries(bool (*shift)(), bool (*option)()) {
  gImageShiftQuery = shift;
  gImageOptionQuery = option;
}

// ---- hit tests -------------------------------------------------------------------------------

bool TImage::InHandles(QPoint& p) {
  mDragPart = 0;
  if (!IsSelected()) return false;
  const int l = mRect.left(), t = mRect.top(), r = mRect.right(), b = mRect.bottom();
  struct Handle {
    int x, y, mode, ax, ay;
  };
  const Handle handles[] = {{l, t, 2, r, b}, {r, t, 4, l, b}, {l, b, 8, r, t}, {r, b, 6, l, t}};
  for (const Handle& handle : handles) {
    if (!inSquare(p, handle.x, handle.y)) continue;
    mDragStart[0] = handle.ax;
    mDragStart[1] = handle.ay;
    mDragPart = handle.mode;
    return true;
  }
  return false;
}

bool TImage::InObject(QPoint& p) {
  mDragPart = 0;
  if (InHandles(p)) return true;
  if (!mRect.contains(p)) return false;
  mDragStart[0] = p.x();
  mDragStart[1] = p.y();
  mDragPart = 1;
  return true;
}

// ---- mouse, keys, wheel ----------------------------------------------------------------------

bool TImage::mousePressEvent(QMouseEvent* event, int tool) {
  if (mMousePressCallback) return mMousePressCallback(this, event, tool);
  QPoint p = RoundedPosition(event);
  switch (tool) {
  case 0:
    if (mLineTrace != nullptr) {
      if (mLineTrace->InObject(p)) {
        mLineTrace->Select(true);
        mLineTrace->mousePressEvent(event, tool);
        return true;
      }
      mLineTrace->Select(false);
      update();
    }
    return false;
  case 1: {
    const bool shift = shiftDown(), option = optionDown();
    const float factor = option ? (shift ? 0.5f : 1.0f / 1.1f) : (shift ? 2.0f : 1.1f);
    if (MagnificationInRange(double(mMagnification) * factor)) ChangeMagnification(factor);
    update();
    return true;
  }
  case 19: return true;
  case kLineTraceTool:
    // A new trace replaces the old one; its end follows the drag.
    delete mLineTrace;
    mLineTrace = new TLineTrace(p, this, nullptr, true);
    mLineTrace->Select(true);
    update();
    return true;
  default: return false;
  }
}

bool TImage::mouseMoveEvent(QMouseEvent* event, int tool) {
  if (mMouseMoveCallback) return mMouseMoveCallback(this, event, tool);
  if (tool == kLineTraceTool) {
    if (mLineTrace == nullptr) return false;
    mLineTrace->mouseMoveEvent(event, tool);
    update();
    return true;
  }
  if (tool != 0) return false;
  const QPoint p = RoundedPosition(event);
  if (mLineTrace != nullptr && mLineTrace->IsSelected()) {
    mLineTrace->mouseMoveEvent(event, tool);
    return true;
  }
  const int x = p.x(), y = p.y();
  const int ax = mDragStart[0], ay = mDragStart[1];
  const TRect display = imageRect();
  const double a = display.bottom > 0 ? double(display.right) / display.bottom : 1.0;
  switch (mDragPart) {
  case 1:
    mRect.translate(x - ax, y - ay);
    mDragStart[0] = x;
    mDragStart[1] = y;
    break;
  case 2: mRect.setCoords(int(ax - a * (ay - y)), y, ax, ay); break;
  case 4: mRect.setCoords(ax, y, int(ax + a * (ay - y)), ay); break;
  case 6: mRect.setCoords(ax, ay, int(ax + a * (y - ay)), y); break;
  case 8: mRect.setCoords(int(ax - a * (y - ay)), ay, ax, y); break;
  default: return false;
  }
  if (mDragPart != 1 && mWidth > 0) mMagnification = float(mRect.right() - mRect.left() + 1) / float(mWidth);
  update();
  return true;
}

void TImage::mouseReleaseEvent(QMouseEvent* event, int tool) {
  if (mMouseReleaseCallback) mMouseReleaseCallback(this, event, tool);
  // Only the line-trace tool acts on release: it finishes the new trace.
  if (tool != kLineTraceTool || mLineTrace == nullptr || !mLineTrace->IsSelected() || mLineTrace->mFinished) return;
  if (!mLineTrace->finishCreate()) {
    delete mLineTrace;
    mLineTrace = nullptr;
    update();
    return;
  }
  AddListener(mLineTrace, kImageReplacedMessage);
  if (const auto& setTool = GetImageInteractionHooks().setCurrentTool) setTool(kPointerTool);
}

bool TImage::mouseDoubleClickEvent(QMouseEvent* event, int mode) {
  if (mMouseDoubleClickCallback) return mMouseDoubleClickCallback(this, event, mode);
  const TRect display = imageRect();
  const int W = display.right, H = display.bottom;
  switch (mode) {
  case 1: {
    mMagnification = 1.0f;
    const int left = (mRect.left() + mRect.right()) / 2 - W / 2;
    const int top = (mRect.top() + mRect.bottom()) / 2 - H / 2;
    mRect.setCoords(left, top, left + W, top + H);
    update();
    return true;
  }
  case 0:
    if (mParentObject != nullptr && mParentObject->GetType() == FourCharCode("dspl")) {
      auto* copy = static_cast<TImage*>(Copy());
      copy->SetName(mName);
      copy->Display(nullptr, nullptr);
    }
    return false;
  default: return true;
  }
}

bool TImage::keyPressEvent(QKeyEvent* event) {
  if (mKeyPressCallback) return mKeyPressCallback(this, event);
  if (mLineTrace == nullptr) return false;
  const int key = event->key();
  const bool cut = key == Qt::Key_X && (event->modifiers() & Qt::ControlModifier);
  if (cut || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
    delete mLineTrace;
    mLineTrace = nullptr;
    update();
    return true;
  }
  int dx = 0, dy = 0;
  switch (key) {
  case Qt::Key_Left: dx = -1; break;
  case Qt::Key_Up: dy = -1; break;
  case Qt::Key_Right: dx = 1; break;
  case Qt::Key_Down: dy = 1; break;
  default: return false;
  }
  mLineTrace->Shift(dx, dy);
  update();
  return true;
}

void TImage::wheelEvent(QWheelEvent* event) {
  const double factor = std::pow(1.2, event->angleDelta().y() / 240.0);
  event->accept();
  if (std::fabs(1.0 - factor) < 0.01) return;
  const double m = double(mMagnification) * factor;
  if (!MagnificationInRange(m)) return;
  mMagnification = float(m);
  const TRect display = imageRect();
  const int nw = inear(display.right * m), nh = inear(display.bottom * m);
  if (nw == mRect.right() - mRect.left() + 1 && nh == mRect.bottom() - mRect.top() + 1) return;
  const int left = (mRect.left() + mRect.right()) / 2 - nw / 2;
  const int top = (mRect.top() + mRect.bottom()) / 2 - nh / 2;
  mRect.setCoords(left, top, left + nw, top + nh);
  update();
}

bool TImage::contextMenuEvent(QContextMenuEvent* event) {
  if (mContextMenuCallback) return mContextMenuCallback(this, event);
  if (interactionHooks().contextMenu) interactionHooks().contextMenu(this, event);
  event->accept();
  return true;
}

void TImage::update() {
  if (QWidget* widget = GetDrawingWidget())
    widget->update();
  else if (mWindow != nullptr)
    mWindow->UpdateWindow();
}

// ---- windows ---------------------------------------------------------------------------------

void TImage::Display(TObjectWindow* window, TRect* rect) {
  mDisplayed = true;
  if (mWindow != nullptr) {
    if (auto* host = dynamic_cast<TImageHost*>(mWindow)) host->ShowHostedImage(this);
    mWindow->raise();
    return;
  }
  if (window != nullptr) {
    mWindow = window;
    if (mDisplayType != kDisplayRaster) return;
    const TRect r = rect ? *rect : imageRect();
    mRect.setCoords(r.left, r.top, r.right - 1, r.bottom - 1);
    if (mQImage == nullptr) CreateQImage(true);
    if (mPalette == nullptr) {
      if (mPaletteType == kRainbowPalette)
        SetRainbowPalette(this);
      else if (mPaletteType == kBlackBodyPalette)
        SetBlackBodyPalette(this);
      else
        SetGrayScalePalette(this);
    }
    if (mQImage != nullptr) loadPaletteColours();
    return;
  }
  setImageStatistics();
  if (mDisplayType == kDisplayRGB) return;
  ImageWindowMaker maker = GetImageWindowMaker(mDisplayType);
  // A display type whose kind of window is not part of the program opens an
  // image window, so the image is shown all the same.
  if (!maker) maker = GetImageWindowMaker(kDisplayRaster);
  if (!maker) return;
  if (!HasImageWindowMaker(mDisplayType) || mDisplayType == kDisplayRaster) {
    const TRect display = imageRect();
    mRect.setCoords(0, 0, display.right - 1, display.bottom - 1);
    CreateQImage(false);
    if (mPalette == nullptr) SetGrayScalePalette(this);
    loadPaletteColours();
  }
  if (TObjectWindow* shown = maker(this)) SetWindow(shown);
  if (interactionHooks().showDisplaySettings) interactionHooks().showDisplaySettings(this);
}

void TImage::CloseWindow() {
  TObjectWindow* window = mWindow;
  if (window == nullptr) return;
  mWindow = nullptr;
  if (auto* host = dynamic_cast<TImageHost*>(window))
    host->ReleaseImageAndClose();
  else
    delete window;
}

void TImage::Edit() {
  if (interactionHooks().edit) interactionHooks().edit(this);
}

// ---- probes and histogram --------------------------------------------------------------------

namespace {

// The element the cursor read-out shows: the pixel itself in direct space or
// in natural order, else the centred element of an array in FFT order.
const float* cursorElement(const TImage& image, int x, int y) {
  const TArray* a = image.GetArray();
  if (!a) return nullptr;
  const bool natural = image.mRealSpace || (!a->isComplex && a->storageMode == RealSpaceStorage);
  return ShownArrayElement(a, x, y, natural);
}

} // namespace

const float* TImage::ShownElement(int x, int y) const { return cursorElement(*this, x, y); }

float TImage::PixelAmplitude(int x, int y) {
  const float* e = cursorElement(*this, x, y);
  if (!e) return 0.0f;
  if (!mArray->isComplex) return e[0];
  return float(std::sqrt(double(e[0]) * e[0] + double(e[1]) * e[1]));
}

float TImage::PixelPhase(int x, int y) {
  const float* e = cursorElement(*this, x, y);
  if (!e || !mArray->isComplex) return 0.0f;
  return std::atan2(e[1], e[0]);
}

float TImage::GetPixelAmplitude(int x, int y, int radius) {
  // The value of a real image, the modulus of a complex one.
  const bool complex = mArray != nullptr && mArray->isComplex;
  return discMean(*this, x, y, radius, [complex](float re, float im) {
    return complex ? std::sqrt(double(re) * re + double(im) * im) : double(re);
  });
}

float TImage::GetPixelPhase(int x, int y, int radius) {
  // A real image has phase 0 at every pixel, negative values included.
  const bool complex = mArray != nullptr && mArray->isComplex;
  return discMean(*this, x, y, radius,
                  [complex](float re, float im) { return complex ? std::atan2(double(im), double(re)) : 0.0; });
}

float TImage::GetPixelReal(int x, int y, int radius) {
  return discMean(*this, x, y, radius, [](float re, float) { return double(re); });
}

float TImage::GetPixelImag(int x, int y, int radius) {
  return discMean(*this, x, y, radius, [](float, float im) { return double(im); });
}

float TImage::GetPixelReal(float x, float y, int radius) {
  if (radius < 0) return std::numeric_limits<float>::quiet_NaN();
  if (!mRealSpace) return GetPixelReal(inear(x), inear(y), radius);
  if (mArray == nullptr) return std::numeric_limits<float>::quiet_NaN();
  double sum = 0.0;
  int count = 0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      if (dx * dx + dy * dy > radius * radius) continue;
      sum += mArray->GetComplexPixelReal(x + dx, y + dy);
      ++count;
    }
  return float(sum / count);
}

float TImage::GetPixelImag(float x, float y, int radius) {
  if (radius < 0) return std::numeric_limits<float>::quiet_NaN();
  if (mArray == nullptr || !mArray->isComplex) return 0.0f;
  if (!mRealSpace) return GetPixelImag(inear(x), inear(y), radius);
  double sum = 0.0;
  int count = 0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      if (dx * dx + dy * dy > radius * radius) continue;
      sum += mArray->GetComplexPixelImag(x + dx, y + dy);
      ++count;
    }
  return float(sum / count);
}

TImage* TImage::Histogram(int n, float min, float max) {
  if (mArray == nullptr || mArray->data == nullptr) return nullptr;
  const TArray& a = *mArray;
  const int64_t count = int64_t(a.width) * a.height;
  if (min == -1.0f && max == -1.0f) {
    min = std::numeric_limits<float>::max();
    max = std::numeric_limits<float>::lowest();
    for (int64_t i = 0; i < count; ++i) {
      const float v = a.isComplex ? std::hypot(a.data[2 * i], a.data[2 * i + 1]) : a.data[i];
      min = std::min(min, v);
      max = std::max(max, v);
    }
  }
  if (n < 2 || !(max > min)) {
    PutMessage("A histogram needs at least 2 bins and a maximum above its minimum");
    return nullptr;
  }
  if (!std::isfinite(min) || !std::isfinite(max)) {
    PutMessage("The limits of a histogram must be finite numbers");
    return nullptr;
  }

  auto* histogram = new TImage(n + 1, 1, nullptr, 90.0f, FloatData);
  float* bins = histogram->GetArray()->data;
  std::fill(bins, bins + n + 1, 0.0f);
  const double width = (double(max) - min) / (n - 1);
  for (int64_t i = 0; i < count; ++i) {
    const float v = a.isComplex ? a.data[2 * i] : a.data[i];
    if (!(v >= min && v <= max)) continue;
    const int64_t bin = int64_t((double(v) - min) / width);
    if (bin <= n) bins[bin] += 1.0f;
  }
  histogram->GetArray()->InvalidateStatistics();
  return histogram;
}
