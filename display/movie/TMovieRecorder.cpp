#include "display/movie/TMovieRecorder.h"

#include "display/movie/FFmpegCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cerrno>
#include <cstring>

#include "core/numeric/Messages.h"
#include "image/TImage.h"

namespace {

// QImage::Format_RGB32 in memory order on a little-endian machine.
constexpr AVPixelFormat kPictureFormat = AV_PIX_FMT_BGR0;

} // namespace

QString TMovieRecorder::movieFileName(const QString& name) {
  const QFileInfo info(name);
  if (info.suffix().isEmpty()) return name + ".mpg";
  return info.absoluteDir().absolutePath() + "/" + info.completeBaseName() + ".mpg";
}

TMovieRecorder::TMovieRecorder(const QString& name, int codecId) { open(movieFileName(name), codecId); }

TMovieRecorder::TMovieRecorder(const char* name, int codecId) : TMovieRecorder(QString::fromUtf8(name), codecId) {}

TMovieRecorder::TMovieRecorder(const QString& name) { open(name, AV_CODEC_ID_MPEG2VIDEO); }

void TMovieRecorder::open(const QString& path, int codecId) {
  mPath = path;
  mCodecId = codecId;
  QString why;
  if (!ffmpeg::Load(&why)) throw std::runtime_error(("Could not write the movie: " + why).toStdString());
  const AVCodec* codec = ffmpeg::avcodec_find_encoder(AVCodecID(codecId));
  if (codec == nullptr) throw std::runtime_error("Codec not found");
  mCodec = codec;
  mContext = ffmpeg::avcodec_alloc_context3(codec);
  mPacket = ffmpeg::av_packet_alloc();
  if (!mContext || !mPacket) {
    ffmpeg::avcodec_free_context(&mContext);
    ffmpeg::av_packet_free(&mPacket);
    throw std::runtime_error("Could not allocate video codec context");
  }
  mContext->bit_rate = mBitRate;
  // The native form of the path, so that any name the system can hold works.
  mFile = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (mFile == nullptr) {
    ffmpeg::avcodec_free_context(&mContext);
    ffmpeg::av_packet_free(&mPacket);
    throw std::runtime_error("Could not open the movie file");
  }
}

TMovieRecorder::~TMovieRecorder() {
  stopVideoEncoding();
  // The sequence end code closes the stream, also one never started.
  const uint8_t end[] = {0, 0, 1, 0xb7};
  const bool written = std::fwrite(end, 1, sizeof end, mFile) == sizeof end;
  if ((std::fclose(mFile) != 0 || !written) && !mWriteFailed) PutMessage(QStringLiteral("Error writing %1").arg(mPath));
  ffmpeg::sws_freeContext(mScaler);
  ffmpeg::av_frame_free(&mFrame);
  ffmpeg::av_packet_free(&mPacket);
  ffmpeg::avcodec_free_context(&mContext);
}

void TMovieRecorder::setup(int formatCode, int bitRate) {
  mFormatCode = formatCode;
  mBitRate = bitRate;
  if (!mStarted) mContext->bit_rate = bitRate;
}

void TMovieRecorder::encodingError(const QString& what) {
  if (!mErrorShown)
    PutMessage(what);
  else
    Report(what + "\n");
  mErrorShown = true;
}

bool TMovieRecorder::startVideoEncoding(int, int width, int height, int, unsigned int) {
  if (mStarted) return true;
  if (!mContext) {
    PutMessage("Could not allocate video codec context");
    return false;
  }
  mStartWidth = width;
  mStartHeight = height;
  mWidth = width / 2 * 2;
  mHeight = height / 2 * 2;
  mContext->width = mWidth;
  mContext->height = mHeight;
  mContext->time_base = AVRational{1, 25};
  mContext->framerate = AVRational{25, 1};
  mContext->gop_size = 10;
  mContext->pix_fmt = AV_PIX_FMT_YUV420P;
  mContext->max_b_frames = 1;
  if (mCodecId == AV_CODEC_ID_H264) ffmpeg::av_opt_set(mContext->priv_data, "preset", "slow", 0);
  if (mWidth < 2 || mHeight < 2 || ffmpeg::avcodec_open2(mContext, static_cast<const AVCodec*>(mCodec), nullptr) < 0) {
    PutMessage("Could not open codec");
    // A context that failed to open is not used again: the next try gets a fresh one.
    ffmpeg::avcodec_free_context(&mContext);
    mContext = ffmpeg::avcodec_alloc_context3(static_cast<const AVCodec*>(mCodec));
    if (mContext) mContext->bit_rate = mBitRate;
    return false;
  }
  mFrame = ffmpeg::av_frame_alloc();
  if (!mFrame) {
    PutMessage("Could not allocate video frame");
    return false;
  }
  mFrame->format = mContext->pix_fmt;
  mFrame->width = mWidth;
  mFrame->height = mHeight;
  if (ffmpeg::av_frame_get_buffer(mFrame, 32) < 0) {
    PutMessage("Could not allocate raw picture buffer");
    ffmpeg::av_frame_free(&mFrame);
    return false;
  }
  mStarted = true;
  return true;
}

bool TMovieRecorder::encode(AVFrame* frame) {
  if (ffmpeg::avcodec_send_frame(mContext, frame) < 0) {
    encodingError("Error encoding frame");
    return false;
  }
  for (;;) {
    const int r = ffmpeg::avcodec_receive_packet(mContext, mPacket);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      encodingError("Error encoding frame");
      return false;
    }
    const bool written = std::fwrite(mPacket->data, 1, size_t(mPacket->size), mFile) == size_t(mPacket->size);
    ffmpeg::av_packet_unref(mPacket);
    if (!written && !mWriteFailed) {
      mWriteFailed = true;
      encodingError(QStringLiteral("Error writing %1: %2").arg(mPath, QString::fromLocal8Bit(std::strerror(errno))));
    }
  }
}

bool TMovieRecorder::convertFrom(const uint8_t* pixels, int width, int height, int bytesPerLine) {
  // A picture of another size is scaled to the movie's: the converter reads
  // exactly the picture it is given.
  if (!mScaler || width != mScalerWidth || height != mScalerHeight) {
    ffmpeg::sws_freeContext(mScaler);
    mScaler = ffmpeg::sws_getContext(width, height, kPictureFormat, mWidth, mHeight, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                             nullptr, nullptr);
    mScalerWidth = width;
    mScalerHeight = height;
    if (!mScaler) {
      PutMessage("Could not initialize the conversion context\n");
      return false;
    }
  }
  if (ffmpeg::av_frame_make_writable(mFrame) < 0) {
    encodingError("Could not allocate video frame");
    return false;
  }
  const uint8_t* planes[1] = {pixels};
  const int strides[1] = {bytesPerLine};
  ffmpeg::sws_scale(mScaler, planes, strides, 0, height, mFrame->data, mFrame->linesize);
  return true;
}

bool TMovieRecorder::nextFrame(const void* pixels) {
  return nextFrame(pixels, mStartWidth, mStartHeight, 4 * mStartWidth);
}

bool TMovieRecorder::nextFrame(const void* pixels, int width, int height, int bytesPerLine) {
  // Once the file refused a write, no later frame reaches it.
  if (!pixels || !mStarted || mFlushed || mWriteFailed || width < 1 || height < 1 || bytesPerLine < 4 * width)
    return false;
  // The odd column or row beyond the movie's even size is left out.
  if ((width & ~1) == mWidth && (height & ~1) == mHeight) {
    width = mWidth;
    height = mHeight;
  }
  if (!convertFrom(static_cast<const uint8_t*>(pixels), width, height, bytesPerLine)) return false;
  mFrame->pts = mFrames++;
  return encode(mFrame) && !mWriteFailed;
}

bool TMovieRecorder::AddPictureToMovie(const QImage& picture) {
  if (picture.isNull()) return false;
  QImage frame = picture.convertToFormat(QImage::Format_RGB32);
  if (frame.width() % 2 || frame.height() % 2) frame = frame.copy(0, 0, frame.width() & ~1, frame.height() & ~1);
  if (!mStarted) {
    mFrames = 0;
    Report("Starting video recorder\n");
    if (!startVideoEncoding(0, frame.width(), frame.height(), 0, 0)) {
      PutMessage("Failed to start the movie recorder\n");
      return false;
    }
  }
  return nextFrame(frame.constBits(), frame.width(), frame.height(), int(frame.bytesPerLine()));
}

bool TMovieRecorder::AddImageToMovie(TImage* image) {
  if (!image) return false;
  if (!image->GetQImage()) image->CreateQImage(true, true);
  return AddPictureToMovie(image->qImage());
}

void TMovieRecorder::stopVideoEncoding() {
  if (!mStarted || mFlushed) return;
  mFlushed = true;
  encode(nullptr);
}
