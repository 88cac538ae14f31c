#include "analysis/crystallography/TableReflections.h"

#include <algorithm>
#include <cmath>
#include <utility>

float PlaneReciprocalMetric::DStar(int h, int k) const {
  const float fh = float(h), fk = float(k);
  const float d2 = fh * fh * aStar * aStar + fk * fk * bStar * bStar + 2.0f * fh * fk * aStar * bStar * cosGammaStar;
  return std::sqrt(std::max(d2, 0.0f));
}

PlaneReciprocalMetric MetricOfClass(LatticeClass lattice, float aStar, float bStar, float gammaStarDegrees) {
  const float mean = 0.5f * (aStar + bStar);
  switch (lattice) {
  case kObliqueLattice:
    return {aStar, bStar, float(std::cos(double(gammaStarDegrees) * M_PI / 180.0))};
  case kRectangularLattice: return {aStar, bStar, 0.0f};
  case kSquareLattice: return {mean, mean, 0.0f};
  case kHexagonalLattice: return {mean, mean, 0.5f};
  }
  return {aStar, bStar, 0.0f};
}

SymmetryGroupMap::SymmetryGroupMap(int width, int height)
    : mWidth(std::max(width, 1)), mHeight(std::max(height, 1)), mCells(size_t(mWidth) * size_t(mHeight), 0) {}

int16_t SymmetryGroupMap::At(int h, int k) const {
  const int x = ((h % mWidth) + mWidth) % mWidth, y = ((k % mHeight) + mHeight) % mHeight;
  return mCells[size_t(y) * size_t(mWidth) + size_t(x)];
}

void SymmetryGroupMap::Set(int h, int k, int16_t number) {
  const int x = ((h % mWidth) + mWidth) % mWidth, y = ((k % mHeight) + mHeight) % mHeight;
  mCells[size_t(y) * size_t(mWidth) + size_t(x)] = number;
}

int16_t SymmetryGroupMap::NumberOf(int h, int k, int group) {
  int16_t number = At(h, k);
  if (number != 0) return number;
  number = NewNumber();
  Set(h, k, number);
  for (auto [ph, pk] : GroupPartnersOfGroup(group, h, k)) Set(ph, pk, number);
  return number;
}

std::vector<std::pair<int, int>> GroupPartnersOfGroup(int group, int h, int k) {
  if (group <= 2) return {};
  if (group <= 9) return {{-h, k}};
  if (group == 10) return {{-k, h}, {k, -h}};
  if (group <= 12) return {{-k, h}, {-h, k}, {-h, -k}, {k, -h}, {h, -k}};
  if (group == 13 || group == 16) return {{k, -h - k}, {-h - k, h}, {-h, -k}, {-k, h + k}, {h + k, -h}};
  return {{k, -h - k}, {-h - k, h}, {k, h}, {-h, -k}, {-k, h + k}, {h + k, -h}, {-k, -h}};
}

void SortOnG(TableReflections& list) {
  const int n = int(list.size());
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && list[j].dStar > list[j + gap].dStar; j -= gap) std::swap(list[j], list[j + gap]);
  GroupSymmetryRelatedReflections(list);
}

void GroupSymmetryRelatedReflections(TableReflections& list) {
  const int n = int(list.size());
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0; j -= gap) {
        TableReflection& lower = list[j];
        TableReflection& upper = list[j + gap];
        if (!(upper.dStar - lower.dStar <= 0.0001f)) break;
        if (!(lower.amplitude < upper.amplitude)) break;
        if (lower.symmetryGroup == upper.symmetryGroup) break;
        std::swap(lower, upper);
      }
  // Renumber the runs, comparing the numbers as they were before.
  int16_t number = 0, previous = 0;
  for (int r = 0; r < n; ++r) {
    const int16_t own = list[r].symmetryGroup;
    if (r == 0 || own != previous) ++number;
    previous = own;
    list[r].symmetryGroup = number;
  }
}
