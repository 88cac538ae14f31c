#include "analysis/crystallography/StackPhaseAlignment.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "analysis/crystallography/TDiffractionPeaks.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/peaks/TLattice.h"
#include "core/linalg/Kaczmarz.h"
#include "core/linalg/Matrix.h"

namespace {

struct Reflection {
  int h, k;
  double amplitude, phase;
};

void Log(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  Report(line);
}

double Amplitude(const TArray& store, int h, int k) { return *const_cast<TArray&>(store).GetRealHK(h, k); }
double Phase(const TArray& store, int h, int k) { return *const_cast<TArray&>(store).GetImagHK(h, k); }

// One reflection of each Friedel pair with a positive amplitude, strongest
// first (a stable Shell sort: equal amplitudes keep their scan order).
std::vector<Reflection> ReflectionsOf(const TArray& store) {
  std::vector<Reflection> list;
  const int W = store.width, H = store.height;
  if (H < 4) return list;
  for (int k = 0; k <= H / 2 - 2; ++k)
    for (int h = k == 0 ? 1 : 1 - W / 2; h <= W / 2 - 2; ++h)
      if (Amplitude(store, h, k) > 0.0) list.push_back({h, k, Amplitude(store, h, k), Phase(store, h, k)});
  const int n = int(list.size());
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && list[size_t(j)].amplitude < list[size_t(j + gap)].amplitude; j -= gap)
        std::swap(list[size_t(j)], list[size_t(j + gap)]);
  return list;
}

} // namespace

std::unique_ptr<TImage> MaskedTransform(const TImage& image) {
  auto transform = std::make_unique<TImage>(image);
  const double mean = transform->GetArray()->Mean(nullptr);
  transform->mMean = mean;
  transform->Mask(1, 0, 0);
  transform->FFT();
  *transform->GetArray()->GetRealHK(0, 0) = 0.0f;
  if (transform->GetArray()->isComplex) *transform->GetArray()->GetImagHK(0, 0) = 0.0f;
  return transform;
}

double WrapPhaseStep(double step) {
  if (std::fabs(step) > kPi) return step > 0.0 ? step - 2.0 * kPi : step + 2.0 * kPi;
  return step;
}

StackPhaseAlignment AlignByFourierPhases(int count, const std::function<std::unique_ptr<TImage>(int)>& transformOf,
                                         TLattice* lattice, PhaseAlignmentPeaks peaks, bool details) {
  StackPhaseAlignment result;
  if (count < 1 || !lattice) {
    result.refusal = QStringLiteral("There is no image to align");
    return result;
  }
  std::unique_ptr<TImage> first = transformOf(0);
  if (!first) {
    result.refusal = QStringLiteral("The first image could not be read");
    return result;
  }
  std::vector<Reflection> list;
  double ux, uy, vx, vy, reference10 = 0.0, reference01 = 0.0;
  int N = first->Width();
  {
    TDiffractionPeaks set(first.get(), lattice, false);
    if (!set.reflections) {
      result.refusal = QStringLiteral("The first image has no lattice reflections to align by");
      return result;
    }
    const TArray& store = *set.reflections;
    list = ReflectionsOf(store);
    if (peaks == PhaseAlignmentPeaks::Strongest && list.size() >= 10) list.resize(list.size() - list.size() / 2);
    ux = set.lattice->u.x, uy = set.lattice->u.y, vx = set.lattice->v.x, vy = set.lattice->v.y;
    if (details) {
      Log("// Reflections found --------------------------\n");
      for (const Reflection& r : list)
        Log(" h = %d , k = %d, amplitude = %.4f, phase = %.4f\n", r.h, r.k, r.amplitude, r.phase);
      Log("\n\n");
      const struct {
        const char* name;
        int h, k;
        double gx, gy;
      } basis[4] = {{"[1,0]", 1, 0, ux, uy}, {"[0,1]", 0, 1, vx, vy}, {"[1,1]", 1, 1, ux + vx, uy + vy},
                    {"[-1,1]", -1, 1, vx - ux, vy - uy}};
      for (const auto& b : basis) {
        Log("Reflection %s: Gx = %.2f ,Gy = %.2f\n", b.name, b.gx, b.gy);
        Log("Reflection %s: Amplitude = %.2f ,Phase = %.4f\n\n", b.name, Amplitude(store, b.h, b.k),
            Phase(store, b.h, b.k));
      }
    }
    if (list.empty()) {
      result.refusal = QStringLiteral("The first image has no lattice reflection of positive amplitude to align by");
      return result;
    }
    if (peaks == PhaseAlignmentPeaks::Basis && !(Amplitude(store, 1, 0) > 0.0 && Amplitude(store, 0, 1) > 0.0)) {
      result.refusal = QStringLiteral("The first image lacks the reflection [1,0] or [0,1] to align by");
      return result;
    }
    reference10 = Phase(store, 1, 0);
    reference01 = Phase(store, 0, 1);
  }
  first.reset();

  const double K1 = N / (2.0 * kPi), det = ux * vy - uy * vx, K2 = N / (2.0 * kPi * det);
  const size_t n = list.size();
  std::vector<double> reference(n), rowX(n), rowY(n);
  std::vector<char> present(n, 1);
  for (size_t j = 0; j < n; ++j) {
    reference[j] = list[j].phase;
    rowX[j] = list[j].h * ux + list[j].k * vx;
    rowY[j] = list[j].h * uy + list[j].k * vy;
  }
  bool basisPresent = true;
  std::vector<double> sx(size_t(count), 0.0), sy(size_t(count), 0.0);
  for (int i = 1; i < count; ++i) {
    if (details) Log("******** \nImage %d: \n********\n", i);
    std::unique_ptr<TImage> image = transformOf(i);
    TDiffractionPeaks set(image.get(), lattice, false);
    if (!set.reflections) {
      Log("Image %d has no lattice reflections: taken as not shifted\n", i);
      continue;
    }
    const TArray& store = *set.reflections;
    double dx = 0.0, dy = 0.0;
    if (peaks == PhaseAlignmentPeaks::Basis) {
      const double a10 = Amplitude(store, 1, 0), a01 = Amplitude(store, 0, 1);
      const double p10 = Phase(store, 1, 0), p01 = Phase(store, 0, 1);
      if (details) {
        Log("Reflection [1,0]: Amplitude = %.2f ,Phase = %.4f\n", a10, p10);
        Log("Reflection [0,1]: Amplitude = %.2f ,Phase = %.4f\n", a01, p01);
      }
      const bool measured = a10 > 0.0 && a01 > 0.0;
      if (measured && basisPresent) {
        const double d10 = WrapPhaseStep(p10 - reference10), d01 = WrapPhaseStep(p01 - reference01);
        dx = (vy * d10 - uy * d01) * K2;
        dy = (ux * d01 - vx * d10) * K2;
        if (details) Log("dPhase[1,0] = %.4f, dPhase[0,1] = %.4f, Shift = %.2f ,  %.2f\n", d10, d01, dx, dy);
      } else {
        Log("Image %d: [1,0] or [0,1] not measured here or in the image before: taken as not shifted\n", i);
      }
      if (a10 > 0.0) reference10 = p10;
      if (a01 > 0.0) reference01 = p01;
      basisPresent = measured;
    } else {
      std::vector<size_t> rows;
      std::vector<double> rhs;
      for (size_t j = 0; j < n; ++j) {
        const double a = Amplitude(store, list[j].h, list[j].k), p = Phase(store, list[j].h, list[j].k);
        const bool measured = a > 0.0;
        if (measured && present[j]) {
          const double step = WrapPhaseStep(p - reference[j]);
          rows.push_back(j);
          rhs.push_back(K1 * step);
          if (details) Log("dPhase[%d,%d] = %.4f\n", list[j].h, list[j].k, step);
        }
        if (measured) reference[j] = p;
        present[j] = measured;
      }
      // Two rows that span the plane at least.
      double sxx = 0.0, syy = 0.0, sxy = 0.0;
      for (size_t j : rows) sxx += rowX[j] * rowX[j], syy += rowY[j] * rowY[j], sxy += rowX[j] * rowY[j];
      const bool solvable = rows.size() >= 2 && sxx * syy - sxy * sxy > 1e-9 * (sxx * syy + 1e-300);
      if (solvable) {
        Matrix A(int(rows.size()), 2, ColumnMajor, false);
        for (size_t r = 0; r < rows.size(); ++r) {
          A.at(int(r), 0) = rowX[rows[r]];
          A.at(int(r), 1) = rowY[rows[r]];
        }
        double x[2] = {0.0, 0.0};
        solveAxEqualsBDense(&A, x, rhs.data());
        dx = x[0], dy = x[1];
        if (details) Log("solveAxEqualsBDense:  dx = %.2f , dy =  %.2f\n\n", dx, dy);
      } else {
        Log("Image %d: fewer than two independent reflections measured here and in the image before: taken as "
            "not shifted\n",
            i);
      }
    }
    sx[size_t(i)] = sx[size_t(i - 1)] + dx;
    sy[size_t(i)] = sy[size_t(i - 1)] + dy;
  }
  result.shiftX = std::move(sx);
  result.shiftY = std::move(sy);
  return result;
}

std::unique_ptr<TImageStack> AlignedStack(TImageStack& source, const StackPhaseAlignment& alignment) {
  auto stack = std::make_unique<TImageStack>();
  const int count = source.NumberOfImages();
  try {
    for (int i = 0; i < count; ++i) {
      // A stack in its file hands out one cached image: copy it before the next.
      const TImage* image = source.GetImage(i);
      if (!image) break;
      auto* copy = new TImage(*image);
      if (i > 0 && size_t(i) < alignment.shiftX.size()) {
        const double x = alignment.shiftX[size_t(i)], y = alignment.shiftY[size_t(i)];
        Log("Shifting Image %d by (%.3f, %.3f)\n", i, -x, -y);
        if (std::fabs(x) > 0.01 || std::fabs(y) > 0.01) copy->ShiftOrigin(float(-x), float(-y));
      }
      stack->AddImage(copy);
    }
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("making the aligned stack"));
    return nullptr;
  }
  stack->SetName(QStringLiteral("Aligned Image Stack from - ") + source.mName);
  return stack;
}
