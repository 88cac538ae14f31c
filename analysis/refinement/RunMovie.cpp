#include "analysis/refinement/RunMovie.h"

#include <exception>

#include "core/numeric/Messages.h"
#include "display/movie/TMovieRecorder.h"

RunMovie::RunMovie() = default;
RunMovie::~RunMovie() = default;

bool RunMovie::open(const QString& path) {
  try {
    mRecorder = std::make_unique<TMovieRecorder>(path, 2);
  } catch (const std::exception& e) {
    Report(QString("Failed to start the movie recorder\n") + QString::fromLocal8Bit(e.what()) + "\n");
    mRecorder.reset();
  }
  mStarted = false;
  return bool(mRecorder);
}

void RunMovie::addFrame(const QImage& picture) {
  if (!mRecorder || picture.isNull()) return;
  const QImage frame = picture.convertToFormat(QImage::Format_RGBA8888);
  if (!mStarted) {
    Report("Starting video recorder\n");
    if (!mRecorder->startVideoEncoding(25, frame.width(), frame.height(), 0, 0)) {
      Report("Failed to start the movie recorder\n");
      mRecorder.reset();
      return;
    }
    mStarted = true;
  }
  mRecorder->nextFrame(frame.constBits(), frame.width(), frame.height(), int(frame.bytesPerLine()));
}

void RunMovie::close() {
  if (mRecorder) mRecorder->stopVideoEncoding();
  mRecorder.reset();
}
