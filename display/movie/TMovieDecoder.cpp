#include "display/movie/TMovieDecoder.h"

#include "display/movie/FFmpegCalls.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

QString AVErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ffmpeg::av_strerror(code, text, sizeof text);
  return QString::fromLocal8Bit(text);
}

}  // namespace

TMovieDecoder::~TMovieDecoder() { closeStream(); }

bool TMovieDecoder::fail(const QString& what, int code) {
  mError = code < 0 ? what + ": " + AVErrorText(code) : what;
  closeStream();
  return false;
}

void TMovieDecoder::closeStream() {
  ffmpeg::sws_freeContext(mScale);
  mScale = nullptr;
  ffmpeg::av_frame_free(&mFrame);
  ffmpeg::av_packet_free(&mPacket);
  ffmpeg::avcodec_free_context(&mCodec);
  ffmpeg::avformat_close_input(&mFormat);
  mStream = -1;
  mDraining = false;
  mNextFrame = 0;
}

bool TMovieDecoder::openStream() {
  closeStream();
  QString why;
  if (!ffmpeg::Load(&why)) return fail("Could not read the movie: " + why, 0);
  // FFmpeg takes the name in the file system's own encoding.
  const QByteArray name = QFile::encodeName(mPath);
  int code = ffmpeg::avformat_open_input(&mFormat, name.constData(), nullptr, nullptr);
  if (code < 0) return fail("Could not open the movie file", code);
  code = ffmpeg::avformat_find_stream_info(mFormat, nullptr);
  if (code < 0) return fail("Could not read the movie's streams", code);
  const AVCodec* codec = nullptr;
  mStream = ffmpeg::av_find_best_stream(mFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (mStream < 0 || codec == nullptr) return fail("The file holds no video stream FFmpeg can decode", 0);
  AVStream* stream = mFormat->streams[mStream];
  mCodec = ffmpeg::avcodec_alloc_context3(codec);
  if (mCodec == nullptr) return fail("Could not allocate video codec context", 0);
  code = ffmpeg::avcodec_parameters_to_context(mCodec, stream->codecpar);
  if (code >= 0) code = ffmpeg::avcodec_open2(mCodec, codec, nullptr);
  if (code < 0) return fail("Could not open codec", code);
  mFrame = ffmpeg::av_frame_alloc();
  mPacket = ffmpeg::av_packet_alloc();
  if (mFrame == nullptr || mPacket == nullptr) return fail("Could not allocate video frame", 0);
  const AVRational rate = ffmpeg::av_guess_frame_rate(mFormat, stream, nullptr);
  mFrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
  return true;
}

int TMovieDecoder::countPackets() {
  int count = 0;
  while (ffmpeg::av_read_frame(mFormat, mPacket) >= 0) {
    if (mPacket->stream_index == mStream) ++count;
    ffmpeg::av_packet_unref(mPacket);
  }
  return count;
}

bool TMovieDecoder::open(const QString& path) {
  mPath = path;
  mError.clear();
  if (!openStream()) return false;
  const int packets = countPackets();
  if (!openStream()) return false;
  QImage first;
  if (!readFrame(first)) {
    if (mError.isEmpty()) mError = "The movie holds no frame that decodes";
    closeStream();
    return false;
  }
  mSize = first.size();
  // Decoders may hold back a packet or two; the count is of packets, but
  // never less than one frame.
  mFrameCount = std::max(packets, 1);
  return seek(0);
}

qint64 TMovieDecoder::frameTime(int index) const { return std::llround(index * 1000.0 / mFrameRate); }

int TMovieDecoder::frameAt(qint64 milliseconds) const {
  const int index = static_cast<int>(std::floor(milliseconds * mFrameRate / 1000.0 + 1e-6));
  return std::clamp(index, 0, std::max(mFrameCount - 1, 0));
}

bool TMovieDecoder::readFrame(QImage& frame) {
  if (mFormat == nullptr) return false;
  for (;;) {
    int code = ffmpeg::avcodec_receive_frame(mCodec, mFrame);
    if (code == 0) break;
    if (code == AVERROR_EOF) return false;
    if (code != AVERROR(EAGAIN)) {
      mError = "Error decoding the movie: " + AVErrorText(code);
      return false;
    }
    if (mDraining) return false;
    code = ffmpeg::av_read_frame(mFormat, mPacket);
    if (code < 0) {
      // End of the file: the decoder hands out what it holds back.
      mDraining = true;
      ffmpeg::avcodec_send_packet(mCodec, nullptr);
      continue;
    }
    if (mPacket->stream_index == mStream) code = ffmpeg::avcodec_send_packet(mCodec, mPacket);
    ffmpeg::av_packet_unref(mPacket);
    if (code < 0 && code != AVERROR(EAGAIN)) {
      mError = "Error decoding the movie: " + AVErrorText(code);
      return false;
    }
  }
  const int width = mFrame->width;
  const int height = mFrame->height;
  mScale = ffmpeg::sws_getCachedContext(mScale, width, height, static_cast<AVPixelFormat>(mFrame->format), width, height,
                                AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (mScale == nullptr) {
    ffmpeg::av_frame_unref(mFrame);
    mError = "Could not convert the movie's frames to RGB";
    return false;
  }
  frame = QImage(width, height, QImage::Format_RGB32);
  uint8_t* planes[4] = {frame.bits(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(frame.bytesPerLine()), 0, 0, 0};
  ffmpeg::sws_scale(mScale, mFrame->data, mFrame->linesize, 0, height, planes, strides);
  ffmpeg::av_frame_unref(mFrame);
  ++mNextFrame;
  return true;
}

bool TMovieDecoder::seek(int index) {
  index = std::clamp(index, 0, std::max(mFrameCount - 1, 0));
  if (mFormat == nullptr) return false;
  if (index < mNextFrame && !openStream()) return false;
  QImage skipped;
  while (mNextFrame < index)
    if (!readFrame(skipped)) return false;
  return true;
}
