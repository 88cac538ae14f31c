#include "analysis/gpa/GeometricPhaseImages.h"

#include "analysis/gpa/GeometricPhase.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

#include <algorithm>

namespace {

std::unique_ptr<TImage> RealImage(const std::vector<float>& pixels, int width, int height, const QString& name) {
  auto image = std::make_unique<TImage>(width, height, pixels.data(), 90.0f, FloatData);
  image->SetName(name);
  return image;
}

} // namespace

std::unique_ptr<TImage> GeometricPhasePowerSpectrum(const TImage& source) {
  TImage windowed(source, nullptr);
  TArray* pixels = windowed.GetArray();
  const float mean = float(pixels->Mean(nullptr));
  const int w = windowed.Width(), h = windowed.Height();
  ForEachImageRow(h, w, [&](int y) {
    float* row = pixels->data + int64_t(y) * w;
    for (int x = 0; x < w; ++x) row[x] -= mean;
  });
  windowed.Mask(0, 0, 0);
  // Kept between calls, as the scratch wave below; the pool's rows reach it
  // through this reference (a thread_local named in them would be their own).
  thread_local std::vector<std::complex<float>> scratch;
  std::vector<std::complex<float>>& transform = scratch;
  auto spectrum = std::make_unique<TImage>(w, h, nullptr, 90.0f, FloatData);
  spectrum->SetName(QStringLiteral("PowerSpectrum"));
  float* power = spectrum->GetArray()->data;
  if (GeometricPhaseTransform(pixels->data, w, h, transform))
    ForEachImageRow(h, w, [&](int y) {
      const std::complex<float>* row = transform.data() + size_t((y + h / 2) % h) * w;
      float* out = power + size_t(y) * w;
      for (int x = 0; x < w; ++x) out[x] = std::norm(row[(x + w / 2) % w]);
    });
  spectrum->GetArray()->InvalidateStatistics();
  return spectrum;
}

void CentralLimits(const float* pixels, int width, int height, float& low, float& high) {
  const int left = int(0.2 * width), top = int(0.2 * height);
  const int right = int(0.8 * width), bottom = int(0.8 * height);
  const int rows = bottom - top;
  low = high = 0.0f;
  if (rows <= 0 || right <= left) return;
  std::vector<float> rowLow(static_cast<size_t>(rows)), rowHigh(static_cast<size_t>(rows));
  ForEachImageRow(rows, right - left, [&](int r) {
    const float* row = pixels + size_t(top + r) * size_t(width);
    float l = row[left], h = row[left];
    for (int x = left + 1; x < right; ++x) {
      l = std::min(l, row[x]);
      h = std::max(h, row[x]);
    }
    rowLow[size_t(r)] = l, rowHigh[size_t(r)] = h;
  });
  low = *std::min_element(rowLow.begin(), rowLow.end());
  high = *std::max_element(rowHigh.begin(), rowHigh.end());
}

void SetCentralDisplayLimits(TImage& image) {
  float low = 0, high = 0;
  CentralLimits(image.GetArray()->data, image.Width(), image.Height(), low, high);
  image.SetBlackAndWhiteLimits(low, high);
}

std::vector<GeometricPhaseResult> CalculateGeometricPhaseResults(const std::vector<std::complex<float>>& transform,
                                                                 int width, int height, float q,
                                                                 const GeometricPhaseReflection& g,
                                                                 const TCalculateGeometricPhaseData& options) {
  // The mask and the wave in scratch arrays per thread, kept between
  // calculations: fresh ones of 2048² would cost more in page faults than
  // the transform. The pool's rows reach them through these references.
  thread_local std::vector<float> maskScratch;
  thread_local std::vector<std::complex<float>> waveScratch;
  std::vector<float>& mask = maskScratch;
  std::vector<std::complex<float>>& wave = waveScratch;
  GeometricPhaseMask(width, height, options.maskType, float(g.x), float(g.y), options.maskRadius, q, mask);
  if (!BraggFilteredWave(transform, mask, width, height, wave)) return {};
  const float gX = float(g.x - width / 2), gY = float(g.y - height / 2);
  Report(QString::asprintf("\n G used for calculating phase image G (Gx,Gy) : (%.2f,%.2f) \n", gX, gY));

  const QString n = QString::number(g.number);
  std::vector<GeometricPhaseResult> results;
  const auto add = [&](const QString& name, const std::vector<float>& pixels) {
    results.push_back({name, RealImage(pixels, width, height, name)});
  };
  if (options.phaseImage || options.localGVector) {
    // The phase straight into its image.
    auto phaseImage = std::make_unique<TImage>(width, height, nullptr, 90.0f, FloatData);
    phaseImage->SetName("Phase Image " + n);
    float* phase = phaseImage->GetArray()->data;
    GeometricPhaseImage(wave, width, height, gX, gY, phase);
    phaseImage->GetArray()->InvalidateStatistics();
    if (options.phaseImage) results.push_back({"Phase Image " + n, std::move(phaseImage)});
    if (options.localGVector) {
      const float* pixels = results.empty() ? phase : results.back().image->GetArray()->data;
      const std::vector<float> values(pixels, pixels + size_t(width) * size_t(height));
      std::vector<float> localX, localY;
      LocalGVector(values, width, height, gX, gY, localX, localY);
      add("G" + n + "x", localX);
      add("G" + n + "y", localY);
    }
  }
  if (options.amplitudeImage) add("Amplitude Image " + n, WaveAmplitude(wave));
  if (options.braggFilteredImage) add("Bragg Filtered Image " + n, BraggFilteredImage(wave));
  for (GeometricPhaseResult& r : results) SetCentralDisplayLimits(*r.image);
  return results;
}
