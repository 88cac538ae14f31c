#include "analysis/propagation/ColumnPropagationOutputs.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "analysis/propagation/ColumnPropagation.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/ImagePalette.h"
#include "image/TImage.h"

namespace {

// The position of column i: the peak list's, or column 0 of its values.
void PositionOf(const TColumnPropagation& state, int i, double& x, double& y) {
  if (i < int(state.Positions().size())) {
    x = state.Positions()[size_t(i)].x, y = state.Positions()[size_t(i)].y;
  } else {
    x = state.Real(i, 0), y = state.Imag(i, 0);
  }
}

bool HasFittedData(const TColumnPropagation& state) {
  const size_t n = size_t(state.NumPeaks());
  return n > 0 && state.mCircles.size() == n && state.mOppositePoints.size() == n && state.mFocusOffsets.size() == n;
}

} // namespace

QString FittedDataText(const TColumnPropagation& state) {
  const int n = state.NumPeaks();
  QString text = QString::asprintf("Fitted Data for %d number of peaks and %d focus values\n", n, state.NumFocusValues());
  text += QString::asprintf("Common Point\t%f\t%f\n", state.mCommonPoint.x, state.mCommonPoint.y);
  text += QStringLiteral("image-x\timage-y\tOrigin-x\tOrigin-y\tRadius  \tIntersect-x\tIntersect-y\tFocus Offset\n");
  for (int i = 0; i < n && HasFittedData(state); ++i) {
    const FittedCircleRecord& c = state.mCircles[size_t(i)];
    const ComplexPlanePoint& o = state.mOppositePoints[size_t(i)];
    text += QString::asprintf("%4d\t%4d\t%f\t%f\t%f\t%f\t%f\t%f\n", inear(state.Real(i, 0)), inear(state.Imag(i, 0)),
                              c.centerX, c.centerY, c.radius, double(float(o.x)), double(float(o.y)),
                              double(state.mFocusOffsets[size_t(i)]));
  }
  return text;
}

bool SaveFittedData(const TColumnPropagation& state, const QString& path) {
  if (!HasFittedData(state)) {
    PutMessage("Find the focus variation first: there are no circles, opposite points and focus offsets to save");
    return false;
  }
  QSaveFile file(path);
  const QByteArray text = FittedDataText(state).toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    PutMessage(QStringLiteral("Error writing %1").arg(QFileInfo(path).fileName()));
    return false;
  }
  return true;
}

bool RadiusHistogram(const TColumnPropagation& state, std::vector<float>& abscissae, std::vector<float>& counts) {
  abscissae.clear();
  counts.clear();
  const int n = state.NumPeaks();
  if (n <= 9) PutMessage("Number of peaks must be greater than 5");
  if (state.mCircles.empty()) return false;
  float rmin = 1e20f, rmax = -1e20f;
  for (const FittedCircleRecord& c : state.mCircles) rmin = std::min(rmin, c.radius), rmax = std::max(rmax, c.radius);
  if (!(rmax > rmin)) {
    abscissae.push_back(rmin);
    counts.push_back(float(state.mCircles.size()));
    return true;
  }
  const int m = std::max(10, n / 10);
  const float w = (rmax - rmin) / float(m - 1);
  counts.assign(size_t(m) + 1, 0.0f);
  for (const FittedCircleRecord& c : state.mCircles) {
    if (!(c.radius >= rmin && c.radius <= rmax)) continue;
    const int bin = int((c.radius - rmin) / w);
    if (bin <= m) counts[size_t(bin)] += 1.0f;
  }
  for (int j = 0; j <= m; ++j) abscissae.push_back(rmin - 0.5f * w + float(j) * w);
  return true;
}

TImage* FocusPlate(const TColumnPropagation& state, int width, int height) {
  const int n = state.NumPeaks();
  if (width <= 0 || height <= 0 || n == 0 || state.mFocusOffsets.size() != size_t(n)) return nullptr;
  auto* plate = new TImage(width, height, nullptr, 90.0f, FloatData);
  float* pixels = plate->GetArray()->data;
  std::fill(pixels, pixels + size_t(width) * size_t(height), 0.0f);
  const bool peakWindow = state.Kind() == PropagationWindowKind::Peaks;
  const float e = 0.5f / state.mSampling;
  const int r = peakWindow ? inear(e) : int(e);
  const auto [lo, hi] = std::minmax_element(state.mFocusOffsets.begin(), state.mFocusOffsets.end());
  const float raise = peakWindow ? *lo + 0.2f * (*hi - *lo) : 0.0f;
  for (int i = 0; i < n; ++i) {
    double x = 0.0, y = 0.0;
    PositionOf(state, i, x, y);
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        if (float(dx * dx + dy * dy) > e * e) continue;
        const int px = inear(x + dx), py = inear(y + dy);
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        pixels[size_t(py) * size_t(width) + size_t(px)] = state.mFocusOffsets[size_t(i)] + raise;
      }
  }
  plate->GetArray()->InvalidateStatistics();
  plate->SetName("Focus Plate");
  SetBlackBodyPalette(plate);
  return plate;
}

ExportedCircles ExportCircles(const TColumnPropagation& state, int selectedPeak) {
  ExportedCircles out;
  const int n = state.NumPeaks(), f = state.NumFocusValues();
  if (n == 0 || state.mCircles.size() != size_t(n)) return out;
  std::vector<int> rows;
  const bool one = (selectedPeak >= 0 && selectedPeak < n) || state.mUseMeanValues;
  if (one) rows = {selectedPeak >= 0 && selectedPeak < n ? selectedPeak : 0};
  else
    for (int i = 0; i < n; ++i) rows.push_back(i);
  std::vector<float> values(2 * size_t(f) * rows.size());
  for (size_t r = 0; r < rows.size(); ++r)
    for (int k = 0; k < f; ++k) {
      values[2 * (r * size_t(f) + size_t(k))] = state.Real(rows[r], k + 1);
      values[2 * (r * size_t(f) + size_t(k)) + 1] = state.Imag(rows[r], k + 1);
    }
  out.values = std::make_unique<TImage>(f, int(rows.size()), values.data(), 90.0f, ComplexFloatData);
  out.values->SetName(one ? "Propagated Circle" : "Propagated Circles");
  float left = 1e20f, right = -1e20f, bottom = 1e20f, top = -1e20f;
  for (int i : rows) {
    const FittedCircleRecord& c = state.mCircles[size_t(i)];
    out.circles.push_back(c);
    left = std::min(left, c.centerX - c.radius), right = std::max(right, c.centerX + c.radius);
    bottom = std::min(bottom, c.centerY - c.radius), top = std::max(top, c.centerY + c.radius);
  }
  const float w = right - left, h = top - bottom;
  out.left = left - 0.1f * w, out.right = right + 0.1f * w;
  out.bottom = bottom - 0.1f * h, out.top = top + 0.1f * h;
  return out;
}
