#pragma once
// A movie file written frame by frame: frames of RGBA bytes are converted to
// the encoder's pixel format, encoded (FFmpeg's send/receive interface) and
// the packets written as an MPEG elementary stream. Frames take the size of
// the first, cut to even width and height (the encoder's 4:2:0 chroma needs
// them even); a larger frame is cropped, a smaller one padded black.

#include <QString>

#include <cstdio>
#include <stdexcept>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class TMovieRecorder {
public:
  // The codec by FFmpeg's id (2: MPEG-2 video). Throws std::runtime_error
  // when the encoder is missing or the file cannot be created.
  explicit TMovieRecorder(const QString& path, int codecId = 2);
  ~TMovieRecorder();
  TMovieRecorder(const TMovieRecorder&) = delete;
  TMovieRecorder& operator=(const TMovieRecorder&) = delete;

  // Opens the encoder for frames of width x height (cut to even sizes), 25
  // frames a second and a group of 10 pictures; the other arguments are not
  // used. False after the reason ("Could not open codec", ...).
  bool startVideoEncoding(int frameRate, int width, int height, int format, unsigned int type);
  // Encodes one frame of RGBA bytes, rows of 4 x width bytes, of the size
  // given to startVideoEncoding; false after a message when it failed.
  bool nextFrame(const void* rgba);
  // The same for a frame of its own size and row stride.
  bool nextFrame(const void* rgba, int width, int height, int bytesPerLine);
  // Writes the delayed frames into the file.
  void stopVideoEncoding();
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FramesWritten() const { return mFrames; }
  QString Path() const { return mPath; }

private:
  bool encode(AVFrame* frame);
  void fail(const QString& what);

  QString mPath;
  FILE* mFile = nullptr;
  const void* mCodec = nullptr;
  AVCodecContext* mContext = nullptr;
  AVFrame* mFrame = nullptr;
  AVPacket* mPacket = nullptr;
  SwsContext* mScaler = nullptr;
  int mWidth = 0, mHeight = 0;
  int mFrames = 0;
  bool mStarted = false;
  bool mFlushed = false;
  bool mFailed = false;
};
