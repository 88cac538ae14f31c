#pragma once
// Transmission function ("phase grating") of one slice of specimen.
//
// A slice potential is a complex array whose real part Vr is the mean
// potential of the slice in volts and whose imaginary part Vi is its
// absorptive part. With σ the interaction constant and Δz the slice
// thickness, an element becomes A·exp(iσΔz·Vr), where the amplitude A follows
// the absorption option:
//   no absorption                      A = 1
//   percentage, Lenz term not included A = exp(-(percentage/100)·σΔz·Vr)
//   percentage with the Lenz term      A = exp(-σΔz·Vi)
//   calculated absorptive factors      A = exp(-σΔz·Vi)
// so a positive Vi always attenuates. A model outside these leaves the
// array as it is.

#include <memory>
#include <vector>

#include "simulation/specimen/AbsorptionControl.h"

class TArray;
struct TPotentialTaskRecord;

enum class ImaginaryPotential {
  kByModel,       // the table above
  kAlwaysAbsorbs  // A = exp(-σΔz·Vi) also without absorption (a potential
                  // without absorptive part gives the same grating)
};

// In place on a complex array; a null option means no absorption. σ in
// 1/(V·Å), Δz in Å. Any thread may run it on its own array.
void ApplyPhaseGrating(TArray& slice, double sigma, double sliceThickness, const AbsorptionControl* absorption,
                       ImaginaryPotential imaginary = ImaginaryPotential::kByModel);

// The gratings of all slices of a unit cell at once, one task per slice on
// the engine's threads; returns when every grating is done.
void ApplyPhaseGratings(const std::vector<TArray*>& slices, double sigma, double sliceThickness,
                        const AbsorptionControl* absorption);

// The grating of a unit-cell slice that carries its TPotentialTaskRecord in
// TArray::info: the absorption is the mAbsorption of the record's specimen; a
// slice without a record (or whose record names no specimen) becomes a pure
// phase grating. Any thread may run it on its own slice.
void CalculatePhasegrating(TArray* slice, double sigma, float sliceThickness);

// CalculatePhasegrating over every slice, one task per slice on the
// engine's threads; returns when every grating is done.
void CalculatePhasegratings(const std::vector<TArray*>& slices, double sigma, float sliceThickness);

// The slice arrays of one unit cell, each carrying its task record in
// TArray::info. The list owns arrays and records and detaches every record
// before its array is deleted.
class CellSlices {
public:
  CellSlices();
  ~CellSlices();
  CellSlices(const CellSlices&) = delete;
  CellSlices& operator=(const CellSlices&) = delete;

  // Takes the slice and hangs a copy of the record on it.
  void Append(std::unique_ptr<TArray> slice, const TPotentialTaskRecord& record);
  void Clear();
  size_t Size() const { return mArrays.size(); }
  std::vector<TArray*> Arrays() const;
  std::vector<const TArray*> Gratings() const;

private:
  std::vector<std::unique_ptr<TArray>> mArrays;
  std::vector<std::unique_ptr<TPotentialTaskRecord>> mRecords;
};
