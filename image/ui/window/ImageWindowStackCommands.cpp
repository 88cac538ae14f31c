// The commands of the stack whose image the window shows (File > Image
// Stack and the stack image's context menu): alignment, the average, saving
// as one MRC file, as raw or TIFF series and as a movie, and a new stack cut
// out of the stack. Also the movie recording, which pages the window through
// its stack on a timer.

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <memory>
#include <new>

#include "gui/GuiMessageSink.h"
#include "core/progress/EngineHooks.h"
#include "analysis/ImageAlignment.h"
#include "analysis/TIERecord.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "display/movie/TMovieRecorder.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSelection.h"
#include "image/TStackImage.h"
#include "image/ui/dialogs/StackDialogs.h"
#include "image/ui/window/ImageWindowBusy.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"

namespace {

TImageStack* stackOf(TImage* image) {
  return image && image->GetType() == FourCharCode("stkI") ? image->mImageStack : nullptr;
}

// The complete base name of the stack's name, "untitled" for none.
QString stackBaseName(const TImageStack& stack) {
  const QString base = QFileInfo(stack.mName).completeBaseName();
  return base.isEmpty() ? QStringLiteral("untitled") : base;
}

QString imagesFolder() { return QSettings().value(QStringLiteral("images/opendirectory")).toString(); }

// A new stack of the box of the source's images first..last (from 1).
std::unique_ptr<TImageStack> cutStack(TImageStack& source, const TRect& rect, int first, int last) {
  auto stack = std::make_unique<TImageStack>();
  for (int n = first; n <= last; ++n) {
    TImage* image = source.GetImage(n - 1);
    if (image) stack->AddImage(new TStackImage(image, &rect));
  }
  return stack;
}

void showNewStack(std::unique_ptr<TImageStack> stack, const QString& name, int surveyMode) {
  stack->SetName(name);
  stack->mSurveyMode = surveyMode;
  TImageStack* shown = stack.release();
  shown->Display();
  // An empty stack opens no window and goes.
  if (shown->mWindow == nullptr) delete shown;
}

} // namespace

void TImageWindow::doAlignStack() {
  TImageStack* stack = stackOf(mImage);
  if (!stack || RefuseSecondWork(QStringLiteral("Align Stack"))) return;
  TIERecord record = gTIERecord;
  record.alignmentMethod = 1;
  record.numImages = stack->NumberOfImages();
  if (mImage->mCalibrationUnit == kAngstrom) {
    record.isCalibrated = 1;
    record.sampling = mImage->mCalibrationX;
  } else if (mImage->mCalibrationUnit == kNanometer) {
    record.isCalibrated = 2;
    record.sampling = mImage->mCalibrationX * 10.0f;
  } else {
    record.isCalibrated = 0;
  }
  if (EditAlignment(record, this)) {
    // The alignment hands out events between its pairs: nothing may resize
    // the images meanwhile.
    ImageWindowBusy busy(this, ImageWindowBusy::kTakesNoStop, QStringLiteral("Align Stack"));
    const bool aligned = AlignImageStack(*stack, record.alignmentMethod, record.phaseCorrelationCutoff,
                                         record.useFocusShift ? record.microscope.focusStep : 0.0f,
                                         record.microscope.voltage);
    // The images were shifted in place: the alignment is work to keep.
    if (aligned && mImage && mImage->mImageStack == stack) {
      stackChangedInPlace();
      return;
    }
  }
  if (mImage) mImage->Update(true);
  update();
}

void TImageWindow::doAverageStack() {
  TImageStack* stack = stackOf(mImage);
  if (!stack) return;
  std::unique_ptr<TImage> mean;
  try {
    mean.reset(stack->average());
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("averaging the stack"));
    return;
  }
  if (!mean) return;
  mean->SetName(QStringLiteral("Average Image From ") + stack->mName);
  mean->mSurveyMode = mImage->mSurveyMode;
  mean.release()->Display(nullptr, nullptr);
}

void TImageWindow::doSaveStackAsMRCFile() {
  TImageStack* stack = stackOf(mImage);
  if (!stack) return;
  const QString path = ChooseStackSaveFile(this, tr("Save File as MRC File..."), QStringLiteral("*.mrc"),
                                           QStringLiteral("mrc"),
                                           imagesFolder() + '/' + stackBaseName(*stack) + QStringLiteral(".mrc"));
  if (!path.isEmpty()) stack->Save(path);
}

void TImageWindow::doSaveStackAsRawFile() {
  TImageStack* stack = stackOf(mImage);
  if (!stack) return;
  const QString proposed = imagesFolder() + '/' + stackBaseName(*stack) +
                           QStringLiteral("%1x%2_").arg(mImage->Width()).arg(mImage->Height()) + QStringLiteral(".raw");
  const QString path =
      ChooseStackSaveFile(this, tr("Save as a Raw Image Files..."), QStringLiteral("*.raw"), QStringLiteral("raw"), proposed);
  if (!path.isEmpty()) stack->SaveAsImageSeries(path);
}

void TImageWindow::doSaveStackAsTIFFFile() {
  TImageStack* stack = stackOf(mImage);
  if (!stack) return;
  const QString path =
      ChooseStackSaveFile(this, tr("Save as a Tiff Files..."), QStringLiteral("*.tif"), QStringLiteral("tif"),
                          imagesFolder() + '/' + stackBaseName(*stack) + QStringLiteral(".tif"));
  if (!path.isEmpty()) stack->SaveAsTIFFImageSeries(path);
}

void TImageWindow::doSaveStackAsMpegMovie() {
  TImageStack* stack = stackOf(mImage);
  if (!stack) return;
  const QString path =
      ChooseStackSaveFile(this, tr("Save as a Movie File..."), QStringLiteral("*.mpg"), QStringLiteral("mpg"),
                          imagesFolder() + '/' + stackBaseName(*stack) + QStringLiteral(".mpg"));
  if (!path.isEmpty()) startRecording(path);
}

void TImageWindow::doExtractRegionFromStack() {
  TImageStack* stack = stackOf(mImage);
  if (!stack) return;
  const int count = stack->NumberOfImages();
  try {
    if (auto* selection = dynamic_cast<TSelection*>(GetSelection())) {
      TRect rect(selection->selectionRect);
      // A nearly square selection becomes square, of an even side.
      const int w = rect.Width(), h = rect.Height();
      if (std::abs(w - h) <= 1) {
        const int side = std::min(w, h) / 2 * 2;
        rect.right = rect.left + side;
        rect.bottom = rect.top + side;
      }
      showNewStack(cutStack(*stack, rect, 1, count), QStringLiteral("Extracted Stack From ") + stackBaseName(*stack),
                   mImage->mSurveyMode);
      return;
    }
    ExtractStackRecord record;
    record.title = QStringLiteral("Extracted Stack From ") + QFileInfo(stack->mName).completeBaseName();
    record.x2 = mImage->Width();
    record.y2 = mImage->Height();
    record.z2 = count;
    if (!EditExtraction(record, this)) return;
    ExtractionBox box;
    if (!NormaliseExtraction(record, mImage->Width(), mImage->Height(), count, box)) return;
    const TRect rect(box.left, box.top, box.right, box.bottom);
    showNewStack(cutStack(*stack, rect, box.first, box.last), record.title, mImage->mSurveyMode);
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("extracting the region of the stack"));
  }
}

// ---- command rows and states -----------------------------------------------------------------

bool TImageWindow::handleStackCommand(unsigned int code) {
  switch (code) {
  case FourCharCode("AlnS"): doAlignStack(); return true;
  case FourCharCode("SckA"): doAverageStack(); return true;
  case FourCharCode("SMRC"): doSaveStackAsMRCFile(); return true;
  case FourCharCode("SStR"): doSaveStackAsRawFile(); return true;
  case FourCharCode("SStT"): doSaveStackAsTIFFFile(); return true;
  case FourCharCode("SStM"): doSaveStackAsMpegMovie(); return true;
  case FourCharCode("ExSt"): doExtractRegionFromStack(); return true;
  default: return false;
  }
}

bool TImageWindow::stackCommandStatus(unsigned int code, bool& enabled) {
  const bool stack = stackOf(mImage) != nullptr;
  switch (code) {
  case FourCharCode("AlnS"): enabled = stack && !mImage->mImageStack->mFileBacked; return true;
  case FourCharCode("SStM"): enabled = stack && !mRecording; return true;
  case FourCharCode("SckA"):
  case FourCharCode("SMRC"):
  case FourCharCode("SStR"):
  case FourCharCode("SStT"):
  case FourCharCode("ExSt"): enabled = stack; return true;
  default: return false;
  }
}

// ---- movies ----------------------------------------------------------------------------------

bool TImageWindow::startRecording(const QString& path) {
  if (mRecording) return false;
  TImageStack* stack = stackOf(mImage);
  if (!stack) return false;
  try {
    mRecorder = std::make_unique<TMovieRecorder>(path, 2);
  } catch (const std::exception& e) {
    ShowMessageBox(this, QMessageBox::Critical, tr("Video Export Failed"),
                          tr("Failed to initialize video export:\n%1").arg(QString::fromLocal8Bit(e.what())));
    return false;
  }
  mFramesToRecord = stack->NumberOfImages();
  stack->mWindow = this;
  stack->SetCurrentPosition(0);
  DoUpdate();
  const QImage first = qImage();
  mFramesRecorded = 0;
  Report("Starting video recorder\n");
  if (!mRecorder->startVideoEncoding(60, first.width(), first.height(), 0x1908, 0x1401)) {
    mRecorder.reset();
    PutMessage("Failed to start the movie recorder\n");
    return false;
  }
  mRecording = true;
  if (!mFrameTimer) {
    mFrameTimer = new QTimer(this);
    connect(mFrameTimer, &QTimer::timeout, this, &TImageWindow::recordNextVideoFrame);
  }
  mFrameTimer->start(100);
  return true;
}

void TImageWindow::recordNextVideoFrame() {
  TImageStack* stack = stackOf(mImage);
  if (!mRecording || !stack || !mRecorder) return;
  stack->SetCurrentPosition(mFramesRecorded);
  DoUpdate();
  ProcessEngineEvents();
  if (!mRecording) return; // stopped while events ran
  Report(QString::asprintf("Recording frame # %d\n", mFramesRecorded));
  const QImage frame = qImage().convertToFormat(QImage::Format_RGB32);
  const bool ok = mRecorder->nextFrame(frame.constBits(), frame.width(), frame.height(), int(frame.bytesPerLine()));
  ++mFramesRecorded;
  if (!ok || mFramesRecorded >= mFramesToRecord) {
    if (ok) Report("Reached the number of frames to record\n");
    stopRecording();
  }
}

void TImageWindow::stopRecording() {
  if (mFrameTimer) mFrameTimer->stop();
  if (!mRecording) return;
  Report("Stopping\n");
  mRecording = false;
  mRecorder->stopVideoEncoding();
  const QString path = mRecorder->Path();
  const int frames = mRecorder->FramesWritten();
  mRecorder.reset();
  Report(QStringLiteral("Wrote %1 frames to %2\n").arg(frames).arg(path));
}
