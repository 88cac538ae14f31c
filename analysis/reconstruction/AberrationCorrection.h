#pragma once
// The numbers behind the aberration-correction window: a complex exit wave
// is corrected for a residual focus, two-fold and three-fold astigmatism
// and coma by a phase plate exp(+iχc) on its spectrum,
//   χc = πλΔf g² + πλ A1 g² cos 2(φ−φA1)
//      + ⅔πλ² g³ (A2 cos 3(φ−φA2) + B2 cos(φ−φB2)),
// the same χ the lens's TransferFunction uses, so correcting by the values
// a wave was aberrated with restores it. The frequency grid follows the
// wave's own width and height: gx = h/(W·s), gy = −k/(H·s) for the signed
// transform indices h, k (y upwards, as the image's rows run downwards).
//
// The object holds the transform of the wave, the cached grids of the
// linear transfer function (TIETransferFunction's standard set, with the C5
// term) and the corrected wave; one Update costs the plate, its product
// with the spectrum and the inverse transform's rows in one parallel pass,
// the transform's columns in another and the cut to the selection with its
// amplitude, phase and statistics in a third. Figures of merit: the average
// peak width of the corrected amplitude (from its autocorrelation) and the
// amplitude and phase statistics. Those passes and the focus check run on
// the engine's parts, the peak width on the caller's thread.

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/TIETransferFunction.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"

// The seven values the user turns: Å and degrees.
struct AberrationCorrectionValues {
  float focusShift = 0.0f;
  float twoFold = 0.0f, twoFoldAngle = 0.0f;
  float threeFold = 0.0f, threeFoldAngle = 0.0f;
  float coma = 0.0f, comaAngle = 0.0f;
  bool operator==(const AberrationCorrectionValues&) const = default;
};

struct AberrationStatistics {
  double amplitudeStdv = 0.0, amplitudeMax = 0.0;
  double phaseMin = 0.0, phaseMax = 0.0;
  // "%.4f" for the amplitude, "%.3f" for the phase and its range.
  QString AmplitudeStdvText() const { return QString::asprintf("%.4f", amplitudeStdv); }
  QString AmplitudeMaxText() const { return QString::asprintf("%.4f", amplitudeMax); }
  QString PhaseMinText() const { return QString::asprintf("%.3f", phaseMin); }
  QString PhaseMaxText() const { return QString::asprintf("%.3f", phaseMax); }
  QString PhaseRangeText() const { return QString::asprintf("%.3f", phaseMax - phaseMin); }
};

template <typename Real>
class BlockFFT2D;

class AberrationCorrection {
public:
  // The wave (complex, any size) is copied; the microscope is in the
  // record's units (kV, mm, mrad, Å, 1/Å), the sampling in Å per pixel.
  AberrationCorrection(const TArray& wave, const TMicroscope& recordMicroscope, float sampling);
  ~AberrationCorrection();
  AberrationCorrection(const AberrationCorrection&) = delete;
  AberrationCorrection& operator=(const AberrationCorrection&) = delete;

  // A new microscope or sampling rebuilds the grids (the parameter file).
  void SetMicroscope(const TMicroscope& recordMicroscope, float sampling);
  // The area the amplitude, phase and figures are taken over, clamped to
  // the wave.
  void SetSelection(const TRect& area);
  void SetValues(const AberrationCorrectionValues& values) { mValues = values; }

  // The plate, its product with the spectrum, the inverse transform and the
  // cut to the selection.
  void Update();

  const AberrationCorrectionValues& Values() const { return mValues; }
  const TMicroscope& Microscope() const { return mMicroscope; }
  float Sampling() const { return mSampling; }
  float Wavelength() const { return mWavelength; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  TRect Selection() const { return mSelection; }
  const TArray& Wave() const { return mWave; }
  const TArray& Spectrum() const { return mSpectrum; }
  // The plate of the current values, transform storage.
  const TArray& Plate() const;
  // The corrected wave, whole and cut to the selection (complex), and the
  // modulus and phase (−π … π) of the cut.
  const TArray& CorrectedWave() const { return mCorrected; }
  const TArray& SelectedWave() const { return *mSelected; }
  const TArray& Amplitude() const { return *mAmplitude; }
  const TArray& Phase() const { return *mPhase; }

  float AveragePeakWidth() const;
  // The amplitude's standard deviation and maximum and the phase's extremes
  // over the selection, as the last Update found them.
  const AberrationStatistics& Statistics() const { return mStatistics; }

  // The linear transfer function at the focus (Å): aperture, temporal and
  // spatial envelopes and exp(−iχ) with the microscope's Cs and C5; no
  // astigmatism, no vibration. Complex, transform storage.
  TArray ComputeCTF(float focus) const;
  // The linear image of the corrected wave at the focus (Å, the correction's
  // focus shift added): |F⁻¹[Ψ · plate · T(f + Δf)]|², whole wave.
  TArray PropagatedIntensity(float focus) const;

  // Focus values and the standard deviation of the modulus over the
  // selection of the uncorrected wave propagated to each, in steps of 1 Å
  // between the limits taken in increasing order (n + 1 samples for the
  // range n rounded).
  std::vector<std::pair<float, float>> FocusVariation(float from, float to) const;

private:
  void buildGrids();

  TArray mWave;
  TArray mSpectrum;     // transform of mWave, transform storage
  mutable TArray mPlate;  // transform storage, made on demand
  mutable std::optional<AberrationCorrectionValues> mPlateValues;  // what mPlate holds
  TArray mCorrected;
  // The corrected wave's inverse transform in blocks of rows and of
  // columns, planned once: every control change runs it, and the calling
  // thread's own context, which holds one size, is left to the selection's
  // transforms of another size (planning again at each change would cost
  // more than the transform).
  std::unique_ptr<BlockFFT2D<float>> mInverse;
  std::unique_ptr<TArray> mSelected, mAmplitude, mPhase;
  TIECTFComponents mCTFParts;
  TMicroscope mMicroscope;  // the record's units
  float mSampling = 1.0f;
  float mWavelength = 0.0f;
  int mWidth = 0, mHeight = 0;
  TRect mSelection;
  AberrationCorrectionValues mValues;
  AberrationStatistics mStatistics;
  double mAmplitudeSumOfSquares = 0.0;  // of the amplitude, for its peak width
};

// The plate exp(+iχc) of the values for a W × H wave of `sampling` Å per
// pixel and wavelength λ, in transform storage; zero magnitudes are skipped.
TArray AberrationCorrectionPlate(int width, int height, float sampling, double wavelength,
                                 const AberrationCorrectionValues& values);

// The peak width of an autocorrelation's first row p: the walk looks for the
// first rise p[k] > p[k−1] for k = 1 … 64; none up to 63 gives 128;
// otherwise the width is twice the interpolated position where the profile
// first falls to p[0] − (p[0] − p[k−1])/e. A profile that rises at once has
// no drop to measure and gives 0.
float ProfilePeakWidth(const float* p, int n);
// The width of the first row of the amplitude's autocorrelation
// (TArray::AutoCorrelation, rows reversed).
float AverageAmplitudePeakWidth(const TArray& amplitude);
