#include "script/values/TScriptMicroscope.h"

#include <cmath>
#include <cstdio>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TransferFunction.h"

namespace {

// The outer aperture every script microscope starts with (1/Å).
constexpr float kScriptOuterAperture = 2.5f;

TArray* CopyOf(const TArray* a) { return a ? new TArray(*a) : nullptr; }

void Discard(TArray*& a) {
  delete a;
  a = nullptr;
}

}  // namespace

TScriptMicroscope::TScriptMicroscope() { outerAperture = kScriptOuterAperture; }

TScriptMicroscope::TScriptMicroscope(const TMicroscope* source) : TMicroscope(source) {
  outerAperture = kScriptOuterAperture;
}

TScriptMicroscope::TScriptMicroscope(const TScriptMicroscope* source)
    : TMicroscope(static_cast<const TMicroscope*>(source)), sizeX(source->sizeX), sizeY(source->sizeY),
      samplingX(source->samplingX), samplingY(source->samplingY), lensFunctionStale(source->lensFunctionStale),
      frequencyImagesStale(source->frequencyImagesStale), freqSquared(CopyOf(source->freqSquared)),
      freqCubed(CopyOf(source->freqCubed)), freqFourth(CopyOf(source->freqFourth)),
      freqAzimuth(CopyOf(source->freqAzimuth)), apertureMask(CopyOf(source->apertureMask)),
      chiImage(CopyOf(source->chiImage)), lensFunction(CopyOf(source->lensFunction)) {}

TScriptMicroscope::~TScriptMicroscope() { discardAll(); }

void TScriptMicroscope::discardFrequencyImages() {
  Discard(freqSquared);
  Discard(freqCubed);
  Discard(freqFourth);
  Discard(freqAzimuth);
  Discard(apertureMask);
  Discard(phasePlateImage);
}

void TScriptMicroscope::discardAll() {
  discardFrequencyImages();
  Discard(chiImage);
  Discard(lensFunction);
}

void TScriptMicroscope::DiscardPhasePlate() { Discard(phasePlateImage); }

void TScriptMicroscope::makePhasePlateImage() {
  Discard(phasePlateImage);
  if (!phasePlate || sizeX < 1 || sizeY < 1) return;
  phasePlateImage = PhasePlate(sizeX, sizeY, 1.0f / (float(sizeX) * samplingX), 1.0f / (float(sizeY) * samplingY),
                               90.0f, phasePlate);
}

void TScriptMicroscope::UpdateFrequencyImages() {
  ++frequencyImageBuilds;
  discardFrequencyImages();
  const int nx = sizeX, ny = sizeY;
  frequencyImagesStale = false;
  if (nx < 1 || ny < 1) return;
  freqSquared = new TArray(nx, ny, RealArraySpace);
  freqCubed = new TArray(nx, ny, RealArraySpace);
  freqFourth = new TArray(nx, ny, RealArraySpace);
  freqAzimuth = new TArray(nx, ny, RealArraySpace);
  apertureMask = new TArray(nx, ny, RealArraySpace);
  const float du = 1.0f / (float(nx) * samplingX), dv = 1.0f / (float(ny) * samplingY);
  if (phasePlate && phasePlate->active) makePhasePlateImage();
  const double inner2 = double(innerAperture) * innerAperture, outer2 = double(outerAperture) * outerAperture;
  for (int i = 0; i < ny; ++i) {
    const int Y = ny / 2 - i;
    for (int j = 0; j < nx; ++j) {
      const int X = j - nx / 2;
      const size_t at = size_t(i) * size_t(nx) + size_t(j);
      const double u = (X - double(opticAxisH)) * du, v = (Y - double(opticAxisK)) * dv;
      const double g2 = u * u + v * v;
      freqSquared->data[at] = float(g2);
      freqCubed->data[at] = float(g2 * std::sqrt(g2));
      freqFourth->data[at] = float(g2 * g2);
      freqAzimuth->data[at] = float(std::atan2(v, u));
      const double ah = X - double(apertureH), ak = Y - double(apertureK);
      const double a = ah * ah * double(du) * du + ak * ak * double(dv) * dv;
      apertureMask->data[at] = (a >= inner2 && a <= outer2) ? 1.0f : 0.0f;
    }
  }
}

void TScriptMicroscope::CalculateFrequencyImages() {
  if (!freqSquared || frequencyImagesStale) UpdateFrequencyImages();
}

void TScriptMicroscope::CalculateLensFunction() {
  ++lensFunctionBuilds;
  const int nx = sizeX, ny = sizeY;
  lensFunctionStale = false;
  if (nx < 1 || ny < 1) return;
  if (!freqSquared) UpdateFrequencyImages();
  if (!lensFunction) lensFunction = new TArray(nx, ny, ComplexArraySpace);
  if (!chiImage) chiImage = new TArray(nx, ny, RealArraySpace);
  const bool plate = phasePlate && phasePlate->active;
  if (plate && !phasePlateImage) makePhasePlateImage();
  const Cmplx* p = plate && phasePlateImage ? phasePlateImage->ComplexData() : nullptr;

  const TransferFunction tf(*this);
  // The pixel steps in float, as the frequency images have them.
  const float duf = 1.0f / (float(nx) * samplingX), dvf = 1.0f / (float(ny) * samplingY);
  Cmplx* out = lensFunction->ComplexData();
  for (int i = 0; i < ny; ++i) {
    const int Y = ny / 2 - i;
    for (int j = 0; j < nx; ++j) {
      const int X = j - nx / 2;
      const size_t at = size_t(i) * size_t(nx) + size_t(j);
      const double u = (X - double(opticAxisH)) * duf, v = (Y - double(opticAxisK)) * dvf;
      const double chi = tf.Chi(u, v);
      chiImage->data[at] = float(chi);
      const double damping = apertureMask->data[at] * tf.TemporalEnvelope(u, v) * tf.SpatialEnvelope(u, v) *
                             tf.VibrationDamping(X * double(duf), Y * double(dvf));
      double re = damping * std::cos(chi), im = -damping * std::sin(chi);
      if (p) {
        // conj(P) · exp(−iχ)
        const double pr = p[at].re, pi = -p[at].im;
        const double r = pr * re - pi * im, m = pr * im + pi * re;
        re = r, im = m;
      }
      out[at].re = float(re);
      out[at].im = float(im);
    }
  }
  lensFunction->InvalidateStatistics();
  chiImage->InvalidateStatistics();
}

void TScriptMicroscope::CreateLensFunction(int nx, float dx, int ny, float dy) {
  if (nx != 0) {
    if (dx == 0.0f) dx = samplingX;
    if (ny == 0) ny = sizeY;
    if (dy == 0.0f) dy = samplingY;
    if (nx != sizeX || ny != sizeY) {
      discardAll();
      sizeX = nx, sizeY = ny, samplingX = dx, samplingY = dy;
      UpdateFrequencyImages();
      CalculateLensFunction();
      return;
    }
    if (dx != samplingX || dy != samplingY) {
      samplingX = dx, samplingY = dy;
      UpdateFrequencyImages();
      lensFunctionStale = true;
    }
  }
  if (!lensFunction) {
    CalculateFrequencyImages();
    CalculateLensFunction();
    return;
  }
  if (frequencyImagesStale) UpdateFrequencyImages();
  if (lensFunctionStale) CalculateLensFunction();
}

TArray* TScriptMicroscope::GetPhasePlate(int nx, float dx, int ny, float dy) {
  if (!phasePlate) return nullptr;
  if (nx != 0) {
    if (dx == 0.0f) dx = samplingX;
    if (ny == 0) ny = sizeY;
    if (dy == 0.0f) dy = samplingY;
    if (nx != sizeX || ny != sizeY || dx != samplingX || dy != samplingY) {
      discardAll();
      sizeX = nx, sizeY = ny, samplingX = dx, samplingY = dy;
      makePhasePlateImage();
      return phasePlateImage;
    }
  }
  if (!phasePlateImage) makePhasePlateImage();
  return phasePlateImage;
}

void TScriptMicroscope::SetImageSize(int nx, int ny) {
  if (nx == sizeX && ny == sizeY) return;
  sizeX = nx, sizeY = ny;
  Discard(chiImage);
  Discard(lensFunction);
  UpdateFrequencyImages();
  lensFunctionStale = true;
}

void TScriptMicroscope::SetImageSampling(float dx, float dy) {
  if (dy == 0.0f) dy = dx;
  if (dx == samplingX && dy == samplingY) return;
  samplingX = dx, samplingY = dy;
  UpdateFrequencyImages();
  lensFunctionStale = true;
}

void TScriptMicroscope::SetVoltage(float kiloVolts) {
  if (kiloVolts == voltage) return;
  TMicroscope::SetVoltage(kiloVolts);
  lensFunctionStale = true;
}

void TScriptMicroscope::Print() const {
  auto line = [](const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    Report(text);
  };
  Report("-------------- Microscope Information --------------\n");
  line("Voltage\t\t\t\t\t%.0f kV  (Wavelength = %f A) \n", double(voltage), double(wavelength));
  line("focus\t\t\t\t\t%.2f A\n", double(focus));
  line("Spread of focus\t\t\t%.2f A\n", double(delta));
  line("Angle of convergence\t\t%.4f mrad\n", double(divergence) * 1000.0);
  line("Spherical Aberration Cs3\t\t%.4f mm\n", double(cs) * 1e-7);
  line("Spherical Aberration Cs5\t\t%.4f mm\n", double(cs5) * 1e-7);
  line("2-fold Astigmatism\t\t\t%.1f A\n", double(astig2));
  if (astig2 != 0.0f) line("Angle(Major axis) of 2-fold Astigmatism\t%.2f Deg.\n", double(astig2Angle));
  line("Coma\t\t\t\t\t%.1f A\n", double(coma));
  if (coma != 0.0f) line("Angle of Coma\t\t%.2f Deg.\n", double(comaAngle));
  line("3-fold Astigmatism\t\t\t%.1f A\n", double(astig3));
  if (astig3 != 0.0f) line("Angle of 3-fold Astigmatism\t\t%.2f Deg.\n", double(astig3Angle));
  line("Radius of Inner Aperture\t\t%.4f 1/A\n", double(innerAperture));
  line("Radius of Outer Aperture\t\t%.4f 1/A\n", double(outerAperture));
  line("Center of Aperture [H]\t\t%.2f\n", double(apertureH));
  line("Center of Aperture [K]\t\t%.2f\n", double(apertureK));
  line("Center of Optic Axis [H]\t\t%.2f\n", double(opticAxisH));
  line("Center of Optic Axis [K]\t\t%.2f\n", double(opticAxisK));
  if (phasePlate) {
    line("Phase Plate Active:\t\t\t%s\n", phasePlate->active ? "YES" : "NO");
    line("Inner Phase Shift [units of Pi] \t%.4f\n", double(phasePlate->phaseShift));
    line("Inner Radius of Phase Plate\t\t%.4f 1/A\n", double(phasePlate->innerRadius));
    line("Outer Radius of Phase Plate\t%.4f 1/A\n", double(phasePlate->outerRadius));
  }
}
