#pragma once
// The FFmpeg functions the movie recorder and decoder call, from the
// libraries loaded when a movie is first written or read: the program does
// not load FFmpeg (and the codec libraries it brings) at every start. Each
// call goes to the function of the same name; Load() must have succeeded.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QString>

namespace ffmpeg {

// Loads the libraries (once); false, with the reason in why, when one of
// them or one of the functions cannot be had.
bool Load(QString* why = nullptr);

const AVCodec* avcodec_find_encoder(AVCodecID id);
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec);
void avcodec_free_context(AVCodecContext** context);
int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options);
int avcodec_parameters_to_context(AVCodecContext* context, const AVCodecParameters* parameters);
int avcodec_send_frame(AVCodecContext* context, const AVFrame* frame);
int avcodec_receive_packet(AVCodecContext* context, AVPacket* packet);
int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet);
int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame);
AVPacket* av_packet_alloc();
void av_packet_free(AVPacket** packet);
void av_packet_unref(AVPacket* packet);
AVFrame* av_frame_alloc();
void av_frame_free(AVFrame** frame);
void av_frame_unref(AVFrame* frame);
int av_frame_get_buffer(AVFrame* frame, int align);
int av_frame_make_writable(AVFrame* frame);
int av_opt_set(void* object, const char* name, const char* value, int flags);
int av_strerror(int code, char* text, size_t size);
int avformat_open_input(AVFormatContext** context, const char* url, const AVInputFormat* format,
                        AVDictionary** options);
int avformat_find_stream_info(AVFormatContext* context, AVDictionary** options);
void avformat_close_input(AVFormatContext** context);
int av_find_best_stream(AVFormatContext* context, AVMediaType type, int wanted, int related,
                        const AVCodec** decoder, int flags);
int av_read_frame(AVFormatContext* context, AVPacket* packet);
AVRational av_guess_frame_rate(AVFormatContext* context, AVStream* stream, AVFrame* frame);
SwsContext* sws_getContext(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH, AVPixelFormat dstFormat,
                           int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param);
SwsContext* sws_getCachedContext(SwsContext* context, int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                                 AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
                                 const double* param);
int sws_scale(SwsContext* context, const uint8_t* const source[], const int sourceStride[], int sliceY,
              int sliceH, uint8_t* const destination[], const int destinationStride[]);
void sws_freeContext(SwsContext* context);

}  // namespace ffmpeg
