#include "analysis/reconstruction/AberrationFit.h"

#include "analysis/reconstruction/AberrationPhase.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/ImageMasks.h"
#include "image/TImage.h"
#include "image/peaks/T2Spiral.h"
#include "core/linalg/Kaczmarz.h"
#include "core/linalg/Matrix.h"
#include "image/microscope/TMicroscope.h"
#include "core/progress/EngineHooks.h"

namespace {



const FitTermInfo kFitTerms[kFitTermCount] = {
    {0, 2, "2-Fold Astigmatism = %.0f Angstrom at %.1f degrees\n", "2-Ast = %.0f A at %.1f°",
     "2-fold Astigmatism = %.0f A at %.1f°", "2-fold Astigmatism = %.0f A at %.1f Deg.\n"},
    {0, 3, "3-Fold Astigmatism = %.0f Angstrom at %.1f degrees\n", "3-Ast = %.0f A at %.1f°",
     "3-fold Astigmatism = %.0f A at %.1f°", "3-fold Astigmatism = %.0f A at %.1f Deg.\n"},
    {1, 1, "2nd order Coma = %.0f A at %.1f degrees\n", "2nd order Coma = %.0f A at %.1f°",
     "2nd order Coma = %.0f A at %.1f°", "Second order Coma = %.0f A at %.1f Deg.\n"},
    {0, 4, "4-fold Astigmatism = %.0f A at %.1f degrees\n", "4-fold Astigmatism = %.0f A at %.1f°",
     "4-fold Astigmatism = %.0f A at %.1f°", "4-fold Astigmatism = %.0f A at %.1f Deg.\n"},
    {1, 2, "3rd Star Abb = %.0f A at %.1f degrees\n", "3rd Star Abb = %.0f A at %.1f°", "3rd Star Abb = %.0f A at %.1f°",
     "3rd Star Abb = %.0f A at %.1f Deg.\n"},
    {0, 5, "5-fold Astigmatism = %.0f A at %.1f degrees\n", "5-fold Astigmatism = %.0f A at %.1f°",
     "5-fold Astigmatism = %.0f A at %.1f°", "5-fold Astigmatism = %.0f A at %.1f Deg.\n"},
    {1, 3, "Three-lobe aberration = %.0f A at %.1f degrees\n", "Three-lobe aberration = %.0f A at %.1f°",
     "Three-lobe aberration = %.0f A at %.1f°", "Three-lobe aberration = %.0f A at %.1f Deg.\n"},
    {2, 1, "4th order Coma = %.0f A at %.1f degrees\n", "4th order Coma = %.0f A at %.1f°",
     "4th order Coma = %.0f A at %.1f°", "4th order Coma = %.0f A at %.1f Deg.\n"},
    {0, 6, "6-fold Astigmatism = %.0f A at %.1f degrees\n", "6-fold Astigmatism = %.0f A at %.1f°",
     "6-fold Astigmatism = %.0f A at %.1f°", "6-fold Astigmatism = %.0f A at %.1f Deg.\n"},
    {2, 2, "5th-order star Abb = %.0f A at %.1f degrees\n", "5th-order star Abb = %.0f A at %.1f°",
     "5th-order star Abb = %.0f A at %.1f°", "fifth-order star Abb = %.0f A at %.1f Deg.\n"},
};

// A complex copy, transformed forward (unscaled, transform order).
std::unique_ptr<TImage> spectrumOf(const TImage& image) {
  auto s = std::make_unique<TImage>(image, nullptr);
  s->ConvertingToComplex();
  s->FFT();
  return s;
}

void filterForFit(TImage& image, const AberrationFitOptions& options) {
  if (options.butterworth) image.butterWorthFilter(1.5f, 8);
  if (!options.mask) return;
  if (options.cosineMask) {
    image.Mask(kCosineMask);
  } else {
    // Half the smaller side less the edge, so the disc lies inside the area.
    const int outer = std::max(std::min(image.Width(), image.Height()) / 2 - 8, 1);
    image.ApplyAnnularMask(0, short(outer), 8, false, false);
  }
}

} // namespace

const FitTermInfo& FitTermAt(int term) { return kFitTerms[std::clamp(term, 0, kFitTermCount - 1)]; }

ReportedAberration ReportAberration(const AberrationTerm& c, int term, double wavelength) {
  const FitTermInfo& t = FitTermAt(term);
  const int power = 2 * t.n + t.m;
  ReportedAberration r;
  r.magnitude = double(power) * wavelength * std::hypot(double(c.x), double(c.y)) / (2.0 * std::numbers::pi);
  // The table's axis lies in the spectrum's storage frame (ky down the rows,
  // the wave carrying exp(+iχ)). The aberration-correction window takes its
  // angles with y upwards and corrects with exp(+iχc): the axis that undoes
  // the fitted phase there lies at 180°/m − the table's axis. Reported in
  // (−180°/m, 180°/m].
  const double period = 360.0 / double(t.m);
  double angle = 0.5 * period - std::atan2(double(c.y), double(c.x)) * 180.0 / std::numbers::pi / double(t.m);
  angle = std::fmod(angle, period);
  if (angle > 0.5 * period) angle -= period;
  if (angle <= -0.5 * period) angle += period;
  r.angle = angle;
  return r;
}

void StoreAberration(TMicroscope& microscope, int term, const ReportedAberration& value) {
  float* members[kFitTermCount][2] = {
      {&microscope.astig2, &microscope.astig2Angle},       {&microscope.astig3, &microscope.astig3Angle},
      {&microscope.coma, &microscope.comaAngle},           {&microscope.astig4, &microscope.astig4Angle},
      {&microscope.star3, &microscope.star3Angle},         {&microscope.astig5, &microscope.astig5Angle},
      {&microscope.threeLobe, &microscope.threeLobeAngle}, {&microscope.coma4, &microscope.coma4Angle},
      {&microscope.astig6, &microscope.astig6Angle},       {&microscope.star5, &microscope.star5Angle},
  };
  const int k = std::clamp(term, 0, kFitTermCount - 1);
  *members[k][0] = float(value.magnitude);
  *members[k][1] = float(value.angle);
}

AberrationFitPass::AberrationFitPass() = default;
AberrationFitPass::~AberrationFitPass() = default;
AberrationFitPass::AberrationFitPass(AberrationFitPass&&) noexcept = default;

AberrationFitPass FitAberrationPass(const TImage& area, const TImage& reference, double sampling, double wavelength,
                                    const AberrationFitOptions& options, AberrationTable& fitted) {
  AberrationFitPass pass;
  const int w = area.Width(), h = area.Height();
  TImage a(area, nullptr), b(reference, nullptr);
  filterForFit(a, options);
  filterForFit(b, options);
  std::unique_ptr<TImage> fa = spectrumOf(a), fb = spectrumOf(b);
  const double dkx = 1.0 / (sampling * double(w)), dky = 1.0 / (sampling * double(h));
  // Within 1.5 1/Å, and never beyond Nyquist.
  int radius = std::max(int(1.5 / dkx), int(1.5 / dky));
  radius = std::min(radius, std::min(w, h) / 2 - 1);
  {
    TImage modulus(*fa, nullptr);
    modulus.Modulus();
    pass.spiral = std::make_unique<T2Spiral>(radius, modulus.GetArray(), 0.1f);
  }
  pass.spiral->xSpacing = dkx;
  pass.spiral->ySpacing = dky;
  const T2Spiral& spiral = *pass.spiral;
  if (spiral.count <= 15) {
    pass.error = "There are not sufficient data points in the spiral to continue";
    return pass;
  }
  std::vector<int> chosen;
  for (int t = 0; t < kFitTermCount; ++t)
    if (options.fit[t]) chosen.push_back(t);
  if (chosen.empty()) {
    pass.error = "Please select a specific Aberration to test";
    return pass;
  }
  const int n = spiral.count, u = 2 * int(chosen.size());
  const Cmplx* pa = fa->GetArray()->ComplexData();
  const Cmplx* pb = fb->GetArray()->ComplexData();
  std::vector<double> phases(static_cast<size_t>(n));
  std::vector<float> image;
  if (options.phaseDifferenceImage) image.assign(size_t(w) * size_t(h), 0.0f);
  for (int l = 0; l < n; ++l) {
    const int dx = spiral.xOffsets[l], dy = spiral.yOffsets[l];
    const size_t k = size_t(dy < 0 ? dy + h : dy) * size_t(w) + size_t(dx < 0 ? dx + w : dx);
    const std::complex<double> p = std::complex<double>(pa[k].re, pa[k].im) * std::conj(std::complex<double>(pb[k].re, pb[k].im));
    phases[size_t(l)] = std::atan2(p.imag(), p.real());
    if (!image.empty()) image[size_t(dy + h / 2) * size_t(w) + size_t(dx + w / 2)] = float(phases[size_t(l)]);
  }
  if (!image.empty()) pass.phaseDifference = std::make_unique<TImage>(w, h, image.data(), 90.0f, FloatData);
  Matrix A(n, u, ColumnMajor, false);
  for (int l = 0; l < n; ++l) {
    const double kx = spiral.xOffsets[l] * dkx, ky = spiral.yOffsets[l] * dky;
    const double lk = wavelength * std::sqrt(kx * kx + ky * ky), phi = std::atan2(ky, kx);
    for (size_t c = 0; c < chosen.size(); ++c) {
      const FitTermInfo& t = kFitTerms[chosen[c]];
      const double power = std::pow(lk, 2 * t.n + t.m);
      A.at(l, int(2 * c)) = power * std::cos(t.m * phi);
      A.at(l, int(2 * c + 1)) = power * std::sin(t.m * phi);
    }
  }
  pass.solution.assign(size_t(u), 0.0);
  solveAxEqualsBDense(&A, pass.solution.data(), phases.data());
  for (size_t c = 0; c < chosen.size(); ++c) {
    AberrationTerm& e = fitted[size_t(kFitTerms[chosen[c]].n)][size_t(kFitTerms[chosen[c]].m)];
    e.x = float(double(e.x) + pass.solution[2 * c]);
    e.y = float(double(e.y) + pass.solution[2 * c + 1]);
  }
  pass.ok = true;
  return pass;
}

AberrationFitRun::AberrationFitRun() = default;
AberrationFitRun::~AberrationFitRun() = default;
AberrationFitRun::AberrationFitRun(AberrationFitRun&&) noexcept = default;

AberrationFitRun FitAberrations(const TImage& exitWave, const TRect& area, const TImage& firstArea,
                                const TImage& reference, double sampling, double wavelength,
                                const AberrationFitOptions& options, AberrationTable& fitted,
                                AberrationTable& previous, AberrationTable& accumulated) {
  AberrationFitRun run;
  run.area = std::make_unique<TImage>(firstArea, nullptr);
  Report("Phases enter the fit as principal values: an aberration whose phase passes pi inside the spiral "
         "is reached through the repeated passes\n");
  for (int pass = 0; pass < 5; ++pass) {
    if (gAbort) break;
    AberrationFitPass fit = FitAberrationPass(*run.area, reference, sampling, wavelength, options, fitted);
    run.spiral = std::move(fit.spiral);
    if (fit.phaseDifference) run.phaseDifference = std::move(fit.phaseDifference);
    if (!fit.ok) {
      run.failed = true;
      run.error = fit.error;
      break;
    }
    ++run.passes;
    for (int t = 0; t < kFitTermCount; ++t) {
      if (!options.fit[t]) continue;
      const ReportedAberration r = ReportAberration(fitted[size_t(kFitTerms[t].n)][size_t(kFitTerms[t].m)], t, wavelength);
      Report(QString::asprintf(kFitTerms[t].longLine, r.magnitude, r.angle));
    }
    // The area as the next pass sees it: the exit wave corrected by the new totals.
    std::unique_ptr<TImage> corrected(CorrectedExitWave(exitWave, fitted, wavelength, false));
    run.area = std::make_unique<TImage>(corrected.get(), &area);
    run.change = PercentageChangeInAberrations(fitted, previous, accumulated);
    Report(QString::asprintf("Relative Change in Aberrations = %.2f Percent\n", double(run.change)));
    if (run.change < 1.0f) break;
  }
  run.aborted = gAbort;
  return run;
}

float PercentageChangeInAberrations(const AberrationTable& fitted, AberrationTable& previous,
                                    AberrationTable& accumulated) {
  float s = 0.0f;
  for (size_t n = 0; n < 7; ++n)
    for (size_t m = 0; m < 7; ++m) {
      const AberrationTerm& c = fitted[n][m];
      const float size = std::hypot(c.x, c.y);
      if (size <= 1e-4f) continue;
      const float dx = c.x - previous[n][m].x, dy = c.y - previous[n][m].y;
      accumulated[n][m].x += dx;
      accumulated[n][m].y += dy;
      s += float(double(std::hypot(dx, dy)) / double(size));
    }
  for (size_t n = 0; n < 7; ++n)
    for (size_t m = 0; m < 7; ++m) {
      previous[n][m].x = fitted[n][m].x;
      previous[n][m].y = fitted[n][m].y;
    }
  return 100.0f * s;
}

FocusCheck CheckFocus(const TImage& corrected, float focus0, float focus1, float voltage) {
  if (focus1 < focus0) std::swap(focus0, focus1);
  const int w = corrected.Width(), h = corrected.Height();
  const int q = std::min({w, h, 256}) / 2;
  TRect area(w / 2 - q, h / 2 - q, w / 2 + q, h / 2 + q);
  TImage cut(&corrected, &area);
  cut.ConvertingToComplex();
  const int W = cut.Width(), H = cut.Height();
  const double s = corrected.mCalibrationUnit == kNanometer ? 10.0 * corrected.mCalibrationX : corrected.mCalibrationX;
  TMicroscope microscope;
  microscope.SetVoltage(voltage);
  const double lambda = microscope.wavelength;
  const int steps = int(std::lround(double(focus1) - double(focus0)));
  std::unique_ptr<TImage> spectrum = spectrumOf(cut);
  const Cmplx* f = spectrum->GetArray()->ComplexData();
  std::vector<double> k2(size_t(W) * size_t(H));
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < W; ++j) {
      const double kx = SignedFrequencyIndex(j, W) / (W * s), ky = SignedFrequencyIndex(i, H) / (H * s);
      k2[size_t(i) * size_t(W) + size_t(j)] = kx * kx + ky * ky;
    }
  const int x0 = W / 2 - W / 3, x1 = W / 3 + W / 2, y0 = H / 2 - H / 3, y1 = H / 3 + H / 2;
  FocusCheck result;
  for (int t = 0; t <= steps; ++t) {
    const float df = focus0 + float(t);
    // The wave at focus df from the one spectrum: no error piles up over the steps.
    TImage work(*spectrum, nullptr);
    Cmplx* g = work.GetArray()->ComplexData();
    for (size_t k = 0; k < k2.size(); ++k) {
      const double theta = -std::numbers::pi * lambda * double(df) * k2[k];
      const float c = float(std::cos(theta)), sn = float(std::sin(theta));
      g[k] = Cmplx{f[k].re * c - f[k].im * sn, f[k].re * sn + f[k].im * c};
    }
    work.GetArray()->InvalidateStatistics();
    work.IFFT(true);
    const Cmplx* e = work.GetArray()->ComplexData();
    double sum = 0.0, sum2 = 0.0;
    int count = 0;
    for (int i = y0; i < y1; ++i)
      for (int j = x0; j < x1; ++j) {
        const Cmplx z = e[size_t(i) * size_t(W) + size_t(j)];
        const double m = std::hypot(double(z.re), double(z.im));
        sum += m;
        sum2 += m * m;
        ++count;
      }
    const double mean = count ? sum / count : 0.0;
    const double variance = count > 1 ? std::max(0.0, (sum2 - count * mean * mean) / (count - 1)) : 0.0;
    result.focus.push_back(df);
    result.deviation.push_back(float(std::sqrt(variance)));
  }
  const auto smallest = std::min_element(result.deviation.begin(), result.deviation.end());
  result.best = result.focus[size_t(smallest - result.deviation.begin())];
  return result;
}

TImage* ApplyFocusChange(const TImage& corrected, float focusChange, double wavelength) {
  std::unique_ptr<TImage> w = spectrumOf(corrected);
  const int W = w->Width(), H = w->Height();
  const double s = corrected.mCalibrationUnit == kNanometer ? 10.0 * corrected.mCalibrationX : corrected.mCalibrationX;
  Cmplx* g = w->GetArray()->ComplexData();
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < W; ++j) {
      const double kx = SignedFrequencyIndex(j, W) / (W * s), ky = SignedFrequencyIndex(i, H) / (H * s);
      const double k2 = kx * kx + ky * ky;
      Cmplx& c = g[size_t(i) * size_t(W) + size_t(j)];
      if (k2 >= 6.25) {
        c = Cmplx{0.0f, 0.0f};
        continue;
      }
      const double theta = -std::numbers::pi * wavelength * double(focusChange) * k2;
      const float cs = float(std::cos(theta)), sn = float(std::sin(theta));
      c = Cmplx{c.re * cs - c.im * sn, c.re * sn + c.im * cs};
    }
  w->GetArray()->InvalidateStatistics();
  w->IFFT(true);
  w->mComplexDisplayMode = corrected.mComplexDisplayMode;
  return w.release();
}
