#pragma once
// The movie of a refinement run's progress window: the recorder starts with
// the first frame's size; a recorder that cannot start is reported and the
// run goes on without it.

#include <QImage>
#include <QString>

#include <memory>

class TMovieRecorder;

class RunMovie {
public:
  RunMovie();
  ~RunMovie();
  RunMovie(const RunMovie&) = delete;
  RunMovie& operator=(const RunMovie&) = delete;

  bool open(const QString& path);
  bool recording() const { return bool(mRecorder); }
  void addFrame(const QImage& picture);
  // Ends the encoding and closes the file.
  void close();

private:
  std::unique_ptr<TMovieRecorder> mRecorder;
};
