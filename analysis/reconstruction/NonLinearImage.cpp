#include "analysis/reconstruction/NonLinearImage.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "core/numeric/OutOfMemory.h"
#include "core/progress/RunningCalculations.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/microscope/BeamPairSum.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TransferFunction.h"
#include "core/progress/EngineHooks.h"

namespace non_linear_image {

using Spectrum = std::vector<std::complex<double>>;

// The selected beams of one image and what every pair reads of them.
struct BeamList {
  std::vector<int32_t> h, k;
  std::vector<std::complex<double>> lensed;
  std::vector<double> gx, gy, intensity;
  TransferFunction lens;
  BeamPairSet pairs;

  BeamList(const TArray& spectrum, const TMicroscope& m, float sampling) : lens(m) {
    const int nx = spectrum.Width(), ny = spectrum.Height();
    const double du = 1.0 / (nx * double(sampling)), dv = 1.0 / (ny * double(sampling));
    // A phase plate multiplies a copy; otherwise the beams are read from the
    // spectrum itself.
    std::unique_ptr<TArray> plated;
    if (m.phasePlate) {
      std::unique_ptr<TArray> plate(PhasePlate(nx, ny, float(du), float(dv), 90.0f, m.phasePlate));
      if (plate) {
        plate->ConvertToReciprocalSpaceStorage();
        plated = std::make_unique<TArray>(spectrum);
        *plated *= *plate;
      }
    }
    const TArray& work = plated ? *plated : spectrum;
    const double epsilon = std::pow(10.0, -double(m.minIntensityExponent));
    const double scale = 1.0 / (double(nx) * double(ny));
    const double inner2 = double(m.innerAperture) * m.innerAperture, outer2 = double(m.outerAperture) * m.outerAperture;
    const Cmplx* psi = work.ComplexData();
    // h from −nx/2 upwards, k inner from −ny/2 upwards: every frequency once.
    for (int hh = -(nx / 2); hh < nx - nx / 2; ++hh)
      for (int kk = -(ny / 2); kk < ny - ny / 2; ++kk) {
        const double ax = (hh - double(m.apertureH)) * du, ay = (kk - double(m.apertureK)) * dv;
        const double ga2 = ax * ax + ay * ay;
        if (ga2 < inner2 || ga2 > outer2) continue;
        const int c = hh < 0 ? hh + nx : hh, r = kk < 0 ? kk + ny : kk;
        const Cmplx z = psi[size_t(r) * size_t(nx) + size_t(c)];
        const std::complex<double> a(z.re * scale, z.im * scale);
        const double a2 = std::norm(a);
        if (!(a2 > epsilon)) continue;
        const double u = (hh - double(m.opticAxisH)) * du, v = (kk - double(m.opticAxisK)) * dv;
        h.push_back(hh);
        k.push_back(kk);
        gx.push_back(u);
        gy.push_back(v);
        intensity.push_back(a2);
        lensed.push_back(a * std::polar(1.0, -lens.Chi(u, v)));
      }
    pairs.nx = nx, pairs.ny = ny, pairs.beams = int(h.size());
    pairs.h = h.data(), pairs.k = k.data();
    pairs.lensed = lensed.data();
    pairs.gx = gx.data(), pairs.gy = gy.data();
    pairs.lens = &lens;
    pairs.coherent = m.delta == 0.0f && m.divergence == 0.0f;
    pairs.vibration = &lens.Vibration();
    pairs.qxPerH = du, pairs.qxPerK = 0.0, pairs.qyPerK = dv;
    pairs.intensity = intensity.data();
    pairs.pairThreshold = epsilon;
  }
  BeamList(const BeamList&) = delete;
  BeamList& operator=(const BeamList&) = delete;
};

bool SizesAgree(const TArray* spectrum, const TArray* image) {
  if (image->Count() == spectrum->Count() && spectrum->IsComplex()) return true;
  PutMessage(QStringLiteral("The image and the spectrum of the wave differ in size"));
  return false;
}

// The image of a summed spectrum: the modulus of its inverse transform (the
// amplitudes are scaled already).
bool FinishImage(const Spectrum& sum, int nx, int ny, TArray* image) {
  TArray out(nx, ny, ComplexArraySpace);
  Cmplx* d = out.ComplexData();
  for (size_t i = 0; i < sum.size(); ++i) d[i] = Cmplx{float(sum[i].real()), float(sum[i].imag())};
  out.storageMode = ReciprocalSpaceStorage;
  if (!out.IFFT(true, false)) return false;
  out.Modulus(false);
  out.storageMode = RealSpaceStorage;
  *image = out;
  image->storageMode = RealSpaceStorage;
  image->InvalidateStatistics();
  return true;
}

} // namespace non_linear_image

bool CalculateConcurrentNonLinearImage(const TArray* spectrum, const TMicroscope* microscope, float sampling,
                                       TArray* image, int tasks) {
  if (!spectrum || !microscope || !image || sampling <= 0.0f || !non_linear_image::SizesAgree(spectrum, image))
    return false;
  const int nx = spectrum->Width(), ny = spectrum->Height();
  if (tasks <= 0) tasks = std::max(1, EngineThreadCount());
  non_linear_image::Spectrum sum;
  try {
    const non_linear_image::BeamList list(*spectrum, *microscope, sampling);
    // Several row ranges per task: a task held up by other work on the
    // machine leaves its later ranges to the others. On the interface
    // thread the ranges go to the part threads while it hands the interface
    // its events: an image of a large wave takes seconds (6.6 s for 512² in
    // a Gerchberg-Saxton run's non-linear pass on 15 cores), in which the
    // windows would answer nothing.
    constexpr int kRangesPerTask = 8;
    const BeamPairRows rows(list.pairs, tasks * kRangesPerTask);
    sum.assign(size_t(nx) * size_t(ny), {0.0, 0.0});
    RunInParallel(rows.Parts(), tasks, [&](int range) { rows.Add(range, sum.data()); });
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("making a non-linear image of %1 x %2 pixels").arg(nx).arg(ny));
    return false;
  }
  return non_linear_image::FinishImage(sum, nx, ny, image);
}

bool CalculateNonLinearImage(const TArray* spectrum, const TMicroscope* microscope, float sampling, TArray* image) {
  if (!spectrum || !microscope || !image || sampling <= 0.0f || !non_linear_image::SizesAgree(spectrum, image))
    return false;
  const int nx = spectrum->Width(), ny = spectrum->Height();
  // A work of its own, so that a stop it sees is the script's when it is a
  // script's step.
  const WorkScope work(QStringLiteral("the non-linear image"));
  non_linear_image::Spectrum sum;
  try {
    const non_linear_image::BeamList list(*spectrum, *microscope, sampling);
    sum.assign(size_t(nx) * size_t(ny), {0.0, 0.0});
    for (int g = 0; g < list.pairs.beams; ++g) {
      if (g % 1000 == 0) {
        ProcessEngineEvents();
        if (gAbort) {
          TakeBackTheStopOfTheWork();
          PutMessage(QStringLiteral("The non-linear image was cancelled"));
          TArray zero(nx, ny, RealArraySpace);
          zero = 0.0f;
          *image = zero;
          image->storageMode = RealSpaceStorage;
          image->InvalidateStatistics();
          return false;
        }
      }
      AddBeamPairs(list.pairs, g, g + 1, sum.data());
    }
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("making a non-linear image of %1 x %2 pixels").arg(nx).arg(ny));
    return false;
  }
  return non_linear_image::FinishImage(sum, nx, ny, image);
}

float XTransferFunction(float x1, float y1, float x2, float y2, float g1sq, float g2sq, float c1, float c3, float t,
                        float dusq, float dvsq) {
  const float u1 = c3 * g1sq + c1, u2 = c3 * g2sq + c1;
  const float d = g1sq - g2sq;
  return std::exp(t * d * d - (u1 * u1 * g1sq + u2 * u2 * g2sq - (x1 * x2 * dusq + y1 * y2 * dvsq) * 2.0f * u1 * u2));
}
