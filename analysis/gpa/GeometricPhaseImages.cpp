#include "analysis/gpa/GeometricPhaseImages.h"

#include "analysis/gpa/GeometricPhase.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/ImageMasks.h"
#include "image/TImage.h"

#include <algorithm>
#include <limits>

namespace {

std::unique_ptr<TImage> RealImage(const std::vector<float>& pixels, int width, int height, const QString& name) {
  auto image = std::make_unique<TImage>(width, height, pixels.data(), 90.0f, FloatData);
  image->SetName(name);
  return image;
}

// The smallest of the row's pixels less the mean (NaN never enters; +inf
// for a row of NaN only).
float RowMinimumLessMean(const float* row, int width, float mean) {
  float least = std::numeric_limits<float>::infinity();
  for (int x = 0; x < width; ++x) {
    const float v = row[x] - mean;
    least = v < least ? v : least;
  }
  return least;
}

// The forward transform of a real image with its mean removed and the
// cosine window applied about its minimum, as a copy of the image takes
// them from subtracting its Mean() and from Mask(kCosineMask): the same
// float operations on every pixel, in two passes on the part threads (the minimum,
// then the windowed pixels straight into the transform's input), where the
// copy took five on one thread. A complex image takes the copy's way.
bool WindowedTransform(const TImage& source, GPATransform& transform) {
  TArray& image = *source.GetArray();
  const int w = image.Width(), h = image.Height();
  if (image.IsComplex()) {
    TImage windowed(source, nullptr);
    TArray* pixels = windowed.GetArray();
    const float mean = float(pixels->Mean(nullptr));
    for (int64_t i = 0; i < int64_t(w) * h; ++i) pixels->data[i] -= mean;
    windowed.Mask(kCosineMask, 0, 0);
    return GeometricPhaseTransform(pixels->data, w, h, transform);
  }
  const float mean = float(image.Mean(nullptr));
  const float* pixels = image.data;
  std::vector<float> rowMinimum(static_cast<size_t>(h));
  ForEachImageRow(h, w, [&](int y) { rowMinimum[size_t(y)] = RowMinimumLessMean(pixels + size_t(y) * w, w, mean); });
  const float m = h > 0 ? *std::min_element(rowMinimum.begin(), rowMinimum.end()) : 0.0f;
  const std::vector<float> wx = SeparableMaskWeights(kCosineMask, w), wy = SeparableMaskWeights(kCosineMask, h);
  transform.resize(size_t(w) * size_t(h));
  ForEachImageRow(h, w, [&](int y) {
    const float* row = pixels + size_t(y) * w;
    std::complex<float>* out = transform.data() + size_t(y) * w;
    // TArray's += and -= leave the values alone for 0 (so a −0 stays −0).
    for (int x = 0; x < w; ++x) {
      float v = row[x] - mean;
      if (m != 0.0f) v = v + -m;
      v *= wx[size_t(x)] * wy[size_t(y)];
      if (m != 0.0f) v = v + m;
      out[x] = v;
    }
  });
  FFTWPlanContext<float>& context = fftwFloatCtx();
  return context.prepare(uint64_t(w), uint64_t(h), 1, 1) &&
         context.execute(reinterpret_cast<float*>(transform.data()), FFTW_FORWARD);
}

} // namespace

std::unique_ptr<TImage> GeometricPhasePowerSpectrum(const TImage& source) {
  const int w = source.Width(), h = source.Height();
  // Kept between calls, as the scratch wave of the phase calculation; the
  // part threads' rows reach it through this reference (a thread_local named in
  // them would be their own).
  thread_local GPATransform scratch;
  GPATransform& transform = scratch;
  // Every pixel is written on the part threads (zeros when the transform could not
  // be planned).
  auto spectrum = std::make_unique<TImage>(w, h, FloatData, TArray::UnsetValues{}, 90.0f);
  spectrum->SetName(QStringLiteral("PowerSpectrum"));
  float* power = spectrum->GetArray()->data;
  const bool transformed = WindowedTransform(source, transform);
  ForEachImageRow(h, w, [&](int y) {
    float* out = power + size_t(y) * w;
    if (!transformed) {
      std::fill(out, out + w, 0.0f);
      return;
    }
    const std::complex<float>* row = transform.data() + size_t((y + h / 2) % h) * w;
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

std::vector<GeometricPhaseResult> CalculateGeometricPhaseResults(const GPATransform& transform,
                                                                 int width, int height, float q,
                                                                 const GeometricPhaseReflection& g,
                                                                 const TCalculateGeometricPhaseData& options) {
  // The mask and the wave in scratch arrays per thread, kept between
  // calculations: fresh ones of 2048² would cost more in page faults than
  // the transform. The part threads' rows reach them through these references.
  thread_local std::vector<float> maskScratch;
  thread_local GPATransform waveScratch;
  std::vector<float>& mask = maskScratch;
  GPATransform& wave = waveScratch;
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
    // The phase straight into its image, which it writes whole.
    auto phaseImage = std::make_unique<TImage>(width, height, FloatData, TArray::UnsetValues{}, 90.0f);
    phaseImage->SetName("Phase Image " + n);
    float* phase = phaseImage->GetArray()->data;
    GeometricPhaseImage(wave.data(), width, height, gX, gY, phase);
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
  if (options.amplitudeImage) add("Amplitude Image " + n, WaveAmplitude(wave.data(), wave.size()));
  if (options.braggFilteredImage) add("Bragg Filtered Image " + n, BraggFilteredImage(wave.data(), wave.size()));
  for (GeometricPhaseResult& r : results) SetCentralDisplayLimits(*r.image);
  return results;
}
