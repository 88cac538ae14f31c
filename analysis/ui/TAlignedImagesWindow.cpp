#include "analysis/ui/TAlignedImagesWindow.h"
#include "gui/GuiMessageSink.h"
#include "gui/ButtonGate.h"
#include "core/progress/EngineHooks.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <exception>

#include "analysis/reconstruction/SeriesAlignment.h"
#include "core/numeric/Messages.h"
#include "display/movie/TMovieRecorder.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "image/TImage.h"
#include "gui/DialogFieldText.h"
#include "image/ui/dialogs/TImageWidget.h"

namespace {

constexpr int kShortestFrameDelay = 10; // ms; 0 would spin the event loop

const char* const kDataTypes[] = {"Integer 1 Byte Signed",    "Integer 1 Byte Unsigned", "Integer 2 Bytes Signed",
                                  "Integer 2 Bytes Unsigned", "Integer 4 Bytes Signed",  "Integer 4 Bytes Unsigned",
                                  "Real 4 Bytes"};

QPushButton* button(const char* text, const char* name, QWidget* parent, const QRect& place) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(place);
  return b;
}

QLabel* label(const QString& text, const char* name, QWidget* parent, const QRect& place, bool wrap = false) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(place);
  l->setWordWrap(wrap);
  return l;
}

} // namespace

TAlignedImagesWindow::TAlignedImagesWindow(const TIERecord& record, std::vector<TImage*> images, QWidget*)
    : TWindow(nullptr), mRecord(record), mImages(std::move(images)) {
  SetWindowType(FourCharCode("alIW"));
  buildForm();
  mRecord.numImages = int(mImages.size());
  // The window keeps the images; the view only shows them.
  mView->SetImageSeries(mImages.empty() ? nullptr : mImages.data(), int(mImages.size()), false);
  mPrevious->setEnabled(false);
  mNext->setEnabled(!mImages.empty());
  mName->setText(QFileInfo(mRecord.imagePath).fileName());
  mDelay->setText(QString::number(mFrameDelay));
  SetWindowTitle(QStringLiteral("Aligned Images"));
  SetupMenuCallBacks();
}

TAlignedImagesWindow::~TAlignedImagesWindow() {
  if (mRecordTimer) mRecordTimer->stop();
  if (mLoopTimer) mLoopTimer->stop();
  if (mRecorder) mRecorder->stopVideoEncoding();
  mRecorder.reset();
  mView->SetImage(nullptr, false);
  for (TImage* image : mImages) delete image;
}

void TAlignedImagesWindow::buildForm() {
  setObjectName(QStringLiteral("TAlignedImagesWindow"));
  auto* form = new QWidget(this);
  form->setObjectName(QStringLiteral("form"));
  setCentralWidget(form);
  setFixedSize(1024, 794);
  QFont small = font();
  small.setPointSize(11);

  mView = new TImageWidget(form);
  mView->setObjectName(QStringLiteral("imageWidget"));
  mView->setGeometry(14, 14, 768, 768);
  const int x = 800, w = 210;
  mPrevious = button("Previous", "previousImage", form, QRect(x, 14, 100, 32));
  mNext = button("Next", "nextImage", form, QRect(x + 110, 14, 100, 32));
  mPlay = button("Play Loop", "playMovie", form, QRect(x, 56, w, 32));
  mMovie = button("Create Movie...", "createMovie", form, QRect(x, 98, w, 32));
  auto* save = button("Save Aligned Images...", "saveImages", form, QRect(x, 140, w, 32));

  auto* group = new QGroupBox(QStringLiteral("Export Images"), form);
  group->setObjectName(QStringLiteral("groupBox"));
  group->setGeometry(x, 190, w, 120);
  group->setFont(small);
  label(QStringLiteral("Data Type:"), "label", group, QRect(10, 24, 190, 18));
  mDataType = new QComboBox(group);
  mDataType->setObjectName(QStringLiteral("dataType"));
  for (const char* t : kDataTypes) mDataType->addItem(QString::fromLatin1(t));
  mDataType->setCurrentIndex(6);
  mDataType->setGeometry(10, 44, 190, 26);
  auto* exportButton = button("Export...", "exportImages", group, QRect(10, 78, 190, 30));

  mName = label(QStringLiteral("TextLabel"), "imageName", form, QRect(x, 320, w, 20));
  mName->setFont(small);
  label(QStringLiteral("Time between frames"), "label_3", form, QRect(x, 350, w, 18))->setFont(small);
  mDelay = new QLineEdit(QStringLiteral("100"), form);
  mDelay->setObjectName(QStringLiteral("delayTime"));
  mDelay->setGeometry(x, 372, 80, 24);
  mDelay->setFont(small);
  label(QStringLiteral("msec"), "label_2", form, QRect(x + 88, 374, 60, 20))->setFont(small);
  label(QStringLiteral("Double clicking in the image will cause it to open in a separate window"), "label_4", form,
        QRect(x, 420, w, 60), true);
  label(QStringLiteral("Double clicking ( + Option Key Down) in the image will cause an ImageStack to open in a "
                       "separate window"),
        "label_5", form, QRect(x, 490, w, 80), true);

  ConnectClick(mPrevious, this, &TAlignedImagesWindow::previousImage);
  ConnectClick(mNext, this, &TAlignedImagesWindow::nextImage);
  ConnectClick(mPlay, this, &TAlignedImagesWindow::playLoop);
  ConnectClick(mMovie, this, &TAlignedImagesWindow::createMovie);
  ConnectClick(save, this, &TAlignedImagesWindow::saveImages);
  ConnectClick(exportButton, this, &TAlignedImagesWindow::exportImages);
}

void TAlignedImagesWindow::showImage(int index) {
  if (mImages.empty()) return;
  mIndex = std::clamp(index, 0, int(mImages.size()) - 1);
  mName->setText(AlignedImageName(mRecord, mRecord.baseName, mIndex, mRecord.extension));
  mPrevious->setEnabled(mIndex > 0);
  mNext->setEnabled(mIndex + 1 < int(mImages.size()));
  mView->SetImage(mImages[size_t(mIndex)], false);
  mView->update();
}

void TAlignedImagesWindow::nextImage() { showImage(mIndex + 1); }

void TAlignedImagesWindow::previousImage() { showImage(mIndex - 1); }

void TAlignedImagesWindow::loopImage() {
  if (!mImages.empty()) showImage((mIndex + 1) % int(mImages.size()));
}

void TAlignedImagesWindow::playLoop() {
  if (mLoopTimer) {
    mLoopTimer->stop();
    delete mLoopTimer;
    mLoopTimer = nullptr;
    mPlay->setText(QStringLiteral("Play Loop"));
    return;
  }
  const std::optional<int> delay = WholeNumberOfText(mDelay->text());
  if (!delay) {
    PutMessage("The time between frames must be a whole number of milliseconds");
    return;
  }
  mFrameDelay = std::max(*delay, kShortestFrameDelay);
  mDelay->setText(QString::number(mFrameDelay));
  mLoopTimer = new QTimer(this);
  connect(mLoopTimer, &QTimer::timeout, this, &TAlignedImagesWindow::loopImage);
  mLoopTimer->start(mFrameDelay);
  mPlay->setText(QStringLiteral("Stop"));
}

void TAlignedImagesWindow::saveImages() { SaveAlignedImages(mRecord, mImages); }

void TAlignedImagesWindow::exportImages() {
  const int type = mDataType->currentIndex() + 1;
  const QString path =
      QFileDialog::getSaveFileName(this, tr("Image Series Base name"),
                                   mRecord.directory + '/' + mRecord.baseName + QStringLiteral("Series_"),
                                   tr("All Files (*)"));
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  ExportAlignedImages(mRecord, mImages, info.absolutePath(), info.fileName(), type);
}

void TAlignedImagesWindow::createMovie() {
  QFileDialog dialog(nullptr, QCoreApplication::translate("TAlignedImagesWindow", "Save as a Movie File..."),
                     mRecord.directory + '/' + QFileInfo(mRecord.imagePath).completeBaseName() +
                         QStringLiteral(".mpg"),
                     QCoreApplication::translate("TAlignedImagesWindow", "*.mpg"));
  dialog.setDefaultSuffix(QStringLiteral("mpg"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  if (!path.isEmpty()) startRecording(path);
}

QSize TAlignedImagesWindow::frameSize() const {
  return QSize(mView->width() / 2 * 2, mView->height() / 2 * 2);
}

void TAlignedImagesWindow::startRecording(const QString& path) {
  if (mRecorder || mImages.empty()) return;
  std::unique_ptr<TMovieRecorder> recorder;
  try {
    recorder = std::make_unique<TMovieRecorder>(path, 2);
  } catch (const std::exception& e) {
    ShowMessageBox(this, QMessageBox::Critical, tr("Video Export Failed"),
                          tr("Failed to initialize video export:\n%1").arg(QString::fromLocal8Bit(e.what())));
    return;
  }
  OpenLogWindow();
  // The loop and the recording would both step the images.
  if (mLoopTimer) playLoop();
  mFramesToRecord = int(mImages.size());
  showImage(0);
  mFramesRecorded = 0;
  Report("Starting video recorder\n");
  const QSize size = frameSize();
  if (!recorder->startVideoEncoding(60, size.width(), size.height(), 6408, 5121)) {
    PutMessage("Failed to start the movie recorder\n");
    return;
  }
  mRecorder = std::move(recorder);
  mPlay->setEnabled(false);
  mMovie->setEnabled(false);
  mRecordTimer = new QTimer(this);
  connect(mRecordTimer, &QTimer::timeout, this, &TAlignedImagesWindow::recordNextVideoFrame);
  mRecordTimer->start(100);
}

void TAlignedImagesWindow::recordNextVideoFrame() {
  if (!mRecorder) return;
  showImage(mIndex);
  ProcessEngineEvents();
  if (!mRecorder) return; // closed or stopped while events ran
  Report(QString::asprintf("Recording frame # %d\n", mFramesRecorded));
  std::unique_ptr<QPixmap> picture(getPixmap());
  if (!picture) {
    PutMessage("pixmap = nullptr\n");
    stopRecording();
    return;
  }
  const QImage frame = qImage().convertToFormat(QImage::Format_RGB32);
  mRecorder->nextFrame(frame.constBits(), frame.width(), frame.height(), int(frame.bytesPerLine()));
  ++mFramesRecorded;
  if (mIndex + 1 < int(mImages.size())) showImage(mIndex + 1);
  if (mFramesRecorded >= mFramesToRecord) {
    Report("Reached the number of frames to record\n");
    stopRecording();
  }
}

void TAlignedImagesWindow::stopRecording() {
  if (mRecordTimer) {
    mRecordTimer->stop();
    delete mRecordTimer;
    mRecordTimer = nullptr;
  }
  Report("Stopping\n");
  if (mRecorder) mRecorder->stopVideoEncoding();
  mRecorder.reset();
  mPlay->setEnabled(true);
  mMovie->setEnabled(true);
}

QImage TAlignedImagesWindow::qImage() {
  const QSize size = frameSize();
  QPixmap frame(size);
  frame.fill(Qt::black);
  QPainter painter(&frame);
  painter.drawPixmap(QRect(QPoint(0, 0), size), mView->grab());
  painter.end();
  return frame.toImage();
}

QPixmap* TAlignedImagesWindow::getPixmap() {
  if (mImages.empty()) return nullptr;
  return new QPixmap(QPixmap::fromImage(qImage()));
}

void InstallAlignedImagesWindow() {
  SetAlignedImagesShower([](const TIERecord& record, std::vector<TImage*>& images) {
    auto* window = new TAlignedImagesWindow(record, std::move(images));
    images.clear();
    window->show();
  });
}
