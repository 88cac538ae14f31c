#pragma once
// A movie file written picture by picture: a raw MPEG-2 video stream (no
// container) at 25 frames a second, closed by the sequence end code
// 00 00 01 B7. Pictures are 32-bit RGB (the bytes of a pixel blue, green,
// red and one ignored, QImage::Format_RGB32), converted to the encoder's
// 4:2:0 format and encoded with FFmpeg's send/receive interface; the packets
// go to the file in the order they come out.
//
// Order of use: construct; start (startVideoEncoding, or the first adding
// operation, which fixes the size from its picture); one picture per frame;
// stopVideoEncoding (which writes the frames the encoder holds back);
// destroy (which writes the end code and closes the file). A recorder
// destroyed without stopVideoEncoding flushes first. The movie's size is
// even (the chroma planes need it): an odd size is cut by one pixel, and a
// picture of another size than the movie's is scaled to it.
//
// Messages: a failed start shows its reason; the first encoding error of a
// movie opens a message box, later ones go to the log only, and recording
// goes on with the next picture.

#include <QString>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

class QImage;
class TImage;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class TMovieRecorder {
public:
  // The movie file's name from a given name: one with a suffix becomes the
  // absolute folder + "/" + its complete base name + ".mpg"; one without
  // gets ".mpg" appended.
  static QString movieFileName(const QString& name);

  // The encoder by FFmpeg's codec id (2: MPEG-2 video), the file by
  // movieFileName. Throw std::runtime_error with "Codec not found", "Could
  // not allocate video codec context" or "Could not open the movie file".
  TMovieRecorder(const QString& name, int codecId);
  TMovieRecorder(const char* name, int codecId);
  // MPEG-2 video into exactly the given name.
  explicit TMovieRecorder(const QString& name);
  ~TMovieRecorder();
  TMovieRecorder(const TMovieRecorder&) = delete;
  TMovieRecorder& operator=(const TMovieRecorder&) = delete;

  // Before the start: the bit rate the encoder gets (16,000,000 by
  // default); the format code is kept and not used.
  void setup(int formatCode, int bitRate);
  // Opens the encoder for pictures of width × height (cut to even sizes);
  // the other arguments are not used. False after the reason ("Could not
  // open codec", ...).
  bool startVideoEncoding(int unused, int width, int height, int format = 0, unsigned int type = 0);
  // One picture of the size given to startVideoEncoding, rows 4 × width
  // bytes apart; null does nothing. False when it was not encoded or the
  // file refused a write (then for every later picture too).
  bool nextFrame(const void* pixels);
  // One picture of its own size and row stride.
  bool nextFrame(const void* pixels, int width, int height, int bytesPerLine);
  // A picture (any format); starts the recorder at its size first when it
  // is not started ("Starting video recorder"). False when the start failed
  // ("Failed to start the movie recorder"), the picture is empty or it did
  // not reach the file.
  bool AddPictureToMovie(const QImage& picture);
  // The image's screen rendering (made when it has none).
  bool AddImageToMovie(TImage* image);
  // Writes the frames the encoder still holds; nothing when never started.
  void stopVideoEncoding();

  bool started() const { return mStarted; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FramesWritten() const { return mFrames; }
  int bitRate() const { return mBitRate; }
  QString Path() const { return mPath; }

private:
  void open(const QString& path, int codecId);
  bool encode(AVFrame* frame);
  void encodingError(const QString& what);
  bool convertFrom(const uint8_t* pixels, int width, int height, int bytesPerLine);

  QString mPath;
  std::FILE* mFile = nullptr;
  const void* mCodec = nullptr;
  int mCodecId = 2;
  AVCodecContext* mContext = nullptr;
  AVFrame* mFrame = nullptr;
  AVPacket* mPacket = nullptr;
  SwsContext* mScaler = nullptr;
  int mScalerWidth = 0, mScalerHeight = 0;
  int mStartWidth = 0, mStartHeight = 0;  // as given to startVideoEncoding
  int mWidth = 0, mHeight = 0;            // the movie's, even
  int mFrames = 0;
  int mBitRate = 16000000;
  int mFormatCode = 0;
  bool mStarted = false;
  bool mFlushed = false;
  bool mErrorShown = false;
  bool mWriteFailed = false;
};
