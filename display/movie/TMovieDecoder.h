#pragma once
// A movie file read frame by frame through FFmpeg's demuxers and decoders
// (libavformat, libavcodec with the send/receive interface), each frame
// converted by swscale to 32-bit RGB (QImage::Format_RGB32). It reads what
// the movie recorder writes (raw MPEG-2 video) and any file with a video
// stream FFmpeg can decode.
//
// Opening counts the video packets once, so the frame count and the length
// are known also for a stream without a container, and decodes the first
// frame, so a file that opens but does not decode is refused at once.
// Seeking decodes from the start up to the frame asked for, which is exact
// for every stream whatever its key frames.

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class TMovieDecoder {
public:
  // Opens the file; false with errorString() set when it cannot be opened,
  // holds no video stream or its first frame does not decode.
  bool open(const QString& path);
  ~TMovieDecoder();
  TMovieDecoder() = default;
  TMovieDecoder(const TMovieDecoder&) = delete;
  TMovieDecoder& operator=(const TMovieDecoder&) = delete;

  bool isOpen() const { return mFormat != nullptr; }
  const QString& errorString() const { return mError; }
  double frameRate() const { return mFrameRate; }
  int frameCount() const { return mFrameCount; }
  QSize frameSize() const { return mSize; }
  // Milliseconds from the start of the movie to the start of a frame, and
  // the whole length.
  qint64 frameTime(int index) const;
  qint64 duration() const { return frameTime(mFrameCount); }
  // The frame that starts at or before the given time.
  int frameAt(qint64 milliseconds) const;

  // The next frame into frame; false at the end of the movie or on a
  // decoding error (errorString() then says which).
  bool readFrame(QImage& frame);
  // Index of the frame readFrame gives next.
  int nextFrame() const { return mNextFrame; }
  // Makes index the next frame (clamped to the movie); false on an error.
  bool seek(int index);

private:
  bool openStream();
  void closeStream();
  bool fail(const QString& what, int code);
  int countPackets();

  QString mPath;
  QString mError;
  AVFormatContext* mFormat = nullptr;
  AVCodecContext* mCodec = nullptr;
  AVFrame* mFrame = nullptr;
  AVPacket* mPacket = nullptr;
  SwsContext* mScale = nullptr;
  int mStream = -1;
  bool mDraining = false;
  double mFrameRate = 25.0;
  int mFrameCount = 0;
  int mNextFrame = 0;
  QSize mSize;
};
