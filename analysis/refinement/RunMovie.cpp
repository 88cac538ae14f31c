#include "analysis/refinement/RunMovie.h"

#include <exception>

#include "core/numeric/Messages.h"
#include "display/movie/TMovieRecorder.h"

RunMovie::RunMovie() = default;
RunMovie::~RunMovie() = default;

bool RunMovie::open(const QString& path) {
  try {
    mRecorder = std::make_unique<TMovieRecorder>(path);
  } catch (const std::exception& e) {
    Report(QString("Failed to start the movie recorder\n") + QString::fromLocal8Bit(e.what()) + "\n");
    mRecorder.reset();
  }
  return bool(mRecorder);
}

void RunMovie::addFrame(const QImage& picture) {
  if (!mRecorder || picture.isNull()) return;
  // The recorder starts itself with the first picture and says so.
  if (!mRecorder->AddPictureToMovie(picture)) mRecorder.reset();
}

void RunMovie::close() {
  if (mRecorder) mRecorder->stopVideoEncoding();
  mRecorder.reset();
}
