#include "image/Peak3DTools.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak3D.h"
#include "image/TSelection.h"

namespace peak3d_tools_detail {

// The real part of voxel (x, y, z).
float VoxelValue(const TArray3D& a, int x, int y, int z) {
  return a.data[(x + int64_t(a.nx) * (y + int64_t(a.ny) * z)) * (a.isComplex ? 2 : 1)];
}

// The peaks of a list in list order (index 0, the oldest, first).
std::vector<TPeak3D*> PeaksOf(TListArray<TPeak3D>* list) {
  std::vector<TPeak3D*> peaks;
  peaks.reserve(size_t(list->count));
  for (int i = 0; i < list->count; ++i)
    if (TPeak3D* p = list->GetObject(i)) peaks.push_back(p);
  return peaks;
}

// Empties the list and fills it with copies of the peaks, in their order.
void Refill(TListArray<TPeak3D>* list, const std::vector<TPeak3D>& peaks) {
  while (list->count > 0) list->DeleteObjectAtIndex(int(list->count - 1));
  for (const TPeak3D& p : peaks) list->AddObject(new TPeak3D(p));
  list->selectedIndex = -1;
}

}  // namespace peak3d_tools_detail

void RemovePeaksOutsideSelection(TListArray<TPeak3D>* peaks, TSelection* selection) {
  using namespace peak3d_tools_detail;
  if (peaks == nullptr || selection == nullptr) return;
  const FRect& r = selection->selectionRect;
  std::vector<TPeak3D> kept;
  for (TPeak3D* p : PeaksOf(peaks))
    if (p->x >= r.left && p->x <= r.right && p->y >= r.top && p->y <= r.bottom) kept.push_back(*p);
  Refill(peaks, kept);
}

TImage* ExtractPeakMotif(TImage3D* volume, float size) {
  using namespace peak3d_tools_detail;
  if (volume == nullptr || volume->array == nullptr || volume->peaks == nullptr) return nullptr;
  const TArray3D& a = *volume->array;
  const float calibration = volume->calibrationUnit == 2 ? volume->samplingX * 10.0f : volume->samplingX;
  if (!(calibration > 0.0f) || !std::isfinite(size / calibration)) return nullptr;
  const int b = inear(size / calibration);
  if (b < 0 || b > std::max(a.nx, a.ny)) return nullptr;
  const int s = b % 2 == 1 ? b : b + 1;
  const int half = b / 2;
  auto sum = std::make_unique<TImage>(s, s, FloatData, nullptr, 90.0f);
  float* motif = sum->GetArray()->data;
  int used = 0;
  for (TPeak3D* p : PeaksOf(volume->peaks)) {
    const int px = inear(p->x), py = inear(p->y), pz = inear(p->z);
    const int x0 = px - half, y0 = py - half;
    if (x0 < 0 || x0 + s >= a.nx || y0 < 0 || y0 + s >= a.ny || pz < 0 || pz >= a.nz) continue;
    for (int j = 0; j < s; ++j)
      for (int i = 0; i < s; ++i) motif[j * s + i] += VoxelValue(a, x0 + i, y0 + j, pz);
    ++used;
  }
  if (used > 0) {
    for (int k = 0; k < s * s; ++k) motif[k] /= float(used);
    sum->GetArray()->InvalidateStatistics();
  }
  return sum.release();
}

void ThresholdPeaksUsingPeakMotif(TImage3D* volume, TImage* motif, float threshold) {
  using namespace peak3d_tools_detail;
  if (volume == nullptr || volume->array == nullptr || volume->peaks == nullptr) return;
  if (motif == nullptr || motif->GetArray() == nullptr || motif->GetArray()->data == nullptr) return;
  const TArray& m = *motif->GetArray();
  if (m.isComplex) {
    PutMessage("The peak motif must be a real image");
    return;
  }
  if (m.height < m.width) {
    PutMessage("The peak motif must have at least as many rows as columns");
    return;
  }
  const int a = m.width;
  // The motif without its mean, and its length.
  std::vector<double> free(m.data, m.data + m.count);
  double mean = 0.0;
  for (double value : free) mean += value;
  mean /= double(free.size());
  double length = 0.0;
  for (double& value : free) {
    value -= mean;
    length += value * value;
  }
  length = std::sqrt(length);

  const TArray3D& vol = *volume->array;
  auto kept = std::make_unique<TListArray<TPeak3D>>();
  for (TPeak3D* p : PeaksOf(volume->peaks)) {
    const int px = inear(p->x), py = inear(p->y), pz = inear(p->z);
    const int x0 = px - (a - 1) / 2, y0 = py - (a - 1) / 2;
    if (x0 < 0 || x0 + a >= vol.nx || y0 < 0 || y0 + a >= vol.ny || pz < 0 || pz >= vol.nz) continue;
    double squares = 0.0, product = 0.0;
    for (int j = 0; j < a; ++j)
      for (int i = 0; i < a; ++i) {
        const double voxel = VoxelValue(vol, x0 + i, y0 + j, pz);
        squares += voxel * voxel;
        product += free[size_t(j) * size_t(a) + size_t(i)] * voxel;
      }
    const float score = float(product / (std::sqrt(squares) * length));
    // A score that is not a number counts as below.
    if (score >= threshold) kept->AddObject(new TPeak3D(*p));
  }
  volume->SetPeakList(kept.release());
}

void SortPeaks(TListArray<TPeak3D>* peaks) {
  using namespace peak3d_tools_detail;
  if (peaks == nullptr || peaks->count < 2) return;
  std::vector<TPeak3D> sorted;
  for (TPeak3D* p : PeaksOf(peaks)) sorted.push_back(*p);
  std::stable_sort(sorted.begin(), sorted.end(), [](const TPeak3D& a, const TPeak3D& b) { return a.value > b.value; });
  Refill(peaks, sorted);
}

bool HistogramOfValues(const std::vector<float>& values, float low, float high, int bins,
                       std::vector<float>& abscissae, std::vector<float>& counts) {
  abscissae.clear();
  counts.clear();
  if (values.empty()) return false;
  TImage samples(int(values.size()), 1, nullptr, 90.0f, FloatData);
  std::copy(values.begin(), values.end(), samples.GetArray()->data);
  std::unique_ptr<TImage> histogram(samples.Histogram(bins, low, high));
  if (!histogram) return false;
  const TArray& h = *histogram->GetArray();
  const double width = (double(high) - low) / (bins - 1);
  for (int i = 0; i < h.width; ++i) {
    abscissae.push_back(float(low + (i + 0.5) * width));
    counts.push_back(h.data[i]);
  }
  return true;
}
