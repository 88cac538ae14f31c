#pragma once
// Focal-series exit-wave reconstruction by Gerchberg-Saxton iteration.
//
// From n recorded intensities of one specimen area at focus values f_i the
// run recovers the complex exit wave Ψ. The measured amplitudes A_i = √I_i
// are iterated as image waves ψ_i: back-propagated to the exit plane and
// summed by the Wiener-like weights
//   Ψ = F⁻¹[ Σ_i F[ψ_i] · T_i* / S ],   S = Σ_i |T_i|² + ε,
// propagated forward, ψ_i = F⁻¹[F[Ψ] · T_i], and given back their measured
// modulus while keeping their phase. An update is kept only when it lowers
// the image's chi-square. Between cycles a line search refines every focus.
//
// The engine is headless: progress and messages go to the message sink,
// everything a user sees or answers goes through GSRunView, which the
// reconstruction windows implement and tests answer by policy.

#include <QString>

#include <complex>
#include <memory>
#include <span>
#include <vector>

#include "analysis/TIERecord.h"
#include "core/numeric/Rectangles.h"
#include "core/progress/EngineHooks.h"

class TImage;
class TMicroscope;

// Kept between runs: the user chose to accept large shifts, and the
// question about them has been asked once.
extern bool gAcceptLargeShifts;
extern bool gAlignmentWarningIssued;

// What the run shows and asks. Every default is the answer a headless run
// without a user gives.
class GSRunView {
public:
  virtual ~GSRunView() = default;
  virtual void setMessage(const QString& /*text*/) {}
  // One evaluated iteration (run-wide counter, mean chi-square).
  virtual void postChiSquare(int /*iteration*/, float /*chiSquare*/) {}
  // Lets the interface handle its events between steps.
  virtual void handleEvents() { ProcessEngineEvents(); }
  // "Chi-Square has increased twice in succession. ..." : true is Continue.
  virtual bool continueAfterRisingChiSquare() { return true; }
  // "Specified Chi-Square Fit Threshold not yet reached. ..." : true is Continue.
  virtual bool continueBelowThreshold() { return false; }
  // "Image SHift is larger than expected. Cancel these warnings or Continue
  // treating these shifts as 'errors'": true is Cancel (accept large shifts
  // from now on).
  virtual bool acceptLargeShifts() { return false; }
  // The live display after a back-propagation: amplitude and phase of Ψ
  // (real images) after update `iteration` (from 1).
  virtual void showLiveWave(const TImage& /*amplitude*/, const TImage& /*phase*/, int /*iteration*/) {}
  // A finished result image in a window of its own ("Optimum Focus", the
  // image drift).
  virtual void showImage(std::unique_ptr<TImage> /*image*/) {}
  // A graph of y against x (the average transfer-function damping).
  virtual void showGraph(const QString& /*title*/, std::vector<float> /*x*/, std::vector<float> /*y*/,
                         const QString& /*xUnit*/) {}
  // The measured series as intensities, after alignment.
  virtual void showAlignedImages(const TIERecord& /*record*/, std::vector<std::unique_ptr<TImage>> /*images*/) {}
  // The comparison of the exit wave with the series: the last accepted
  // calculated amplitudes of the planes, the measured amplitudes, the exit
  // wave, and whether the amplitudes are non-linear ones.
  virtual void showPropagatedImages(const TIERecord& /*record*/, std::vector<std::unique_ptr<TImage>> /*calculated*/,
                                    std::vector<std::unique_ptr<TImage>> /*measured*/,
                                    std::unique_ptr<TImage> /*exitWave*/, bool /*nonLinear*/) {}
  // The run is over (the progress window shows it).
  virtual void finished() {}
  // The finished (or cancelled) exit wave "%s_ExitWave"; the view may keep
  // it. `selection` is the reconstruction rectangle in pixels, empty when it
  // is the whole wave.
  virtual void showExitWave(std::unique_ptr<TImage> /*wave*/, const TRect& /*selection*/) {}
  // The run's parameters for the reconstruction log window, under the name
  // "<base>_Reconstruction.txt".
  // `shifts` holds the image shifts the run found, empty when it found none.
  virtual void showParameters(const QString& /*name*/, const TIERecord& /*record*/,
                              std::span<const TIEImageShift> /*shifts*/) {}
};

// ---- preparation steps (each usable alone) ----

// Side of the square box shifts are measured on: with p = min(log2 W, log2 H)
// and e its integer part, 2^(e−1) when p − e < 0.1, else 2^e.
int GSAlignmentBoxSide(int width, int height);
// The box of that side around the centre of the alignment rectangle (pixels,
// relative to the reconstruction rectangle's corner), moved inside the image.
TRect GSAlignmentBox(int width, int height, const FRect& alignmentRect, const TRect& reconstructionRect);
// Undoes the damping of vibration sigmas a (x) and b (y), Å: the spectrum of
// every image is multiplied by exp(π²(a²kx² + b²ky²)) where that exponent is
// below 2 and k inside the aperture radius; afterwards the whole series is
// raised so that its smallest pixel is 1. Nothing happens when a = b = 0.
void GSCorrectVibration(std::vector<std::vector<float>>& images, int width, int height, float sampling, float a,
                        float b, float apertureRadius);
// The normalisation rectangle relative to the reconstruction rectangle
// (both fractions of the image), cut to 0 … 1; the whole image when it lies
// outside.
FRect GSNormalisationArea(const FRect& normalization, const FRect& reconstruction);
// Divides every image (width × height) by its own mean over the area
// (fractions; null: the whole image) when eachImage, otherwise every image
// whose mean differs from the series mean by more than 0.1 by that mean; a
// mean of magnitude 0.001 or less adds 1 instead. Then every image whose
// minimum is at most 0 is raised to a minimum of 0.001.
void GSNormaliseSeries(std::vector<std::vector<float>>& images, int width, int height, bool normalise,
                       bool eachImage, const FRect* area = nullptr);

// What the alignment does with a measured shift (dx, dy) of an image whose
// reference shift is (rx, ry): ignore it when both components are at most
// 0.05 pixels; call it large when a component is above 10 pixels and above
// 10 times its reference component; apply it otherwise.
enum class GSShiftDecision { Ignore, Apply, Large };
GSShiftDecision GSClassifyShift(double dx, double dy, double rx, double ry);

// The chi-square control between iterations: Δ = (χ² − P)/P against the
// previous mean P (−1 before the first iteration, so the first Δ is
// negative). Δ ≤ 0 resets the count of rises; a rise while every update was
// forced is not counted; the second rise in succession asks once whether to
// go on: Continue forces every update of the next step, Stop sets gAbort.
//
// The earlier variant's rules, kept as they were: every Δ ≥ 0 is a rise,
// the count is never reset, the second rise ends the run without asking and
// no update is ever forced.
struct GSChiSquareControl {
  bool earlierVariant = false;
  float previous = -1.0f;
  int increaseCount = 0;
  bool forceAccept = false;
  // Set at the start of a non-linear pass until its first iteration has been
  // evaluated: that iteration's rise is not counted.
  bool firstNonLinear = false;
  float correctionDamping = 1.0f;
  // Takes the new mean chi-square and returns Δ.
  float next(float chiSquare, GSRunView& view);
};

// The reconstruction rectangle (fractions of the image) in pixels, each edge
// the nearest integer.
TRect GSReconstructionRectangle(int width, int height, const FRect& fraction);

// ---- the run ----

struct GSOptions {
  // The earlier variant (see GSReconstructExitWave0).
  bool earlierVariant = false;
};

struct GSResult {
  std::vector<std::complex<float>> exitWave;  // W × H, row order
  std::vector<float> focus;                   // found focus of every image, Å
  std::vector<float> chiSquares;              // mean chi-square of every evaluated iteration
  std::vector<std::vector<float>> aligned;    // the measured series as the run used it (intensities)
  std::vector<TIEImageShift> shifts;          // total shift of every image; empty without alignment
  bool nonLinear = false;                     // the last pass formed images non-linearly
  bool earlierVariant = false;                // made by GSReconstructExitWave0
  bool canceled = false;
  bool ok = false;
};

// Runs the reconstruction on the record's microscope, sampling, focus values,
// counts and choices, with the recorded intensities given (each W × H of the
// record's size, row order). Refuses fewer than two images or images of
// another size with a message before any work.
GSResult RunGerchbergSaxton(TIERecord& record, const std::vector<std::vector<float>>& intensities,
                            GSRunView& view, const GSOptions& options = {});

// The run on the series the record names (its stack or numbered files):
// reads and checks the images, runs, and writes the result files asked for:
// the aligned series "<base>_aligned_<number>.raw" (float, numbered as the
// series in the record's number format; the earlier variant numbers them
// one a step from the first index) and "<base>_aligned_focii.txt" ("%.2f"
// per image: the focus found, or the earlier variant's record values). A file that cannot be written gives "Error writing
// <file>"; the exit wave has been shown before.
void GerchbergSaxtonReconstructExitWave(TIERecord* record, GSRunView& view);
// The result files of a finished run (as above); false after the message.
bool WriteGerchbergSaxtonFiles(const TIERecord& record, const GSResult& result);

// The earlier form of the same run: single-threaded, no chi-square posted,
// the chi-square rules of GSChiSquareControl::earlierVariant, convergence
// whenever Δ is above minus the limit, no focus report after a cancel and
// the record's found focus values left as the restarts set them. Nothing
// calls it; it stands beside RunGerchbergSaxton for a caller that binds to it.
GSResult GSReconstructExitWave0(TIERecord& record, const std::vector<std::vector<float>>& intensities,
                                GSRunView& view);

namespace gerchberg_saxton {
class GSRun;
}
// A prepared run whose linear iterations are driven one at a time (one
// back-propagation and one forward step with chi-square and acceptance, no
// alignment or focus search): for timing the heart of the run.
class GSLinearIterations {
public:
  GSLinearIterations(TIERecord& record, const std::vector<std::vector<float>>& intensities, GSRunView& view);
  ~GSLinearIterations();
  // Returns the iteration's mean chi-square.
  float step();

private:
  std::unique_ptr<gerchberg_saxton::GSRun> run;
};
