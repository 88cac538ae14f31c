#include "image/TStackImage.h"

#include <QByteArray>
#include <QKeyEvent>

#include <cstdio>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TImageStack.h"
#include "image/TLineTrace.h"

const char* const kFileBackedStackNotice =
    "File is too large to hold in memory. Images will be loaded one by one from file. Save individual Images if you "
    "make changes to any of them";

void TStackImage::linkTo(TImageStack* stack) {
  mType = FourCharCode("stkI");
  mImageStack = stack;
  const int position = stack ? stack->mCurrentPosition + 1 : 1;
  SetInfo(QStringLiteral("ImageStack Position %1").arg(position).toLatin1().constData());
}

TStackImage::TStackImage(TImageStack* stack, int width, int height, const void* data, ImageDataType type)
    : TImage(width, height, type, data, 90.0f) {
  mSurveyMode = kSurveyEntireImage;
  linkTo(stack);
}

TStackImage::TStackImage(TImageStack* stack, int width, int height, ImageDataType type)
    : TStackImage(stack, width, height, nullptr, type) {}

TStackImage::TStackImage(const TImage* image, TImageStack* stack) : TImage(image, nullptr) {
  // The image's identity comes along: its name, its file and its place.
  mName = image->mName;
  mFilePath = image->mFilePath;
  mFileInfo = image->mFileInfo;
  mFileType = image->mFileType;
  mFileFormat = image->mFileFormat;
  mHasFile = image->mHasFile;
  mModified = image->mModified;
  mWindowPosition[0] = image->mWindowPosition[0];
  mWindowPosition[1] = image->mWindowPosition[1];
  mWindowMagnification = image->mWindowMagnification;
  mDisplayType = image->mDisplayType;
  linkTo(stack);
}

TStackImage::TStackImage(const TImage* image, const TRect* rect) : TImage(image, rect) { linkTo(nullptr); }

TStackImage::TStackImage(const TArray* array, const TRect* rect) : TImage(array, rect) { linkTo(nullptr); }

TStackImage::TStackImage(int width, int height, ImageDataType type) : TStackImage(width, height, nullptr, type) {}

TStackImage::TStackImage(int width, int height, const void* data, ImageDataType type)
    : TImage(width, height, type, data, 90.0f) {
  mSurveyMode = kSurveyEntireImage;
  mType = FourCharCode("stkI");
  SetInfo("StackImage");
}

TStackImage& TStackImage::operator=(const TStackImage& other) {
  if (&other == this) return *this;
  TImageStack* stack = mImageStack;
  TImage::operator=(other);
  mType = FourCharCode("stkI");
  mImageStack = stack;
  const TObjectInfo* info = other.GetInfo();
  SetInfo(info ? info->text : "Image");
  return *this;
}

bool TStackImage::keyPressEvent(QKeyEvent* event) {
  if (mKeyPressCallback) return mKeyPressCallback(this, event);
  const int key = event->key();
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  if (mLineTrace != nullptr && mLineTrace->IsSelected()) {
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || (key == Qt::Key_X && control)) {
      delete mLineTrace;
      mLineTrace = nullptr;
      Update(true);
      update();
      return true;
    }
    if (key == Qt::Key_X) return true;
    if (arrow) {
      const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
      const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
      mLineTrace->Shift(dx, dy);
      Update(true);
      update();
      return true;
    }
  }
  if (!arrow || mImageStack == nullptr) return false;
  const int count = mImageStack->NumberOfImages();
  if (count < 1) return false;
  const int step = key == Qt::Key_Left || key == Qt::Key_Down ? -1 : 1;
  const int position = ((mImageStack->mCurrentPosition + step) % count + count) % count;
  mImageStack->SetCurrentPosition(position);
  return true;
}

void TStackImage::Display(TObjectWindow* window, TRect* rect) {
  TImageStack* stack = mImageStack;
  if (stack == nullptr) {
    TImage::Display(window, rect);
    return;
  }
  mSurveyMode = stack->mSurveyMode;
  TImage::Display(window, rect);
  if (stack->mWindow == nullptr) stack->mWindow = GetWindow();
  if (stack->mFileBacked && !stack->mLargeFileNoticeShown) {
    stack->mLargeFileNoticeShown = true;
    PutMessage(kFileBackedStackNotice);
  }
}

void TStackImage::GetObjectInfoText(char* buffer) {
  const QByteArray name = mName.toUtf8();
  if (mImageStack)
    std::snprintf(buffer, 256, "ImageStack Position %d\n%s\nWidth=%d, Height=%d\nDepth=%d",
                  mImageStack->mCurrentPosition + 1, name.constData(), mWidth, mHeight,
                  mImageStack->NumberOfImages());
  else
    std::snprintf(buffer, 256, "ImageStack Position 1\n%s\nWidth=%d, Height=%d\nDepth=1", name.constData(), mWidth,
                  mHeight);
}

bool TStackImage::DoSaveAs(QString& path, ImageFileType kind, bool adoptWritten) {
  // The image's own writer knows the stack: the MRC kind writes every image.
  return TImage::DoSaveAs(path, kind, adoptWritten);
}

void TStackImage::SetSurveyMode(SurveyMode mode) {
  mSurveyMode = mode;
  if (mImageStack) mImageStack->mSurveyMode = mode;
}
