// The integrated diffraction pattern: the tilt disc, the untilted pattern
// against the exit wave of the same cell (two slices per cell alternating),
// parallel against serial sums, refusals that leave the simulation as it
// was (options that are not positive among them), a short potential file,
// and the brightest pixel of a reflection's disc at the incidence that puts
// the reflection in exact Bragg condition.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/DiffractionPatternRecord.h"
#include "simulation/multislice/IntegratedDiffractionPattern.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A one-atom cell a x a x c along [001] at 200 kV; the pattern options come
// from `options` (edited by `edit` when set), the shown pattern is kept.
struct IntegratedPatternFixture {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation simulation;
  std::function<void(DiffractionPatternRecord&)> edit;
  std::vector<std::unique_ptr<TImage>> shown;
  SimulationOutputHooks previousOutputs;
  CalculationOptionDialogs previousDialogs;

  IntegratedPatternFixture(double a, double c, const char* element, float gMax) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(a, a, c, 90, 90, 90, 1, false, {{element, 0, 0, 0}}));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    microscope.SetVoltage(200.0f);
    microscope.divergence = 0.0f;
    simulation.fSpecimen = specimen.get();
    simulation.fMicroscope = &microscope;
    specimen->mSimulation = &simulation;
    simulation.fZoneAxis = zone;
    simulation.fGMax = gMax;
    specimen->SetCalculationSize(&simulation.fGMax, &simulation.fNx, &simulation.fNy, &simulation.fNz);
    simulation.SetFilePath(dir.filePath("p.at"));
    simulation.fNumSlices = 1;
    simulation.fSlicesPerCell = 1;

    SimulationOutputHooks outputs;
    outputs.showImage = [this](TSimulation&, TImage* image) { shown.emplace_back(image); };
    previousOutputs = SetSimulationOutputHooks(outputs);
    CalculationOptionDialogs dialogs;
    dialogs.diffractionPattern = [this](DiffractionPatternRecord& record, const QString&) {
      if (edit) edit(record);
      return true;
    };
    previousDialogs = SetCalculationOptionDialogs(dialogs);
  }
  ~IntegratedPatternFixture() {
    SetSimulationOutputHooks(previousOutputs);
    SetCalculationOptionDialogs(previousDialogs);
    TSimulation::useConcurrentCalculation = true;
    specimen->mSimulation = nullptr;
    simulation.fSpecimen = nullptr;
    simulation.fMicroscope = nullptr;
  }

  void setThickness(float t) {
    simulation.fThicknessStart = simulation.fThicknessEnd = t;
    simulation.fThicknessStep = 0.0f;
    simulation.fNumThickness = 1;
  }

  // The projected potential of the cell as every one of `count` slices,
  // scaled by the factors given (one per slice).
  void writePotential(std::vector<float> scales) {
    TArray v(simulation.fNx, simulation.fNy, ComplexArraySpace);
    TSpecimen::useConcurrentCalculation = false;
    ASSERT_TRUE(specimen->Calculate2DPotential(&v, false));
    v.MakeComplex();
    simulation.fOutputComplex = true;
    std::unique_ptr<QFile> file(simulation.OpenOutputFile(simulation.ResultFilePath(".pout")));
    ASSERT_TRUE(file);
    for (float s : scales) {
      TArray slice(v);
      slice *= s;
      file->write(reinterpret_cast<const char*>(slice.data), slice.CountedBytes());
    }
  }

  std::vector<float> pattern() const {
    if (shown.empty()) return {};
    const TArray& a = *shown.back()->GetArray();
    return std::vector<float>(a.data, a.data + a.Count());
  }
};

} // namespace

TEST(IntegratedDiffractionPattern, TheDiscOfTiltsFollowsTheConvergence) {
  struct Case {
    int64_t width;
    float diskMrad;
    double lambda;
    float gMax;
    int radius;
    std::vector<int> rows;  // tilts per row
  };
  const std::vector<Case> cases = {
      {512, 0.0f, 0.025, 2.0f, 0, {1}},
      // (512/2)·x/(0.025·2) = 1 for x = 0.195 mrad.
      {512, 0.195f, 0.025, 2.0f, 1, {1, 3, 1}},
      // p = 0.01 1/Å and t = 200·0.0005/0.05 = 2.
      {400, 0.5f, 0.025, 2.0f, 2, {1, 3, 5, 3, 1}},
  };
  for (const Case& c : cases) {
    const int radius = IntegratedPatternDiscRadius(c.width, c.diskMrad, c.lambda, c.gMax);
    EXPECT_EQ(radius, c.radius) << c.width << " " << c.diskMrad;
    std::vector<int> rows(size_t(2 * radius + 1), 0);
    for (const PatternTilt& t : IntegratedPatternTilts(radius)) ++rows[size_t(t.row + radius)];
    EXPECT_EQ(rows, c.rows) << c.diskMrad;
  }
}

TEST(IntegratedDiffractionPattern, OneTiltIsTheSpectrumOfTheExitWaveWithSlicesAlternating) {
  // Two slices per cell, the second at a third of the first: a run that
  // did not alternate (or ran another number of slices) would differ.
  IntegratedPatternFixture f(4.0, 6.0, "Cu", 2.0f);
  f.simulation.fUse3DPotential = true;
  f.specimen->mNumSlices = 2;
  f.simulation.fNumSlices = 2;
  f.simulation.fSlicesPerCell = 2;
  f.simulation.fSliceThickness = 3.0f;
  f.simulation.fCrystalTilt.x = 0.3, f.simulation.fCrystalTilt.y = -0.2;
  f.setThickness(30.0f);
  f.writePotential({1.0f, 0.3f});
  f.edit = [](DiffractionPatternRecord& r) {
    r.diskSize = 0.0f;
    r.gMax = 1.5f;
    r.width = r.height = 64;
  };
  ASSERT_TRUE(f.simulation.CalculateIntegratedDiffractionPattern());
  ASSERT_EQ(f.shown.size(), 1u);
  EXPECT_EQ(f.shown[0]->GetName(), "Integrated Diffraction Pattern - p");
  EXPECT_TRUE(f.shown[0]->mLogScale);
  const std::vector<float> pattern = f.pattern();
  EXPECT_EQ(f.simulation.fCrystalTilt.x, 0.3);
  EXPECT_EQ(f.simulation.fTotalSlices, 0);
  EXPECT_EQ(f.simulation.fSliceThickness, 3.0f);

  // The exit wave of the same cell and thickness, transformed.
  f.simulation.fTotalSlices = 10;
  ASSERT_TRUE(f.simulation.CalculateExitWaveFunctions(false));
  ASSERT_TRUE(f.simulation.OpenExitWaveFunctionFile(kReadFile));
  ASSERT_TRUE(f.simulation.LoadExitWaveFunction(0));
  f.simulation.CloseExitWaveFunctionFile();
  TArray spectrum(*f.simulation.fWaveFunction);
  spectrum.FFT();
  const int nx = f.simulation.fNx;
  const float p = 2.0f * 1.5f / 64.0f;
  int compared = 0;
  double worst = 0.0, central = 0.0;
  for (int k = -nx / 2 + 1; k < nx / 2; ++k)
    for (int h = -nx / 2 + 1; h < nx / 2; ++h) {
      const int column = 32 + int(std::lround(h * 0.25f / p)), row = 32 - int(std::lround(k * 0.25f / p));
      if (column < 0 || column >= 64 || row < 0 || row >= 64) continue;
      const Cmplx v = spectrum.ComplexData()[((k + nx) % nx) * nx + (h + nx) % nx];
      const double intensity = double(v.re) * v.re + double(v.im) * v.im;
      if (h == 0 && k == 0) central = intensity;
      worst = std::max(worst, std::abs(pattern[size_t(row * 64 + column)] - intensity));
      ++compared;
    }
  EXPECT_GT(compared, 100);
  EXPECT_LT(worst, 1e-5 * central);
  delete f.simulation.fWaveFunction;
  f.simulation.fWaveFunction = nullptr;
}

TEST(IntegratedDiffractionPattern, ParallelAndSerialSumsAgree) {
  IntegratedPatternFixture f(4.0, 4.0, "Cu", 2.0f);
  f.setThickness(40.0f);
  f.writePotential({1.0f});
  f.edit = [](DiffractionPatternRecord& r) {
    r.diskSize = 6.0f;
    r.gMax = 1.0f;
    r.width = r.height = 96;
  };
  ASSERT_TRUE(f.simulation.CalculateIntegratedDiffractionPattern());
  TSimulation::useConcurrentCalculation = false;
  ASSERT_TRUE(f.simulation.CalculateIntegratedDiffractionPattern());
  ASSERT_EQ(f.shown.size(), 2u);
  const TArray& parallel = *f.shown[0]->GetArray();
  const TArray& serial = *f.shown[1]->GetArray();
  double worst = 0.0, largest = 0.0;
  for (int64_t i = 0; i < parallel.Count(); ++i) {
    worst = std::max(worst, double(std::abs(parallel.data[i] - serial.data[i])));
    largest = std::max(largest, double(serial.data[i]));
  }
  EXPECT_LT(worst, 1e-6 * largest);
  // The disc holds many tilts: the central disc is filled, not one pixel.
  EXPECT_GT(serial.data[48 * 96 + 48 + 3], 0.1f * serial.data[48 * 96 + 48]);
}

TEST(IntegratedDiffractionPattern, RefusalsLeaveTheSimulationAsItWas) {
  struct Case {
    const char* what;
    float gMax, thickness;
    int potentialSlices;
    bool result;
    QString message;
    int64_t size = 32;
  };
  const QString notPositive = "The integrated diffraction pattern needs a positive thickness, g-max and image size";
  const std::vector<Case> cases = {
      // What the options dialog leaves for text that is not a number.
      {"no thickness", 1.0f, 0.0f, 1, true, notPositive},
      {"negative g-max", -1.0f, 20.0f, 1, true, notPositive},
      {"no pixels", 1.0f, 20.0f, 1, true, notPositive, 0},
      {"g-max", 3.0f, 20.0f, 1, true,
       "gmax is greater than gmax for the calculated potential. Set gmax in parameters to the desired value and "
       "rerun the potential calculation"},
      {"thin", 1.0f, 1.0f, 1, true, "The thickness (1.00 A) must be at least one unit cell (4.00 A)"},
      {"short file", 1.0f, 20.0f, 0, false, "Error reading slice 1 of 1 of the potential file p.pout"},
  };
  for (const Case& c : cases) {
    IntegratedPatternFixture f(4.0, 4.0, "Cu", 2.0f);
    f.setThickness(20.0f);
    f.simulation.fTotalSlices = 7;
    f.simulation.fSliceThickness = 1.5f;
    f.simulation.fCrystalTilt.x = 0.1;
    f.writePotential(std::vector<float>(size_t(c.potentialSlices), 1.0f));
    f.edit = [&c](DiffractionPatternRecord& r) {
      r.gMax = c.gMax;
      r.thickness = c.thickness;
      r.width = r.height = c.size;
    };
    CapturingMessageSink sink;
    EXPECT_EQ(f.simulation.CalculateIntegratedDiffractionPattern(), c.result) << c.what;
    EXPECT_EQ(sink.messages(), QStringList{c.message}) << c.what;
    EXPECT_TRUE(f.shown.empty()) << c.what;
    EXPECT_EQ(f.simulation.fTotalSlices, 7) << c.what;
    EXPECT_EQ(f.simulation.fSliceThickness, 1.5f) << c.what;
    EXPECT_EQ(f.simulation.fCrystalTilt.x, 0.1) << c.what;
    EXPECT_EQ(f.simulation.fPotential, nullptr) << c.what;
    EXPECT_EQ(f.simulation.fPotentialFile, nullptr) << c.what;
  }
}

TEST(IntegratedDiffractionPattern, AReflectionsDiscIsBrightestWhereTheIncidencePutsItInBraggCondition) {
  // A weak scatterer (one C atom in a 2 x 2 x 36 Å cell) 504 Å thick: the
  // beams are kinematical, so the intensity of g across its disc is the
  // sinc² of the excitation error, largest where the Laue circle passes
  // through g: t·g = g²/2. The kept tilt puts that incidence δ pixels away
  // from the disc's centre.
  struct Case {
    int h, k;        // the reflection
    int dx, dy;      // δ in pattern pixels (x right, y up)
  };
  for (const Case& c : std::vector<Case>{{1, 0, 3, -2}, {1, 1, -2, 1}}) {
    IntegratedPatternFixture f(2.0, 36.0, "C", 2.0f);
    f.setThickness(504.0f);
    f.simulation.fNumSlices = 4;
    f.writePotential({1.0f});
    const double lambda = ElectronWavelength(200.0), aStar = 0.5;
    const int width = 128;
    const double p = 2.0 * 1.0 / width;
    // Kept tilt = g/2 + δ, in units of a* and b*.
    f.simulation.fCrystalTilt.x = (c.h * aStar / 2 + c.dx * p) / aStar;
    f.simulation.fCrystalTilt.y = (c.k * aStar / 2 + c.dy * p) / aStar;
    f.edit = [&](DiffractionPatternRecord& r) {
      r.gMax = 1.0f;
      r.width = r.height = width;
      // A disc radius of 12 pixels, inside half the spacing of the discs.
      r.diskSize = float(12.0 * p * lambda * 1000.0);
    };
    ASSERT_TRUE(f.simulation.CalculateIntegratedDiffractionPattern());
    const std::vector<float> pattern = f.pattern();
    ASSERT_EQ(pattern.size(), size_t(width * width));
    const int centreColumn = width / 2 + int(std::lround(c.h * aStar / p));
    const int centreRow = width / 2 - int(std::lround(c.k * aStar / p));
    int bestColumn = 0, bestRow = 0;
    float best = -1.0f;
    for (int row = centreRow - 12; row <= centreRow + 12; ++row)
      for (int column = centreColumn - 12; column <= centreColumn + 12; ++column) {
        const float v = pattern[size_t(row * width + column)];
        if (v > best) best = v, bestColumn = column, bestRow = row;
      }
    // Bragg holds on the line t·g = g²/2 across g: relative tilts −δ + u
    // with u ⊥ g, whose beams land at δ − u from the centre (x right, y
    // up). The brightest pixel lies on that line.
    const double length = std::hypot(double(c.h), double(c.k));
    const double ox = bestColumn - centreColumn, oy = centreRow - bestRow;
    EXPECT_LE(std::abs((c.dx - ox) * c.h + (c.dy - oy) * c.k) / length, 0.75) << c.h << " " << c.k;
    // And clearly so: six pixels along g from the line the disc is darker.
    const int farColumn = centreColumn + c.dx + 6 * c.h, farRow = centreRow - (c.dy + 6 * c.k);
    EXPECT_GT(best, 2.0f * pattern[size_t(farRow * width + farColumn)]) << c.h << " " << c.k;
  }
}
