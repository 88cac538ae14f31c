#pragma once
// A window's current look as the next picture of a movie.

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "display/movie/TMovieRecorder.h"

// Grabs the whole window (from (0, 0), its width and height) and adds it to
// the movie, starting the recorder at the grab's size, cut to even, when it
// is not started. False when the start failed.
inline bool AddWindowToMovie(TMovieRecorder& recorder, QWidget* window) {
  if (!window) return false;
  const QPixmap grab = window->grab(QRect(0, 0, window->width(), window->height()));
  QImage picture = grab.toImage();
  if (picture.width() % 2 || picture.height() % 2) picture = picture.copy(0, 0, picture.width() & ~1, picture.height() & ~1);
  return recorder.AddPictureToMovie(picture);
}
