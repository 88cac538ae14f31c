#pragma once
// The reference-free search for the low-order aberrations of a complex exit
// wave by simulated annealing. A trial changes one of defocus C10, axial coma
// C11, two-fold astigmatism C02 or three-fold astigmatism C03 at random,
// corrects the analysed region with the whole table and measures the
// standard deviation of the corrected modulus, which is smallest when the
// phase is free of aberrations; the Metropolis rule takes or drops it. The
// search reports in the log only: a line per iteration, the decisions, the
// temperature at every accepted trial and finally the table.
//
// Every trial corrects the untouched region (not the wave accepted last), so
// the table printed at the end is exactly the correction that gives the
// final wave.

#include <QString>

#include "image/microscope/AberrationTerm.h"
#include "core/numeric/Rectangles.h"
#include "image/microscope/TMicroscope.h"

class TImage;

class TAberrationMinimizer {
public:
  // The region of the image (null: all of it) is copied; the image is not kept.
  TAberrationMinimizer(const TImage* image, const TRect* region);
  ~TAberrationMinimizer();
  TAberrationMinimizer(const TAberrationMinimizer&) = delete;
  TAberrationMinimizer& operator=(const TAberrationMinimizer&) = delete;

  // The annealing loop, then the printed table.
  void exec();
  // Corrects the region with the current table, measures it and takes or drops it.
  bool acceptAberrations();
  // The Metropolis decision for a trial of deviation sigma, with its log line.
  bool acceptCurrentSolution(double sigma);

  // The table as the complex 7 × 7 matrix of the log (row n: C_n0 … C_n6).
  void printTerms() const;
  // The region corrected with the current table (owned by the caller).
  TImage* correctedRegion() const;
  const TImage* currentWave() const { return mCurrentWave; }
  int iterations() const { return mIterations; }

  AberrationTable terms{};
  AberrationTable savedTerms{};
  TMicroscope microscope;
  // The searched components: C10.x, C11.x, C11.y, C02.x, C02.y, C03.x, C03.y.
  float* searchedValues[7] = {};
  // Coma shares the power (λk)³ with three-fold astigmatism and takes its
  // step: a step of 10 would move χ by at most 3e-4 rad inside 1.5 1/Å, an
  // unmeasurable change that is always accepted as a quiet trial and so
  // ends the search, sometimes within a dozen iterations and with nothing
  // found. Defocus and two-fold astigmatism step 0.25 Å and 0.13 Å (40 and
  // 20), so that a few Å of either are reached within the 400 iterations,
  // in which each component is drawn some 57 times.
  float stepSizes[7] = {40.0f, 10000.0f, 10000.0f, 20.0f, 20.0f, 10000.0f, 10000.0f};
  int32_t acceptsPerTemperature = 28;
  int32_t acceptedAtTemperature = 0;
  float coolingFactor = 0.9f;
  double minimumTemperature = 1e-4;
  double temperature = 0.01;
  double lastIncrease = 0.0;
  double currentSigma = 1.0;
  double previousSigma = 1.0;
  // At most this many iterations.
  int maximumIterations = 400;

private:
  void saveAberrations() { savedTerms = terms; }
  void resetAberrations() { terms = savedTerms; }
  void modifyAberrations();

  TImage* mRegion = nullptr;       // the untouched analysed region, owned
  TImage* mCurrentWave = nullptr;  // the wave accepted last, owned
  int mIterations = 0;
};

// Runs a whole search on a complex image: voltage in kV, sampling in Å per
// pixel (used only when the image is uncalibrated, which calibrates it). The
// region is the selection of the image's window when it has one.
void findAberrations(TImage* image, float voltage, float sampling);
