// The ImageStack member saveasmovie: every image of the stack becomes one
// frame of an MPEG-2 movie written by the movie recorder. The frames share
// one grey scale, from the lowest to the highest value over the whole
// stack (the modulus of complex images), so that brightness does not jump
// from frame to frame.

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "display/movie/TMovieRecorder.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/objects/ImageStackObjectParts.h"
#include "script/values/TVariable.h"

namespace scriptImageStackObject {

namespace {

float PixelValue(const TArray& a, int64_t i) {
  if (!a.isComplex) return a.data[i];
  return std::hypot(a.data[2 * i], a.data[2 * i + 1]);
}

// The lowest and highest value over every image.
std::pair<float, float> ValueRange(TImageStack& s) {
  float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
  for (int k = 0; k < s.NumberOfImages(); ++k) {
    const TImage* image = s.GetImage(k);
    const TArray* a = image ? image->GetArray() : nullptr;
    if (!a) continue;
    for (int64_t i = 0; i < int64_t(a->width) * a->height; ++i) {
      const float v = PixelValue(*a, i);
      if (!std::isfinite(v)) continue;
      low = std::min(low, v), high = std::max(high, v);
    }
  }
  return {low, high};
}

QImage GreyFrame(const TArray& a, float low, float high) {
  QImage frame(a.width, a.height, QImage::Format_RGB32);
  const float scale = high > low ? 255.0f / (high - low) : 0.0f;
  for (int y = 0; y < a.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
    for (int x = 0; x < a.width; ++x) {
      const float v = PixelValue(a, int64_t(y) * a.width + x);
      const int grey = std::isfinite(v) ? std::clamp(int(std::lround((v - low) * scale)), 0, 255) : 0;
      line[x] = qRgb(grey, grey, grey);
    }
  }
  return frame;
}

// Writes the movie; false after "Error writing ..." with the reason.
bool WriteMovie(TImageStack& s, const QString& path) {
  std::unique_ptr<TMovieRecorder> recorder;
  try {
    recorder = std::make_unique<TMovieRecorder>(path, 2);
  } catch (const std::exception& e) {
    PutMessage(QStringLiteral("Error writing %1: %2").arg(TMovieRecorder::movieFileName(path), QString::fromLocal8Bit(e.what())));
    return false;
  }
  const auto [low, high] = ValueRange(s);
  for (int k = 0; k < s.NumberOfImages(); ++k) {
    const TImage* image = s.GetImage(k);
    if (!image || !image->GetArray() || !recorder->AddPictureToMovie(GreyFrame(*image->GetArray(), low, high))) {
      PutMessage(QStringLiteral("Error writing %1: frame %2 could not be encoded").arg(recorder->Path()).arg(k + 1));
      return false;
    }
  }
  recorder->stopVideoEncoding();
  return true;
}

}  // namespace

void SaveAsMovie(TStackCall& call) {
  TImageStack& s = *call.stack;
  RequireSameSizedImages(s);
  QString path;
  if (call.n == 0) {
    const std::string name = call.object->name;
    if (!ChooseSaveFile("Save Series Using Base Name", name.c_str(), path, FourCharCode(" BIN"))) return;
  } else {
    if (call.args[0].type != STRING) ScriptExecutionError("Argument to SaveAsMovie must be a string");
    path = imageBuiltins::ScriptFilePath(call.args[0].GetText());
    // The frame duration is read; the recorder writes 25 frames a second,
    // one frame per image.
    if (call.n > 1) call.args[1].GetNumber();
  }
  call.result->SetNumber(WriteMovie(s, path) ? 1.0f : 0.0f);
}

}  // namespace scriptImageStackObject
