#include "analysis/reconstruction/AberrationSolver.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/numeric/Abort.h"
#include "core/progress/RunningCalculations.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "core/linalg/Kaczmarz.h"
#include "core/linalg/Matrix.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"

namespace {

// A copy of a peak list in the same order (the list's own copy reverses it).
TPeakList* orderedCopy(const TPeakList* source) {
  TPeakList reversed(const_cast<TPeakList*>(source));
  return new TPeakList(&reversed);
}

// Rounded to the nearest integer, halves away from zero.
int roundedDistance(float d) { return int(std::lround(d)); }

} // namespace

TAberrationSolver::TAberrationSolver(const TImage* image, const TPeakList* peaks, const TRect& region) : mRegion(region) {
  if (mRegion.left >= mRegion.right) {
    mWork = std::make_unique<TImage>(*image, nullptr);
    mRegion = TRect(0, 0, mWork->Width(), mWork->Height());
  } else {
    mWork = std::make_unique<TImage>(image, &mRegion);
  }
  if (peaks) mAccepted.reset(orderedCopy(peaks));
}

TAberrationSolver::~TAberrationSolver() = default;

bool TAberrationSolver::isComplex() const { return mWork->GetArray()->isComplex; }

void TAberrationSolver::setPeaks(const TPeakList* peaks) { mAccepted.reset(peaks ? orderedCopy(peaks) : nullptr); }

void TAberrationSolver::setWave(const TImage& wave) { *mWork = wave; }

double TAberrationSolver::designMatrixBytes(int width, int height, int unknowns) {
  return double(width) * double(height) * double(unknowns) * double(sizeof(double));
}

bool TAberrationSolver::fitsInMemory(double bytes) {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return true;
  return bytes <= 0.25 * double(pages) * double(pageSize);
}

bool TAberrationSolver::generateDistanceMatrix(const QList<TPeakType>& types) {
  TakeBackAStopFromBeforeTheWork();
  if (!mAccepted) {
    PutMessage("There is no peak list associated with the image");
    return false;
  }
  const int W = mWork->Width(), H = mWork->Height(), R = maxDistance;
  if (R < 1) {
    PutMessage("The Max Distance must be at least one pixel");
    return false;
  }
  const int typeCount = types.isEmpty() ? 1 : int(types.size());
  const int unknowns = typeCount * (R + 1) + 1;
  // The model is dense: refuse it before it is allocated (and copied by the solver).
  const double modelBytes = 2.0 * designMatrixBytes(W, H, unknowns);
  if (!fitsInMemory(modelBytes)) {
    const int64_t asked = modelBytes < 9e18 ? int64_t(modelBytes) : 0;
    PutMessage(OutOfMemoryText(QStringLiteral("solving for the aberrations"), asked));
    return false;
  }
  mSites.clear();
  auto accepted = std::make_unique<TPeakList>();
  for (int i = 0; i < mAccepted->NumberOfPeaks(); ++i) {
    TPeak* p = mAccepted->GetPeak(i);
    // Also drops a peak without a finite position.
    if (!(p->x >= -R && p->x <= W + R && p->y >= -R && p->y <= H + R)) continue;
    int type = 0;
    if (!types.isEmpty()) {
      const auto t = std::find_if(types.begin(), types.end(), [&](const TPeakType& k) { return k.contains(p->value); });
      if (t == types.end()) continue;
      type = t->index;
    }
    if (type < 0 || type >= typeCount) continue;
    mSites.push_back(PeakSite{float(p->x), float(p->y), p->value, type});
    accepted->AddPeak(*p);
  }
  // AddPeak puts each peak at the front; the list's copy reverses them back.
  mAccepted.reset(new TPeakList(accepted.get()));
  mTypeCount = typeCount;
  mModelDistance = R;
  dropSolution();
  mDesign = std::make_unique<Matrix>(W * H, unknowns, ColumnMajor, Matrix::UnsetValues{});
  fillDesignMatrix(W, H, R);
  return true;
}

void TAberrationSolver::fillDesignMatrix(int W, int H, int R) {
  Matrix& A = *mDesign;
  const int64_t m = int64_t(W) * H;
  // Bands of pixel rows in parallel. A band writes only the matrix rows of
  // its own pixels, and is the first to write them: it clears them in every
  // column (the background's column to ones), then marks each site's disc
  // within the band.
  auto fillRows = [&](const std::pair<int, int>& band) {
    const int64_t first = int64_t(band.first) * W, last = int64_t(band.second) * W;
    for (int c = 0; c < A.cols; ++c) std::fill(A.data + c * m + first, A.data + c * m + last, c == 0 ? 1.0 : 0.0);
    for (const PeakSite& s : mSites) {
      const int y0 = std::max(band.first, int(std::ceil(s.y - float(R)))),
                y1 = std::min(band.second - 1, int(std::floor(s.y + float(R))));
      const int x0 = std::max(0, int(std::ceil(s.x - float(R)))), x1 = std::min(W - 1, int(std::floor(s.x + float(R))));
      double* column = A.data + (1 + int64_t(s.type) * (R + 1)) * m;
      for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px) {
          const float dx = float(px) - s.x, dy = float(py) - s.y;
          const float q = dx * dx + dy * dy;
          if (q >= float(R) * float(R)) continue;
          const float d = std::sqrt(q);
          // The nearest integer, halves up, as roundedDistance (exact in double).
          if (d < float(R)) column[int64_t(double(d) + 0.5) * m + int64_t(py) * W + px] = 1.0;
        }
    }
  };
  const int threads = std::max(1, EngineThreadCount());
  const int bandRows = std::max(1, H / (4 * threads));
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < H; y += bandRows) bands.emplace_back(y, std::min(H, y + bandRows));
  RunForEachIndex(int(bands.size()), [&](int b) { fillRows(bands[size_t(b)]); });
}

void TAberrationSolver::dropSolution() {
  mProfiles.clear();
  mShapes.clear();
  mSolutionRe.clear();
  mSolutionIm.clear();
  mBackground = {0.0f, 0.0f};
}

double TAberrationSolver::profileValue(const std::vector<double>& x, int type, int distance) const {
  return x[size_t(1 + type * (mModelDistance + 1) + distance)];
}

TImage* TAberrationSolver::shapeFrom(const std::vector<double>& x, int type) const {
  const int R = mModelDistance;
  std::vector<std::vector<double>> rows(size_t(2 * R), std::vector<double>(size_t(2 * R), 0.0));
  for (int i = 0; i < 2 * R; ++i)
    for (int j = 0; j < 2 * R; ++j) {
      const float di = float(i - R), dj = float(j - R);
      const int d = roundedDistance(std::sqrt(dj * dj + di * di));
      if (d < R - 1) rows[size_t(i)][size_t(j)] = profileValue(x, type, d);
    }
  auto* image = new TImage(rows);
  image->mCalibrationX = image->mCalibrationY = mWork->mCalibrationX;
  image->mCalibrationUnit = mWork->mCalibrationUnit;
  image->mPhysicalWidth = image->mPhysicalHeight = float(2 * R) * mWork->mCalibrationX;
  image->UpdateCalibrationUnitString();
  return image;
}

TImage* TAberrationSolver::generateShapeFunction(int type) const {
  if (mSolutionRe.empty() || type < 0 || type >= mTypeCount) return nullptr;
  return shapeFrom(mSolutionRe, type);
}

bool TAberrationSolver::solveAXequalB() {
  TakeBackAStopFromBeforeTheWork();
  dropSolution();
  if (!mDesign) return false;
  const int W = mWork->Width(), H = mWork->Height(), R = mModelDistance;
  const TArray& a = *mWork->GetArray();
  const size_t pixels = size_t(W) * size_t(H);
  std::vector<double> b(pixels);
  auto solve = [&](std::vector<double>& x, bool imaginary) {
    for (size_t i = 0; i < pixels; ++i)
      b[i] = a.isComplex ? double(imaginary ? a.ComplexData()[i].im : a.ComplexData()[i].re) : double(a.data[i]);
    x.assign(size_t(mDesign->cols), 0.0);
    solveAxEqualsBDense(mDesign.get(), x.data(), b.data());
    ProcessEngineEvents();
    return !gAbort;
  };
  if (!solve(mSolutionRe, false)) {
    dropSolution();
    return false;
  }
  if (a.isComplex && !solve(mSolutionIm, true)) {
    dropSolution();
    return false;
  }
  mBackground = {float(mSolutionRe[0]), a.isComplex ? float(mSolutionIm[0]) : 0.0f};
  mProfiles.assign(size_t(mTypeCount), std::vector<std::complex<float>>(size_t(R)));
  for (int t = 0; t < mTypeCount; ++t) {
    for (int d = 0; d < R; ++d)
      mProfiles[size_t(t)][size_t(d)] = {float(profileValue(mSolutionRe, t, d)),
                                         a.isComplex ? float(profileValue(mSolutionIm, t, d)) : 0.0f};
    std::unique_ptr<TImage> re(shapeFrom(mSolutionRe, t));
    if (a.isComplex) {
      std::unique_ptr<TImage> im(shapeFrom(mSolutionIm, t));
      mShapes.emplace_back(std::make_unique<TImage>(*re, *im));
      mShapes.back()->mCalibrationX = mShapes.back()->mCalibrationY = re->mCalibrationX;
      mShapes.back()->mCalibrationUnit = re->mCalibrationUnit;
      mShapes.back()->mPhysicalWidth = mShapes.back()->mPhysicalHeight = re->mPhysicalWidth;
      mShapes.back()->UpdateCalibrationUnitString();
    } else {
      mShapes.emplace_back(std::move(re));
    }
  }
  if (gAbort) {
    dropSolution();
    return false;
  }
  return true;
}

bool TAberrationSolver::generateSymmetrizedMotif() {
  const int W = mWork->Width(), H = mWork->Height(), R = mModelDistance;
  std::vector<float> values(size_t(W) * size_t(H) * 2, 0.0f);
  if (!mProfiles.empty()) {
    for (int i = 0; i < H; ++i)
      for (int j = 0; j < W; ++j) {
        std::complex<float> sum{0.0f, 0.0f};
        for (const PeakSite& s : mSites) {
          const float dx = float(j) - s.x, dy = float(i) - s.y;
          const float d = std::sqrt(dx * dx + dy * dy);
          const int l = int(d);
          if (l >= R - 1) continue;
          const float f = d - float(l);
          const auto& P = mProfiles[size_t(s.type)];
          sum += (1.0f - f) * P[size_t(l)] + f * P[size_t(l + 1)];
        }
        const size_t k = size_t(i) * size_t(W) + size_t(j);
        values[2 * k] = sum.real();
        values[2 * k + 1] = sum.imag();
      }
  }
  for (size_t k = 0; k < size_t(W) * size_t(H); ++k) {
    values[2 * k] += mBackground.real();
    values[2 * k + 1] += mBackground.imag();
  }
  mMotif = std::make_unique<TImage>(W, H, values.data(), 90.0f, ComplexFloatData);
  mMotif->mCalibrationX = mMotif->mCalibrationY = mWork->mCalibrationX;
  mMotif->mPhysicalWidth = float(W) * mWork->mCalibrationX;
  mMotif->mPhysicalHeight = float(H) * mWork->mCalibrationX;
  mMotif->mCalibrationUnit = mWork->mCalibrationUnit;
  mMotif->UpdateCalibrationUnitString();
  mMotif->GetArray()->InvalidateStatistics();
  return true;
}
