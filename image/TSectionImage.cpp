#include "image/TSectionImage.h"

#include <QKeyEvent>
#include <cmath>
#include <cstdio>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TLineTrace.h"
#include "image/TPeak3D.h"

TSectionImage::TSectionImage(TImage3D* owner, int width, int height, ImageDataType type, float angle)
    : TImage(width, height, type, nullptr, angle), volume(owner) {
  mType = FourCharCode("sect");
  mImage3D = owner;
  if (owner) {
    mCalibrationX = owner->samplingX;
    mCalibrationY = owner->samplingY;
    mPhysicalWidth = float(width) * owner->samplingX;
    mPhysicalHeight = float(height) * owner->samplingY;
    mCalibrationUnit = int32_t(owner->calibrationUnit);
    UpdateCalibrationUnitString();
  }
  setSectionInfo();
}

TSectionImage::~TSectionImage() {
  // The pixels are the volume's: nothing of them is freed here.
  if (mArray) mArray->data = nullptr;
  mData = nullptr;
  // The volume goes with its section unless another holder keeps it.
  if (TImage3D* owner = volume) {
    // Told while the section still names its volume: whoever only borrows
    // the volume through it lets go before the volume may go.
    if (gNotifyImageRemoved != nullptr) {
      try {
        gNotifyImageRemoved(this);
      } catch (...) {
      }
    }
    Detach();
    owner->SectionClosed();
  }
  // TImage's destructor takes off the bytes its constructor counted; the
  // borrowed section took them off already (ShowSection).
  if (mBorrowing) sizeOfAllocatedImages.fetch_add(PixelBytes());
}

void TSectionImage::ShowSection(int z) {
  if (!volume || !volume->array || !mArray || z < 0 || z >= volume->depth) return;
  const int64_t floats = int64_t(mArray->width) * mArray->height * (mArray->isComplex ? 2 : 1);
  if (!mBorrowing) {
    // The buffer of the image's own goes; from now on the volume holds the
    // pixels, and they are counted once, with the volume.
    FreeArrayBuffer(mArray->data, floats);
    sizeOfAllocatedImages.fetch_sub(PixelBytes());
    mBorrowing = true;
  }
  mArray->data = volume->array->data + int64_t(z) * floats;
  mArray->InvalidateStatistics();
  mData = mArray->data;
  mRealSpace = volume->realSpace;
  setSectionInfo();
}

void TSectionImage::Detach() {
  volume = nullptr;
  mImage3D = nullptr;
}

void TSectionImage::setSectionInfo() {
  char text[32];
  std::snprintf(text, sizeof text, "Image3D Section %d", volume ? volume->currentPosition + 1 : 1);
  SetInfo(text);
}

void TSectionImage::GetObjectInfoText(char* buffer) {
  if (!volume) {
    TImage::GetObjectInfoText(buffer);
    return;
  }
  const QByteArray name = mName.toLatin1();
  std::snprintf(buffer, 256, "Image3D Section %d\n%s\nWidth=%d, Height=%d\nDepth=%d", volume->currentPosition + 1,
                name.constData(), mWidth, mHeight, volume->depth);
}

bool TSectionImage::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  // A key callback, or a selected line trace (which moves with the arrows),
  // comes first.
  if (mKeyPressCallback || (mLineTrace && mLineTrace->IsSelected())) return TImage::keyPressEvent(event);
  if (!arrow || !volume) return false;
  const int n = volume->depth;
  if (n < 1) return true;
  const int k = volume->currentPosition;
  const int next = (key == Qt::Key_Up || key == Qt::Key_Right) ? (k + 1) % n : (k > 0 ? k - 1 : n - 1);
  volume->SetCurrentPosition(next);
  PostObjectInfo(this);
  if (const auto& show = GetImageInteractionHooks().showDisplaySettings) show(this);
  return true;
}

void TSectionImage::Display(TObjectWindow* window, TRect* rect) {
  if (!volume) return;
  mWindowTag = volume->tag;
  volume->SetCurrentPosition(volume->currentPosition);
  TImage::Display(window, rect);
  volume->TObject::SetWindow(mWindow);
}

bool TSectionImage::DoSaveAs(QString& path, ImageFileType kind, bool adoptWritten) {
  // The image's own writer knows the volume: the MRC kind writes every
  // section and records the file as any save does.
  return TImage::DoSaveAs(path, kind, adoptWritten);
}

bool TSectionImage::mouseDoubleClickEvent(QMouseEvent*, int code) {
  TObjectWindow* window = GetWindow();
  if (code != 0 || !volume || !window || window->GetWindowType() != FourCharCode("dspl")) return false;
  auto* stack = new TImageStack(volume);
  stack->SetName(volume->name);
  stack->SetCurrentPosition(0);
  if (TImage* shown = stack->GetImage(0)) {
    shown->SetName(volume->name);
    shown->Display(nullptr, nullptr);
  } else {
    delete stack;
  }
  return false;
}

// ---- the volume's peaks over the section ------------------------------------------------------

void TSectionImage::Draw(QPainter& painter, TRect& destination, bool fit) {
  TImage::Draw(painter, destination, fit);
  drawVolumePeaks(painter);
}

void TSectionImage::Draw(QPainter& painter, TRect& source, TRect& destination, bool fit) {
  TImage::Draw(painter, source, destination, fit);
  drawVolumePeaks(painter);
}

void TSectionImage::drawVolumePeaks(QPainter& painter) {
  if (volume == nullptr || volume->showPeaks != 1 || volume->peaks == nullptr) return;
  TListArray<TPeak3D>& list = *volume->peaks;
  const bool currentDepthOnly = volume->showPeaksAtCurrentDepthOnly == 1;
  RGBForeColor(painter, &volume->peakColor);
  for (int i = 0; i < list.count; ++i) {
    const TPeak3D* peak = list.GetObject(i);
    if (peak == nullptr) continue;
    if (currentDepthOnly && std::lround(peak->z) != volume->currentPosition) continue;
    FPoint at{float(std::lround(peak->x)), float(std::lround(peak->y))};
    ObjectToScreen(at);
    drawCross(painter, at, 3.0f, 2.0f);
    if (!peak->selected) continue;
    const int sx = int(at.x), sy = int(at.y);
    frameRect(painter, TRect(sx - 6, sy - 6, sx + 6, sy + 6), &volume->selectedPeakColor, 3.0f);
    RGBForeColor(painter, &volume->peakColor);
  }
  RGBForeColor(painter, &RGBblack);
  QPen pen = painter.pen();
  pen.setWidth(1);
  painter.setPen(pen);
}
