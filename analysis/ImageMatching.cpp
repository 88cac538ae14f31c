#include "analysis/ImageMatching.h"

#include "analysis/refinement/TMicroscopeRefinement.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace image_matching {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A block of pixels: rows r0..r1 − 1 and columns c0..c1 − 1.
struct Block {
  int r0 = 0, r1 = 0, c0 = 0, c1 = 0;
  int rows() const { return std::max(0, r1 - r0); }
  int columns() const { return std::max(0, c1 - c0); }
  int64_t pixels() const { return int64_t(rows()) * columns(); }
  TRect rect() const { return TRect(c0, r0, std::max(c0, c1), std::max(r0, r1)); }
};

bool isWhole(const FRect* area) {
  return area == nullptr || (area->top == 0.0 && area->left == 0.0 && area->bottom == 1.0 && area->right == 1.0);
}

FRect wholeArea() {
  FRect r;
  r.top = 0.0, r.left = 0.0, r.bottom = 1.0, r.right = 1.0;
  return r;
}

Block wholeBlock(const TImage& image) { return {0, image.Height(), 0, image.Width()}; }

// The truncating mapping, kept inside the image.
Block truncatedBlock(const TImage& image, const FRect* area) {
  if (area == nullptr) return wholeBlock(image);
  const int w = image.Width(), h = image.Height();
  Block b;
  b.r0 = std::clamp(RegionEdge(area->top, h), 0, h);
  b.r1 = std::clamp(RegionEdge(area->bottom, h), 0, h);
  b.c0 = std::clamp(RegionEdge(area->left, w), 0, w);
  b.c1 = std::clamp(RegionEdge(area->right, w), 0, w);
  return b;
}

// The rounding mapping, kept inside the image.
Block roundedBlock(const TImage& image, const FRect* area) {
  if (area == nullptr) return wholeBlock(image);
  const int w = image.Width(), h = image.Height();
  Block b;
  b.c0 = std::clamp(inear(w * area->left), 0, w);
  b.r0 = std::clamp(inear(h * area->top), 0, h);
  b.c1 = std::clamp(inear(w * area->right), 0, w);
  b.r1 = std::clamp(inear(h * area->bottom), 0, h);
  return b;
}

bool hasPixels(const TImage* image) { return image != nullptr && image->GetArray() != nullptr; }

bool sameGeometry(const TImage* a, const TImage* b) {
  return hasPixels(a) && hasPixels(b) && a->Width() == b->Width() && a->Height() == b->Height() &&
         a->IsComplex() == b->IsComplex();
}

// A pair (and its sigma) that can be measured: same size and kind; a sigma
// image of the same size, real or of the images' kind.
bool measurable(const TImage* a, const TImage* b, const TImage* sigma = nullptr) {
  if (!sameGeometry(a, b)) return false;
  if (sigma == nullptr) return true;
  return hasPixels(sigma) && sigma->Width() == a->Width() && sigma->Height() == a->Height() &&
         (!sigma->IsComplex() || a->IsComplex());
}

const float* pixels(const TImage* image) { return image->GetArray()->data; }

// Mean and standard deviation of the whole image, stored in it.
void storeStatistics(TImage* image, float& mean, float& stdv) {
  TArray* a = image->GetArray();
  image->mMean = a->Mean();
  image->mStandardDeviation = a->Stdv();
  mean = float(image->mMean);
  stdv = float(image->mStandardDeviation);
}

using ImagePtr = std::unique_ptr<TImage>;

ImagePtr copyOf(const TImage* image, const Block* block) {
  if (block == nullptr) return std::make_unique<TImage>(*image);
  const TRect r = block->rect();
  return std::make_unique<TImage>(*image, &r);
}

// The two real pairs of a complex pair: real and imaginary parts, or moduli
// and phases (−π to π).
struct SplitPair {
  ImagePtr firstA, firstB, secondA, secondB;
};

void reducePart(TImage& image, ComplexFittingMethod method, bool firstPart) {
  if (method == AmplitudePhase) {
    if (firstPart) image.Modulus();
    else image.Phase(0);
  } else {
    if (firstPart) image.Real(false);
    else image.Imaginary(false);
  }
}

SplitPair split(const TImage* a, const TImage* b, const Block* block, ComplexFittingMethod method) {
  SplitPair p{copyOf(a, block), copyOf(b, block), copyOf(a, block), copyOf(b, block)};
  for (TImage* image : {p.firstA.get(), p.firstB.get()}) reducePart(*image, method, true);
  for (TImage* image : {p.secondA.get(), p.secondB.get()}) reducePart(*image, method, false);
  return p;
}

// The weights of the two parts of complex data: a real sigma image weighs
// both; of a complex one the real part weighs the first part and the
// imaginary part the second.
struct SplitSigma {
  ImagePtr first, second;
  TImage* part(bool firstPart) const { return firstPart ? first.get() : second.get(); }
};

SplitSigma splitSigma(const TImage* sigma, const Block* block) {
  SplitSigma s;
  if (sigma == nullptr) return s;
  s.first = copyOf(sigma, block);
  if (!sigma->IsComplex()) return s;
  s.second = copyOf(sigma, block);
  s.first->Real(false);
  s.second->Imaginary(false);
  return s;
}

TImage* sigmaFor(const SplitSigma& s, bool firstPart) {
  if (s.first == nullptr) return nullptr;
  return s.second != nullptr ? s.part(firstPart) : s.first.get();
}

// r = Σab / sqrt(Σa²·Σb²) of a − ma and b − mb over the block of both
// images, indexed with the first image's width.
float correlationOver(const TImage* a, const TImage* b, const Block& block, float ma, float mb) {
  const float* pa = pixels(a);
  const float* pb = pixels(b);
  const int w = a->Width();
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (int y = block.r0; y < block.r1; ++y) {
    const int64_t row = int64_t(y) * w;
    for (int x = block.c0; x < block.c1; ++x) {
      const float u = pa[row + x] - ma;
      const float v = pb[row + x] - mb;
      ab += double(u * v);
      aa += double(u * u);
      bb += double(v * v);
    }
  }
  return float(ab / std::sqrt(aa * bb));
}

// Σ((a − k·b − d) / σ)² over the block; σ from the sigma image where it
// exceeds the threshold there, else 1; without one, the given weight.
double weightedResidualSum(const TImage* a, const TImage* b, const TImage* sigma, const Block& block, float k,
                           float d, float threshold, float weight) {
  const float* pa = pixels(a);
  const float* pb = pixels(b);
  const float* ps = sigma != nullptr ? pixels(sigma) : nullptr;
  const int w = a->Width();
  double sum = 0.0;
  for (int y = block.r0; y < block.r1; ++y) {
    const int64_t row = int64_t(y) * w;
    for (int x = block.c0; x < block.c1; ++x) {
      const int64_t i = row + x;
      const float r = pa[i] - k * pb[i] - d;
      const float s = ps == nullptr ? weight : (ps[i] > threshold ? ps[i] : 1.0f);
      const float q = r / s;
      sum += double(q) * double(q);
    }
  }
  return sum;
}

// Σ|a − k·b − d|^power (power 1 or 2) and, for power 1, Σ|a| over the block.
struct DifferenceSums {
  double difference = 0.0, reference = 0.0;
};

DifferenceSums differenceSums(const TImage* a, const TImage* b, const Block& block, float k, float d, int power) {
  const float* pa = pixels(a);
  const float* pb = pixels(b);
  const int w = a->Width();
  DifferenceSums s;
  for (int y = block.r0; y < block.r1; ++y) {
    const int64_t row = int64_t(y) * w;
    for (int x = block.c0; x < block.c1; ++x) {
      const float r = pa[row + x] - k * pb[row + x] - d;
      if (power == 2) {
        s.difference += double(r) * double(r);
      } else {
        s.difference += double(std::fabs(r));
        s.reference += double(std::fabs(pa[row + x]));
      }
    }
  }
  return s;
}

// Scale and offset that map the second image onto the experimental image's
// stored statistics (1 and 0 when unscaled); stores the second's statistics.
void experimentScale(TImage* second, bool unscaled, float& k, float& d) {
  float mb = 0.0f, sb = 0.0f;
  storeStatistics(second, mb, sb);
  if (unscaled) {
    k = 1.0f, d = 0.0f;
    return;
  }
  k = float(gSigmaOfExperiment) / sb;
  d = float(gMeanOfExperiment) - k * mb;
}

// The pixels of the block of an image divided by their sum (the block's
// pixel count times its mean, rounded to single precision).
std::vector<double> distribution(const TImage* image, const Block& block) {
  const float* p = pixels(image);
  const int w = image->Width();
  std::vector<float> values;
  values.reserve(size_t(block.pixels()));
  double sum = 0.0;
  for (int y = block.r0; y < block.r1; ++y)
    for (int x = block.c0; x < block.c1; ++x) {
      values.push_back(p[int64_t(y) * w + x]);
      sum += p[int64_t(y) * w + x];
    }
  const double n = double(values.size());
  const float divisor = float(n * (sum / n));
  std::vector<double> result(values.size());
  for (size_t i = 0; i < values.size(); ++i) result[i] = double(values[i] / divisor);
  return result;
}

double logOrZero(double v) { return v > 0.0 ? std::log(v) : 0.0; }

bool entropyInputs(const TImage* a, const TImage* b) { return measurable(a, b) && !a->IsComplex(); }

QString sizeText(const TImage* image) {
  if (!hasPixels(image)) return QStringLiteral("no image");
  return QStringLiteral("%1 x %2%3").arg(image->Width()).arg(image->Height()).arg(image->IsComplex() ? " complex" : "");
}

ResidualImageDisplayMaker& residualMaker() {
  static ResidualImageDisplayMaker installed;
  return installed;
}

// Without a window nobody looks at the images: they are let go.
class UnshownResidualImages final : public ResidualImageDisplayHandle {
public:
  bool AddImageToDisplay(TImage* image) override {
    delete image;
    return true;
  }
  void Show() override {}
};

float measureByMethod(TImage* a, TImage* b, TImage* s, ComparisonMethod method, bool threeByOne, TImage* result,
                      bool& refused);

}  // namespace image_matching

namespace im = image_matching;

// ---- correlation in real space ----

float RealSpaceXCoeffCompareFromArea(TImage* first, TImage* second, FRect* area, ComplexFittingMethod method) {
  if (!im::measurable(first, second)) return im::kNaN;
  if (first->IsComplex()) {
    const im::Block block = im::truncatedBlock(*first, area);
    const im::SplitPair p = im::split(first, second, &block, method);
    const float r1 = RealSpaceXCoeffCompareFromArea(p.firstA.get(), p.firstB.get(), nullptr, RealImaginary);
    const float r2 = RealSpaceXCoeffCompareFromArea(p.secondA.get(), p.secondB.get(), nullptr, RealImaginary);
    return (r1 + r2) * 0.5f;
  }
  if (im::isWhole(area)) {
    first->ZeroMean(nullptr);
    second->ZeroMean(nullptr);
    return im::correlationOver(first, second, im::wholeBlock(*first), 0.0f, 0.0f);
  }
  first->mMean = first->GetArray()->Mean(area);
  second->mMean = second->GetArray()->Mean(area);
  return im::correlationOver(first, second, im::truncatedBlock(*first, area), float(first->mMean),
                             float(second->mMean));
}

float RealSpaceXCoeffCompare(TImage* first, TImage* second) {
  if (!im::hasPixels(first) || !im::hasPixels(second) || first->IsComplex() || second->IsComplex())
    return im::kNaN;
  const int wa = first->Width(), ha = first->Height(), wb = second->Width(), hb = second->Height();
  const float mb = float(second->mMean = second->GetArray()->Mean());
  if (wa == wb && ha == hb) {
    const float ma = float(first->mMean = first->GetArray()->Mean());
    return im::correlationOver(first, second, im::wholeBlock(*first), ma, mb);
  }
  first->mMean = first->GetArray()->Mean();
  if (wb > wa || hb > ha) return -1.0f;
  float best = -1.0f;
  for (int top = 0; top <= ha - hb; ++top)
    for (int left = 0; left <= wa - wb; ++left) {
      const TRect r(left, top, left + wb, top + hb);
      TImage window(*first, &r);
      const float mw = float(window.GetArray()->Mean());
      const float c = im::correlationOver(&window, second, im::wholeBlock(window), mw, mb);
      if (c > best) best = c;
    }
  return best;
}

float CrossCorrelationCoefficient(TImage* first, TImage* second) { return RealSpaceXCoeffCompare(first, second); }

// ---- chi-square ----

ChiSquareFit ChiSquareFitOf(double meanA, double deviationA, double meanB, double deviationB) {
  ChiSquareFit fit;
  fit.scale = deviationB > 0.0 ? deviationA / deviationB : 1.0;
  fit.normaliser = deviationA > 0.0 ? 0.1 * deviationA : 1.0;
  fit.offset = meanA - fit.scale * meanB;
  return fit;
}

float ComputeImageChiSquare(TImage* first, TImage* second, TImage* sigma, FRect* area, int parameterCount,
                            ComplexFittingMethod method) {
  if (!im::measurable(first, second, sigma)) return im::kNaN;
  const bool whole = im::isWhole(area);
  const im::Block block = whole ? im::wholeBlock(*first) : im::truncatedBlock(*first, area);
  if (first->IsComplex()) {
    const im::SplitPair p = im::split(first, second, &block, method);
    const im::SplitSigma s = im::splitSigma(sigma, &block);
    const float c1 = float(calculateChiSquare(p.firstA.get(), p.firstB.get(), im::sigmaFor(s, true), parameterCount));
    const float c2 =
        float(calculateChiSquare(p.secondA.get(), p.secondB.get(), im::sigmaFor(s, false), parameterCount));
    return c1 + c2;
  }
  float ma = 0.0f, sa = 0.0f, mb = 0.0f, sb = 0.0f;
  im::storeStatistics(first, ma, sa);
  im::storeStatistics(second, mb, sb);
  const ChiSquareFit fit = ChiSquareFitOf(ma, sa, mb, sb);
  const float threshold = whole ? 0.01f : 0.001f;
  const double sum = im::weightedResidualSum(first, second, sigma, block, float(fit.scale), float(fit.offset),
                                             threshold, float(fit.normaliser));
  double nu = double(block.pixels()) - parameterCount;
  if (nu < 2.0) nu = 1.0;
  const float inverse = float(1.0 / nu);
  return float(inverse * sum);
}

float ComputeImageChiSquare(TImage* first, TImage* second, TRect* rect, ComplexFittingMethod method) {
  if (rect == nullptr || !im::hasPixels(first)) return ComputeImageChiSquare(first, second, nullptr, nullptr, 0, method);
  // Truncating k / n · n may land on k − 1; a quarter of a pixel past each
  // edge makes the truncation land on the rectangle's own edges.
  const double w = first->Width(), h = first->Height();
  FRect area;
  area.left = rect->left / w, area.top = rect->top / h, area.right = rect->right / w, area.bottom = rect->bottom / h;
  if (!im::isWhole(&area)) {
    area.left = (rect->left + 0.25) / w, area.top = (rect->top + 0.25) / h;
    area.right = (rect->right + 0.25) / w, area.bottom = (rect->bottom + 0.25) / h;
  }
  return ComputeImageChiSquare(first, second, nullptr, &area, 0, method);
}

float ComputeImageChiSquare(TImage* first, TImage* second, TImage* sigma, ComplexFittingMethod method) {
  if (!im::measurable(first, second, sigma)) return im::kNaN;
  if (first->IsComplex()) {
    const im::SplitPair p = im::split(first, second, nullptr, method);
    const im::SplitSigma s = im::splitSigma(sigma, nullptr);
    const float c1 = ComputeImageChiSquare(p.firstA.get(), p.firstB.get(), im::sigmaFor(s, true), RealImaginary);
    const float c2 = ComputeImageChiSquare(p.secondA.get(), p.secondB.get(), im::sigmaFor(s, false), RealImaginary);
    return c1 + c2;
  }
  float ma = 0.0f, sa = 0.0f, mb = 0.0f, sb = 0.0f;
  im::storeStatistics(first, ma, sa);
  im::storeStatistics(second, mb, sb);
  // ℓ·A + B − d = (B − m_B) − (s_B/s_A)(A − m_A): written as b − k·a − d'
  // with the images in swapped roles.
  // The first image mapped onto the second: the fit in swapped roles.
  const ChiSquareFit fit = ChiSquareFitOf(mb, sb, ma, sa);
  const double sum = im::weightedResidualSum(second, first, sigma, im::wholeBlock(*first), float(fit.scale),
                                             float(fit.offset), 0.01f, float(fit.normaliser));
  const float inverse = float(1.0 / double(im::wholeBlock(*first).pixels()));
  return float(inverse * sum);
}

double calculateChiSquare(TImage* first, TImage* second, TImage* sigma, int parameterCount) {
  if (!im::measurable(first, second, sigma) || first->IsComplex() || (sigma != nullptr && sigma->IsComplex()))
    return std::numeric_limits<double>::quiet_NaN();
  const int64_t n = int64_t(first->Width()) * first->Height();
  if (n < 1) return 0.0;
  float mb = 0.0f, sb = 0.0f;
  im::storeStatistics(second, mb, sb);
  const float* pa = im::pixels(first);
  const float* pb = im::pixels(second);
  const float* ps = sigma != nullptr ? im::pixels(sigma) : nullptr;
  const float weight = float(0.1 * sb);
  double sum = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    const float s = ps == nullptr ? weight : (ps[i] > 0.0001f ? ps[i] : 1.0f);
    const double t = double(pa[i] - pb[i]) / double(s);
    sum += t * t;
  }
  return sum / double(n - parameterCount);
}

// ---- differences ----

float ComputeMeanSquareDifference(TImage* first, TImage* second, FRect* area, bool unscaled) {
  if (!im::measurable(first, second) || first->IsComplex()) return im::kNaN;
  float k = 1.0f, d = 0.0f;
  im::experimentScale(second, unscaled, k, d);
  const im::Block block = im::isWhole(area) ? im::wholeBlock(*first) : im::truncatedBlock(*first, area);
  const double sum = im::differenceSums(first, second, block, k, d, 2).difference;
  if (block.pixels() <= 0) return im::kNaN;
  return std::sqrt(float(sum) / float(block.pixels()));
}

float ComputeFMAD(TImage* first, TImage* second, FRect* area, bool unscaled) {
  if (!im::measurable(first, second) || first->IsComplex()) return im::kNaN;
  float k = 1.0f, d = 0.0f;
  im::experimentScale(second, unscaled, k, d);
  const im::Block block = im::isWhole(area) ? im::wholeBlock(*first) : im::truncatedBlock(*first, area);
  if (block.pixels() <= 0) return im::kNaN;
  const im::DifferenceSums s = im::differenceSums(first, second, block, k, d, 1);
  return float(double(float(s.difference)) / s.reference);
}

// ---- entropies ----

double ComputeCrossEntropy(TImage* first, TImage* second, FRect* area) {
  if (!im::entropyInputs(first, second)) return std::numeric_limits<double>::quiet_NaN();
  const im::Block block = im::roundedBlock(*first, area);
  const std::vector<double> p = im::distribution(first, block);
  const std::vector<double> q = im::distribution(second, block);
  double sum = 0.0;
  for (size_t i = 0; i < p.size(); ++i)
    if (q[i] > 0.0) sum -= p[i] * std::log(q[i]);
  return sum;
}

double ComputeRelativeEntropy(TImage* first, TImage* second, FRect* area) {
  if (!im::entropyInputs(first, second)) return std::numeric_limits<double>::quiet_NaN();
  const im::Block block = im::roundedBlock(*first, area);
  const std::vector<double> p = im::distribution(first, block);
  const std::vector<double> q = im::distribution(second, block);
  double sum = 0.0;
  for (size_t i = 0; i < p.size(); ++i) sum += p[i] * (im::logOrZero(p[i]) - im::logOrZero(q[i]));
  return sum;
}

// ---- residual image ----

float ComputeResidualImage(TImage* first, TImage* second, TImage* sigma, FRect* area, TImage* residual) {
  if (!im::measurable(first, second, sigma) || !im::hasPixels(residual)) return im::kNaN;
  const im::Block block = im::roundedBlock(*first, area);
  if (residual->Width() != block.columns() || residual->Height() != block.rows() ||
      residual->IsComplex() != first->IsComplex())
    return im::kNaN;
  const im::ImagePtr a = im::copyOf(first, &block);
  const im::ImagePtr b = im::copyOf(second, &block);
  const im::ImagePtr s = sigma != nullptr ? im::copyOf(sigma, &block) : nullptr;
  const float* pa = im::pixels(a.get());
  const float* pb = im::pixels(b.get());
  const float* ps = s != nullptr ? im::pixels(s.get()) : nullptr;
  const bool sigmaComplex = s != nullptr && s->IsComplex();
  float* pr = residual->GetArray()->data;
  const int64_t n = block.pixels();
  if (!first->IsComplex()) {
    for (int64_t i = 0; i < n; ++i) {
      const float d = pa[i] - pb[i];
      pr[i] = (ps != nullptr && std::fabs(d) < ps[i]) ? 0.0f : d;
    }
  } else {
    for (int64_t i = 0; i < n; ++i) {
      const float re = pa[2 * i] - pb[2 * i], imag = pa[2 * i + 1] - pb[2 * i + 1];
      float limit = -1.0f;
      if (ps != nullptr) limit = sigmaComplex ? std::hypot(ps[2 * i], ps[2 * i + 1]) : ps[i];
      const bool small = std::hypot(re, imag) < limit;
      pr[2 * i] = small ? 0.0f : re;
      pr[2 * i + 1] = small ? 0.0f : imag;
    }
  }
  residual->GetArray()->InvalidateStatistics();
  return ComputeImageChiSquare(a.get(), b.get(), s.get(), nullptr, 0, RealImaginary);
}

float ComputeResidualImage(TImage* first, TImage* second, TImage* sigma, FRect* area, TImage* residual,
                           int parameterCount) {
  if (!im::measurable(first, second, sigma) || first->IsComplex() || !im::hasPixels(residual) ||
      residual->IsComplex() || residual->Width() != first->Width() || residual->Height() != first->Height() ||
      (sigma != nullptr && sigma->IsComplex()))
    return im::kNaN;
  float k = 1.0f, d = 0.0f;
  im::experimentScale(second, false, k, d);
  const float* pa = im::pixels(first);
  const float* pb = im::pixels(second);
  const float* ps = sigma != nullptr ? im::pixels(sigma) : nullptr;
  const float weight = float(0.1 * gSigmaOfExperiment);
  float* pr = residual->GetArray()->data;
  const int64_t n = int64_t(first->Width()) * first->Height();
  for (int64_t i = 0; i < n; ++i) {
    const float r = pa[i] - k * pb[i] - d;
    const float s = ps == nullptr ? weight : (ps[i] > 0.01f ? ps[i] : 1.0f);
    pr[i] = float(double(r) / double(s));
  }
  residual->GetArray()->InvalidateStatistics();
  return ComputeImageChiSquare(first, second, sigma, area, parameterCount, RealImaginary);
}

bool AdjustImageSize(TImage** image, int width, int height) {
  TImage* old = *image;
  if (old == nullptr || old->GetArray() == nullptr || width < 1 || height < 1) return false;
  if (old->Width() == width && old->Height() == height) return true;
  const QString name = QString::fromUtf8(old->GetName().toUtf8().left(255));
  const im::ImagePtr copy = std::make_unique<TImage>(*old);
  delete old;
  *image = nullptr;
  if (copy->IsComplex()) copy->Real(false);
  const int w = copy->Width(), h = copy->Height();
  const float* p = im::pixels(copy.get());
  std::vector<float> values(size_t(width) * height);
  const float stepY = float(h) / float(height), stepX = float(w) / float(width);
  for (int i = 0; i < height; ++i) {
    const float y = float(i) * stepY;
    const int j0 = int(y);
    const float fy = y - float(j0);
    const int64_t row = int64_t(j0) * w, next = int64_t(j0 + 1 < h ? j0 + 1 : 0) * w;
    for (int j = 0; j < width; ++j) {
      const float x = float(j) * stepX;
      const int i0 = int(x);
      const float fx = x - float(i0);
      const int i1 = i0 + 1 < w ? i0 + 1 : 0;
      const float upper = (1.0f - fx) * p[next + i0] + fx * p[next + i1];
      const float lower = (1.0f - fx) * p[row + i0] + fx * p[row + i1];
      values[size_t(i) * width + j] = float(double(fy) * upper + (1.0 - double(fy)) * lower);
    }
  }
  *image = new TImage(width, height, FloatData, values.data(), copy->mGamma);
  if (!name.isEmpty()) (*image)->SetName(name);
  return true;
}

ResidualImageDisplayMaker SetResidualImageDisplayMaker(ResidualImageDisplayMaker maker) {
  ResidualImageDisplayMaker previous = im::residualMaker();
  im::residualMaker() = std::move(maker);
  return previous;
}

std::unique_ptr<ResidualImageDisplayHandle> MakeResidualImageDisplay(int width, int height, float angle, int columns,
                                                                     int rows) {
  if (im::residualMaker()) {
    if (std::unique_ptr<ResidualImageDisplayHandle> made = im::residualMaker()(width, height, angle, columns, rows))
      return made;
  }
  return std::make_unique<im::UnshownResidualImages>();
}

// ---- comparison by method ----

namespace image_matching {

float measureByMethod(TImage* a, TImage* b, TImage* s, ComparisonMethod method, bool threeByOne, TImage* result,
                      bool& refused) {
  FRect whole = wholeArea();
  switch (method) {
    case XcfRealSpace:
      return RealSpaceXCoeffCompareFromArea(a, b, &whole, RealImaginary);
    case XcfReciprocalSpace: {
      for (TImage* image : {a, b}) {
        image->ZeroMean(nullptr);
        image->FFT();
      }
      int x = 0, y = 0;
      const float value = FourierSpaceXCoeffCompare(a, b, x, y);
      if (threeByOne) {
        result->GetArray()->data[1] = float(-x);
        result->GetArray()->data[2] = float(-y);
      }
      return value;
    }
    case ChiSquare:
      return ComputeImageChiSquare(a, b, s, &whole, 0, RealImaginary);
    case RMS:
      return ComputeMeanSquareDifference(a, b, &whole, true);
    case DifferenceImage: {
      auto residual = std::make_unique<TImage>(*a);
      const float value = ComputeResidualImage(a, b, s, &whole, residual.get());
      std::unique_ptr<ResidualImageDisplayHandle> display =
          MakeResidualImageDisplay(a->Width(), a->Height(), 90.0f, 1, 1);
      if (!display->AddImageToDisplay(residual.release())) {
        PutMessage("Memory Failure !");
        refused = true;
      } else {
        display->Show();
      }
      return value;
    }
    case FMAD:
      return ComputeFMAD(a, b, &whole, true);
  }
  return 0.0f;
}

}  // namespace image_matching

TImage* CompareImageWithImage(TImage* first, TImage* second, FRect* area, ComparisonMethod method, TImage* sigma) {
  gComparisonMethod = method;
  if (!im::measurable(first, second, sigma)) {
    QString text = QStringLiteral("The images cannot be compared: %1 and %2").arg(im::sizeText(first), im::sizeText(second));
    if (sigma != nullptr) text += QStringLiteral(", standard deviation %1").arg(im::sizeText(sigma));
    PutMessage(text);
    return nullptr;
  }
  const im::Block block = im::roundedBlock(*first, area);
  const im::ImagePtr a = im::copyOf(first, &block);
  const im::ImagePtr b = im::copyOf(second, &block);
  const im::ImagePtr s = sigma != nullptr ? im::copyOf(sigma, &block) : nullptr;
  const bool threeByOne = method == XcfReciprocalSpace && !gCalculateExactFTXCF && gEstimateImageShift;
  const std::vector<float> zeros(threeByOne ? 3 : 1, 0.0f);
  auto result = std::make_unique<TImage>(threeByOne ? 3 : 1, 1, FloatData, zeros.data(), 90.0f);
  bool refused = false;
  const float value = im::measureByMethod(a.get(), b.get(), s.get(), method, threeByOne, result.get(), refused);
  if (refused) return nullptr;
  result->GetArray()->data[0] = value;
  result->GetArray()->InvalidateStatistics();
  return result.release();
}

bool HasExperimentalImage() { return gExperimentalImage != nullptr; }
bool HasStandardDeviationImage() { return gStandardDeviationImage != nullptr; }
