#include "image/peaks/MotifExtraction.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/TLattice.h"

MotifLattice MotifLatticeOf(const TLattice& lattice) {
  MotifLattice m;
  m.ox = lattice.origin.x;
  m.oy = lattice.origin.y;
  m.ux = lattice.u.x;
  m.uy = lattice.u.y;
  m.vx = lattice.v.x;
  m.vy = lattice.v.y;
  return m;
}

int MotifSamplesAlong(double length) {
  const double whole = std::trunc(length);
  return length == whole ? int(whole) : int(whole) + 1;
}

bool MotifPeakAtLatticePoint(const MotifLattice& l, double x, double y) {
  const double dx = x - l.ox, dy = y - l.oy;
  const float lu = float(std::hypot(l.ux, l.uy)), lv = float(std::hypot(l.vx, l.vy));
  if (lu <= 0.0f || lv <= 0.0f) return false;
  const float cosGamma = float((l.ux * l.vx + l.uy * l.vy) / (double(lu) * double(lv)));
  const float area = lu * lv * std::sqrt(std::max(0.0f, 1.0f - cosGamma * cosGamma));
  if (!(area > 0.0f)) return false;
  const float a = float((l.vy * dx - l.vx * dy) / double(area));
  const float b = float((l.ux * dy - l.uy * dx) / double(area));
  return std::fabs(a - float(inear(a))) <= 0.05f && std::fabs(b - float(inear(b))) <= 0.05f;
}

namespace {

using Value = std::complex<double>;

// Bilinear samples of a real or complex image (reads (ix, iy) .. (ix + 1, iy + 1)).
struct MotifSampler {
  const float* data = nullptr;
  int nx = 0, ny = 0;
  bool complex = false;

  Value at(int x, int y) const {
    const size_t k = size_t(y) * size_t(nx) + size_t(x);
    return complex ? Value(data[2 * k], data[2 * k + 1]) : Value(data[k], 0.0);
  }
  Value operator()(double sx, double sy) const {
    const int ix = int(sx), iy = int(sy);
    const double fx = sx - ix, fy = sy - iy;
    return (1.0 - fy) * ((1.0 - fx) * at(ix, iy) + fx * at(ix + 1, iy)) +
           fy * ((1.0 - fx) * at(ix, iy + 1) + fx * at(ix + 1, iy + 1));
  }
  // Every pixel a sample in the box reads lies inside the image.
  bool readsInside(double minX, double maxX, double minY, double maxY) const {
    return minX > -1.0 && minY > -1.0 && int(maxX) + 1 <= nx - 1 && int(maxY) + 1 <= ny - 1;
  }
};

// A cell of cu x cv values, row-major, read bilinearly with periodic neighbours.
Value periodicSample(const std::vector<Value>& cell, int cu, int cv, double column, double row) {
  int c0 = int(column), r0 = int(row);
  const double fx = column - c0, fy = row - r0;
  c0 = std::clamp(c0, 0, cu - 1);
  r0 = std::clamp(r0, 0, cv - 1);
  const int c1 = c0 + 1 == cu ? 0 : c0 + 1, r1 = r0 + 1 == cv ? 0 : r0 + 1;
  auto v = [&](int c, int r) { return cell[size_t(r) * size_t(cu) + size_t(c)]; };
  return (1.0 - fy) * ((1.0 - fx) * v(c0, r0) + fx * v(c1, r0)) + fy * ((1.0 - fx) * v(c0, r1) + fx * v(c1, r1));
}

std::unique_ptr<TImage> imageOf(const std::vector<Value>& values, int w, int h, bool complex, float gamma) {
  std::vector<float> f(values.size() * (complex ? 2 : 1));
  for (size_t k = 0; k < values.size(); ++k) {
    if (complex) {
      f[2 * k] = float(values[k].real());
      f[2 * k + 1] = float(values[k].imag());
    } else {
      f[k] = float(values[k].real());
    }
  }
  return std::make_unique<TImage>(w, h, f.data(), gamma, complex ? ComplexFloatData : FloatData);
}

// The sum of the samples of every contributing peak, then the mean; on
// request the second pass of squared deviations. sampleAt(peak, k, j) gives
// the position of sample (k, j); usable(peak) tells whether the peak counts.
template <class Position, class Usable>
int averageSamples(const MotifSampler& s, size_t peaks, int w, int h, const Position& position,
                   const Usable& usable, std::vector<Value>& mean, std::vector<double>* deviation) {
  mean.assign(size_t(w) * size_t(h), Value());
  int n = 0;
  for (size_t p = 0; p < peaks; ++p) {
    if (!usable(p)) continue;
    ++n;
    for (int j = 0; j < h; ++j)
      for (int k = 0; k < w; ++k) {
        double sx = 0.0, sy = 0.0;
        position(p, k, j, sx, sy);
        mean[size_t(j) * size_t(w) + size_t(k)] += s(sx, sy);
      }
  }
  if (n == 0) return 0;
  for (Value& v : mean) v /= double(n);
  if (deviation && n > 1) {
    deviation->assign(mean.size(), 0.0);
    for (size_t p = 0; p < peaks; ++p) {
      if (!usable(p)) continue;
      for (int j = 0; j < h; ++j)
        for (int k = 0; k < w; ++k) {
          double sx = 0.0, sy = 0.0;
          position(p, k, j, sx, sy);
          const size_t i = size_t(j) * size_t(w) + size_t(k);
          (*deviation)[i] += std::norm(s(sx, sy) - mean[i]);
        }
    }
    for (double& d : *deviation) d = std::sqrt(d / double(n - 1));
  }
  return n;
}

} // namespace

MotifResult ComputeMotif(const TImage& image, const std::vector<float>& px, const std::vector<float>& py,
                         const MotifLattice* lattice, const MotifSettings& settings) {
  MotifResult result;
  const TArray* array = image.GetArray();
  if (array == nullptr || array->data == nullptr) return result;
  MotifSampler s{array->data, array->width, array->height, array->isComplex};
  const size_t peaks = std::min(px.size(), py.size());
  const bool complex = s.complex;
  const bool wantSigma = settings.sigma;
  std::vector<Value> mean;
  std::vector<double> deviation;
  auto latticeTest = [&](size_t p) {
    return !(settings.latticePeaksOnly && lattice) || MotifPeakAtLatticePoint(*lattice, px[p], py[p]);
  };

  if (!settings.unitCells) {
    const int w = settings.templateWidth, h = settings.templateHeight;
    if (w < 1 || h < 1) return result;
    auto corner = [&](size_t p, double& xs, double& ys) {
      xs = double(px[p]) - double(w / 2);
      ys = double(py[p]) - double(h / 2);
    };
    auto usable = [&](size_t p) {
      if (!latticeTest(p)) return false;
      double xs = 0.0, ys = 0.0;
      corner(p, xs, ys);
      const int tx = int(xs), ty = int(ys);
      if (!(tx >= 0 && tx < s.nx - w && ty >= 0 && ty < s.ny - h)) return false;
      return s.readsInside(xs, xs + w - 1, ys, ys + h - 1);
    };
    auto position = [&](size_t p, int k, int j, double& sx, double& sy) {
      corner(p, sx, sy);
      sx += k;
      sy += j;
    };
    result.contributions = averageSamples(s, peaks, w, h, position, usable, mean, wantSigma ? &deviation : nullptr);
    if (result.contributions == 0) return result;
    result.average = imageOf(mean, w, h, complex, 90.0f);
    result.average->SetName("Average Template");
    if (!deviation.empty()) {
      std::vector<Value> d(deviation.begin(), deviation.end());
      result.sigma = imageOf(d, w, h, complex, 90.0f);
      result.sigma->SetName("Standard Deviation of Template");
    }
    return result;
  }

  if (lattice == nullptr) return result;
  // The cell: u with ux >= 0, v with vy >= 0.
  const double ux = lattice->ux >= 0.0 ? lattice->ux : -lattice->ux, uy = lattice->ux >= 0.0 ? lattice->uy : -lattice->uy;
  const double vx = lattice->vy >= 0.0 ? lattice->vx : -lattice->vx, vy = lattice->vy >= 0.0 ? lattice->vy : -lattice->vy;
  const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  const double det = ux * vy - uy * vx;
  if (!(lu > 0.0) || !(lv > 0.0) || det == 0.0 || !std::isfinite(det)) return result;
  const int nu = MotifSamplesAlong(lu), nv = MotifSamplesAlong(lv);
  auto corner = [&](size_t p, double& mx, double& my) {
    mx = double(px[p]) - (ux + vx) / 2.0;
    my = double(py[p]) - (uy + vy) / 2.0;
  };
  auto usable = [&](size_t p) {
    if (settings.latticePeaksOnly && !MotifPeakAtLatticePoint(*lattice, px[p], py[p])) return false;
    double mx = 0.0, my = 0.0;
    corner(p, mx, my);
    // The corners of the cell, truncated as the cell test takes them.
    const double x0 = std::trunc(mx), x1 = std::trunc(x0 + ux), x2 = x1 + vx, x3 = x2 - ux;
    const double y0 = std::trunc(my), y1 = std::trunc(y0 + uy), y2 = y1 + vy, y3 = y2 - uy;
    if (std::trunc(std::min({x0, x1, x2, x3})) < 0 || std::trunc(std::max({x0, x1, x2, x3})) >= s.nx - 1) return false;
    if (std::trunc(std::min({y0, y1, y2, y3})) < 0 || std::trunc(std::max({y0, y1, y2, y3})) >= s.ny - 1) return false;
    // And every pixel the samples read inside the image.
    const double ax = (nu - 1.0) / nu * ux, ay = (nu - 1.0) / nu * uy;
    const double bx = (nv - 1.0) / nv * vx, by = (nv - 1.0) / nv * vy;
    const double xs[4] = {mx, mx + ax, mx + bx, mx + ax + bx}, ys[4] = {my, my + ay, my + by, my + ay + by};
    return s.readsInside(*std::min_element(xs, xs + 4), *std::max_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                         *std::max_element(ys, ys + 4));
  };
  auto position = [&](size_t p, int k, int j, double& sx, double& sy) {
    corner(p, sx, sy);
    sx += double(k) / nu * ux + double(j) / nv * vx;
    sy += double(k) / nu * uy + double(j) / nv * vy;
  };
  result.contributions = averageSamples(s, peaks, nu, nv, position, usable, mean, wantSigma ? &deviation : nullptr);
  if (result.contributions == 0) return result;
  std::vector<Value> sigmaCell(deviation.begin(), deviation.end());

  if (settings.resample) {
    const int rw = settings.resampleWidth, rh = settings.resampleHeight;
    if (rw < 1 || rh < 1) return result;
    const float gamma = float(std::acos(std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0)) * 180.0 / M_PI);
    auto resample = [&](const std::vector<Value>& cell) {
      std::vector<Value> out(size_t(rw) * size_t(rh));
      for (int q = 0; q < rh; ++q)
        for (int p = 0; p < rw; ++p)
          out[size_t(q) * size_t(rw) + size_t(p)] =
              periodicSample(cell, nu, nv, double(p) * nu / rw, double(q) * nv / rh);
      return out;
    };
    result.average = imageOf(resample(mean), rw, rh, complex, gamma);
    result.average->SetName("Resampled Average Unit Cell");
    if (!sigmaCell.empty()) {
      result.sigma = imageOf(resample(sigmaCell), rw, rh, complex, gamma);
      result.sigma->SetName("Resampled Sigma Unit Cell");
    }
    return result;
  }

  const int cx = settings.cellsAcross, cy = settings.cellsDown;
  if (cx < 1 || cy < 1) return result;
  const double ax = cx * ux, ay = cx * uy, bx = cy * vx, by = cy * vy;
  const double q0x = std::trunc(-(ax + bx) / 2.0), q0y = std::trunc(-(ay + by) / 2.0);
  const double q1x = std::trunc(q0x + ax), q1y = std::trunc(q0y + ay);
  const double q2x = q1x + bx, q2y = q1y + by, q3x = q2x - ax, q3y = q2y - ay;
  const double minX = std::min({q0x, q1x, q2x, q3x}), maxX = std::max({q0x, q1x, q2x, q3x});
  const double minY = std::min({q0y, q1y, q2y, q3y}), maxY = std::max({q0y, q1y, q2y, q3y});
  const int w = int(maxX - minX + 0.5), h = int(maxY - minY + 0.5);
  if (w < 1 || h < 1) return result;
  auto tile = [&](const std::vector<Value>& cell) {
    std::vector<Value> out(size_t(w) * size_t(h));
    for (int q = 0; q < h; ++q)
      for (int p = 0; p < w; ++p) {
        const double rx = minX + p - q0x, ry = minY + q - q0y;
        double a = (rx * vy - ry * vx) / det, b = (ry * ux - rx * uy) / det;
        a -= std::floor(a);
        b -= std::floor(b);
        out[size_t(q) * size_t(w) + size_t(p)] = periodicSample(cell, nu, nv, a * lu, b * lv);
      }
    return out;
  };
  result.average = imageOf(tile(mean), w, h, complex, 90.0f);
  result.average->SetName(QString::asprintf("%d by %d Average Unit Cells", cx, cy));
  if (!sigmaCell.empty()) {
    result.sigma = imageOf(tile(sigmaCell), w, h, complex, 90.0f);
    result.sigma->SetName(QString::asprintf("%d by %d Sigma Unit Cells", cx, cy));
  }
  return result;
}

namespace {

const char* const kNoContribution =
    "No peak contributed to the average: every peak lies too near the image's border%1. No image was made.";

void peakPositions(TPeakList* list, std::vector<float>& x, std::vector<float>& y) {
  TPeakArray array(list, nullptr);
  x.assign(array.x.begin(), array.x.begin() + std::min<size_t>(array.x.size(), size_t(std::max(array.count, 0))));
  y.assign(array.y.begin(), array.y.begin() + std::min<size_t>(array.y.size(), size_t(std::max(array.count, 0))));
}

// Says why nothing or no deviation image was made; false when nothing was.
bool reportOutcome(const MotifResult& result, const MotifSettings& settings, bool latticeTest) {
  if (result.contributions == 0 || !result.average) {
    PutMessage(QString::fromUtf8(kNoContribution).arg(latticeTest ? " or off the lattice points" : ""));
    return false;
  }
  if (settings.sigma && result.contributions == 1)
    Report("Only one peak contributed to the average: no standard deviation image was made (it needs two)\n");
  return true;
}

void showImage(std::unique_ptr<TImage> image) {
  if (!image) return;
  TImage* shown = image.release();
  shown->Display(nullptr, nullptr);
  if (shown->GetWindow() == nullptr) delete shown;
}

void extract(TImage* image, ExtractMotifRecord* record, bool complexValues, bool complexDeviation) {
  if (image == nullptr || record == nullptr) return;
  if (record->peakList == nullptr || record->peakList->NumberOfPeaks() == 0) {
    PutMessage("Motifs are averaged around the peaks of the image: find its peaks first (no peak list)");
    return;
  }
  const bool unitCells = record->averageMode != 0;
  if (unitCells && record->lattice == nullptr) {
    PutMessage("Unit cells are averaged over a lattice: add a lattice to the image first");
    return;
  }
  MotifSettings settings;
  settings.unitCells = unitCells;
  settings.templateWidth = record->templateWidth;
  settings.templateHeight = record->templateHeight;
  settings.sigma = (!complexValues || complexDeviation) &&
                   (unitCells ? record->calculateSigmaMotif : record->calculateSigmaTemplate);
  settings.latticePeaksOnly = record->useLatticePeaks;
  settings.resample = record->resampleMotif;
  settings.resampleWidth = record->resampleWidth;
  settings.resampleHeight = record->resampleHeight;
  settings.cellsAcross = record->cellsAcross;
  settings.cellsDown = record->cellsDown;
  MotifLattice lattice;
  if (record->lattice) lattice = MotifLatticeOf(*record->lattice);
  std::vector<float> x, y;
  peakPositions(record->peakList, x, y);
  MotifResult result = ComputeMotif(*image, x, y, record->lattice ? &lattice : nullptr, settings);
  if (!reportOutcome(result, settings, settings.latticePeaksOnly && record->lattice)) return;
  showImage(std::move(result.average));
  showImage(std::move(result.sigma));
}

} // namespace

void ExtractMotif(TImage* image, ExtractMotifRecord* record) {
  extract(image, record, image && image->IsComplex(), false);
}

void ExtractComplexMotif(TImage* image, ExtractMotifRecord* record, bool withDeviation) {
  extract(image, record, true, withDeviation);
}

TImage* ExtractAverageMotif(TObjectWindow* window, ExtractMotifRecord* record, TImage* templ) {
  auto* host = dynamic_cast<TImageHost*>(window);
  TImage* image = host ? host->HostedImage() : nullptr;
  TDisplayObjectList* objects = window ? window->GetDisplayList() : nullptr;
  if (image == nullptr || record == nullptr) return nullptr;
  auto* peaks = objects ? dynamic_cast<TPeakList*>(objects->GetObjectOfType(FourCharCode("pkLs"), 0)) : nullptr;
  auto* lattice = objects ? dynamic_cast<TLattice*>(objects->GetObjectOfType(FourCharCode("latt"), 0)) : nullptr;
  if (peaks == nullptr || peaks->NumberOfPeaks() == 0) {
    PutMessage("Motifs are averaged around the peaks of the image: find its peaks first (no peak list)");
    return nullptr;
  }
  if (templ == nullptr && lattice == nullptr) {
    PutMessage("Unit cells are averaged over a lattice: add a lattice to the image first");
    return nullptr;
  }
  MotifSettings settings;
  settings.unitCells = templ == nullptr;
  if (templ) {
    settings.templateWidth = templ->Width();
    settings.templateHeight = templ->Height();
    // With a lattice on the window only the peaks at its points count.
    settings.latticePeaksOnly = lattice != nullptr;
  } else {
    settings.latticePeaksOnly = record->useLatticePeaks;
    settings.resample = record->resampleMotif;
    settings.resampleWidth = record->resampleWidth;
    settings.resampleHeight = record->resampleHeight;
    settings.cellsAcross = record->cellsAcross;
    settings.cellsDown = record->cellsDown;
  }
  MotifLattice geometry;
  if (lattice) geometry = MotifLatticeOf(*lattice);
  std::vector<float> x, y;
  peakPositions(peaks, x, y);
  MotifResult result = ComputeMotif(*image, x, y, lattice ? &geometry : nullptr, settings);
  if (!reportOutcome(result, settings, settings.latticePeaksOnly && lattice)) return nullptr;
  TImage* average = result.average.release();
  if (templ) {
    // The template's calibration and axis angle.
    average->mGamma = templ->mGamma;
    average->mCalibrationX = templ->mCalibrationX;
    average->mCalibrationY = templ->mCalibrationY;
    average->mCalibrationOffset = templ->mCalibrationOffset;
    average->mCalibrationUnit = templ->mCalibrationUnit;
    average->UpdateCalibrationUnitString();
  }
  return average;
}

TImage* ExtractAverageComplexMotif(TObjectWindow* window, ExtractMotifRecord* record, TImage* templ) {
  return ExtractAverageMotif(window, record, templ);
}

namespace {

// Cell (row, column) of a fitted-peak table image.
double tableValue(const TArray& table, int row, int column) {
  return table.data[size_t(row) * size_t(table.width) + size_t(column)];
}

bool fittedPeakTable(TImage* table, const char* what) {
  const TArray* a = table ? table->GetArray() : nullptr;
  if (a == nullptr || a->isComplex || a->width < 8 || a->height < 1) {
    PutMessage(QString::fromUtf8(what) + ": the table of fitted peaks has no rows of eight columns");
    return false;
  }
  return true;
}

} // namespace

TImage* FindAverageFittedPeakMotif(TImage* image, TImage* table, TLattice* lattice) {
  if (image == nullptr || !fittedPeakTable(table, "Average fitted peak")) return nullptr;
  int size = 36;
  if (lattice) {
    const double lu = std::hypot(lattice->u.x, lattice->u.y), lv = std::hypot(lattice->v.x, lattice->v.y);
    size = 2 * inear(std::min(lu, lv) / 2.0 * Psizer);
  }
  if (size < 1) {
    PutMessage("Average fitted peak: the lattice is too small for a peak cut-out");
    return nullptr;
  }
  const TArray& t = *table->GetArray();
  std::vector<double> sum(size_t(size) * size_t(size), 0.0);
  int n = 0;
  for (int r = 0; r < t.height; ++r) {
    if (!(tableValue(t, r, 7) < 2.0)) continue;
    std::unique_ptr<TImage> cut(image->Extract(float(tableValue(t, r, 2)), float(tableValue(t, r, 3)), size, size));
    if (!cut || cut->IsComplex()) continue;
    const float* d = cut->GetArray()->data;
    for (size_t k = 0; k < sum.size(); ++k) sum[k] += d[k];
    ++n;
  }
  if (n == 0) {
    PutMessage("Average fitted peak: no fitted peak with chi-square below 2 lies far enough inside the image. No "
               "image was made.");
    return nullptr;
  }
  std::vector<float> f(sum.size());
  for (size_t k = 0; k < sum.size(); ++k) f[k] = float(sum[k] / n);
  return new TImage(size, size, f.data(), 90.0f, FloatData);
}

TImage* CreateFittedPeaks(TImage* image, TImage* table, float threshold) {
  if (image == nullptr || !fittedPeakTable(table, "Fitted peaks")) return nullptr;
  const TArray& t = *table->GetArray();
  std::vector<int> rows;
  for (int r = 0; r < t.height; ++r)
    if (t.height == 1 || double(threshold) > tableValue(t, r, 7)) rows.push_back(r);
  if (rows.empty()) {
    PutMessage("Fitted peaks: no fitted peak has a chi-square below the threshold. No image was made.");
    return nullptr;
  }
  double b = 0.0;
  for (int r : rows) b += tableValue(t, r, 6);
  b /= double(rows.size());
  const int w = image->Width(), h = image->Height();
  std::vector<float> pixels(size_t(w) * size_t(h), float(b));
  for (int r : rows) {
    const double x = tableValue(t, r, 2), y = tableValue(t, r, 3), a = tableValue(t, r, 4), sigma = tableValue(t, r, 5),
                 g = tableValue(t, r, 6);
    const int j0 = std::max(0, inear(y - 2.0 * sigma)), j1 = std::min(h - 1, inear(y + 2.0 * sigma));
    const int k0 = std::max(0, inear(x - 2.0 * sigma)), k1 = std::min(w - 1, inear(x + 2.0 * sigma));
    for (int j = j0; j <= j1; ++j)
      for (int k = k0; k <= k1; ++k) {
        const double r2 = (k - x) * (k - x) + (j - y) * (j - y);
        if (r2 > 4.0 * sigma * sigma) continue;
        pixels[size_t(j) * size_t(w) + size_t(k)] += float(std::max(0.0, a * std::exp(-r2 / (sigma * sigma)) + g - b));
      }
  }
  for (float& p : pixels) p = std::max(p, 0.0f);
  auto* result = new TImage(w, h, pixels.data(), 90.0f, FloatData);
  result->mContrast = 1.0f;
  result->mBrightness = 0.5f;
  return result;
}
