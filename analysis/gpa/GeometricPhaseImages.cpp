#include "analysis/gpa/GeometricPhaseImages.h"

#include "analysis/gpa/GeometricPhase.h"
#include "core/numeric/Messages.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

namespace {

std::unique_ptr<TImage> RealImage(const std::vector<float>& pixels, int width, int height, const QString& name) {
  auto image = std::make_unique<TImage>(width, height, pixels.data(), 90.0f, FloatData);
  image->SetName(name);
  return image;
}

} // namespace

void SetCentralDisplayLimits(TImage& image) {
  const int w = image.Width(), h = image.Height();
  // The truncated pixel rectangle, as a fraction of the image.
  FRect central;
  central.left = float(int(0.2 * w)) / float(w);
  central.top = float(int(0.2 * h)) / float(h);
  central.right = float(int(0.8 * w)) / float(w);
  central.bottom = float(int(0.8 * h)) / float(h);
  TArray* pixels = image.GetArray();
  image.SetBlackAndWhiteLimits(pixels->Min(&central), pixels->Max(&central));
}

std::vector<GeometricPhaseResult> CalculateGeometricPhaseResults(const std::vector<std::complex<float>>& transform,
                                                                 int width, int height, float q,
                                                                 const GeometricPhaseReflection& g,
                                                                 const TCalculateGeometricPhaseData& options) {
  const std::vector<float> mask =
      GeometricPhaseMask(width, height, options.maskType, float(g.x), float(g.y), options.maskRadius, q);
  const std::vector<std::complex<float>> wave = BraggFilteredWave(transform, mask, width, height);
  if (wave.empty()) return {};
  const float gX = float(g.x - width / 2), gY = float(g.y - height / 2);
  Report(QString::asprintf("\n G used for calculating phase image G (Gx,Gy) : (%.2f,%.2f) \n", gX, gY));

  const QString n = QString::number(g.number);
  std::vector<GeometricPhaseResult> results;
  const auto add = [&](const QString& name, const std::vector<float>& pixels) {
    results.push_back({name, RealImage(pixels, width, height, name)});
  };
  if (options.phaseImage || options.localGVector) {
    const std::vector<float> phase = GeometricPhaseImage(wave, width, height, gX, gY);
    if (options.phaseImage) add("Phase Image " + n, phase);
    if (options.localGVector) {
      std::vector<float> localX, localY;
      LocalGVector(phase, width, height, gX, gY, localX, localY);
      add("G" + n + "x", localX);
      add("G" + n + "y", localY);
    }
  }
  if (options.amplitudeImage) add("Amplitude Image " + n, WaveAmplitude(wave));
  if (options.braggFilteredImage) add("Bragg Filtered Image " + n, BraggFilteredImage(wave));
  for (GeometricPhaseResult& r : results) SetCentralDisplayLimits(*r.image);
  return results;
}
