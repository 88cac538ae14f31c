// Non-linear image formation: the image spectrum of the beam pairs of the
// image-beam list through the transmission cross-coefficient (the pair
// envelopes of partial temporal and spatial coherence from TransferFunction),
// specimen vibration and a phase shift of the central beam. Frequencies of
// the aberration phase are measured from the optic-axis centre (a beam
// tilt); the frequency of a pair's contribution is the difference of the
// list's own indices.
//
// The serial route (ApplyLens) runs on the interface thread with progress
// and Stop; the concurrent route splits the outer beams over the part
// threads, each task summing into its own accumulator, so nothing is locked in
// the pair loop. Both sum in double precision.

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/BeamPairSum.h"
#include "image/microscope/TransferFunction.h"
#include "simulation/multislice/ImageFormation.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

using Spectrum = std::vector<std::complex<double>>;

// What every pair reads: the lensed amplitude of each beam and its
// frequency from the optic axis, the evaluator and the vibration.
struct PairInputs {
  int nx = 0, ny = 0;
  int beams = 0;
  const int32_t* h = nullptr;
  const int32_t* k = nullptr;
  std::vector<std::complex<double>> lensed;
  std::vector<double> gx, gy;
  TransferFunction tf;
  BeamPairSet pairs;

  explicit PairInputs(const TSimulation& s) : tf(*s.fMicroscope) {
    const TMicroscope& m = *s.fMicroscope;
    const TSpecimen& sp = *s.fSpecimen;
    nx = s.fNx, ny = s.fNy, beams = s.fNumImageBeams;
    h = s.fImageBeamH, k = s.fImageBeamK;
    tf.SetFocus(s.fCurrentFocus);

    // The central beam's phase shift: the plate's when the microscope has
    // one (zero while it is off), else the microscope's own.
    double theta = 0.0;
    if (m.phasePlate)
      theta = m.phasePlate->active ? kPi * m.phasePlate->phaseShift : 0.0;
    else
      theta = kPi * m.phaseShift;

    const Cmplx* a = s.fImageBeams->ComplexData();
    lensed.resize(size_t(beams));
    gx.resize(size_t(beams));
    gy.resize(size_t(beams));
    for (int b = 0; b < beams; ++b) {
      const double dh = h[b] - double(m.opticAxisH), dk = k[b] - double(m.opticAxisK);
      s.FrequencyComponents(dh, dk, &gx[size_t(b)], &gy[size_t(b)]);
      const std::complex<double> amplitude(a[b].re, a[b].im);
      if (dh == 0.0 && dk == 0.0 && theta != 0.0)
        lensed[size_t(b)] = amplitude * std::polar(1.0, theta);
      else
        lensed[size_t(b)] = amplitude * std::polar(1.0, -tf.Chi(gx[size_t(b)], gy[size_t(b)]));
    }

    pairs.nx = nx, pairs.ny = ny, pairs.beams = beams;
    pairs.h = h, pairs.k = k;
    pairs.lensed = lensed.data();
    pairs.gx = gx.data(), pairs.gy = gy.data();
    pairs.lens = &tf;
    pairs.coherent = m.delta == 0.0f && m.divergence == 0.0f;
    pairs.vibration = &tf.Vibration();
    pairs.qxPerH = sp.mAStar;
    pairs.qxPerK = sp.mBStar * sp.mCosGammaStar;
    pairs.qyPerK = sp.mBStar * sp.mSinGammaStar;
  }
  PairInputs(const PairInputs&) = delete;
  PairInputs& operator=(const PairInputs&) = delete;

  // Adds the pairs of outer beam g with every beam to the spectrum.
  void addPairsOf(int g, Spectrum& out) const { AddBeamPairs(pairs, g, g + 1, out.data()); }
};

void copySpectrum(const Spectrum& sum, TArray& image) {
  image.MakeComplex();
  Cmplx* d = image.ComplexData();
  for (size_t i = 0; i < sum.size(); ++i) d[i] = Cmplx{float(sum[i].real()), float(sum[i].imag())};
  image.storageMode = ReciprocalSpaceStorage;
  image.InvalidateStatistics();
}

bool readyForImage(const TSimulation& s) {
  return s.fImage && s.fImageBeams && s.fImageBeamH && s.fImageBeamK && s.fSpecimen && s.fMicroscope &&
         s.fImage->Width() == s.fNx && s.fImage->Height() == s.fNy;
}

// The share of outer beams of task j of n.
void taskRange(int beams, int task, int tasks, int* first, int* end) {
  const int share = beams / tasks;
  *first = task * share;
  *end = task == tasks - 1 ? beams : (task + 1) * share;
}

// The worker of the concurrent route: the pairs of one task's outer beams
// into its own accumulator.
void calculateImage(const PairInputs& inputs, int task, int tasks, Spectrum& partial, TSimulation& s) {
  std::fill(partial.begin(), partial.end(), std::complex<double>(0.0, 0.0));
  int first, end;
  taskRange(inputs.beams, task, tasks, &first, &end);
  for (int g = first; g < end; ++g) inputs.addPairsOf(g, partial);
  if (gProgressDialog && s.fImageTasksCounted) s.addCyclesCompleted(1, true, nullptr);
}

} // namespace

float HigherOrderAberrationPhase(const TMicroscope& microscope, double, double, double g, double phi) {
  const TransferFunction tf(microscope);
  return float(tf.HigherOrderChi(g * std::cos(phi), g * std::sin(phi)));
}

void TSimulation::ApplyLens(bool verbose) {
  if (!readyForImage(*this)) return;
  const int beams = fNumImageBeams;
  if (verbose)
    WriteStatus(QString::asprintf("Calc. Image %d of %d (%d beams)", gImageNumber, gTotalImages, beams).toLatin1().constData());
  restartTimer("", beams * beams);
  const PairInputs inputs(*this);
  Spectrum sum(size_t(fNx) * size_t(fNy));
  const int tenth = beams / 10;
  for (int g = 0; g < beams; ++g) {
    if (verbose) {
      ProcessEngineEvents();
      if (gAbort) break;
    }
    inputs.addPairsOf(g, sum);
    // Without a progress display the counters only count: a log line per
    // beam would bury the log.
    addCyclesCompleted(beams, gProgressDialog != nullptr, nullptr);
    if (verbose && beams >= 1001 && tenth > 0 && g % tenth == 0)
      WriteStatus(QString::asprintf("IMAGE: image #%d of %d (%d Percent)", gImageNumber, gTotalImages,
                                    inear(float(g) * 100.0f / float(beams)))
                      .toLatin1()
                      .constData());
  }
  copySpectrum(sum, *fImage);
}

void TSimulation::CalculateConcurrentImage() {
  if (!readyForImage(*this)) return;
  const int tasks = std::max(1, EngineThreadCount());
  const PairInputs inputs(*this);
  // Without memory for them the image cannot be formed: the failure goes to
  // the caller, whose run reports it (fImage would keep an earlier image).
  std::vector<Spectrum> partials(size_t(tasks), Spectrum(size_t(fNx) * size_t(fNy)));
  RunPartsProcessingEvents(tasks, [&](int task) { calculateImage(inputs, task, tasks, partials[size_t(task)], *this); });
  Spectrum& sum = partials[0];
  for (int t = 1; t < tasks; ++t)
    for (size_t i = 0; i < sum.size(); ++i) sum[i] += partials[size_t(t)][i];
  copySpectrum(sum, *fImage);
}
