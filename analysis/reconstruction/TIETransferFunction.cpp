#include "analysis/reconstruction/TIETransferFunction.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <algorithm>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"

namespace tie_transfer_function {

bool SameSize(const TImage& a, const TImage& b) {
  return a.GetArray() && b.GetArray() && a.GetArray()->Width() == b.GetArray()->Width() &&
         a.GetArray()->Height() == b.GetArray()->Height();
}

// The value of a real (or the real part of a complex) component.
inline double Value(const TArray& a, size_t i) { return a.IsComplex() ? a.ComplexData()[i].re : a.data[i]; }

void Combine(TImage& c3, TImage& c4, TImage& c5, TImage& c6, TImage& c7, TImage& c8, TImage& c9, float defocus,
             TImage& output) {
  TImage* parts[] = {&c4, &c5, &c6, &c7, &c8, &c9, &output};
  for (TImage* p : parts)
    if (!SameSize(c3, *p)) {
      PutMessage(QStringLiteral("The images of the transfer function differ in size"));
      return;
    }
  const TArray &a3 = *c3.GetArray(), &a4 = *c4.GetArray(), &a5 = *c5.GetArray(), &a6 = *c6.GetArray(),
               &a7 = *c7.GetArray(), &a8 = *c8.GetArray(), &a9 = *c9.GetArray();
  const int w = a3.Width(), h = a3.Height();
  TArray t(w, h, ComplexArraySpace);
  Cmplx* d = t.ComplexData();
  const double f = defocus;
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
    const double chi = Value(a3, i) * f + Value(a4, i);
    const double e = std::exp(Value(a8, i) + Value(a7, i) * f + Value(a6, i) * f * f);
    const double m = Value(a9, i) * Value(a5, i) * e;
    d[i] = Cmplx{float(m * std::cos(chi)), float(-m * std::sin(chi))};
  }
  t.storageMode = RealSpaceStorage;
  t.ConvertToReciprocalSpaceStorage();
  TArray& out = *output.GetArray();
  if (!out.IsComplex()) output.ConvertingToComplex();
  out = t;
  output.mData = out.data;
  output.mIsComplex = true;
  out.storageMode = ReciprocalSpaceStorage;
  out.InvalidateStatistics();
  output.mRealSpace = false;
}

} // namespace tie_transfer_function

void ComputeTIECTF(TImage&, TImage&, TImage& c3, TImage& c4, TImage& c5, TImage& c6, TImage& c7, TImage& c8, TImage& c9,
                   float defocus, TImage& output) {
  tie_transfer_function::Combine(c3, c4, c5, c6, c7, c8, c9, defocus, output);
}

void ComputeNonLinearTIECTF(TImage&, TImage&, TImage& c3, TImage& c4, TImage& c5, TImage& c6, TImage& c7, TImage& c8,
                            TImage& c9, float defocus, TImage& output) {
  tie_transfer_function::Combine(c3, c4, c5, c6, c7, c8, c9, defocus, output);
}

void image_ComputeTIECTF(TImage* output, TImage& c3, TImage& c4, TImage& c5, TImage& c6, TImage& c7, TImage& c8,
                         TImage& c9, float defocus) {
  if (output) tie_transfer_function::Combine(c3, c4, c5, c6, c7, c8, c9, defocus, *output);
}

void TIECTFComponents::release() {
  for (TImage** p : {&c3, &c4, &c5, &c6, &c7, &c8, &c9}) {
    delete *p;
    *p = nullptr;
  }
}

TIECTFComponents MakeStandardTIECTFComponents(const TMicroscope& m, int width, int height, float sampling) {
  TIECTFComponents c;
  if (width <= 0 || height <= 0 || sampling <= 0.0f) return c;
  constexpr double pi = std::numbers::pi;
  const double lambda = ElectronWavelength(m.voltage);
  const double sd = double(m.delta) / 1.1774100225154747, sa = double(m.divergence) / 0.8325546111576977;
  const double cs = m.cs;
  const double du = 1.0 / (width * double(sampling)), dv = 1.0 / (height * double(sampling));
  const double inner2 = double(m.innerAperture) * m.innerAperture, outer2 = double(m.outerAperture) * m.outerAperture;
  TImage** images[] = {&c.c3, &c.c4, &c.c5, &c.c6, &c.c7, &c.c8, &c.c9};
  for (TImage** p : images) *p = new TImage(width, height, FloatData, nullptr, 90.0f);
  for (int j = 0; j < height; ++j) {
    const double v = (j - height / 2) * dv;
    for (int i = 0; i < width; ++i) {
      const double u = (i - width / 2) * du;
      const double q2 = u * u + v * v, q4 = q2 * q2, q6 = q4 * q2;
      const size_t at = size_t(j) * size_t(width) + size_t(i);
      c.c3->GetArray()->data[at] = float(pi * lambda * q2);
      c.c4->GetArray()->data[at] = float(0.5 * pi * cs * lambda * lambda * lambda * q4);
      c.c5->GetArray()->data[at] = float(std::exp(-0.5 * pi * pi * lambda * lambda * sd * sd * q4));
      c.c6->GetArray()->data[at] = float(-pi * pi * sa * sa * q2);
      c.c7->GetArray()->data[at] = float(-2.0 * pi * pi * sa * sa * cs * lambda * lambda * q4);
      c.c8->GetArray()->data[at] = float(-pi * pi * sa * sa * cs * cs * lambda * lambda * lambda * lambda * q6);
      c.c9->GetArray()->data[at] = (inner2 <= q2 && q2 <= outer2) ? 1.0f : 0.0f;
    }
  }
  for (TImage** p : images) (*p)->GetArray()->InvalidateStatistics();
  return c;
}

namespace tie_transfer_function {

// A new real image of the values, named, handed to whatever shows images.
void ShowValues(const std::vector<double>& values, int w, int h, const QString& name) {
  std::vector<float> v(values.begin(), values.end());
  auto* image = new TImage(w, h, v.data(), 90.0f, FloatData);
  image->SetName(name);
  ShowImportedImage(image);
}

} // namespace tie_transfer_function

float CalculateNonLinearAmplitudes(int m, float a, float b, TImage& P, TImage& M, TImage& W, int imageNumber,
                                   bool show) {
  if (!tie_transfer_function::SameSize(P, M) || !tie_transfer_function::SameSize(M, W)) {
    PutMessage(QStringLiteral("The images of the non-linear correction differ in size"));
    return 0.0f;
  }
  const TArray &p = *P.GetArray(), &measured = *M.GetArray();
  const int w = p.Width(), h = p.Height();
  const size_t n = size_t(w) * size_t(h);
  const double kappa = std::numbers::pi * double(a) * double(b);
  std::vector<double> sum(n, 0.0), mq(n);
  for (size_t i = 0; i < n; ++i)
    mq[i] = tie_transfer_function::Value(measured, i) * tie_transfer_function::Value(measured, i);
  TArray spectrum(*W.GetArray());
  spectrum.MakeComplex();
  spectrum.storageMode = RealSpaceStorage;
  if (!spectrum.FFT()) return 0.0f;
  for (int t = 1; t <= m; ++t) {
    const int power = 2 * t;
    TArray term(spectrum);
    Cmplx* d = term.ComplexData();
    for (size_t i = 0; i < n; ++i) {
      const std::complex<double> f =
          p.IsComplex() ? std::pow(std::complex<double>(p.ComplexData()[i].re, p.ComplexData()[i].im), power)
                        : std::complex<double>(std::pow(double(p.data[i]), power), 0.0);
      const std::complex<double> z = std::complex<double>(d[i].re, d[i].im) * f;
      d[i] = Cmplx{float(z.real()), float(z.imag())};
    }
    term.storageMode = ReciprocalSpaceStorage;
    if (!term.IFFT(true, true)) return 0.0f;
    const double weight = std::pow(kappa, power) / double(factorial(long(t)));
    std::vector<double> values(n);
    for (size_t i = 0; i < n; ++i) {
      const double re = term.ComplexData()[i].re;
      values[i] = re * re * weight;
      sum[i] += values[i];
    }
    if (show)
      tie_transfer_function::ShowValues(values, w, h,
                                        QString::asprintf("non-linear component # %d of image # %d", t, imageNumber));
  }
  TArray& wave = *W.GetArray();
  if (!wave.IsComplex()) W.ConvertingToComplex();
  wave.MakeComplex();
  W.mData = wave.data;
  W.mIsComplex = true;
  Cmplx* psi = wave.ComplexData();
  double residual = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double modulus = std::hypot(double(psi[i].re), double(psi[i].im));
    residual += mq[i] - modulus * modulus - sum[i];
    if (modulus == 0.0) continue;
    const double factor = std::sqrt(std::max(0.0, mq[i] - sum[i])) / modulus;
    psi[i] = Cmplx{float(psi[i].re * factor), float(psi[i].im * factor)};
  }
  wave.InvalidateStatistics();
  if (show) {
    tie_transfer_function::ShowValues(mq, w, h,
                                      QString::asprintf("Experimental image Intensity for Image # %d", imageNumber));
    if (m > 1)
      tie_transfer_function::ShowValues(
          sum, w, h, QString::asprintf("Sum of non-linear terms for iteration # %d of image # %d", 1, imageNumber));
  }
  return float(residual / double(n));
}
