#pragma once
// The aberration coefficients of an exit wave fitted against its
// symmetrized reference, and the focus check of the corrected wave.
//
// One fit pass compares the spectra of the area A and the reference B: where
// they differ only by residual aberrations, arg(F[A]·conj F[B]) at frequency
// k is the aberration phase χ(k) of the table (AberrationPhase.h). The
// phases at the strong frequencies of A (a threshold spiral, modulus above
// 0.1) are fitted by linear least squares to the chosen terms, two unknowns
// (x, y) each, and the solution is added to the table. Phases enter as
// principal values: an aberration whose phase passes π inside the spiral is
// reached only through repeated passes on the corrected area.
//
// Reported values are those the aberration-correction window corrects with:
// a term of power N and fold m with coefficient C = x + iy is the aberration
// of magnitude N·λ·|C|/(2π) Å whose axis, in the window's frame (y upwards,
// the plate exp(+iχc)), lies at 180°/m − atan2(y, x)/m: the table's phase
// is measured with ky down the spectrum's rows, and the window's plate of
// those values removes it.

#include <QString>

#include <memory>
#include <vector>

#include "core/numeric/Rectangles.h"
#include "image/microscope/AberrationTerm.h"

class T2Spiral;
class TImage;
class TMicroscope;

// The ten terms of the fits, in the order of their unknowns and reports.
enum class FitTerm { C02, C03, C11, C04, C12, C05, C13, C21, C06, C22 };
constexpr int kFitTermCount = 10;

struct FitTermInfo {
  int n, m;                 // entry [n][m]
  const char* longLine;     // the log's line of a pass
  const char* shortLine;    // the per-fit list's summary line
  const char* totalLine;    // the accumulated list's line
  const char* printLine;    // "Print Aberrations"
};
const FitTermInfo& FitTermAt(int term);

// Magnitude (Å) and axis angle (degrees) of a coefficient of a term.
struct ReportedAberration {
  double magnitude = 0.0;
  double angle = 0.0;
};
ReportedAberration ReportAberration(const AberrationTerm& c, int term, double wavelength);
// Writes magnitude and angle of the term into the microscope's members.
void StoreAberration(TMicroscope& microscope, int term, const ReportedAberration& value);

struct AberrationFitOptions {
  bool butterworth = true;
  bool mask = true;
  bool cosineMask = true;  // else circular
  bool fit[kFitTermCount] = {true, true, false, false, false, false, false, false, false, false};
  bool phaseDifferenceImage = false;
};

struct AberrationFitPass {
  bool ok = false;
  QString error;                           // the message when not ok
  std::unique_ptr<T2Spiral> spiral;        // the offsets sampled
  std::unique_ptr<TImage> phaseDifference; // when asked for
  std::vector<double> solution;            // (x, y) of each chosen term in order
  AberrationFitPass();
  ~AberrationFitPass();
  AberrationFitPass(AberrationFitPass&&) noexcept;
};

// One pass: the area and its reference (same size, calibrated in Å with the
// sampling), λ in Å. Adds the solution to `fitted` when ok.
AberrationFitPass FitAberrationPass(const TImage& area, const TImage& reference, double sampling, double wavelength,
                                    const AberrationFitOptions& options, AberrationTable& fitted);

// Repeated passes, at most five, until the relative change falls below 1 %
// or gAbort is set: the first on `firstArea`, each later one on the area of
// the exit wave corrected by the table fitted so far. Writes each pass's
// change (and its terms) to the log.
struct AberrationFitRun {
  int passes = 0;
  bool aborted = false;
  bool failed = false;
  QString error;                      // the failed pass's message, for the caller to show
  float change = 0.0f;                // percent, of the last pass
  std::unique_ptr<TImage> area;       // the area corrected by the final table
  std::unique_ptr<T2Spiral> spiral;   // of the last pass
  std::unique_ptr<TImage> phaseDifference;
  AberrationFitRun();
  ~AberrationFitRun();
  AberrationFitRun(AberrationFitRun&&) noexcept;
};
AberrationFitRun FitAberrations(const TImage& exitWave, const TRect& area, const TImage& firstArea,
                                const TImage& reference, double sampling, double wavelength,
                                const AberrationFitOptions& options, AberrationTable& fitted,
                                AberrationTable& previous, AberrationTable& accumulated);

// The relative change in percent of the entries of `fitted` above 1e-4
// against `previous`; each change is added to `accumulated`, then
// `previous` takes the values of `fitted`.
float PercentageChangeInAberrations(const AberrationTable& fitted, AberrationTable& previous,
                                    AberrationTable& accumulated);

// The focus check of a corrected wave: the standard deviation of the
// modulus over the central third of the centred square of at most 256²,
// from the lower to the upper focus (either order) in steps of 1 Å.
struct FocusCheck {
  std::vector<float> focus;
  std::vector<float> deviation;
  float best = 0.0f;  // the first focus of the smallest deviation
};
FocusCheck CheckFocus(const TImage& corrected, float focus0, float focus1, float voltage);
// The wave propagated by df (Å), cut at 2.5 1/Å: a new complex image.
TImage* ApplyFocusChange(const TImage& corrected, float focusChange, double wavelength);
