#include "simulation/multislice/PhaseGrating.h"

#include <cmath>

#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

enum class Amplitude { kOne, kFromReal, kFromImaginary };

bool amplitudeRule(const AbsorptionControl* absorption, ImaginaryPotential imaginary, Amplitude* rule) {
  const int model = absorption != nullptr ? absorption->model : kNoAbsorption;
  switch (model) {
    case kNoAbsorption:
      *rule = imaginary == ImaginaryPotential::kAlwaysAbsorbs ? Amplitude::kFromImaginary : Amplitude::kOne;
      return true;
    case kPercentageAbsorption:
      *rule = absorption->flag == 1 ? Amplitude::kFromImaginary : Amplitude::kFromReal;
      return true;
    case kCalculatedAbsorption:
      *rule = Amplitude::kFromImaginary;
      return true;
    default:
      return false;
  }
}

} // namespace

void ApplyPhaseGrating(TArray& slice, double sigma, double sliceThickness, const AbsorptionControl* absorption,
                       ImaginaryPotential imaginary) {
  Amplitude rule;
  if (!amplitudeRule(absorption, imaginary, &rule)) return;
  if (!slice.IsComplex() || slice.data == nullptr || slice.Count() <= 0) return;
  const double sigmaDz = sigma * sliceThickness;
  const double fraction = rule == Amplitude::kFromReal ? double(absorption->percentage) / 100.0 : 0.0;
  float* p = slice.data;
  const int64_t n = slice.Count();
  for (int64_t i = 0; i < n; ++i) {
    const double a = sigmaDz * double(p[2 * i]);
    double amplitude = 1.0;
    if (rule == Amplitude::kFromReal)
      amplitude = std::exp(-fraction * a);
    else if (rule == Amplitude::kFromImaginary)
      amplitude = std::exp(-sigmaDz * double(p[2 * i + 1]));
    p[2 * i] = float(amplitude * std::cos(a));
    p[2 * i + 1] = float(amplitude * std::sin(a));
  }
  slice.InvalidateStatistics();
}

void ApplyPhaseGratings(const std::vector<TArray*>& slices, double sigma, double sliceThickness,
                        const AbsorptionControl* absorption) {
  RunForEachIndex(int(slices.size()),
                  [&](int i) { ApplyPhaseGrating(*slices[size_t(i)], sigma, sliceThickness, absorption); });
}

void CalculatePhasegrating(TArray* slice, double sigma, float sliceThickness) {
  if (slice == nullptr) return;
  const auto* record = static_cast<const TPotentialTaskRecord*>(slice->info);
  const AbsorptionControl* absorption =
      record != nullptr && record->specimen != nullptr ? &record->specimen->mAbsorption : nullptr;
  ApplyPhaseGrating(*slice, sigma, double(sliceThickness), absorption);
}

void CalculatePhasegratings(const std::vector<TArray*>& slices, double sigma, float sliceThickness) {
  RunForEachIndex(int(slices.size()), [&](int i) { CalculatePhasegrating(slices[size_t(i)], sigma, sliceThickness); });
}

CellSlices::CellSlices() = default;

CellSlices::~CellSlices() { Clear(); }

void CellSlices::Append(std::unique_ptr<TArray> slice, const TPotentialTaskRecord& record) {
  mRecords.push_back(std::make_unique<TPotentialTaskRecord>(record));
  slice->info = mRecords.back().get();
  mArrays.push_back(std::move(slice));
}

void CellSlices::Clear() {
  for (auto& slice : mArrays) slice->info = nullptr;
  mArrays.clear();
  mRecords.clear();
}

std::vector<TArray*> CellSlices::Arrays() const {
  std::vector<TArray*> list;
  for (const auto& slice : mArrays) list.push_back(slice.get());
  return list;
}

std::vector<const TArray*> CellSlices::Gratings() const {
  std::vector<const TArray*> list;
  for (const auto& slice : mArrays) list.push_back(slice.get());
  return list;
}
