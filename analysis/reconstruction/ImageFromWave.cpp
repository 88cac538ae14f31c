#include "analysis/reconstruction/ImageFromWave.h"

#include <cmath>
#include <complex>
#include <memory>

#include "analysis/reconstruction/NonLinearImage.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TransferFunction.h"

namespace image_from_wave {

// The signed frequency index of row or column i of a transform of n.
inline int TransformFrequency(int i, int n) { return i < (n + 1) / 2 ? i : i - n; }

bool PassesAperture(const TMicroscope& m, int h, int k, double du, double dv) {
  const double x = (h - double(m.apertureH)) * du, y = (k - double(m.apertureK)) * dv;
  const double g2 = x * x + y * y;
  const double inner = m.innerAperture, outer = m.outerAperture;
  return inner * inner <= g2 && g2 <= outer * outer;
}

} // namespace image_from_wave

void CalculateCTF(TImage* image, const TMicroscope* microscope, float sampling) {
  if (!image || !microscope || !image->GetArray() || sampling <= 0.0f) return;
  TArray& a = *image->GetArray();
  const int nx = a.Width(), ny = a.Height();
  if (nx <= 0 || ny <= 0) return;
  if (!a.IsComplex()) image->ConvertingToComplex();
  a.MakeComplex();
  image->mData = a.data;
  image->mIsComplex = true;
  const TMicroscope& m = *microscope;
  const double du = 1.0 / (nx * double(sampling)), dv = 1.0 / (ny * double(sampling));
  const TransferFunction tf(m);
  Cmplx* d = a.ComplexData();
  for (int j = 0; j < ny; ++j) {
    const int k = ny / 2 - j;
    for (int i = 0; i < nx; ++i) {
      const int h = i - nx / 2;
      Cmplx& z = d[size_t(j) * size_t(nx) + size_t(i)];
      if (!image_from_wave::PassesAperture(m, h, k, du, dv)) {
        z = Cmplx{0.0f, 0.0f};
        continue;
      }
      const double u = (h - double(m.opticAxisH)) * du, v = (k - double(m.opticAxisK)) * dv;
      const double chi = tf.Chi(u, v), e = tf.Envelope(u, v);
      z = Cmplx{float(e * std::cos(chi)), float(-e * std::sin(chi))};
    }
  }
  a.storageMode = RealSpaceStorage;
  if (m.phasePlate) {
    std::unique_ptr<TArray> plate(PhasePlate(nx, ny, float(du), float(dv), 90.0f, m.phasePlate));
    if (plate) a *= *plate;
  }
  a.InvalidateStatistics();
  image->mRealSpace = false;
  image->mCalibrationX = float(du);
  image->mCalibrationY = float(dv);
  image->mPhysicalWidth = float(nx * du);
  image->mPhysicalHeight = float(ny * dv);
  image->mCalibrationUnit = kInverseAngstrom;
  image->UpdateCalibrationUnitString();
}

bool CalculateLinearImage(const TArray* spectrum, const TMicroscope* microscope, float sampling, TArray* image) {
  if (!spectrum || !microscope || !image || sampling <= 0.0f) return false;
  const int nx = spectrum->Width(), ny = spectrum->Height();
  if (image->Count() != spectrum->Count() || !spectrum->IsComplex()) {
    PutMessage(QStringLiteral("The image and the spectrum of the wave differ in size"));
    return false;
  }
  const TMicroscope& m = *microscope;
  const double du = 1.0 / (nx * double(sampling)), dv = 1.0 / (ny * double(sampling));
  TArray work(*spectrum);
  if (m.phasePlate) {
    std::unique_ptr<TArray> plate(PhasePlate(nx, ny, float(du), float(dv), 90.0f, m.phasePlate));
    if (plate) {
      plate->ConvertToReciprocalSpaceStorage();
      work *= *plate;
    }
  }
  const TransferFunction tf(m);
  TArray out(nx, ny, ComplexArraySpace);
  out = 0.0f;
  const Cmplx* psi = work.ComplexData();
  Cmplx* o = out.ComplexData();
  for (int r = 0; r < ny; ++r) {
    const int k = image_from_wave::TransformFrequency(r, ny);
    for (int c = 0; c < nx; ++c) {
      const int h = image_from_wave::TransformFrequency(c, nx);
      if (!image_from_wave::PassesAperture(m, h, k, du, dv)) continue;
      const double u = (h - double(m.opticAxisH)) * du, v = (k - double(m.opticAxisK)) * dv;
      const double chi = tf.Chi(u, v);
      const double e = tf.Envelope(u, v) * tf.VibrationDamping(h * du, k * dv);
      const size_t at = size_t(r) * size_t(nx) + size_t(c);
      const std::complex<double> z = std::complex<double>(psi[at].re, psi[at].im) * std::polar(e, -chi);
      o[at] = Cmplx{float(z.real()), float(z.imag())};
    }
  }
  out.storageMode = ReciprocalSpaceStorage;
  if (!out.IFFT(true, true)) return false;
  out.Intensity(false);
  out.storageMode = RealSpaceStorage;
  *image = out;
  image->storageMode = RealSpaceStorage;
  image->InvalidateStatistics();
  return true;
}

bool CalculateImageFromWaveFunction(const TArray* wave, const TMicroscope* microscope, float sampling, TArray* image,
                                    bool linear) {
  if (!wave || !microscope || !image) return false;
  TArray spectrum(*wave);
  spectrum.MakeComplex();
  spectrum.storageMode = RealSpaceStorage;
  if (!spectrum.FFT()) return false;
  if (linear) return CalculateLinearImage(&spectrum, microscope, sampling, image);
  return CalculateConcurrentNonLinearImage(&spectrum, microscope, sampling, image);
}
