#include "display/movie/FFmpegCalls.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace ffmpeg {
namespace {

// The functions by name, each found in the loaded libraries.
#define QUORIN_FFMPEG_FUNCTIONS(X)                                                                                 \
  X(avcodec_find_encoder)                                                                                          \
  X(avcodec_alloc_context3)                                                                                        \
  X(avcodec_free_context)                                                                                          \
  X(avcodec_open2)                                                                                                 \
  X(avcodec_parameters_to_context)                                                                                 \
  X(avcodec_send_frame)                                                                                            \
  X(avcodec_receive_packet)                                                                                        \
  X(avcodec_send_packet)                                                                                           \
  X(avcodec_receive_frame)                                                                                         \
  X(av_packet_alloc)                                                                                               \
  X(av_packet_free)                                                                                                \
  X(av_packet_unref)                                                                                               \
  X(av_frame_alloc)                                                                                                \
  X(av_frame_free)                                                                                                 \
  X(av_frame_unref)                                                                                                \
  X(av_frame_get_buffer)                                                                                           \
  X(av_frame_make_writable)                                                                                        \
  X(av_opt_set)                                                                                                    \
  X(av_strerror)                                                                                                   \
  X(avformat_open_input)                                                                                           \
  X(avformat_find_stream_info)                                                                                     \
  X(avformat_close_input)                                                                                          \
  X(av_find_best_stream)                                                                                           \
  X(av_read_frame)                                                                                                 \
  X(av_guess_frame_rate)                                                                                           \
  X(sws_getContext)                                                                                                \
  X(sws_getCachedContext)                                                                                          \
  X(sws_scale)                                                                                                     \
  X(sws_freeContext)

struct Functions {
#define QUORIN_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  QUORIN_FFMPEG_FUNCTIONS(QUORIN_FFMPEG_POINTER)
#undef QUORIN_FFMPEG_POINTER
};

Functions gFunctions;
bool gLoaded = false;
QString gWhy;

// The libraries of the versions the program was built against.
std::string Library(const char* name, int major) { return std::string("lib") + name + ".so." + std::to_string(major); }

void LoadOnce() {
  const std::string names[] = {Library("avutil", LIBAVUTIL_VERSION_MAJOR),
                               Library("avcodec", LIBAVCODEC_VERSION_MAJOR),
                               Library("avformat", LIBAVFORMAT_VERSION_MAJOR),
                               Library("swscale", LIBSWSCALE_VERSION_MAJOR)};
  void* handles[4] = {};
  for (int i = 0; i < 4; ++i) {
    handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      gWhy = QStringLiteral("the FFmpeg library %1 could not be loaded").arg(QString::fromStdString(names[i]));
      return;
    }
  }
  auto find = [&](const char* name) -> void* {
    for (void* handle : handles)
      if (void* function = dlsym(handle, name)) return function;
    return nullptr;
  };
#define QUORIN_FFMPEG_FIND(name)                                                                        \
  gFunctions.name = reinterpret_cast<decltype(&::name)>(find(#name));                                    \
  if (!gFunctions.name) {                                                                                \
    gWhy = QStringLiteral("the FFmpeg function %1 could not be found").arg(QStringLiteral(#name));       \
    return;                                                                                              \
  }
  QUORIN_FFMPEG_FUNCTIONS(QUORIN_FFMPEG_FIND)
#undef QUORIN_FFMPEG_FIND
  gLoaded = true;
}

}  // namespace

bool Load(QString* why) {
  static std::once_flag once;
  std::call_once(once, LoadOnce);
  if (!gLoaded && why) *why = gWhy;
  return gLoaded;
}

const AVCodec* avcodec_find_encoder(AVCodecID id) { return gFunctions.avcodec_find_encoder(id); }
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) { return gFunctions.avcodec_alloc_context3(codec); }
void avcodec_free_context(AVCodecContext** context) {
  // Called on release even when nothing was loaded.
  if (gFunctions.avcodec_free_context) gFunctions.avcodec_free_context(context);
}
int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) {
  return gFunctions.avcodec_open2(context, codec, options);
}
int avcodec_parameters_to_context(AVCodecContext* context, const AVCodecParameters* parameters) {
  return gFunctions.avcodec_parameters_to_context(context, parameters);
}
int avcodec_send_frame(AVCodecContext* context, const AVFrame* frame) { return gFunctions.avcodec_send_frame(context, frame); }
int avcodec_receive_packet(AVCodecContext* context, AVPacket* packet) {
  return gFunctions.avcodec_receive_packet(context, packet);
}
int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet) {
  return gFunctions.avcodec_send_packet(context, packet);
}
int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame) { return gFunctions.avcodec_receive_frame(context, frame); }
AVPacket* av_packet_alloc() { return gFunctions.av_packet_alloc(); }
void av_packet_free(AVPacket** packet) {
  // Called on release even when nothing was loaded.
  if (gFunctions.av_packet_free) gFunctions.av_packet_free(packet);
}
void av_packet_unref(AVPacket* packet) {
  // Called on release even when nothing was loaded.
  if (gFunctions.av_packet_unref) gFunctions.av_packet_unref(packet);
}
AVFrame* av_frame_alloc() { return gFunctions.av_frame_alloc(); }
void av_frame_free(AVFrame** frame) {
  // Called on release even when nothing was loaded.
  if (gFunctions.av_frame_free) gFunctions.av_frame_free(frame);
}
void av_frame_unref(AVFrame* frame) {
  // Called on release even when nothing was loaded.
  if (gFunctions.av_frame_unref) gFunctions.av_frame_unref(frame);
}
int av_frame_get_buffer(AVFrame* frame, int align) { return gFunctions.av_frame_get_buffer(frame, align); }
int av_frame_make_writable(AVFrame* frame) { return gFunctions.av_frame_make_writable(frame); }
int av_opt_set(void* object, const char* name, const char* value, int flags) {
  return gFunctions.av_opt_set(object, name, value, flags);
}
int av_strerror(int code, char* text, size_t size) { return gFunctions.av_strerror(code, text, size); }
int avformat_open_input(AVFormatContext** context, const char* url, const AVInputFormat* format,
                        AVDictionary** options) {
  return gFunctions.avformat_open_input(context, url, format, options);
}
int avformat_find_stream_info(AVFormatContext* context, AVDictionary** options) {
  return gFunctions.avformat_find_stream_info(context, options);
}
void avformat_close_input(AVFormatContext** context) {
  // Called on release even when nothing was loaded.
  if (gFunctions.avformat_close_input) gFunctions.avformat_close_input(context);
}
int av_find_best_stream(AVFormatContext* context, AVMediaType type, int wanted, int related, const AVCodec** decoder,
                        int flags) {
  return gFunctions.av_find_best_stream(context, type, wanted, related, decoder, flags);
}
int av_read_frame(AVFormatContext* context, AVPacket* packet) { return gFunctions.av_read_frame(context, packet); }
AVRational av_guess_frame_rate(AVFormatContext* context, AVStream* stream, AVFrame* frame) {
  return gFunctions.av_guess_frame_rate(context, stream, frame);
}
SwsContext* sws_getContext(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH, AVPixelFormat dstFormat,
                           int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param) {
  return gFunctions.sws_getContext(srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param);
}
SwsContext* sws_getCachedContext(SwsContext* context, int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                                 AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
                                 const double* param) {
  return gFunctions.sws_getCachedContext(context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter,
                                         dstFilter, param);
}
int sws_scale(SwsContext* context, const uint8_t* const source[], const int sourceStride[], int sliceY, int sliceH,
              uint8_t* const destination[], const int destinationStride[]) {
  return gFunctions.sws_scale(context, source, sourceStride, sliceY, sliceH, destination, destinationStride);
}
void sws_freeContext(SwsContext* context) {
  // Called on release even when nothing was loaded.
  if (gFunctions.sws_freeContext) gFunctions.sws_freeContext(context);
}

}  // namespace ffmpeg
