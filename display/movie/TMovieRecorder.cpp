#include "display/movie/TMovieRecorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/numeric/Messages.h"

TMovieRecorder::TMovieRecorder(const QString& path, int codecId) : mPath(path) {
  const AVCodec* codec = avcodec_find_encoder(AVCodecID(codecId));
  if (codec == nullptr) throw std::runtime_error("Codec not found");
  mCodec = codec;
  mFile = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (mFile == nullptr)
    throw std::runtime_error(QStringLiteral("Could not open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))).toStdString());
}

TMovieRecorder::~TMovieRecorder() {
  if (mStarted) stopVideoEncoding();
  if (mFile) {
    // The sequence end code of an MPEG stream.
    if (mStarted && !mFailed) {
      const uint8_t end[] = {0, 0, 1, 0xb7};
      std::fwrite(end, 1, sizeof end, mFile);
    }
    if (std::fclose(mFile) != 0 && !mFailed) PutMessage(QStringLiteral("Error writing %1").arg(mPath));
  }
  sws_freeContext(mScaler);
  av_frame_free(&mFrame);
  av_packet_free(&mPacket);
  avcodec_free_context(&mContext);
}

void TMovieRecorder::fail(const QString& what) {
  if (!mFailed) PutMessage(what);
  mFailed = true;
}

bool TMovieRecorder::startVideoEncoding(int, int width, int height, int, unsigned int) {
  if (mStarted || mFailed) return false;
  mWidth = width / 2 * 2;
  mHeight = height / 2 * 2;
  if (mWidth < 2 || mHeight < 2) {
    fail(QStringLiteral("Could not open codec: a frame of %1 x %2 pixels is too small").arg(width).arg(height));
    return false;
  }
  mContext = avcodec_alloc_context3(static_cast<const AVCodec*>(mCodec));
  mPacket = av_packet_alloc();
  if (!mContext || !mPacket) {
    fail(QStringLiteral("Could not allocate video codec context"));
    return false;
  }
  mContext->bit_rate = 400000 + int64_t(mWidth) * mHeight * 8;
  mContext->width = mWidth;
  mContext->height = mHeight;
  mContext->time_base = AVRational{1, 25};
  mContext->framerate = AVRational{25, 1};
  mContext->gop_size = 10;
  mContext->max_b_frames = 1;
  mContext->pix_fmt = AV_PIX_FMT_YUV420P;
  if (avcodec_open2(mContext, static_cast<const AVCodec*>(mCodec), nullptr) < 0) {
    fail(QStringLiteral("Could not open codec"));
    return false;
  }
  mFrame = av_frame_alloc();
  if (!mFrame) {
    fail(QStringLiteral("Could not allocate video frame"));
    return false;
  }
  mFrame->format = mContext->pix_fmt;
  mFrame->width = mWidth;
  mFrame->height = mHeight;
  if (av_frame_get_buffer(mFrame, 0) < 0) {
    fail(QStringLiteral("Could not allocate raw picture buffer"));
    return false;
  }
  mScaler = sws_getContext(mWidth, mHeight, AV_PIX_FMT_RGBA, mWidth, mHeight, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                           nullptr, nullptr);
  if (!mScaler) {
    fail(QStringLiteral("Could not allocate the picture converter"));
    return false;
  }
  mStarted = true;
  return true;
}

bool TMovieRecorder::encode(AVFrame* frame) {
  if (avcodec_send_frame(mContext, frame) < 0) {
    fail(QStringLiteral("Error writing %1: the frame could not be encoded").arg(mPath));
    return false;
  }
  for (;;) {
    const int r = avcodec_receive_packet(mContext, mPacket);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      fail(QStringLiteral("Error writing %1: the encoder failed").arg(mPath));
      return false;
    }
    const bool written = std::fwrite(mPacket->data, 1, size_t(mPacket->size), mFile) == size_t(mPacket->size);
    av_packet_unref(mPacket);
    if (!written) {
      fail(QStringLiteral("Error writing %1: %2").arg(mPath, QString::fromLocal8Bit(std::strerror(errno))));
      return false;
    }
  }
}

bool TMovieRecorder::nextFrame(const void* rgba) { return nextFrame(rgba, mWidth, mHeight, 4 * mWidth); }

bool TMovieRecorder::nextFrame(const void* rgba, int width, int height, int bytesPerLine) {
  if (!mStarted || mFlushed || mFailed || rgba == nullptr) return false;
  // The frame in the started size: cropped, or padded with black.
  const uint8_t* source = static_cast<const uint8_t*>(rgba);
  std::vector<uint8_t> fitted;
  if (width != mWidth || height != mHeight || bytesPerLine != 4 * mWidth) {
    fitted.assign(size_t(mWidth) * mHeight * 4, 0);
    for (size_t i = 3; i < fitted.size(); i += 4) fitted[i] = 255;
    const int w = std::min(width, mWidth), h = std::min(height, mHeight);
    for (int y = 0; y < h; ++y)
      std::memcpy(fitted.data() + size_t(y) * mWidth * 4, source + size_t(y) * bytesPerLine, size_t(w) * 4);
    source = fitted.data();
  }
  if (av_frame_make_writable(mFrame) < 0) {
    fail(QStringLiteral("Could not allocate video frame"));
    return false;
  }
  const uint8_t* planes[1] = {source};
  const int strides[1] = {4 * mWidth};
  sws_scale(mScaler, planes, strides, 0, mHeight, mFrame->data, mFrame->linesize);
  mFrame->pts = mFrames;
  if (!encode(mFrame)) return false;
  ++mFrames;
  return true;
}

void TMovieRecorder::stopVideoEncoding() {
  if (!mStarted || mFlushed) return;
  mFlushed = true;
  // The end code follows in the destructor.
  if (!mFailed) encode(nullptr);
}
