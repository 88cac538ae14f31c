#pragma once
// Linear (and, for a strong object, quasi-coherent) images of a random exit
// wave at a series of foci, each image moved by a known shift and recorded
// with Poisson noise: what the alignment across focus is measured on; and
// the reconstruction record of the series with the microscope it was
// imaged with. They are made at the libraries' optimisation
// (tests/analysis/CMakeLists.txt): the alignment tests draw the noise of
// thousands of 512² images, which at the test programs' own -O0 took three
// quarters of their time.

#include <memory>
#include <utility>
#include <vector>

#include <QString>

#include "analysis/TIERecord.h"
#include "image/TImage.h"

struct AcrossFocusSeriesSpec {
  int side = 512;
  double sampling = 0.5;                   // Å per pixel
  double voltage = 300.0;                  // kV
  double cs = 0.6e7, spread = 30.0, divergence = 0.2e-3;  // Å, Å, rad
  double phaseRms = 0.26, amplitudeRms = 0.04;
  bool strong = false;                     // imaged as |ψ|², not linearly
  std::vector<double> foci;                // Å
  std::vector<std::pair<double, double>> shifts;  // per image, pixels (x right, y down); none: registered
  bool transposed = false;                 // the series' images transposed
  unsigned objectSeed = 3;
};

struct AcrossFocusSeries {
  int side = 0;
  double sampling = 0.0;
  std::vector<double> phase;               // the object's phase, row by row, as the images lie
  std::vector<std::vector<float>> intensities;  // noiseless, as the images lie
};

AcrossFocusSeries MakeAcrossFocusSeries(const AcrossFocusSeriesSpec& s);

// The series recorded at the dose (counts per pixel of unit intensity;
// 0: without noise), the draw's seed giving the noise: calibrated images.
std::vector<std::unique_ptr<TImage>> RecordAcrossFocusSeries(const AcrossFocusSeries& series, double counts,
                                                             unsigned seed);

// The record of a raw float series base<i>.f32, i = 0 … n - 1, of side² pixels
// in the folder: the file layout alone.
TIERecord RawFloatSeriesRecord(const QString& folder, const QString& base, int n, int side);

// The record of the series written as folder/base0.f32, folder/base1.f32,
// ... (raw floats): its layout, its sampling and the microscope the series
// was imaged with, in the record's units (Cs in mm, divergence in mrad),
// its focus that of the first image, its step the interval of the (evenly
// spaced) foci and an aperture of 1/Å, past the object's frequencies. The
// reconstruction's own choices are the caller's.
TIERecord AcrossFocusSeriesRecord(const AcrossFocusSeriesSpec& s, const QString& folder, const QString& base);

// The drifts a reconstruction of a five-image series is tried on, in this
// order: registered; moved by fractions of pixels (the first image too);
// rolled by whole pixels; and rolled again on the record the fractional
// run left its shifts in, which a next run starts from as the dialog's
// record does.
struct SeriesDrift {
  const char* name;
  std::vector<std::pair<double, double>> shifts;  // per image, pixels
  bool registered = false;
  bool fractional = false;
  bool afterFractional = false;  // on the record the fractional run left
};
std::vector<SeriesDrift> FiveImageDrifts();
