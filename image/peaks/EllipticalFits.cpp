#include "image/peaks/EllipticalFits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/PeakFitLoop.h"
#include "image/peaks/PeakModels.h"

namespace ellipticalFits {

struct Pixels {
  const TArray& a;
  int w, h;
  explicit Pixels(const TArray& array) : a(array), w(array.width), h(array.height) {}
  double Re(int x, int y) const {
    const int64_t i = int64_t(y) * w + x;
    return a.isComplex ? a.data[2 * i] : a.data[i];
  }
  double Im(int x, int y) const {
    const int64_t i = int64_t(y) * w + x;
    return a.isComplex ? a.data[2 * i + 1] : 0.0;
  }
};

// 1 extremum, 2 ridge (not above both neighbours along a row or a column),
// 0 otherwise; the image taken as periodic.
std::vector<uint8_t> ClassMap(const Pixels& p, bool minima) {
  std::vector<uint8_t> classes(size_t(p.w) * size_t(p.h), 0);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      double c = p.Re(x, y), L = p.Re((x - 1 + p.w) % p.w, y), R = p.Re((x + 1) % p.w, y);
      double U = p.Re(x, (y - 1 + p.h) % p.h), D = p.Re(x, (y + 1) % p.h);
      if (minima) c = -c, L = -L, R = -R, U = -U, D = -D;
      uint8_t k = 0;
      if (c >= L && c >= R && c >= U && c >= D) k = 1;
      if ((c <= L && c <= R) || (c <= U && c <= D)) k = 2;
      classes[size_t(y) * size_t(p.w) + size_t(x)] = k;
    }
  return classes;
}

bool Representable(double v) { return std::isfinite(v) && std::fabs(v) < 1e9; }

TArray* FitAll(TImage* image, TPeakList** list, float chisqLimit, short size, short pixels, short maxIter,
               bool complexModel) {
  auto* fitted = new TPeakList;
  TPeakList* old = list ? *list : nullptr;
  if (old) fitted->peaksAreMinima = old->peaksAreMinima;
  const TArray* array = image ? image->GetArray() : nullptr;
  if (!old || !array || !array->data || array->width < 1 || array->height < 1) {
    if (list) {
      delete old;
      *list = fitted;
    } else {
      delete fitted;
    }
    return nullptr;
  }
  const int window = size >= 41 ? size : 40;
  const int r = window / 2;
  delete gT2Spiral;
  gT2Spiral = new T2Spiral(r);
  const T2Spiral& spiral = *gT2Spiral;
  gPeakFitMinPixels = pixels;
  gNumFitParameters = complexModel ? 12 : 7;

  const Pixels px(*array);
  std::vector<uint8_t> classes = ClassMap(px, !complexModel && old->peaksAreMinima);
  std::vector<double> buffer(size_t(std::max(spiral.count, 1)), 0.0);
  const int required = std::min<int>(pixels, spiral.count);
  const int columns = complexModel ? 15 : 10;
  std::vector<float> rows;
  int accepted = 0;
  bool polarityKnown = false, darkRe = false, darkIm = false;
  float widthRe = 5.0f, widthIm = 5.0f;

  for (int i = 0; i < old->NumberOfPeaks(); ++i) {
    const TPeak& peak = *old->GetPeak(i);
    if (!Representable(peak.x) || !Representable(peak.y)) continue;
    const int x = inear(float(peak.x)), y = inear(float(peak.y));
    if (!(r < x && x < px.w - r && r < y && y < px.h - r)) continue;
    const double Pr = px.Re(x, y), Pi = px.Im(x, y);
    if (!polarityKnown) {
      double sr = 0.0, si = 0.0;
      int count = 0;
      for (int yy = std::max(y - 4, 0); yy < std::min(y + 4, px.h); ++yy)
        for (int xx = std::max(x - 4, 0); xx < std::min(x + 4, px.w); ++xx, ++count) sr += px.Re(xx, yy), si += px.Im(xx, yy);
      darkRe = count > 0 && sr / count > Pr;
      darkIm = complexModel && count > 0 && si / count > Pi;
      polarityKnown = true;
    }
    double Br = Pr, Bi = Pi;
    for (int yy = y - r; yy <= y + r; ++yy)
      for (int xx = x - r; xx <= x + r; ++xx) {
        Br = darkRe ? std::max(Br, px.Re(xx, yy)) : std::min(Br, px.Re(xx, yy));
        Bi = darkIm ? std::max(Bi, px.Im(xx, yy)) : std::min(Bi, px.Im(xx, yy));
      }
    const double halfRe = Br + (Pr - Br) * 0.5, halfIm = Bi + (Pi - Bi) * 0.5;
    double Vre = Pr, Vim = Pi;
    int ridges = 0, n = 0;
    for (int k = 0; k < spiral.count; ++k) {
      if (k >= required && ridges > 3) break;
      const int cx = x + spiral.xOffsets[k], cy = y + spiral.yOffsets[k];
      if (cx < 0 || cx >= px.w || cy < 0 || cy >= px.h) break;
      uint8_t& c = classes[size_t(cy) * size_t(px.w) + size_t(cx)];
      if (c == 2) ++ridges;
      c = 0;
      const double re = px.Re(cx, cy), im = px.Im(cx, cy);
      buffer[size_t(k)] = complexModel ? re * re + im * im : re;
      Vre = darkRe ? std::max(Vre, re) : std::min(Vre, re);
      Vim = darkIm ? std::max(Vim, im) : std::min(Vim, im);
      const int next = std::min(k + 1, spiral.count - 1);
      const float step = std::sqrt(float(spiral.xOffsets[next]) * float(spiral.xOffsets[next]) +
                                   float(spiral.yOffsets[next]) * float(spiral.yOffsets[next]));
      if (darkRe ? re < halfRe : re > halfRe) widthRe = step;
      if (complexModel && (darkIm ? im < halfIm : im > halfIm)) widthIm = step;
      n = k + 1;
    }
    double a[13] = {0.0};
    a[3] = Pr - Vre;
    a[4] = a[6] = 1.0 / (double(widthRe) * widthRe);
    a[7] = Vre;
    if (complexModel) {
      a[8] = Pi - Vim;
      a[9] = a[11] = 1.0 / (double(widthIm) * widthIm);
      a[12] = Vim;
    }
    double chisq = 0.0;
    if (complexModel)
      FitSingleComplexPeak(buffer.data(), n, &chisq, a, maxIter);
    else
      FitSingleEllipticalPeak(buffer.data(), n, &chisq, a, maxIter);
    const double q = n > 0 ? chisq / n : 0.0;
    char line[160];
    const bool ok = !NR_ERROR && a[3] != 0.0 && std::fabs(a[1]) < 8 && std::fabs(a[2]) < 8 && q < chisqLimit;
    if (!ok) {
      if (!complexModel) {
        line[0] = 0;
        if (NR_ERROR)
          std::snprintf(line, sizeof line, " Peak at (%d,%d) NOT FITTED  - NR_ERROR\n", x, y);
        else if (std::fabs(a[1]) > 8)
          std::snprintf(line, sizeof line,
                        " Peak at (%d,%d) NOT FITTED - Shift in x-position dx = %.4f greater than allowed\n", x, y,
                        std::fabs(a[1]));
        else if (std::fabs(a[2]) > 8)
          std::snprintf(line, sizeof line,
                        " Peak at (%d,%d) NOT FITTED - Shift in y-position dy = %.4f greater than allowed\n", x, y,
                        std::fabs(a[2]));
        else if (q > chisqLimit)
          std::snprintf(line, sizeof line, " Peak at (%d,%d) NOT FITTED - Chi-square = %.2f too large (%.2f)\n", x,
                        y, q, double(chisqLimit));
        if (line[0]) Report(line);
      }
      continue;
    }
    std::snprintf(line, sizeof line, "Fitted Peak #%d (chisq=%.4f)", accepted + 1, q);
    WriteStatus(line);
    std::vector<double> row = {double(x), double(y), x + a[1], y + a[2], a[3], std::fabs(a[4]), std::fabs(a[5]),
                               std::fabs(a[6]), a[7]};
    if (complexModel) row.insert(row.end(), {a[8], std::fabs(a[9]), std::fabs(a[10]), std::fabs(a[11]), a[12]});
    row.push_back(q);
    for (double v : row) rows.push_back(float(v));
    ++accepted;
    TPeak moved(peak);
    moved.x = x + a[1];
    moved.y = y + a[2];
    fitted->AddPeak(moved);
  }
  delete old;
  *list = fitted;
  if (accepted == 0) return nullptr;
  return new TArray(columns, accepted, RealArraySpace, rows.data());
}

}  // namespace ellipticalFits

void FitSingleEllipticalPeak(double* values, int n, double* chisq, double* a, short maxIter) {
  RunPeakModelFit(values, n, n, a, 7, fEllipticalGauss2, maxIter, chisq);
}

void FitSingleComplexPeak(double* values, int n, double* chisq, double* a, short maxIter) {
  RunPeakModelFit(values, n, n, a, 12, fEllipticalComplexGauss2, maxIter, chisq);
}

TArray* FitElipticalGaussianPeaks(TImage* image, TPeakList** list, float chisqLimit, short size, short pixels,
                                  short maxIter) {
  return ellipticalFits::FitAll(image, list, chisqLimit, size, pixels, maxIter, false);
}

TArray* FitComplexElipticalGaussianPeaks(TImage* image, TPeakList** list, float chisqLimit, short size,
                                         short pixels, short maxIter) {
  return ellipticalFits::FitAll(image, list, chisqLimit, size, pixels, maxIter, true);
}
