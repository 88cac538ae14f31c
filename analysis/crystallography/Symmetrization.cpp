// Imposing a plane group's symmetry on a reflection set.

#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/crystallography/PlaneGroupSymmetry.h"
#include "analysis/crystallography/TDiffractionPeaks.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"

namespace {

constexpr double kPiSymmetrize = 3.14159265358979323846;
// The longest side of a symmetrised coefficient array.
constexpr int kLongestSymmetrizedSide = 8192;

int wrapStoreIndex(int i, int n) {
  const int r = i % n;
  return r < 0 ? r + n : r;
}

// The class of (h, k), in the exchanged orientation when swapped.
void classFor(int h, int k, bool swapped, const char* symbol, int* hs, int* ks, int* codes, int& n) {
  if (swapped)
    equiv2(ks, hs, codes, k, h, n, symbol);
  else
    equiv2(hs, ks, codes, h, k, n, symbol);
}

}  // namespace

void TDiffractionPeaks::forceMetric(int group, int count) {
  const LatticeClass lattice = PlaneGroupLatticeClass(group, count);
  if (lattice == kObliqueLattice) return;
  gammaStar = lattice == kHexagonalLattice ? 60.0f : 90.0f;
  if (lattice == kRectangularLattice) return;
  const float m = (recipA + recipB) / 2;
  recipA = recipB = m;
  cellA = cellB = lattice == kSquareLattice ? 1.0f / m : 1.0f / (m * float(std::sin(kPiSymmetrize / 3)));
}

TArray* TDiffractionPeaks::Symmetrize(short group, short originX, short originY, int count) {
  if (reflections == nullptr) return nullptr;
  const int n = reflections->width, m = reflections->height;
  int32_t w = std::max(n, 128), h = std::max(m, 128);
  const float longer = std::max(cellA, cellB), shorter = std::min(cellA, cellB);
  const long ratio = shorter > 0.0f ? std::lround(double(longer) / double(shorter)) : 0;
  if (ratio >= 4) {
    // The enlargement stops where the long side reaches its limit.
    int32_t& side = cellA >= cellB ? w : h;
    for (long step = 0; step < ratio / 2 && side * 2 <= kLongestSymmetrizedSide; ++step) side *= 2;
  }
  auto* result = new TArray(w, h, ComplexArraySpace, nullptr);
  maxH = int16_t(n / 2 - 1);
  maxK = int16_t(m / 2 - 1);
  forceMetric(group, count);
  const char* symbol = PlaneGroupSymbol(group, count);
  const bool swapped = group >= 1 && group <= 22 && axesSwapped[group - 1];
  std::vector<unsigned char> marks(size_t(n) * size_t(m), 0);
  auto slot = [&](int a, int b) { return size_t(wrapStoreIndex(b, m)) * size_t(n) + size_t(wrapStoreIndex(a, n)); };
  // Members beyond the stored half-ranges would share a slot with another
  // reflection; they take no part.
  auto inStore = [&](int a, int b) { return std::abs(a) <= maxH && std::abs(b) <= maxK; };
  marks[slot(0, 0)] = 1;
  const double dx = 2.0 * kPiSymmetrize / n, dy = 2.0 * kPiSymmetrize / m;
  int hs[kMaxClassMembers], ks[kMaxClassMembers], codes[kMaxClassMembers], members = 0;
  for (int rh = 1 - maxH; rh <= maxH - 1 && symbol != nullptr; ++rh)
    for (int rk = 0; rk <= maxK - 1; ++rk) {
      if ((rk == 0 && rh <= 0) || marks[slot(rh, rk)] == 1) continue;
      classFor(rh, rk, swapped, symbol, hs, ks, codes, members);
      int measured = 0;
      double sum = 0.0, sine = 0.0, cosine = 0.0;
      for (int i = 0; i < members; ++i) {
        if (codes[i] <= 0 || !inStore(hs[i], ks[i])) continue;
        const float a = *reflections->GetRealHK(hs[i], ks[i]);
        if (!(a > 0.0f)) continue;
        double psi = *reflections->GetImagHK(hs[i], ks[i]) + hs[i] * originX * dx + ks[i] * originY * dy;
        if (codes[i] == kRelationShifted || codes[i] == kRelationShiftedCentric) psi += kPiSymmetrize;
        if (codes[i] == kRelationShiftedFriedel) psi = -(psi + kPiSymmetrize);
        ++measured;
        sum += a;
        sine += a * std::sin(psi);
        cosine += a * std::cos(psi);
      }
      const float amplitude = measured > 0 ? float(sum / measured) : 0.0f;
      double mean = measured > 0 ? std::atan2(sine, cosine) : 0.0;
      if (codes[0] == kRelationCentric) mean = std::fabs(mean) < kPiSymmetrize / 2 ? 0.0 : kPiSymmetrize;
      for (int i = 0; i < members; ++i) {
        if (!inStore(hs[i], ks[i])) continue;
        float* a = reflections->GetRealHK(hs[i], ks[i]);
        float* phase = reflections->GetImagHK(hs[i], ks[i]);
        marks[slot(hs[i], ks[i])] = 1;
        if (codes[i] == kRelationAbsent) {
          *a = 0.0f;
          *phase = 0.0f;
          continue;
        }
        *a = amplitude;
        if (!(amplitude > 0.0f)) continue;
        double written = mean;
        if (codes[i] == kRelationShifted || codes[i] == kRelationShiftedCentric) written = mean - kPiSymmetrize;
        else if (codes[i] == kRelationShiftedFriedel) written = kPiSymmetrize - mean;
        else if (codes[i] == kRelationFriedel) written = -mean;
        *phase = float(written);
      }
    }
  for (int k = 1 - maxK; k <= maxK - 1; ++k)
    for (int hh = 1 - maxH; hh <= maxH - 1; ++hh) {
      const float a = *reflections->GetRealHK(hh, k), phase = *reflections->GetImagHK(hh, k);
      *result->GetRealHK(hh, k) = a * std::cos(phase);
      *result->GetImagHK(hh, k) = a * std::sin(phase);
    }
  return result;
}

void TDiffractionPeaks::Symmetrize(short group, bool useFriedel) {
  if (reflections == nullptr) return;
  const int n = reflections->width, m = reflections->height;
  maxH = int16_t(n / 2 - 1);
  maxK = int16_t(m / 2 - 1);
  forceMetric(group, 22);
  const char* symbol = PlaneGroupSymbol(group, 22);
  Report(QStringLiteral("\n\n **** Symmetrizing Reflections for plane group %1 **** \n")
             .arg(QString::fromLatin1(symbol != nullptr ? symbol : "")));
  if (group < 2 && !useFriedel) return;
  if (symbol == nullptr) return;
  std::vector<unsigned char> marks(size_t(n) * size_t(m), 0);
  auto slot = [&](int a, int b) { return size_t(wrapStoreIndex(b, m)) * size_t(n) + size_t(wrapStoreIndex(a, n)); };
  auto inStore = [&](int a, int b) { return std::abs(a) <= maxH && std::abs(b) <= maxK; };
  int hs[kMaxClassMembers], ks[kMaxClassMembers], codes[kMaxClassMembers], members = 0;
  for (int rh = 1 - maxH; rh <= maxH - 1; ++rh)
    for (int rk = 0; rk <= maxK - 1; ++rk) {
      if (marks[slot(rh, rk)] == 1) continue;
      equiv2(hs, ks, codes, rh, rk, members, symbol);
      int measured = 0;
      double sum = 0.0;
      for (int i = 0; i < members; ++i) {
        if (codes[i] == kRelationAbsent || !inStore(hs[i], ks[i])) continue;
        const float a = *reflections->GetRealHK(hs[i], ks[i]);
        if (a > 0.0f) {
          ++measured;
          sum += a;
        }
      }
      const float amplitude = measured >= 2 ? float(sum / measured) : (useFriedel ? 0.0f : float(sum));
      for (int i = 0; i < members; ++i) {
        if (!inStore(hs[i], ks[i])) continue;
        *reflections->GetRealHK(hs[i], ks[i]) = codes[i] == kRelationAbsent ? 0.0f : amplitude;
        marks[slot(hs[i], ks[i])] = 1;
      }
    }
}
