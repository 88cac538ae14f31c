// The Bloch-wave CBED pattern: TCBEDSimulation::CalculateBlochWaveCBEDPattern
// selects the beams, computes the Fourier coefficients of the potential and
// of its absorptive part for every difference of two beams, builds the
// potential matrix once, solves every beam direction of the disk on worker
// threads (BlochWaveSolver.h) and assembles the output beams' disks into a
// calibrated image.
//
// Potential: U(d) = u_F sum_atoms o f(|d|) exp(-2 pi i d . r) (1/A^2), the
// sign of the multislice potentials, and the absorptive U'(d) the same sum
// over the absorptive amplitudes f'; both with each atom's own B. The mean
// absorption on the diagonal is u_F sum o f'(0) plus absorptionRatio U0: the
// absorptive potential is then nowhere negative and every Bloch wave decays.

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/progress/ParallelParts.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "crystal/Atoms.h"
#include "crystal/CBEDRecord.h"
#include "crystal/TCrystal.h"
#include "image/TImage.h"
#include "simulation/cbed/AtomScatteringFactor.h"
#include "simulation/cbed/BlochWaveBeams.h"
#include "simulation/cbed/BlochWaveCBED.h"
#include "simulation/cbed/BlochWaveSolver.h"
#include "simulation/cbed/CBEDGeometry.h"
#include "simulation/cbed/TCBEDSimulation.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/multislice/CalculationHooks.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

void SetElectronParametrisation(TCrystal& crystal, bool electron) {
  if (crystal.mUseElectronScatteringParameters == electron) return;
  crystal.mUseElectronScatteringParameters = electron;
  crystal.updateScatteringFactors();
}

// The X-ray parametrisation, turned into electron amplitudes, for the
// coefficients (as the multislice potentials take it); the choices are put
// back at the end.
class BlochWaveParametrisation {
public:
  BlochWaveParametrisation(TCrystal& crystal, TSpecimen& specimen)
      : mCrystal(crystal),
        mSpecimen(specimen),
        mCrystalElectron(crystal.mUseElectronScatteringParameters),
        mSpecimenElectron(specimen.mUseElectronScatteringParameters) {
    SetElectronParametrisation(mCrystal, false);
    SetElectronParametrisation(mSpecimen, false);
  }
  ~BlochWaveParametrisation() {
    SetElectronParametrisation(mCrystal, mCrystalElectron);
    SetElectronParametrisation(mSpecimen, mSpecimenElectron);
  }
  BlochWaveParametrisation(const BlochWaveParametrisation&) = delete;
  BlochWaveParametrisation& operator=(const BlochWaveParametrisation&) = delete;

private:
  TCrystal& mCrystal;
  TSpecimen& mSpecimen;
  bool mCrystalElectron, mSpecimenElectron;
};

// The end of a run: the time the run took, once the beam differences were
// reached (a stopped or failed run too), and the idle status.
struct BlochWaveClosing {
  const QElapsedTimer& timer;
  bool report = false;
  ~BlochWaveClosing() {
    const double seconds = double(timer.nsecsElapsed()) * 1e-9;
    if (report) {
      Report(
          "\n// "
          "//////////////////////////////////////////////////////////////// "
          "\n");
      Report(QString::asprintf("Elapsed Time for Bloch Wave CBED Calculation  %f seconds\n", seconds));
      Report(
          "// //////////////////////////////////////////////////////////////// "
          "\n");
    }
    WriteStatus("Idle");
  }
};

struct AtomType {
  int32_t kind;
  float B;
  int16_t Z;
  const char* symbol;
};

struct Difference {
  int h, k, l;
  float g2;
  float U[4] = {0, 0, 0, 0};  // Re U, Im U, Re U', Im U'
};

uint64_t DifferenceKey(int h, int k, int l) {
  constexpr int64_t offset = int64_t(1) << 20;
  return (uint64_t(h + offset) << 42) | (uint64_t(k + offset) << 21) | uint64_t(l + offset);
}

// Runs body(i) for i in [0, count) on up to `threads` threads (the calling
// one among them, the others the engine's part threads) taking the next
// index from a shared counter.
template <class Body>
void ShareOut(int count, int threads, const Body& body) {
  threads = std::clamp(threads, 1, std::max(count, 1));
  if (threads == 1) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<int> next{0};
  RunParts(threads, [&](int) {
    for (int i = next++; i < count; i = next++) body(i);
  });
}

// The Fourier coefficients of every difference, per atom type once.
void CalculateCoefficients(std::vector<Difference>& differences, const TCrystal& crystal,
                           const std::vector<AtomType>& types, const std::vector<int>& atomType, double uF, float kV,
                           const BlochWaveAbsorption& absorption, int threads) {
  ShareOut(int(differences.size()), threads, [&](int i) {
    Difference& d = differences[size_t(i)];
    const double s = std::sqrt(double(d.g2) / 4.0);
    std::vector<double> f(types.size()), fAbs(types.size(), 0.0);
    for (size_t t = 0; t < types.size(); ++t) {
      f[t] = crystal.ScatteringFactor(d.g2, int32_t(types[t].kind), types[t].Z, types[t].B);
      if (absorption.model != kCalculatedAbsorption) continue;
      double elastic = 0.0, absorptive = 0.0;
      atomScatteringFactor(types[t].symbol, types[t].B, s, kV, elastic, absorptive);
      fAbs[t] = absorptive;
    }
    double re = 0.0, im = 0.0, reAbs = 0.0, imAbs = 0.0;
    for (int a = 0; a < crystal.mNumAtoms; ++a) {
      const TAtom& atom = crystal.mAtoms[a];
      const double phase = 2.0 * M_PI * (d.h * atom.x + d.k * atom.y + d.l * atom.z);
      const double c = std::cos(phase), sn = -std::sin(phase);
      const double wf = atom.occupancy * f[size_t(atomType[size_t(a)])];
      const double wa = atom.occupancy * fAbs[size_t(atomType[size_t(a)])];
      re += wf * c, im += wf * sn;
      reAbs += wa * c, imAbs += wa * sn;
    }
    d.U[0] = float(uF * re), d.U[1] = float(uF * im);
    if (absorption.model == kPercentageAbsorption) {
      // The imaginary potential a fixed fraction of the real one, as the
      // multislice potentials have it.
      d.U[2] = float(absorption.fraction * uF * re), d.U[3] = float(absorption.fraction * uF * im);
    } else {
      d.U[2] = float(uF * reAbs), d.U[3] = float(uF * imAbs);
    }
  });
}

// Pattern-plane components (1/A) of a reciprocal vector; w = 1 adds the
// pattern's translation.
void PatternComponents(const TMatrix& m, const float* v, double w, double& x, double& y) {
  x = m(0, 0) * v[0] + m(0, 1) * v[1] + m(0, 2) * v[2] + m(0, 3) * w;
  y = m(1, 0) * v[0] + m(1, 1) * v[1] + m(1, 2) * v[2] + m(1, 3) * w;
}

}  // namespace

BlochWaveAbsorption BlochWaveAbsorptionOf(const TSpecimen& specimen) {
  BlochWaveAbsorption a;
  a.model = specimen.mAbsorption.model;
  if (a.model != kPercentageAbsorption && a.model != kCalculatedAbsorption) a.model = kNoAbsorption;
  a.fraction = a.model == kPercentageAbsorption ? double(specimen.mAbsorption.percentage) / 100.0 : 0.0;
  return a;
}

QString CBEDAbsorptionText(const TSpecimen& specimen) {
  const BlochWaveAbsorption a = BlochWaveAbsorptionOf(specimen);
  switch (a.model) {
  case kPercentageAbsorption:
    return QString::asprintf("absorption %g %% of the potential", 100.0 * a.fraction);
  case kCalculatedAbsorption: return QStringLiteral("absorption from the absorptive scattering factors");
  default: return QStringLiteral("no absorption");
  }
}

bool BlochWaveOutputWindow(const CBEDRecord& record, BlochWaveLayout& layout) {
  int64_t width = 0, height = 0;
  if (record.diskRadiusPixels < 1 || record.diskRadiusPixels > (1 << 16) || !record.OutputImageExtent(width, height) ||
      width < 2 || height < 2)
    return false;
  record.OutputImageSize(width, height);
  layout.radius = int(record.diskRadiusPixels);
  layout.width = int(width);
  layout.height = int(height);
  layout.pixelSize = record.OutputPixelSize();
  return true;
}

namespace {

// What the beam enumeration of a run reads: its frame of ZOLZ steps and
// zone over the determinant, the disk's tilts, the wavelength, the
// interaction factor and the elements of the crystal.
struct BeamSearch {
  float q[3], rr[3], o[3], KT[9];
  float lambda = 0.0f;
  double uF = 0.0;
  std::vector<float> elementZ;
};

// The direction geometry of p (normal, zone, tilt and steps of t 1/A for
// a disk of r directions) and the beam search of the record. False after a
// message.
bool PrepareGeometry(const CBEDRecord& record, TCrystal& crystal, int r, double t, BlochWaveProblem& p,
                     BeamSearch& search) {
  const double kV = double(record.voltage);
  search.lambda = float(ElectronWavelength(kV));
  float cell[6] = {float(crystal.mA),        float(crystal.mB),       float(crystal.mC),
                   float(crystal.mCosAlpha), float(crystal.mCosBeta), float(crystal.mCosGamma)};
  metrim(cell);
  float zone[3] = {float(int(record.zoneAxis.x)), float(int(record.zoneAxis.y)), float(int(record.zoneAxis.z))};
  float normal[3] = {float(int(record.surfaceNormal.x)), float(int(record.surfaceNormal.y)),
                     float(int(record.surfaceNormal.z))};
  const double zoneLength = scale(0, zone), normalLength = scale(0, normal);
  if (zoneLength <= 0.0 || normalLength <= 0.0) {
    PutMessage("The CBED zone axis and surface normal must not be zero");
    return false;
  }
  for (int i = 0; i < 3; ++i) p.zHat[i] = float(zone[i] / zoneLength), p.nHat[i] = float(normal[i] / normalLength);
  p.cosZN = angle(0, p.zHat, p.nHat);
  if (p.cosZN <= 0.0) {
    PutMessage("The CBED surface normal must lie within 90 degrees of the zone axis");
    return false;
  }
  TVector zoneVector{zone[0], zone[1], zone[2], 0.0};
  TVector g1 = record.xAxis, g2;
  crystal.FindPerpendicularGVectors(zoneVector, g1, g2);
  const float z3[3] = {zone[0], zone[1], zone[2]};
  const double D = g1.x * (g2.y * z3[2] - g2.z * z3[1]) - g1.y * (g2.x * z3[2] - g2.z * z3[0]) +
                   g1.z * (g2.x * z3[1] - g2.y * z3[0]);
  // The direction steps: the ZOLZ vectors whose pattern components are
  // (t, 0) and (0, t), as the multislice directions have them.
  double frame[9], inverse[9];
  const TMatrix& m = record.hklToPattern;
  for (int c = 0; c < 3; ++c) frame[c] = m(0, c), frame[3 + c] = m(1, c), frame[6 + c] = zone[c];
  if (std::fabs(D) < 1e-6 || invert(frame, inverse) != 0) {
    PutMessage(
        "The axes of the CBED pattern do not span the zero-order zone "
        "of the crystal");
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    p.T1[i] = -float(i == 0 ? record.tiltDirection.x : i == 1 ? record.tiltDirection.y : record.tiltDirection.z);
    p.dx[i] = float(inverse[3 * i] * t);
    p.dy[i] = float(inverse[3 * i + 1] * t);
  }
  const double g1c[3] = {g1.x, g1.y, g1.z}, g2c[3] = {g2.x, g2.y, g2.z};
  for (int i = 0; i < 3; ++i) {
    search.q[i] = float(g1c[i] / D);
    search.rr[i] = float(g2c[i] / D);
    search.o[i] = float(zone[i] / D);
    search.KT[3 * i] = p.T1[i];
    search.KT[3 * i + 1] = p.T1[i] + float(r) * p.dx[i];
    search.KT[3 * i + 2] = p.T1[i] + float(r) * p.dy[i];
  }
  search.uF = (1.0 + 0.001956934 * kV) / (M_PI * crystal.mVolume);
  for (int a = 0; a < crystal.mNumAtoms; ++a)
    if (std::find(search.elementZ.begin(), search.elementZ.end(), float(crystal.mAtoms[a].atomicNumber)) ==
        search.elementZ.end())
      search.elementZ.push_back(float(crystal.mAtoms[a].atomicNumber));
  return true;
}

// The bytes of the set-up's lists and matrices for n0 initial beams: the
// quarter of the memory a run may take must hold them.
double BeamSetUpBytes(double n0) {
  const double A = 8.0 * n0 * (n0 + 5.0), B = 5.0 * n0 + 2.0 * n0 * n0;
  return A + 44.0 * n0 + 4.0 * B;
}

int MostBeams(double bytes) {
  // 16 n0^2 + 104 n0 <= bytes, then the rounding put right.
  double n = std::floor((std::sqrt(104.0 * 104.0 + 64.0 * std::max(bytes, 0.0)) - 104.0) / 32.0);
  n = std::min(n, double(std::numeric_limits<int>::max() - 1));
  while (n > 0.0 && BeamSetUpBytes(n) > bytes) n -= 1.0;
  while (BeamSetUpBytes(n + 1.0) <= bytes && n < double(std::numeric_limits<int>::max() - 1)) n += 1.0;
  return int(n);
}

BlochWaveBeamBudget CountBeams(const CBEDRecord& record, const BlochWaveProblem& p, BeamSearch& search) {
  BlochWaveBeamBudget budget;
  const float gMax = record.gMaxCalculation;
  if (!(gMax > 0.0f) || double(gMax) > kCBEDMostGMax) {
    PutMessage(QString::asprintf("The g-max for the calculation is out of range: %g 1/A (allowed: above 0 to %g)",
                                 double(gMax), kCBEDMostGMax));
    return budget;
  }
  budget.quarterBytes = double(BlochWaveMemoryBytes()) / 4.0;
  budget.mostBeams = MostBeams(budget.quarterBytes);
  float zHat[3] = {p.zHat[0], p.zHat[1], p.zHat[2]};
  switch (CountInitialBeams(nullptr, budget.beams, search.q, search.rr, search.o, zHat, search.lambda, search.KT,
                            gMax, record.minWeakBeamStrength, record.maxExcitation, search.elementZ.data(),
                            int(search.elementZ.size()), float(search.uF), true, budget.mostBeams,
                            &budget.searchBytes)) {
  case BeamCount::kNoMemory: return budget;
  case BeamCount::kStopped: budget.outcome = BlochWaveBeamBudget::kStopped; return budget;
  case BeamCount::kBoxTooLarge: budget.outcome = BlochWaveBeamBudget::kSearchTooLarge; return budget;
  case BeamCount::kCounted: break;
  }
  budget.outcome = budget.beams > budget.mostBeams ? BlochWaveBeamBudget::kTooManyBeams : BlochWaveBeamBudget::kFits;
  return budget;
}

}  // namespace

BlochWaveBeamBudget CountBlochWaveBeams(const CBEDRecord& record, TCrystal& crystal) {
  BlochWaveLayout layout;
  if (!BlochWaveOutputWindow(record, layout)) {
    PutMessage("The CBED output window is empty");
    return {};
  }
  BlochWaveProblem p;
  BeamSearch search;
  if (!PrepareGeometry(record, crystal, layout.radius, layout.pixelSize, p, search)) return {};
  return CountBeams(record, p, search);
}

namespace {

// A Stop while the set-up searched the beams: said, and taken back.
bool stoppedSettingUp(const char* done) {
  Report(QString::asprintf("Stopped: the CBED pattern is not calculated; its beams were not all %s\n", done));
  WriteStatus("Cancelled");
  TakeBackTheStopOfTheWork();
  return false;
}

}  // namespace

bool PrepareBlochWaveProblem(TCBEDSimulation& s, int threads, BlochWaveProblem& p, BlochWaveLayout& layout) {
  const CBEDRecord& record = *s.fCBEDRecord;
  TCrystal& crystal = *s.fSpecimen->mCrystal;
  const int r = layout.radius, width = layout.width, height = layout.height;
  const double t = layout.pixelSize;
  BlochWaveParametrisation parametrisation(crystal, *s.fSpecimen);
  const double kV = double(record.voltage);
  const double lambda = ElectronWavelength(kV);
  BeamSearch search;
  if (!PrepareGeometry(record, crystal, r, t, p, search)) return false;
  const double uF = search.uF;
  const TMatrix& m = record.hklToPattern;

  // The beams.
  WriteStatus("Calculating initial # beams...");
  const BlochWaveBeamBudget budget = CountBeams(record, p, search);
  if (budget.outcome == BlochWaveBeamBudget::kStopped) return stoppedSettingUp("counted");
  if (budget.outcome != BlochWaveBeamBudget::kFits) {
    if (budget.outcome != BlochWaveBeamBudget::kRefused) PutMessage("Too much RAM required");
    return false;
  }
  const int n0 = budget.beams;
  std::vector<int>& beams = p.beams;
  beams.assign(size_t(3 * n0), 0);
  int n = 0;
  if (!gselct(nullptr, n, beams.data(), search.q, search.rr, search.o, p.zHat, search.lambda, search.KT,
              record.gMaxCalculation, record.minWeakBeamStrength, record.maxExcitation, search.elementZ.data(),
              int(search.elementZ.size()), float(search.uF), true))
    return stoppedSettingUp("listed");
  beams.resize(size_t(3 * n));
  Report("\nEliminating forbidden reflections...");
  RemoveForbiddenReflections(crystal, beams, n);

  // Mean potential and mean absorption; atom types.
  std::vector<AtomType> types;
  std::vector<int> atomType(size_t(std::max(crystal.mNumAtoms, 0)));
  double W = 0.0, WAbs = 0.0;
  for (int a = 0; a < crystal.mNumAtoms; ++a) {
    const TAtom& atom = crystal.mAtoms[a];
    const float Bf = float(atom.debyeWaller);
    size_t type = 0;
    while (type < types.size() && !(types[type].kind == atom.type && types[type].B == Bf)) ++type;
    if (type == types.size()) types.push_back({atom.type, Bf, atom.atomicNumber, atom.symbol});
    atomType[size_t(a)] = int(type);
    double elastic = 0.0, absorptive = 0.0;
    atomScatteringFactor(atom.symbol, Bf, 0.0, kV, elastic, absorptive);
    W += atom.occupancy * crystal.ScatteringFactor(0.0f, atom.type, atom.atomicNumber, Bf);
    WAbs += atom.occupancy * absorptive;
  }
  const double U0 = uF * W;
  const BlochWaveAbsorption absorption = BlochWaveAbsorptionOf(*s.fSpecimen);
  switch (absorption.model) {
  case kCalculatedAbsorption: p.absorption0 = uF * WAbs + double(record.absorptionRatio) * U0; break;
  case kPercentageAbsorption: p.absorption0 = absorption.fraction * U0; break;
  default: p.absorption0 = 0.0; break;
  }
  layout.absorption = absorption;
  layout.meanAbsorption = p.absorption0;
  layout.meanPotential = U0;
  p.K = std::sqrt(1.0 / (lambda * lambda) + U0);

  // Output beams: those whose disk meets the output image (a higher-order
  // beam where the pattern's projection puts it).
  std::vector<std::pair<int, int>> centres;
  for (int b = 0; b < n; ++b) {
    const float hkl[3] = {float(beams[size_t(3 * b)]), float(beams[size_t(3 * b + 1)]),
                          float(beams[size_t(3 * b + 2)])};
    double x, y;
    PatternComponents(m, hkl, 1.0, x, y);
    const int px = inear((x - record.imageCorners.topLeft[0]) / t);
    const int py = inear((record.imageCorners.topLeft[1] - y) / t);
    if (px >= -r && px - r < width && py >= -r && py - r < height) {
      p.outputBeams.push_back(b);
      centres.push_back({px, py});
    }
  }

  // The differences of every beam pair.
  std::unordered_map<uint64_t, int> index;
  std::vector<Difference> differences;
  std::vector<int> pair(size_t(n) * size_t(std::max(n - 1, 0)) / 2);
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      const int h = beams[size_t(3 * i)] - beams[size_t(3 * j)],
                k = beams[size_t(3 * i + 1)] - beams[size_t(3 * j + 1)],
                l = beams[size_t(3 * i + 2)] - beams[size_t(3 * j + 2)];
      const float g2 = float(crystal.ReciprocalLengthSquared(h, k, l));
      if (g2 / 4.0f < 1e-7f) {
        PutMessage(QString::asprintf(
            "ERROR!, Same reflection hkl[%d, %d, %d] - hkl[%d, %d, %d] = "
            "gh[%.1f, %.1f, %.1f]",
            beams[size_t(3 * i)], beams[size_t(3 * i + 1)], beams[size_t(3 * i + 2)], beams[size_t(3 * j)],
            beams[size_t(3 * j + 1)], beams[size_t(3 * j + 2)], double(h), double(k), double(l)));
        layout.sameReflection = true;
        return false;
      }
      const auto [at, added] = index.try_emplace(DifferenceKey(h, k, l), int(differences.size()));
      if (added) differences.push_back({h, k, l, g2});
      pair[size_t(i) * size_t(i - 1) / 2 + size_t(j)] = at->second;
    }
  CalculateCoefficients(differences, crystal, types, atomType, uF, float(kV), absorption, threads);

  // The potential matrix, by columns with leading dimension n0.
  p.ld = n0;
  p.Ure.assign(size_t(n0) * size_t(n0), 0.0f);
  p.Uim.assign(size_t(n0) * size_t(n0), 0.0f);
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      const float* U = differences[size_t(pair[size_t(i) * size_t(i - 1) / 2 + size_t(j)])].U;
      const size_t below = size_t(i) + size_t(n0) * j, above = size_t(j) + size_t(n0) * i;
      p.Ure[below] = U[0] - U[3], p.Uim[below] = U[1] + U[2];
      p.Ure[above] = U[0] + U[3], p.Uim[above] = U[2] - U[1];
    }
  for (int i = 0; i < n; ++i) p.Uim[size_t(i) * size_t(n0 + 1)] = float(p.absorption0);

  p.centres = centres;
  layout.n0 = n0;
  layout.differences = int(differences.size());
  p.strongBeamExcitation = record.strongBeamExcitation;
  p.maxExcitation = record.maxExcitation;
  p.couplingFactor = record.couplingFactor;
  p.thickness = double(record.thickness);
  p.radius = r;
  p.directions = CBEDBeamDirections(r);
  p.lwork = BlochWaveWorkLength(n);
  return true;
}

bool RunBlochWaveDirections(const BlochWaveProblem& p, int workers, BlochWaveFailure& failure,
                            const std::function<bool(int done)>& poll) {
  const int n = p.NumBeams(), count = int(p.directions.size());
  std::atomic<bool> stop{false};
  const auto oom = "Unable to allocate sufficient storage for the calculation of the CBED Pattern";
  workers = std::clamp(workers, 1, std::max(count, 1));
  if (workers > 1) {
    // Batches of four directions from a shared counter; each worker owns
    // its workspace, and each direction writes only its own cells. The
    // workers run on the engine's part threads while this thread reports
    // and polls.
    std::atomic<int> next{0}, done{0};
    const std::function<void(int)> worker = [&](int) {
      if (stop) return;
      try {
        BlochWaveWorkspace workspace;
        workspace.Prepare(n, p.lwork);
        while (!stop) {
          const int first = next.fetch_add(4);
          if (first >= count) break;
          const int last = std::min(first + 4, count);
          for (int d = first; d < last; ++d)
            if (!SolveBlochWaveDirection(p, d, workspace, failure)) {
              stop = true;
              break;
            }
          done += last - first;
        }
      } catch (const std::bad_alloc&) {
        failure.Record(oom);
        stop = true;
      } catch (...) {
        failure.Record("CBED Pattern calculation failed");
        stop = true;
      }
    };
    PartsOnThreads onThreads(workers, worker);
    if (onThreads.HasThreads()) {
      // The poll comes before the test for the end: on a busy machine or
      // one core the workers may solve every direction before this thread
      // looks, and a Stop pressed by then still ends the run.
      for (;;) {
        if (poll && !poll(done.load())) {
          stop = true;
          break;
        }
        if (done.load() >= count || stop) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll ? 25 : 1));
      }
      onThreads.Join();
      return !stop && !failure.failed;
    }
    stop = true;  // no thread to be had: the workers end at once, unstarted
  }
  // One worker: the directions in turn on this thread, which looks for
  // Stop after each.
  stop = false;
  try {
    BlochWaveWorkspace workspace;
    workspace.Prepare(n, p.lwork);
    for (int d = 0; d < count && !stop; ++d) {
      if (!SolveBlochWaveDirection(p, d, workspace, failure)) stop = true;
      if (poll && !poll(d + 1)) stop = true;
    }
  } catch (const std::bad_alloc&) {
    failure.Record(oom);
    stop = true;
  }
  return !stop && !failure.failed;
}

bool TCBEDSimulation::CalculateBlochWaveCBEDPattern() {
  QElapsedTimer timer;
  timer.start();
  if (!fCBEDRecord || !fSpecimen || !fSpecimen->mCrystal) {
    PutMessage(
        "The CBED calculation needs a specimen made from a crystal and "
        "its parameters");
    return false;
  }
  const CBEDRecord& record = *fCBEDRecord;
  BlochWaveLayout layout;
  if (!BlochWaveOutputWindow(record, layout)) {
    PutMessage("The CBED output window is empty");
    return false;
  }
  BlochWaveClosing closing{timer};
  const int threads = std::max(1, useConcurrentCalculation ? EngineThreadCount() : 1);
  BlochWaveProblem p;
  // The set-up's search for the beams can take long too: under the display.
  openProgressDialog("Calculating CBED Pattern", "This may take some time...");
  if (!PrepareBlochWaveProblem(*this, threads, p, layout)) {
    closeProgressDialog();
    closing.report = layout.sameReflection;
    return false;
  }
  closing.report = true;
  const int r = layout.radius, width = layout.width, height = layout.height;
  const double t = layout.pixelSize;
  const int n = p.NumBeams();
  const std::vector<std::pair<int, int>>& centres = p.centres;
  // The directions.
  const int Y = p.BlockSide();
  std::vector<float> blocks(p.outputBeams.size() * size_t(Y) * size_t(Y), 0.0f);
  p.intensity = blocks.data();
  const int count = int(p.directions.size());
  Report(
      QString::asprintf("\nBloch-wave CBED: %d beams, %d differences, %d "
                        "beam directions, %d output beams\n",
                        n, layout.differences, count, int(p.outputBeams.size())));
  Report(QString::asprintf("Beams: strong up to excitation %g 1/A^2, weak beams of strength %g or more; "
                           "%s (mean absorption %g of the mean potential %g)\n",
                           double(record.strongBeamExcitation), double(record.minWeakBeamStrength),
                           CBEDAbsorptionText(*fSpecimen).toLatin1().constData(),
                           layout.meanPotential != 0.0 ? layout.meanAbsorption / layout.meanPotential : 0.0,
                           layout.meanPotential));
  Report(CBEDConvergenceText(record) + "\n");
  WriteStatus("Calculating Pattern...");
  startTimer("Calculating Pattern...", count);
  const double perWorker = 32.0 * n + 16.0 * (4.0 * double(n) * n + 387.0 * n + p.lwork);
  const int memoryWorkers = int(std::max(1.0, double(BlochWaveMemoryBytes()) / 8.0 / perWorker));
  const int workers = std::clamp(std::min(threads, memoryWorkers), 1, std::max(count, 1));

  BlochWaveFailure failure;
  bool userStopped = false;
  int shown = 0;
  RunBlochWaveDirections(p, workers, failure, [&](int done) {
    ProcessEngineEvents();
    if (done > shown) addCyclesCompleted(done - shown, true, "Calculating Pattern...");
    shown = done;
    if (!gAbort) return true;
    TakeBackTheStopOfTheWork();
    userStopped = true;
    return false;
  });
  stopTimer();
  closeProgressDialog();
  if (failure.failed) {
    PutMessage(failure.text.c_str());
    return false;
  }
  if (userStopped) {
    Report(QString::asprintf("Stopped: the CBED pattern is discarded after %d of %d beam directions\n", shown, count));
    WriteStatus("Cancelled");
    return false;
  }

  // Assembly: direction (tx, ty) of output beam k lands at (px + tx, py - ty).
  TArray pattern(width, height, RealArraySpace);
  if (!pattern.data) {
    PutMessage("Out of Memory");
    return false;
  }
  std::fill(pattern.data, pattern.data + pattern.FloatCount(), 0.0f);
  for (size_t k = 0; k < p.outputBeams.size(); ++k) {
    const float* block = blocks.data() + k * size_t(Y) * size_t(Y);
    for (const CBEDBeamDirection& d : p.directions) {
      // Directions strictly inside the disk are drawn.
      if (d.kx * d.kx + d.ky * d.ky >= r * r) continue;
      const int x = centres[k].first + d.kx, y = centres[k].second - d.ky;
      if (x >= 0 && x < width && y >= 0 && y < height)
        pattern.data[int64_t(y) * width + x] += block[(r - d.ky) * Y + (r - d.kx)];
    }
  }
  auto* image = new TImage(&pattern, 90.0f);
  image->mCalibrationUnit = kInverseAngstrom;
  image->UpdateCalibrationUnitString();
  image->mCalibrationX = image->mCalibrationY = float(t);
  image->mPhysicalWidth = float(width) * float(t);
  image->mPhysicalHeight = float(height) * float(t);
  image->SetName("Calculated CBED Pattern");
  ShowSimulationImage(*this, image);
  return true;
}
