#include "image/peaks/TemplateMatching.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "core/progress/TimeBarHook.h"
#include "image/TImage.h"

QString nameOfImageUsedInTemplateMatching;

namespace {

// The smallest size >= n whose factors are 2, 3, 5 and 7 only: FFTW is fast there.
int goodTransformSize(int n) {
  for (int m = std::max(n, 1);; ++m) {
    int r = m;
    for (int p : {2, 3, 5, 7})
      while (r % p == 0) r /= p;
    if (r == 1) return m;
  }
}

// Summed-area table of (nx + 1) x (ny + 1) entries: entry (x, y) holds the
// sum over the pixels left of x and above y.
void summedArea(const std::vector<double>& values, int nx, int ny, bool squares, std::vector<double>& table) {
  const size_t stride = size_t(nx) + 1;
  // Every entry is written: row 0 and column 0 zero, the rest the sums.
  table.resize(stride * (size_t(ny) + 1));
  std::fill(table.begin(), table.begin() + ptrdiff_t(stride), 0.0);
  for (int y = 0; y < ny; ++y) {
    double row = 0.0;
    const double* in = values.data() + size_t(y) * size_t(nx);
    double* above = table.data() + size_t(y) * stride;
    double* out = above + stride;
    out[0] = 0.0;
    for (int x = 0; x < nx; ++x) {
      row += squares ? in[x] * in[x] : in[x];
      out[x + 1] = above[x + 1] + row;
    }
  }
}

double boxSum(const std::vector<double>& table, int nx, int x0, int y0, int w, int h) {
  const size_t stride = size_t(nx) + 1;
  const double* top = table.data() + size_t(y0) * stride;
  const double* bottom = table.data() + size_t(y0 + h) * stride;
  return bottom[x0 + w] - bottom[x0] - top[x0 + w] + top[x0];
}

double channelMean(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return v.empty() ? 0.0 : sum / double(v.size());
}

// The work buffers and the plan pair of one padded size, kept per thread so
// that repeated matching of images of one size allocates and plans nothing.
class MatchWorkspace {
public:
  ~MatchWorkspace() { release(); }

  bool prepare(int x, int y, bool secondSpectrum) {
    if (x != px || y != py || flags != FFTWPlannerFlags() || !forward || !backward) {
      release();
      px = x;
      py = y;
      flags = FFTWPlannerFlags();
      real = fftw_alloc_real(realCount());
      acc = fftw_alloc_complex(complexCount());
      other = fftw_alloc_complex(complexCount());
      if (!real || !acc || !other) {
        release();
        return false;
      }
      const FFTWPlannerLock lock;
      forward = fftw_plan_dft_r2c_2d(py, px, real, acc, flags);
      backward = fftw_plan_dft_c2r_2d(py, px, acc, real, flags);
      if (!forward || !backward) {
        release();
        return false;
      }
    }
    if (secondSpectrum && !third) third = fftw_alloc_complex(complexCount());
    return !secondSpectrum || third;
  }
  size_t realCount() const { return size_t(px) * size_t(py); }
  size_t complexCount() const { return (size_t(px) / 2 + 1) * size_t(py); }

  int px = 0, py = 0;
  double* real = nullptr;
  fftw_complex* acc = nullptr;   // the spectrum of the image, then the product
  fftw_complex* other = nullptr; // the template's spectrum
  fftw_complex* third = nullptr; // a second channel's image spectrum
  fftw_plan forward = nullptr, backward = nullptr;
  std::vector<double> image[2], templ[2], sums[2], squares[2];

private:
  void release() {
    {
      const FFTWPlannerLock lock;
      if (forward) fftw_destroy_plan(forward);
      if (backward) fftw_destroy_plan(backward);
    }
    forward = backward = nullptr;
    fftw_free(real);
    fftw_free(acc);
    fftw_free(other);
    fftw_free(third);
    real = nullptr;
    acc = other = third = nullptr;
    px = py = 0;
  }
  unsigned flags = 0;
};

MatchWorkspace& matchWorkspace() {
  thread_local MatchWorkspace workspace;
  return workspace;
}

// The planes of the data, as doubles: one (real), two (complex) or, with
// modulus, the modulus of the complex values less their mean.
void readPlanes(const TemplateMatchData& d, int channels, bool centre, std::vector<double>* planes) {
  const size_t n = size_t(d.width) * size_t(d.height);
  for (int c = 0; c < channels; ++c) planes[c].resize(n);
  if (!d.complex) {
    for (size_t k = 0; k < n; ++k) planes[0][k] = d.data[k];
    if (channels == 2) std::fill(planes[1].begin(), planes[1].end(), 0.0);
  } else if (channels == 2) {
    for (size_t k = 0; k < n; ++k) {
      planes[0][k] = d.data[2 * k];
      planes[1][k] = d.data[2 * k + 1];
    }
  } else {
    // The modulus of the centred complex values.
    double mr = 0.0, mi = 0.0;
    for (size_t k = 0; k < n; ++k) {
      mr += d.data[2 * k];
      mi += d.data[2 * k + 1];
    }
    mr /= double(n);
    mi /= double(n);
    for (size_t k = 0; k < n; ++k) planes[0][k] = std::hypot(d.data[2 * k] - mr, d.data[2 * k + 1] - mi);
  }
  if (centre)
    for (int c = 0; c < channels; ++c) {
      const double mean = channelMean(planes[c]);
      for (double& v : planes[c]) v -= mean;
    }
}

} // namespace

bool MatchTemplate(const TemplateMatchData& imageData, const TemplateMatchData& templData, bool normalize,
                   bool centreCopies, TimeBarDisplay& bar, float* out) {
  const int nx = imageData.width, ny = imageData.height, tw = templData.width, th = templData.height;
  if (nx <= 0 || ny <= 0 || out == nullptr) return true;
  const int hw = std::max(tw, 0) / 2, hh = std::max(th, 0) / 2;
  const int xEnd = nx - hw == hw ? hw + 1 : nx - hw;
  const int yEnd = ny - hh == hh ? hh + 1 : ny - hh;
  if (tw <= 0 || th <= 0 || imageData.data == nullptr || templData.data == nullptr || xEnd <= hw || yEnd <= hh) {
    std::fill(out, out + size_t(nx) * size_t(ny), 0.0f);
    return true;
  }
  // The border that is not computed.
  for (int y = 0; y < ny; ++y) {
    float* row = out + size_t(y) * size_t(nx);
    if (y < hh || y >= yEnd) {
      std::fill(row, row + nx, 0.0f);
    } else {
      std::fill(row, row + hw, 0.0f);
      std::fill(row + xEnd, row + nx, 0.0f);
    }
  }

  // Complex partners pair their real and imaginary parts; the centred copies
  // of complex data take part by their modulus.
  const bool anyComplex = imageData.complex || templData.complex;
  const int channels = anyComplex && !centreCopies ? 2 : 1;
  const bool fullWindows = tw <= nx && th <= ny;
  MatchWorkspace& ws = matchWorkspace();
  if (fullWindows && !ws.prepare(goodTransformSize(nx), goodTransformSize(ny), channels == 2)) {
    PutMessage("The Fourier transforms of the template matching could not be planned");
    return false;
  }
  readPlanes(imageData, channels, centreCopies, ws.image);
  readPlanes(templData, channels, centreCopies, ws.templ);

  // With normalize: template and image less their means (the image's mean
  // drops out of every window's (I - w), and taking it out first keeps the
  // running sums small).
  double templateSums[2] = {0.0, 0.0};
  double sT = 0.0, total = 0.0;
  for (int c = 0; c < channels; ++c) {
    if (normalize) {
      const double mt = channelMean(ws.templ[c]);
      for (double& t : ws.templ[c]) t -= mt;
      const double mi = channelMean(ws.image[c]);
      for (double& v : ws.image[c]) v -= mi;
    }
    for (double t : ws.templ[c]) {
      templateSums[c] += t;
      sT += t * t;
    }
  }
  bar.update(0.05f);
  if (bar.stopped()) return false;

  // Running sums of every channel and of the squared values.
  for (int c = 0; c < channels; ++c) {
    summedArea(ws.image[c], nx, ny, false, ws.sums[c]);
    summedArea(ws.image[c], nx, ny, true, ws.squares[c]);
    total += ws.squares[c].back();
  }
  bar.update(0.1f);
  if (bar.stopped()) return false;

  // Whole windows: the products from one FFT product F(I) conj(F(T)),
  // summed over the channels, of a padded size (nothing wraps into the
  // corners x - hw <= nx - tw, y - hh <= ny - th).
  if (fullWindows) {
    const size_t half = ws.complexCount();
    const size_t pxs = size_t(ws.px);
    for (int c = 0; c < channels; ++c) {
      fftw_complex* spectrum = c == 0 ? ws.acc : ws.third;
      // The template first: its zero padding is the image's padding too
      // (the out-of-place forward transform keeps its input).
      std::fill(ws.real, ws.real + ws.realCount(), 0.0);
      for (int y = 0; y < th; ++y)
        std::copy_n(ws.templ[c].data() + size_t(y) * size_t(tw), tw, ws.real + size_t(y) * pxs);
      fftw_execute_dft_r2c(ws.forward, ws.real, ws.other);
      for (int y = 0; y < ny; ++y)
        std::copy_n(ws.image[c].data() + size_t(y) * size_t(nx), nx, ws.real + size_t(y) * pxs);
      fftw_execute_dft_r2c(ws.forward, ws.real, spectrum);
      for (size_t k = 0; k < half; ++k) {
        const double ar = spectrum[k][0], ai = spectrum[k][1], br = ws.other[k][0], bi = ws.other[k][1];
        const double re = ar * br + ai * bi, im = ai * br - ar * bi;
        if (c == 0) {
          ws.acc[k][0] = re;
          ws.acc[k][1] = im;
        } else {
          ws.acc[k][0] += re;
          ws.acc[k][1] += im;
        }
      }
      bar.update(0.1f + 0.2f * float(c + 1) / float(channels));
      if (bar.stopped()) return false;
    }
    fftw_execute_dft_c2r(ws.backward, ws.acc, ws.real);
    bar.update(0.4f);
    if (bar.stopped()) return false;
  }
  const double scale = fullWindows ? 1.0 / double(ws.realCount()) : 0.0;
  // A window variance below the rounding of the running sums is a flat window.
  const double flat = 64.0 * std::numeric_limits<double>::epsilon() * total;
  const double rootT = std::sqrt(sT);

  const size_t stride = size_t(nx) + 1;
  for (int y = hh; y < yEnd; ++y) {
    const int y0 = y - hh;
    float* row = out + size_t(y) * size_t(nx);
    if (fullWindows) {
      // Whole windows everywhere: the running sums of rows y0 and y0 + th.
      const double invCount = 1.0 / (double(tw) * double(th));
      const double* corr = ws.real + size_t(y0) * size_t(ws.px);
      const double* sumTop[2] = {ws.sums[0].data() + size_t(y0) * stride, nullptr};
      const double* sumBottom[2] = {sumTop[0] + size_t(th) * stride, nullptr};
      const double* sqTop[2] = {ws.squares[0].data() + size_t(y0) * stride, nullptr};
      const double* sqBottom[2] = {sqTop[0] + size_t(th) * stride, nullptr};
      if (channels == 2) {
        sumTop[1] = ws.sums[1].data() + size_t(y0) * stride;
        sumBottom[1] = sumTop[1] + size_t(th) * stride;
        sqTop[1] = ws.squares[1].data() + size_t(y0) * stride;
        sqBottom[1] = sqTop[1] + size_t(th) * stride;
      }
      for (int x0 = 0; x0 < xEnd - hw; ++x0) {
        double sI = 0.0, p = corr[x0] * scale;
        for (int c = 0; c < channels; ++c) {
          const double q = sqBottom[c][x0 + tw] - sqBottom[c][x0] - sqTop[c][x0 + tw] + sqTop[c][x0];
          if (normalize) {
            const double sum = sumBottom[c][x0 + tw] - sumBottom[c][x0] - sumTop[c][x0 + tw] + sumTop[c][x0];
            sI += q - sum * sum * invCount;
            p -= sum * invCount * templateSums[c];
          } else {
            sI += q;
          }
        }
        const double denominator = std::sqrt(std::max(sI, 0.0)) * rootT;
        row[x0 + hw] = denominator > 0.0 && sI > flat ? float(std::clamp(p / denominator, -1.0, 1.0)) : 0.0f;
      }
    } else {
      // Windows cut by the image's edge (a template wider or taller than the
      // image): direct sums, template pixel (i, j) on window pixel (i, j).
      const int n = std::min(th, ny - y0);
      for (int x = hw; x < xEnd; ++x) {
        const int x0 = x - hw;
        const int m = std::min(tw, nx - x0);
        const double count = double(n) * double(m);
        double sI = 0.0, p = 0.0;
        for (int c = 0; c < channels; ++c) {
          const std::vector<double>& plane = ws.image[c];
          const std::vector<double>& t = ws.templ[c];
          const double w = normalize ? boxSum(ws.sums[c], nx, x0, y0, m, n) / count : 0.0;
          for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i) {
              const double d = plane[size_t(y0 + j) * size_t(nx) + size_t(x0 + i)] - w;
              sI += d * d;
              p += d * t[size_t(j) * size_t(tw) + size_t(i)];
            }
        }
        const double denominator = std::sqrt(std::max(sI, 0.0)) * rootT;
        row[x] = denominator > 0.0 && sI > flat ? float(std::clamp(p / denominator, -1.0, 1.0)) : 0.0f;
      }
    }
    bar.update(0.4f + 0.6f * float(y - hh + 1) / float(yEnd - hh));
    if (bar.stopped()) return false;
  }
  return true;
}

namespace {

TemplateMatchData dataOf(const TImage& image) {
  TemplateMatchData d;
  const TArray* a = image.GetArray();
  if (a == nullptr || a->data == nullptr) return d;
  d.data = a->data;
  d.width = a->width;
  d.height = a->height;
  d.complex = a->isComplex;
  return d;
}

TImage* correlationImage(TImage& templ, TImage& image, bool normalize, bool centreCopies) {
  const TemplateMatchData i = dataOf(image), t = dataOf(templ);
  if (i.data == nullptr || t.data == nullptr) return nullptr;
  try {
    auto result = std::make_unique<TImage>(i.width, i.height, nullptr, 90.0f, FloatData);
    std::unique_ptr<TimeBarDisplay> bar = OpenTimeBar(QStringLiteral("Template Matching in Progress"));
    if (!MatchTemplate(i, t, normalize, centreCopies, *bar, result->GetArray()->data)) return nullptr;
    result->GetArray()->InvalidateStatistics();
    result->SetName("Cross Correlation Image");
    return result.release();
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("making the cross-correlation image"));
    return nullptr;
  }
}

} // namespace

TImage* FindTemplateInImage(TImage* templ, TImage* image, bool normalize) {
  if (templ == nullptr || image == nullptr) return nullptr;
  return correlationImage(*templ, *image, normalize, false);
}

TImage* FindComplexTemplateInImage(TImage* templ, TImage* image, bool normalize) {
  return FindTemplateInImage(templ, image, normalize);
}

TImage* CorrelateTemplateWithImage(TImage* templ, TImage* image, bool normalize) {
  if (templ == nullptr || image == nullptr) return nullptr;
  return correlationImage(*templ, *image, normalize, true);
}

TImage* XCorrelateTemplateWithImage(TImage* templ, TImage* image, bool normalize) {
  TImage* result = CorrelateTemplateWithImage(templ, image, normalize);
  if (result == nullptr) return nullptr;
  result->Display(nullptr, nullptr);
  if (result->GetWindow() == nullptr) {
    delete result;
    return nullptr;
  }
  return result;
}
