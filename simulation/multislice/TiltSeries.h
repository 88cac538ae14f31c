#pragma once
// Tilt series of a mono-layer specimen: for every tilt of the block about
// its x or y axis one output (projected potential, complex exit wave, its
// amplitude or phase, or images of a focus series) to an MRC file, one raw
// file per tilt or an image stack. TSimulation::CalculateTiltSeries runs a
// series headless from the simulation's TTiltSeriesRecord;
// TSpecimen::SetTiltSeries asks for the record through the dialog hook first.
//
// The tilts are independent: workers take them one after the other, each
// rotating its own copy of the mono layer from the start angle to its tilt,
// computing its slice potentials and gratings and running the multislice
// kernel. Outputs are formed and written on the interface thread in tilt
// order (tilt outer, focus inner) while the workers go on, so the files do
// not depend on the number of threads.

#include <QString>

#include <cstdint>
#include <functional>

class TSimulation;
class TSpecimen;
struct TTiltSeriesRecord;

struct TiltSeriesHooks {
  // The tilt-series dialog on the specimen and the record it edits in place;
  // true when accepted. Without it SetTiltSeries does nothing.
  std::function<bool(TSpecimen* specimen, TTiltSeriesRecord* record)> dialog;
  // The STEM tilt series of a simulation (the STEM simulation installs it);
  // true when it ran.
  std::function<bool(TSimulation* simulation)> stemTiltSeries;
};

// Installs the hooks and returns the previous ones.
TiltSeriesHooks SetTiltSeriesHooks(TiltSeriesHooks hooks);

// Number of tilts of a range: |end - start| / |step| rounded half away from
// zero (the end angle is not computed when the range is whole steps); 0 for a
// zero step, and kMostTiltSeriesTilts + 1 for any count above the most.
int TiltSeriesCount(float startAngle, float endAngle, float angleStep);
// The most tilts a series takes: steps of 0.05 degrees over a whole turn.
constexpr int kMostTiltSeriesTilts = 7200;
// The refusal of a series of that many tilts (TiltSeriesCount) from start to
// end in steps of step degrees, naming the fields that set it; empty for 1
// to kMostTiltSeriesTilts tilts.
QString TiltSeriesCountRefusal(float startAngle, float endAngle, float angleStep);

// The MRC mode of a series' sections: complex exit waves 4, phases 2, the
// other outputs by the data type (1 -> 0, 3 -> 1, 4 -> 6, any other -> 2).
int32_t TiltSeriesMRCMode(int32_t outputKind, int32_t dataType);

// The slices per pass through the block that the 'tilt' command offers: the
// block height over the largest slice thickness 1/(4 lambda gMax^2),
// truncated, and at least 1.
int32_t TiltSeriesSliceCount(double blockHeight, double wavelength, double gMax);
