// Projected, slice and 3-D potentials of a specimen against independent
// numpy Fourier sums (tests/simulation/fixtures/potential_reference.txt,
// written by make_potential_references.py), the analytic potential of a
// Gaussian atom, and against each other (serial and concurrent routes,
// slices and projections, absorption models).
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>

#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/Abort.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "simulation/potential/PotentialKernel.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/PrintFile.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/potential/PotentialTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/FailingAllocations.h"

namespace {

using potential_test::Specimen;

// A P1 crystal of the cell and atoms; the specimen takes its cell as it is.
Specimen MakeSpecimen(double a, double b, double c, double alpha, double beta, double gamma,
                      const std::vector<BasisSite>& atoms, bool electronTable = false) {
  Specimen s;
  s.crystal.reset(MakeCrystal(a, b, c, alpha, beta, gamma, 1, false, atoms));
  s.specimen = std::make_unique<TSpecimen>(s.crystal.get());
  s.specimen->mUseElectronScatteringParameters = electronTable;
  s.specimen->mUse5ParameterXRayFit = true;
  s.specimen->updateScatteringFactors();
  return s;
}

std::complex<double> At(const TArray& array, int x, int y) {
  const float* p = array.data + 2 * (int64_t(y) * array.width + x);
  return {p[0], p[1]};
}

double MaxModulus(const TArray& array) {
  double m = 0;
  for (int i = 0; i < array.count; ++i) m = std::max(m, double(std::hypot(array.data[2 * i], array.data[2 * i + 1])));
  return m;
}

// Largest difference of two arrays relative to the largest modulus of the first.
double RelativeDifference(const float* a, const float* b, int64_t floats) {
  double diff = 0, scale = 0;
  for (int64_t i = 0; i < floats; ++i) {
    diff = std::max(diff, double(std::fabs(a[i] - b[i])));
    scale = std::max(scale, double(std::fabs(a[i])));
  }
  return diff / scale;
}

TArray Projected(TSpecimen& specimen, int nx, int ny, bool concurrent) {
  TArray potential(nx, ny, ComplexArraySpace);
  TSpecimen::useConcurrentCalculation = concurrent;
  EXPECT_TRUE(specimen.Calculate2DPotential(&potential, false));
  TSpecimen::useConcurrentCalculation = true;
  return potential;
}

TArray Slice(TSpecimen& specimen, int nx, int ny, int slice) {
  TArray potential(nx, ny, ComplexArraySpace);
  EXPECT_TRUE(specimen.Calculate3DPotential(&potential, int16_t(slice), false));
  return potential;
}

std::unique_ptr<TArray3D> VolumePotential(TSpecimen& specimen, int nx, int ny, int nz, bool concurrent) {
  auto volume = std::make_unique<TArray3D>(nx, ny, nz, ComplexArraySpace);
  TSpecimen::useConcurrentCalculation = concurrent;
  EXPECT_TRUE(specimen.CalculateFull3DPotential(volume.get(), false));
  TSpecimen::useConcurrentCalculation = true;
  return volume;
}

// Reference lines "case x y re im".
std::multimap<std::string, std::vector<double>> References() {
  std::multimap<std::string, std::vector<double>> out;
  QFile file(SourceTreePath("tests/simulation/fixtures/potential_reference.txt"));
  if (!file.open(QIODevice::ReadOnly)) return out;
  for (const QString& line : QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith('#')) continue;
    const QStringList f = line.split(' ');
    out.emplace(f[0].toStdString(), std::vector<double>{f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble()});
  }
  return out;
}

const std::vector<BasisSite> kMixedAtoms = {
    {"Fe", 0.1, 0.2, 0.3, 1.0, 0.6}, {"O", 0.6, 0.7, 0.1, 0.8, 0.9}, {"O", 0.35, 0.85, 0.75, 0.8, 0.9}};

void ExpectReference(const TArray& potential, const std::string& name, double peak) {
  const auto refs = References();
  const auto range = refs.equal_range(name);
  ASSERT_NE(range.first, range.second) << "no reference lines " << name;
  for (auto it = range.first; it != range.second; ++it) {
    const auto& r = it->second;
    const std::complex<double> v = At(potential, int(r[0]), int(r[1]));
    EXPECT_NEAR(v.real(), r[2], 1e-4 * peak) << name << " at " << r[0] << ", " << r[1];
    EXPECT_NEAR(v.imag(), r[3], 1e-4 * peak) << name << " at " << r[0] << ", " << r[1];
  }
}

}  // namespace

TEST(SamplingGrid, PowersOfTwoWithTheTenPercentRule) {
  struct Case {
    double a, c;
    float gMax;
    int nx, nz;
    float gOut;
  } cases[] = {
      {7.5, 4.0, 2.0f, 64, 32, 2.0f},          // 60: 32 is more than 10 % short
      {8.5, 4.0, 2.0f, 64, 32, 64.0f / 34.0f},  // 68 within 10 % of 64: g-max lowered
  };
  for (const Case& k : cases) {
    Specimen s = MakeSpecimen(k.a, k.a, k.c, 90, 90, 90, {{"Si", 0, 0, 0}});
    float g = k.gMax;
    int nx, ny, nz;
    s->SetCalculationSize(&g, &nx, &ny, &nz);
    EXPECT_EQ(nx, k.nx) << k.a;
    EXPECT_EQ(ny, k.nx) << k.a;
    EXPECT_FLOAT_EQ(g, k.gOut) << k.a;
    EXPECT_EQ(s->mNx, nx);
    EXPECT_FLOAT_EQ(s->mGMax, g);
  }
  // Along c the nearest power in the logarithm: 4 g c = 45 gives 32, 46 gives 64.
  for (auto [product, expected] : {std::pair{45.0, 32}, std::pair{46.0, 64}}) {
    Specimen s = MakeSpecimen(8.0, 8.0, product / 8.0, 90, 90, 90, {{"Si", 0, 0, 0}});
    float g = 2.0f;
    int nx, ny, nz;
    s->SetCalculationSize(&g, &nx, &ny, &nz);
    EXPECT_EQ(nz, expected) << product;
  }
}

TEST(SamplingGrid, GammaSnapsToNinetyAndOneHundredTwenty) {
  Specimen s = MakeSpecimen(5, 5, 5, 90, 90, 90, {{"Si", 0, 0, 0}});
  for (auto [degrees, expected] : {std::pair{90.0005, 90.0}, std::pair{119.9995, 120.0}, std::pair{90.002, 90.002},
                                   std::pair{60.0, 60.0}}) {
    const double r = degrees * M_PI / 180.0;
    s->mCellB = TVector{5 * std::cos(r), 5 * std::sin(r), 0, 0};
    EXPECT_NEAR(s->GetSpecimenGamma(), expected, expected == 90.0 || expected == 120.0 ? 0.0 : 1e-4) << degrees;
  }
}

// One atom in an orthogonal cell and three in a triclinic one, against plain
// Fourier sums in Cartesian coordinates; both routes.
TEST(ProjectedPotential, EqualsNumpyFourierSums) {
  Specimen si = MakeSpecimen(20, 20, 5, 90, 90, 90, {{"Si", 0.3, 0.4, 0.2, 1.0, 0.5}});
  Specimen mixed = MakeSpecimen(9, 10, 6, 75, 100, 110, kMixedAtoms);
  ASSERT_EQ(mixed->mNumAtoms, 3);
  for (bool concurrent : {false, true}) {
    const TArray a = Projected(*si.specimen, 128, 128, concurrent);
    ExpectReference(a, "si", MaxModulus(a));
    const TArray b = Projected(*mixed.specimen, 64, 64, concurrent);
    ExpectReference(b, "triclinic", MaxModulus(b));
  }
}

// Far from the band limit the projected potential of a Gaussian atom is
// (47.874/c) sum a_i (4 pi / b_i') exp(-4 pi^2 r^2 / b_i'), b_i' = b_i + B,
// summed over the periodic images.
// An atom whose element changes (Si to Ge, one type before and after) gives
// the potential of the new element, in both tables: the records follow the
// types, not only their number.
TEST(ProjectedPotential, AChangedElementGivesThePotentialOfTheNewOne) {
  for (bool electronTable : {false, true}) {
    SCOPED_TRACE(electronTable ? "electron table" : "X-ray table");
    Specimen changed = MakeSpecimen(6, 6, 4, 90, 90, 90, {{"Si", 0.3, 0.4, 0.2, 1.0, 0.5}}, electronTable);
    Specimen ge = MakeSpecimen(6, 6, 4, 90, 90, 90, {{"Ge", 0.3, 0.4, 0.2, 1.0, 0.5}}, electronTable);
    const TArray si = Projected(*changed.specimen, 32, 32, false);
    TSpecimen& s = *changed.specimen;
    const TAtom& germanium = ge.specimen->mBasisAtoms[0];
    for (TAtom* atoms : {s.mBasisAtoms, s.mAtoms}) {
      const int n = atoms == s.mBasisAtoms ? s.mNumBasisAtoms : s.mNumAtoms;
      for (int i = 0; i < n; ++i) {
        atoms[i].symbol = germanium.symbol;
        atoms[i].atomicNumber = germanium.atomicNumber;
      }
    }
    s.SetAtomTypes();
    ASSERT_EQ(s.mNumAtomTypes, 1);
    const TArray now = Projected(s, 32, 32, false);
    const TArray fresh = Projected(*ge.specimen, 32, 32, false);
    EXPECT_LT(RelativeDifference(fresh.data, now.data, 2 * fresh.count), 1e-6);
    EXPECT_GT(RelativeDifference(fresh.data, si.data, 2 * fresh.count), 0.1);
  }
}

TEST(ProjectedPotential, GaussianAtomEqualsTheAnalyticForm) {
  const double B = 2.0, c = 5.0, cell = 20.0;
  Specimen s = MakeSpecimen(cell, cell, c, 90, 90, 90, {{"Si", 0.25, 0.5, 0.0, 1.0, B}}, true);
  ASSERT_TRUE(s->mElectronFactors);
  const ElectronScatteringRecord& r = s->mElectronFactors[0];
  const int n = 256;
  const TArray v = Projected(*s.specimen, n, n, false);
  auto analytic = [&](double x, double y) {
    double total = 0;
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j) {
        const double dx = (x - 0.25 + i) * cell, dy = (y - 0.5 + j) * cell;
        const double r2 = dx * dx + dy * dy;
        for (int t = 0; t < 4; ++t) {
          const double bp = r.b[t] + B;
          total += r.a[t] * (4 * M_PI / bp) * std::exp(-4 * M_PI * M_PI * r2 / bp);
        }
      }
    return 47.874 / c * total;
  };
  const double peak = analytic(0.25, 0.5);
  for (auto [x, y] : {std::pair{64, 128}, std::pair{66, 128}, std::pair{70, 131}, std::pair{80, 140},
                      std::pair{100, 128}, std::pair{200, 30}}) {
    EXPECT_NEAR(At(v, x, y).real(), analytic(double(x) / n, double(y) / n), 1e-4 * peak) << x << ", " << y;
    EXPECT_NEAR(At(v, x, y).imag(), 0.0, 1e-4 * peak);
  }
}

// The kernel adds the atoms of a group several at a time: with groups of
// nine, six, three and one atoms (whole passes and every remainder) and
// mixed occupancies the projected coefficients equal the structure-factor
// sum written out in double precision, and nothing lies beyond the band
// limit.
TEST(ProjectedPotential, CoefficientsEqualTheDirectSumForAnyGroupSize) {
  std::vector<BasisSite> basis;
  const struct {
    const char* element;
    int count;
  } groups[] = {{"Si", 9}, {"O", 6}, {"Sr", 3}, {"Cu", 1}};
  int i = 0;
  for (const auto& g : groups)
    for (int n = 0; n < g.count; ++n, ++i)
      basis.push_back({g.element, 0.05 + 0.9 * std::fmod(0.6180339887 * i, 1.0),
                       0.05 + 0.9 * std::fmod(0.7548776662 * i + 0.1, 1.0), 0.05 + 0.9 * std::fmod(0.5698402910 * i, 1.0),
                       i % 4 == 3 ? 0.5 : 1.0, 0.6});
  Specimen s = MakeSpecimen(11, 12, 5, 90, 90, 90, basis);
  ASSERT_EQ(s->mNumAtoms, 19);
  const int n = 32;
  PotentialKernelRequest r = SpecimenKernelRequest(*s.specimen, PotentialForm::Projected, n, n, 1, PotentialVoltage());
  r.absorption = AbsorptionTerms();
  r.dropImaginary = false;
  r.threads = 1;
  std::vector<float> coefficients(2 * n * n, 0.0f);
  ASSERT_TRUE(RunPotentialKernel(r, coefficients.data()));

  double peak = 0.0, worst = 0.0;
  int inside = 0;
  for (int h = 1 - n / 2; h < n / 2; ++h)
    for (int k = 1 - n / 2; k < n / 2; ++k) {
      const double g2 = r.metric.length2(h, k, 0);
      std::complex<double> v;
      if (g2 <= r.gLimit2) {
        ++inside;
        for (int a = 0; a < s->mNumAtoms; ++a) {
          const TAtom& atom = s->mAtoms[a];
          const double f = s->ScatteringFactor(float(g2), atom.type, atom.atomicNumber, float(atom.debyeWaller));
          v += atom.occupancy * f * std::polar(1.0, -2.0 * M_PI * (h * atom.x + k * atom.y));
        }
        v *= r.scale;
      }
      const float* got = &coefficients[size_t(2 * ((k < 0 ? k + n : k) * n + (h < 0 ? h + n : h)))];
      peak = std::max(peak, std::abs(v));
      worst = std::max(worst, std::abs(std::complex<double>(got[0], got[1]) - v));
    }
  EXPECT_GT(inside, 100);
  EXPECT_GT(peak, 1.0);
  EXPECT_LT(worst, 1e-5 * peak);
}

// Each allocation of a kernel's run made to fail in turn, each run on a
// thread that has run no kernel before (so that what the thread keeps of
// the run's tables for its next kernel has no room yet): the run throws
// std::bad_alloc or gives the coefficients of the run that fails none;
// none ends the program.
TEST(ProjectedPotential, AnAllocationFailureOfAFreshThreadsRunIsThrown) {
  Specimen s = MakeSpecimen(11, 12, 5, 90, 90, 90, {{"Si", 0.1, 0.2, 0.3, 1, 0.6}, {"O", 0.5, 0.5, 0.5, 1, 0.6}});
  const int n = 32;
  PotentialKernelRequest r = SpecimenKernelRequest(*s.specimen, PotentialForm::Projected, n, n, 1, PotentialVoltage());
  r.threads = 1;
  const auto runOnAFreshThread = [&r](long failing, std::vector<float>* coefficients) {
    coefficients->assign(2 * size_t(n) * n, 0.0f);
    long count = 0;
    bool threw = false;
    std::thread thread([&] {
      const FailingAllocations failure(failing);
      try {
        EXPECT_TRUE(RunPotentialKernel(r, coefficients->data()));
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      count = failure.count();
    });
    thread.join();
    return std::pair(count, threw);
  };
  std::vector<float> reference;
  const long allocations = runOnAFreshThread(0, &reference).first;
  ASSERT_GT(allocations, 2);
  for (long k = 1; k <= allocations; ++k) {
    std::vector<float> coefficients;
    if (!runOnAFreshThread(k, &coefficients).second) EXPECT_EQ(coefficients, reference) << "allocation " << k;
  }
}

// The kernel's per-atom phase tables that cannot be had (512 MB of them
// for two atoms on a 2^24 grid, under an address-space limit 256 MB above
// what is in use) fail with the size asked for, which the out-of-memory box
// then names.
TEST(ProjectedPotential, TablesThatCannotBeHadCarryTheirSize) {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "the sanitizers reserve the address space themselves";
#else
  Specimen s = MakeSpecimen(11, 12, 5, 90, 90, 90, {{"Si", 0.1, 0.2, 0.3, 1, 0.6}, {"O", 0.5, 0.5, 0.5, 1, 0.6}});
  const int n = 1 << 24;
  PotentialKernelRequest r = SpecimenKernelRequest(*s.specimen, PotentialForm::Projected, n, n, 1, PotentialVoltage());
  r.threads = 1;
  const int atoms = s->mNumAtoms;
  // Tables over h and k of 2 (n/2) + 1 entries and over l of one, real and
  // imaginary, and the occupancies.
  const int64_t floats = 2 * int64_t(atoms) * (2 * (int64_t(n) + 1) + 1) + atoms;
  float unused[2] = {0.0f, 0.0f};
  int64_t asked = 0;
  {
    const AddressSpaceLimit limit(int64_t(256) << 20);
    ASSERT_TRUE(limit.Set());
    try {
      RunPotentialKernel(r, unused);
    } catch (const AllocationFailure& failure) {
      asked = failure.Bytes();
    }
  }
  EXPECT_EQ(asked, floats * int64_t(sizeof(float)));
  EXPECT_EQ(OutOfMemoryText("calculating the projected potential", asked),
            "Out of Memory while calculating the projected potential: " + MemorySizeText(asked) + " asked for");
#endif
}

TEST(ProjectedPotential, CentrosymmetricCellsAndPercentageAbsorption) {
  // Atoms in pairs at r and -r: the imaginary parts vanish exactly.
  Specimen s = MakeSpecimen(7, 8, 5, 90, 90, 100,
                            {{"Cu", 0.1, 0.2, 0.3, 1, 0.4}, {"Cu", 0.9, 0.8, 0.7, 1, 0.4}, {"O", 0.0, 0.5, 0.5, 1, 0.7}});
  const TArray plain = Projected(*s.specimen, 32, 32, false);
  for (int i = 0; i < plain.count; ++i) ASSERT_EQ(plain.data[2 * i + 1], 0.0f) << i;

  // Model 2: the imaginary potential is alpha times the real one; with the
  // Lenz term the difference is the constant Lenz coefficient at g = 0.
  s->mAbsorption.model = 2;
  s->mAbsorption.percentage = 8.0f;
  const TArray absorbing = Projected(*s.specimen, 32, 32, false);
  const double peak = MaxModulus(absorbing);
  for (int i = 0; i < absorbing.count; ++i) {
    EXPECT_NEAR(absorbing.data[2 * i], plain.data[2 * i], 1e-6 * peak);
    EXPECT_NEAR(absorbing.data[2 * i + 1], 0.08 * plain.data[2 * i], 1e-6 * peak);
  }
  s->mAbsorption.flag = 1;
  const TArray lenz = Projected(*s.specimen, 32, 32, false);
  double expected = 0;
  for (int i = 0; i < s->mNumAtoms; ++i)
    expected += s->mAtoms[i].occupancy *
                InelasticAbsorptionLenzModel(0.0f, s->mAtoms[i].atomicNumber, 0.0f, 300.0f, 0.019f);
  expected *= 47.874 / s->mVolume;
  ASSERT_GT(expected, 0.0);
  for (int i = 0; i < lenz.count; ++i)
    ASSERT_NEAR(lenz.data[2 * i + 1] - 0.08 * lenz.data[2 * i], expected, 1e-5 * peak) << i;
}

TEST(ProjectedPotential, ReflectionTableIsSortedCappedAndListed) {
  // Gold atoms scattered over a 10 A cell: more than 400 beams above 0.1 V.
  std::vector<BasisSite> atoms;
  for (int i = 0; i < 20; ++i)
    atoms.push_back({"Au", std::fmod(0.37 * i + 0.01, 1.0), std::fmod(0.61 * i + 0.03, 1.0), 0.0, 1.0, 0.3});
  const double edge = 10.0;
  Specimen s = MakeSpecimen(edge, edge, 4.0, 90, 90, 90, atoms);
  CapturingMessageSink sink;
  TArray potential(128, 128, ComplexArraySpace);
  TSpecimen::useConcurrentCalculation = false;
  ASSERT_TRUE(s->Calculate2DPotential(&potential, true));
  ReflectionTable& t = s->mReflectionTable;
  ASSERT_EQ(t.numRows, 400);
  for (int i = 1; i < t.numRows; ++i) EXPECT_LE(t.u[i - 1], t.u[i]);
  EXPECT_EQ(t.hPrime[0], 0);
  EXPECT_EQ(t.kPrime[0], 0);
  for (int i = 0; i < t.numRows; ++i) {
    EXPECT_GT(t.elastic[i], 0.1f);
    EXPECT_EQ(t.h[i], t.hPrime[i]);  // the specimen is the crystal's own cell here
    EXPECT_NEAR(t.u[i], std::hypot(t.hPrime[i], t.kPrime[i]) / edge, 1e-5);
    TVector hkl{double(t.hPrime[i]), double(t.kPrime[i]), 0, 0};
    EXPECT_NEAR(t.elastic[i], s->Structurefactor(t.u[i], &hkl), 2e-4 * t.elastic[0]);
  }
  const QString log = sink.log();
  EXPECT_TRUE(log.contains("\th\tk\tl\th'\tk'\tu[A-1]\td[A]\tReal\tImag\tElas\tPhonon\tInEl"));
  EXPECT_TRUE(log.contains("\n\t  0\t  0\t  0\t  0\t  0\t0.0000\t0.0000\t"));  // d = 0 for g = 0

  // The concurrent route records nothing: the table stays.
  t.u[0] = -1.0f;
  TSpecimen::useConcurrentCalculation = true;
  ASSERT_TRUE(s->Calculate2DPotential(&potential, true));
  EXPECT_EQ(t.u[0], -1.0f);
}

TEST(ProjectedPotential, SortOrdersByLengthAndLeavesTiesAndSingleRows) {
  Specimen s = MakeSpecimen(5, 5, 5, 90, 90, 90, {{"Si", 0, 0, 0}});
  ReflectionTable& t = s->mReflectionTable;
  auto fill = [&](std::vector<float> u) {
    t.numRows = int16_t(u.size());
    for (size_t i = 0; i < u.size(); ++i) {
      t.u[i] = u[i];
      t.hPrime[i] = int16_t(i);
      t.elastic[i] = 10.0f * float(i);
    }
  };
  fill({0.5f, 0.2f, 0.7f, 0.1f, 0.3f, 0.05f});
  s->SortStructureFactors();
  const int order[] = {5, 3, 1, 4, 0, 2};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t.hPrime[i], order[i]) << i;
    EXPECT_EQ(t.elastic[i], 10.0f * float(order[i])) << i;  // whole rows move
  }
  fill({0.4f, 0.4f});
  s->SortStructureFactors();
  EXPECT_EQ(t.hPrime[0], 0);
  fill({0.4f});
  t.numRows = 1;
  t.u[1] = 0.1f;  // beyond the rows in use
  s->SortStructureFactors();
  EXPECT_EQ(t.u[0], 0.4f);
}

TEST(ProjectedPotential, EmptyCellsAndBadGrids) {
  Specimen s = MakeSpecimen(5, 5, 5, 90, 90, 90, {{"Si", 0, 0, 0}});
  CapturingMessageSink sink;
  TSpecimen::useConcurrentCalculation = false;
  TArray narrow(1, 16, ComplexArraySpace);
  EXPECT_FALSE(s->Calculate2DPotential(&narrow, true));
  EXPECT_TRUE(sink.messages().join("").contains("Error: Width of calculation is zero"));
  TArray flat(16, 1, ComplexArraySpace);
  EXPECT_FALSE(s->CalculatePotential(&flat));
  EXPECT_TRUE(sink.messages().join("").contains("Error: Height of calculation is zero"));
  TArray3D thin(16, 16, 1, ComplexArraySpace);
  EXPECT_FALSE(s->CalculateFull3DPotential(&thin, false));
  s->mNumAtoms = 0;  // no atoms: a zero array, before any check
  EXPECT_TRUE(s->Calculate2DPotential(&narrow, true));
  EXPECT_EQ(MaxModulus(narrow), 0.0);
  s->mNumAtoms = 1;
  TSpecimen::useConcurrentCalculation = true;
}

// Serial and concurrent routes, 2-D and 3-D, with and without absorption.
TEST(PotentialRoutes, SerialAndConcurrentAgree) {
  std::vector<BasisSite> atoms;
  for (int i = 0; i < 23; ++i)
    atoms.push_back({i % 3 == 0 ? "Sr" : (i % 3 == 1 ? "Ti" : "O"), std::fmod(0.137 * i, 1.0),
                     std::fmod(0.291 * i + 0.05, 1.0), std::fmod(0.173 * i + 0.1, 1.0), 1.0, 0.3 + 0.05 * (i % 3)});
  Specimen s = MakeSpecimen(7.8, 8.3, 6.1, 90, 90, 97, atoms);
  struct Absorption {
    int model;
    float percentage;
    uint8_t flag;
  } cases[] = {{1, 0, 0}, {2, 10, 1}, {3, 0, 1}};
  for (const Absorption& a : cases) {
    s->mAbsorption.model = a.model;
    s->mAbsorption.percentage = a.percentage;
    s->mAbsorption.flag = a.flag;
    const TArray serial = Projected(*s.specimen, 64, 64, false);
    const TArray concurrent = Projected(*s.specimen, 64, 64, true);
    EXPECT_LT(RelativeDifference(serial.data, concurrent.data, serial.FloatCount()), 1e-5) << a.model;
    auto v1 = VolumePotential(*s.specimen, 32, 32, 32, false);
    auto v2 = VolumePotential(*s.specimen, 32, 32, 32, true);
    EXPECT_LT(RelativeDifference(v1->data, v2->data, v1->FloatCount()), 1e-5) << a.model;
  }
  // One worker or several, serial or concurrent: the same bits.
  auto withThreads = [](int threads, auto calculate) {
    EngineHooks hooks;
    hooks.idealThreadCount = [threads] { return threads; };
    const EngineHooks previous = SetEngineHooks(hooks);
    auto result = calculate();
    SetEngineHooks(previous);
    return result;
  };
  const TArray a = withThreads(1, [&] { return Projected(*s.specimen, 64, 64, false); });
  const TArray b = withThreads(5, [&] { return Projected(*s.specimen, 64, 64, true); });
  EXPECT_EQ(std::memcmp(a.data, b.data, size_t(a.FloatCount()) * sizeof(float)), 0);
  auto va = withThreads(1, [&] { return VolumePotential(*s.specimen, 16, 16, 16, false); });
  auto vb = withThreads(3, [&] { return VolumePotential(*s.specimen, 16, 16, 16, true); });
  EXPECT_EQ(std::memcmp(va->data, vb->data, size_t(va->FloatCount()) * sizeof(float)), 0);
}

// The slice routine writes its reflection table and first values to the
// open potential print file, and nothing of it to the log.
TEST(SlicePotentials, TableAndFirstValuesGoToThePrintFile) {
  QTemporaryDir folder;
  auto* file = new QFile(folder.filePath("cell.p_prnt"));
  ASSERT_TRUE(file->open(QIODevice::WriteOnly | QIODevice::Text));
  gPrintFile = file;
  Specimen s = MakeSpecimen(9, 10, 6, 90, 90, 90, kMixedAtoms);
  s->mNumSlices = 2;
  CapturingMessageSink log;
  const TArray slice = Slice(*s.specimen, 32, 32, 1);
  gPrintFile = nullptr;
  file->close();
  delete file;
  QFile written(folder.filePath("cell.p_prnt"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLatin1(written.readAll()).split('\n');
  ASSERT_GT(lines.size(), 6);
  EXPECT_EQ(lines[2], "     (hkl)       (h'k')    u[A-1]    d[A]     Real     Imag     Mag");
  const ReflectionTable& t = s->mReflectionTable;
  ASSERT_GT(t.numRows, 1);
  // The rows follow a blank line, shortest g first.
  EXPECT_EQ(lines[4], QString::asprintf(" %3d %3d %3d   %3d %3d     %6.4f  %6.4f   %6.2f  %7.2f   %6.2f", t.h[0], t.k[0],
                                        t.l[0], t.hPrime[0], t.kPrime[0], t.u[0], t.u[0] != 0.0f ? 1.0f / t.u[0] : 0.0f,
                                        t.realPart[0], t.imagPart[0], t.elastic[0]));
  const int last = 4 + t.numRows;
  ASSERT_GT(lines.size(), last + 2);
  EXPECT_EQ(lines[last - 1].left(1), " ");
  EXPECT_EQ(lines[last + 1], " Potential:");
  const QStringList values = lines[last + 2].split(' ', Qt::SkipEmptyParts);
  ASSERT_EQ(values.size(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(values[i].toDouble(), slice.data[i], 1e-6 + 1e-6 * std::fabs(slice.data[i]));
  EXPECT_FALSE(log.log().contains("(hkl)"));
}

TEST(SlicePotentials, EqualNumpySlabMeansAndAverageToTheProjection) {
  Specimen s = MakeSpecimen(9, 10, 6, 75, 100, 110, kMixedAtoms);
  s->mNumSlices = 3;
  std::vector<TArray> slices;
  for (int i = 0; i < 3; ++i) slices.push_back(Slice(*s.specimen, 32, 32, i));
  double peak = 0;
  for (const TArray& a : slices) peak = std::max(peak, MaxModulus(a));
  for (int i = 0; i < 3; ++i) ExpectReference(slices[size_t(i)], "slab:" + std::to_string(i), peak);

  const TArray projected = Projected(*s.specimen, 32, 32, false);
  for (int p = 0; p < projected.count; ++p)
    for (int part = 0; part < 2; ++part) {
      const double mean =
          (slices[0].data[2 * p + part] + slices[1].data[2 * p + part] + slices[2].data[2 * p + part]) / 3.0;
      ASSERT_NEAR(mean, projected.data[2 * p + part], 1e-5 * peak) << p;
    }
}

TEST(SlicePotentials, ZAverageOfTheVolumeIsTheProjectionAndAtomsStayInTheirSlice) {
  Specimen s = MakeSpecimen(6, 6, 4, 90, 90, 90, {{"Cu", 0.2, 0.3, 0.25, 1, 0.5}, {"O", 0.6, 0.1, 0.5, 1, 0.5}});
  auto volume = VolumePotential(*s.specimen, 32, 32, 32, true);
  const TArray projected = Projected(*s.specimen, 32, 32, true);
  const double peak = MaxModulus(projected);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      double re = 0;
      for (int z = 0; z < 32; ++z) re += volume->data[2 * (x + 32 * (y + 32 * z))];
      ASSERT_NEAR(re / 32, At(projected, x, y).real(), 1e-5 * peak) << x << ", " << y;
    }
  // The Cu atom at z = 1/4 is the centre of slice 0 of two.
  s->mNumSlices = 2;
  const TArray first = Slice(*s.specimen, 32, 32, 0), second = Slice(*s.specimen, 32, 32, 1);
  const int x = int(0.2 * 32 + 0.5), y = int(0.3 * 32 + 0.5);
  EXPECT_GT(At(first, x, y).real(), 1.5 * At(second, x, y).real());
}

// Calculated factors: the imaginary potential grows with B, and its sign
// makes a plane wave lose intensity slice by slice.
TEST(Absorption, CalculatedFactorsGrowWithBAndDampTheWave) {
  // The mean absorptive potential (its g = 0 coefficient).
  auto meanImaginary = [](double B) {
    Specimen s = MakeSpecimen(5, 5, 4, 90, 90, 90, {{"Cu", 0.5, 0.5, 0.5, 1, B}});
    s->mAbsorption.model = 3;
    const TArray v = Projected(*s.specimen, 32, 32, false);
    double sum = 0;
    for (int i = 0; i < v.count; ++i) sum += v.data[2 * i + 1];
    return sum / v.count;
  };
  const double low = meanImaginary(0.3), high = meanImaginary(1.2);
  EXPECT_GT(low, 0.0);
  EXPECT_GT(high, 1.5 * low);

  Specimen s = MakeSpecimen(5, 5, 4, 90, 90, 90, {{"Au", 0.5, 0.5, 0.5, 1, 0.8}});
  s->mAbsorption.model = 3;
  const TArray v = Projected(*s.specimen, 64, 64, false);
  // Multislice of a plane wave: transmission exp(i sigma V dz) per slice,
  // Fresnel propagation between slices; the total intensity must fall.
  const double sigma = 0.000652, lambda = 0.0197, dz = 4.0;
  std::vector<std::complex<double>> wave(64 * 64, 1.0);
  double previous = 64 * 64;
  for (int slice = 0; slice < 5; ++slice) {
    for (int i = 0; i < 64 * 64; ++i)
      wave[size_t(i)] *= std::exp(std::complex<double>(0, sigma * dz) *
                                  std::complex<double>(v.data[2 * i], v.data[2 * i + 1]));
    TArray w(64, 64, ComplexArraySpace);
    for (int i = 0; i < 64 * 64; ++i) {
      w.data[2 * i] = float(wave[size_t(i)].real());
      w.data[2 * i + 1] = float(wave[size_t(i)].imag());
    }
    ASSERT_TRUE(w.FFT());
    for (int k = 0; k < 64; ++k)
      for (int h = 0; h < 64; ++h) {
        const double gx = (h < 32 ? h : h - 64) / 5.0, gy = (k < 32 ? k : k - 64) / 5.0;
        const std::complex<double> p = std::exp(std::complex<double>(0, -M_PI * lambda * dz * (gx * gx + gy * gy)));
        float* e = w.data + 2 * (k * 64 + h);
        const std::complex<double> q = std::complex<double>(e[0], e[1]) * p;
        e[0] = float(q.real());
        e[1] = float(q.imag());
      }
    ASSERT_TRUE(w.IFFT(true, true));
    double total = 0;
    for (int i = 0; i < 64 * 64; ++i) {
      wave[size_t(i)] = {w.data[2 * i], w.data[2 * i + 1]};
      total += std::norm(wave[size_t(i)]);
    }
    EXPECT_LT(total, previous * (1 - 1e-4)) << slice;
    previous = total;
  }
}

TEST(PotentialRoutes, StopLeavesFalse) {
  Specimen s = MakeSpecimen(5, 5, 5, 90, 90, 90, {{"Si", 0.1, 0.1, 0.1}});
  TSpecimen::useConcurrentCalculation = false;
  TArray potential(32, 32, ComplexArraySpace);
  gAbort = true;
  EXPECT_FALSE(s->Calculate2DPotential(&potential, false));
  TArray3D volume(16, 16, 16, ComplexArraySpace);
  EXPECT_FALSE(s->CalculateFull3DPotential(&volume, false));
  gAbort = false;
  TSpecimen::useConcurrentCalculation = true;
}
