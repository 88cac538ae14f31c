// The simulation's concurrent potential routes: slices by atom height (with
// absorption), shares of the atoms in 2-D and 3-D, and the microscope's
// voltage in the absorptive factors.
#include <gtest/gtest.h>

#include <QList>

#include <cmath>
#include <memory>
#include <new>

#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/FailingAllocations.h"

namespace {

struct PotentialFixture {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  std::unique_ptr<TSimulation> simulation;
  std::unique_ptr<TMicroscope> microscope;
  ~PotentialFixture() {
    if (simulation) simulation->fMicroscope = nullptr;  // the fixture owns it
  }
};

std::unique_ptr<PotentialFixture> Make(const std::vector<BasisSite>& atoms, float kiloVolts = 0.0f) {
  auto f = std::make_unique<PotentialFixture>();
  f->crystal.reset(MakeCrystal(7, 8, 6, 90, 90, 95, 1, false, atoms));
  f->specimen = std::make_unique<TSpecimen>(f->crystal.get());
  f->simulation = std::make_unique<TSimulation>(f->specimen.get());
  f->simulation->fNx = 32;
  f->simulation->fNy = 32;
  if (kiloVolts > 0.0f) {
    f->microscope = std::make_unique<TMicroscope>();
    f->microscope->SetVoltage(kiloVolts);
    f->simulation->fMicroscope = f->microscope.get();
    f->specimen->mSimulation = f->simulation.get();
  }
  return f;
}

const std::vector<BasisSite> kAtoms = {{"Sr", 0.1, 0.2, 0.05, 1, 0.5}, {"Ti", 0.6, 0.3, 0.3, 1, 0.4},
                                       {"O", 0.3, 0.8, 0.55, 1, 0.6},  {"O", 0.8, 0.6, 0.8, 0.7, 0.6},
                                       {"O", 0.45, 0.05, 0.95, 1, 0.6}};

double MaxDifference(const float* a, const float* b, int64_t n, double* scale) {
  double d = 0, m = 0;
  for (int64_t i = 0; i < n; ++i) {
    d = std::max(d, double(std::fabs(a[i] - b[i])));
    m = std::max(m, double(std::fabs(a[i])));
  }
  *scale = m;
  return d;
}

}  // namespace

TEST(PotentialTasks, AtomSharesAndSliceMembership) {
  int begin, end;
  AtomShare(3, 0, 2, &begin, &end);
  EXPECT_EQ(begin, 0);
  EXPECT_EQ(end, 1);
  AtomShare(3, 1, 2, &begin, &end);
  EXPECT_EQ(begin, 1);
  EXPECT_EQ(end, 3);
  const double c = 6.0;
  // z c - z0 > -0.0001 and z c < z0 + c/n - 0.0001, n = 3 (slabs of 2 A);
  // within 0.0001 below the top face is slab 0 (the next cell's first slab),
  // heights fold into the cell.
  struct Case {
    double height;
    int slice;
  } cases[] = {{0.0, 0},     {1.99985, 0}, {1.99993, 1},  {2.0 - 0.00005, 1}, {5.99995, 0},
               {-0.00005, 0}, {3.0, 1},     {-1.0, 2},     {7.0, 0}};
  for (const Case& k : cases)
    for (int s = 0; s < 3; ++s)
      EXPECT_EQ(AtomInSlice(k.height / c, c, s, 3), s == k.slice) << k.height << " slice " << s;
}

TEST(SimulationPotentials, SharesAndSlicesGiveTheSpecimensPotential) {
  auto f = Make(kAtoms);
  TArray serial(32, 32, ComplexArraySpace);
  TSpecimen::useConcurrentCalculation = false;
  ASSERT_TRUE(f->specimen->Calculate2DPotential(&serial, false));
  TSpecimen::useConcurrentCalculation = true;

  TArray shares(32, 32, ComplexArraySpace);
  f->simulation->CalculateConcurrent2DPotential(&shares);
  double scale;
  const double difference = MaxDifference(serial.data, shares.data, serial.FloatCount(), &scale);
  EXPECT_LT(difference, 1e-5 * scale);

  // Slices by atom height: each the mean over its slab, so their mean is the
  // projected potential; with percentage absorption each slice's imaginary
  // part is alpha times its real part.
  f->specimen->mNumSlices = 3;
  f->specimen->mAbsorption.model = 2;
  f->specimen->mAbsorption.percentage = 5.0f;
  QList<TArray*> slices;
  f->simulation->CalculateConcurrentPotentials(slices);
  ASSERT_EQ(slices.size(), 3);
  for (int i = 0; i < serial.count; ++i) {
    double re = 0;
    for (TArray* s : slices) {
      re += s->data[2 * i];
      ASSERT_NEAR(s->data[2 * i + 1], 0.05 * s->data[2 * i], 1e-5 * scale) << i;
    }
    ASSERT_NEAR(re / 3, serial.data[2 * i], 1e-5 * scale) << i;
  }
  for (TArray* s : slices) {
    auto* record = static_cast<TPotentialTaskRecord*>(s->info);
    EXPECT_EQ(record->simulation, f->simulation.get());
    EXPECT_EQ(record->count, 3);
    delete record;
    s->info = nullptr;
    delete s;
  }
}

// Each allocation of the slices' potentials made to fail in turn, the
// plans' working memory among them: the slices are made, or the failure is
// thrown to the caller (which reports it); no transform runs without its
// plan.
TEST(SimulationPotentials, AnAllocationFailureOfTheSlicesIsThrown) {
  auto f = Make(kAtoms);
  f->specimen->mNumSlices = 3;
  const auto run = [&f](long failing) {
    QList<TArray*> slices;
    bool threw = false;
    long count = 0;
    {
      const FailingAllocations failure(failing);
      try {
        f->simulation->CalculateConcurrentPotentials(slices);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      count = failure.count();
    }
    EXPECT_TRUE(threw || slices.size() == 3) << "allocation " << failing;
    for (TArray* s : slices) {
      delete static_cast<TPotentialTaskRecord*>(s->info);
      s->info = nullptr;
      delete s;
    }
    return count;
  };
  const long allocations = run(0);
  ASSERT_GT(allocations, 3);
  for (long k = 1; k <= allocations; ++k) run(k);
}

// The absorptive factors depend on the voltage: the simulation's microscope
// gives it to every route, the concurrent 3-D tasks included.
TEST(SimulationPotentials, ConcurrentVolumeTakesTheMicroscopesVoltage) {
  auto at100 = Make(kAtoms, 100.0f), at300 = Make(kAtoms, 300.0f);
  for (auto* f : {at100.get(), at300.get()}) f->specimen->mAbsorption.model = 3;
  auto volume = [](PotentialFixture& f, bool viaSimulation) {
    auto v = std::make_unique<TArray3D>(16, 16, 16, ComplexArraySpace);
    if (viaSimulation) {
      std::fill(v->data, v->data + v->FloatCount(), 0.0f);
      f.simulation->CalculateConcurrent3DPotential(v.get());
    } else {
      TSpecimen::useConcurrentCalculation = false;
      EXPECT_TRUE(f.specimen->CalculateFull3DPotential(v.get(), false));
      TSpecimen::useConcurrentCalculation = true;
    }
    return v;
  };
  auto serial100 = volume(*at100, false), tasks100 = volume(*at100, true), tasks300 = volume(*at300, true);
  double scale;
  const double difference = MaxDifference(serial100->data, tasks100->data, serial100->FloatCount(), &scale);
  EXPECT_LT(difference, 1e-5 * scale);
  // Slower electrons are absorbed more: the mean imaginary potential is larger.
  double im100 = 0, im300 = 0;
  for (int64_t i = 0; i < tasks100->count; ++i) {
    im100 += tasks100->data[2 * i + 1];
    im300 += tasks300->data[2 * i + 1];
  }
  EXPECT_GT(im100, 1.2 * im300);
}
