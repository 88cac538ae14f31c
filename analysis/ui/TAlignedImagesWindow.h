#pragma once
// "Aligned Images": the images of a focal series after alignment, one at a
// time. Previous and Next step through them, Play Loop shows them in turn
// (the delay between frames in milliseconds, at least 10), Save Aligned
// Images writes them beside the series as "<base>aligned_<n>" files, Export
// writes them as raw data of the chosen type, and Create Movie records one
// frame per image into an MPEG-2 movie at 25 frames a second. The window
// owns its copy of the record and the images, and releases them when it
// closes; while it records, the loop stops and Play Loop and Create Movie
// are disabled.

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

#include "analysis/TIERecord.h"
#include "gui/TWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TImage;
class TImageWidget;
class TMovieRecorder;

class TAlignedImagesWindow : public TWindow {
  Q_OBJECT

public:
  // Takes over the images (none may be null).
  TAlignedImagesWindow(const TIERecord& record, std::vector<TImage*> images, QWidget* parent = nullptr);
  ~TAlignedImagesWindow() override;

  int currentIndex() const { return mIndex; }
  bool isPlaying() const { return mLoopTimer != nullptr; }
  bool isRecording() const { return mRecorder != nullptr; }
  int frameDelay() const { return mFrameDelay; }
  TImageWidget* imageView() const { return mView; }
  const std::vector<TImage*>& images() const { return mImages; }

  QPixmap* getPixmap() override;
  // The current image drawn over the whole frame (the view's size cut to
  // even sides).
  QImage qImage();

public Q_SLOTS:
  void nextImage();
  void previousImage();
  void loopImage();
  void playLoop();
  void saveImages();
  void exportImages();
  void createMovie();
  void startRecording(const QString& path);
  void recordNextVideoFrame();

private:
  void buildForm();
  void showImage(int index);
  void stopRecording();
  QSize frameSize() const;

  TIERecord mRecord;
  std::vector<TImage*> mImages;
  int mIndex = 0;
  int mFrameDelay = 100;
  int mFramesRecorded = 0;
  int mFramesToRecord = 0;
  QTimer* mLoopTimer = nullptr;
  QTimer* mRecordTimer = nullptr;
  std::unique_ptr<TMovieRecorder> mRecorder;
  TImageWidget* mView = nullptr;
  QPushButton* mPrevious = nullptr;
  QPushButton* mNext = nullptr;
  QPushButton* mPlay = nullptr;
  QPushButton* mMovie = nullptr;
  QComboBox* mDataType = nullptr;
  QLabel* mName = nullptr;
  QLineEdit* mDelay = nullptr;
};

// Lets the series alignment open the window on its aligned images.
void InstallAlignedImagesWindow();
