// STEM images and line scans on the multislice kernel: vacuum, the symmetry
// and periodicity of silicon [001], the thickness series, the line scans'
// frame and the refusals.

#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutexLocker>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QStringList>
#include <QThreadPool>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/formats/MRCFile.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TArray3D.h"
#include "image/ImageOwner.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/TSectionImage.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/multislice/TiltSeries.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/specimen/TSpecimen.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/stem/STEMDetectors.h"
#include "simulation/stem/STEMGrid.h"
#include "simulation/stem/STEMRunState.h"
#include "simulation/stem/STEMScan.h"
#include "simulation/stem/TSTEMSimulation.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/RecordingProgressIndicator.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/ChildProcess.h"

namespace {

// The images a run hands to the output hook, as plain rows.
struct ShownImage {
  int width = 0, height = 0;
  std::vector<float> pixels;
  QString name;
  float calibrationX = 0.0f, calibrationY = 0.0f;
  int unit = 0;
  float at(int column, int row) const { return pixels[size_t(row) * width + column]; }
  double Mean() const {
    double s = 0.0;
    for (float v : pixels) s += v;
    return s / double(pixels.size());
  }
};

class ImageCatcher {
public:
  ImageCatcher() {
    SimulationOutputHooks hooks;
    hooks.showImage = [this](TSimulation&, TImage* image) {
      ShownImage shown;
      const TArray* a = image->GetArray();
      shown.width = a->Width();
      shown.height = a->Height();
      shown.pixels.assign(a->data, a->data + a->Count());
      shown.name = image->GetName();
      shown.calibrationX = image->mCalibrationX;
      shown.calibrationY = image->mCalibrationY;
      shown.unit = image->mCalibrationUnit;
      images.push_back(shown);
      delete image;
    };
    hooks.showVolume = [this](TSimulation&, TImage3D* volume) { volumes.emplace_back(volume); };
    hooks.showSTEMRings = [this](TSimulation&, std::vector<TImage3D*> made, STEMScanHeld held) {
      for (TImage3D* volume : made) volumes.emplace_back(volume);
      ringsHeld = std::move(held);
    };
    mPrevious = SetSimulationOutputHooks(hooks);
  }
  ~ImageCatcher() { SetSimulationOutputHooks(mPrevious); }
  std::vector<ShownImage> images;
  std::vector<std::unique_ptr<TImage3D>> volumes;
  // What the last ring-resolved run held.
  STEMScanHeld ringsHeld;

private:
  SimulationOutputHooks mPrevious;
};

// A scan line across the whole cell at height y (a fraction of b).
void SetHorizontalLine(STEMRecord& r, double y) {
  r.mScanLineStart[0] = 0.0, r.mScanLineStart[1] = y;
  r.mScanLineEnd[0] = 1.0, r.mScanLineEnd[1] = y;
}

// A simulation of a crystal along [001] with a round, aberration-free 200 kV
// probe of 20 mrad on a 128-pixel window of 0.1 Å pixels, a 40-80 mrad
// annular detector, a scan step of 4 pixels, no source blur, one image
// pixel per position.
class STEMImagesTest : public ::testing::Test {
protected:
  void Build(TCrystal* made, float start, float end, float step) {
    EnsureCrystalResources();
    crystal.reset(made);
    TVector zone{0, 0, 1, 0};
    sim = std::make_unique<TSimulation>();
    sim->fSpecimen = new TSpecimen(crystal.get(), zone, false);
    sim->fMicroscope = new TMicroscope;
    sim->fMicroscope->SetVoltage(200.0f);
    sim->fMicroscope->focus = 0.0f;
    sim->fMicroscope->cs = 0.0f;
    // The copy of a run takes its thickness series from the specimen.
    sim->fSpecimen->mThickness = TVector{start, end, step, 0};
    auto* r = new STEMRecord(sim.get());
    r->SetVoltage(200.0f);
    r->focus = 0.0f;
    r->cs = 0.0f;
    r->cs5 = 0.0f;
    r->mProbeAngle = 20.0f;
    r->mProbeSize = 128;
    r->mProbeWidth = 12.8f;
    r->mScanIncrement = 4;
    r->mInnerAperture = 40.0f;
    r->mOuterAperture = 80.0f;
    r->mPointSpreadFunction = 0.0f;
    r->mDynamicCalculation = false;
    r->mNumSlices = 1;
    r->mOversampleImage = false;
    sim->fSTEMRecord = r;
  }
  void BuildSilicon(float end = 5.431f, float step = 5.431f) {
    Build(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 1, false, DiamondSites("Si", 0.5)), 5.431f, end, step);
  }
  // One gold atom at (0.25, 0.75) in an 8 Å cell of angle gamma, one cell
  // thick.
  void BuildGoldAtom(double gamma) {
    Build(MakeCrystal(8.0, 8.0, 3.0, 90, 90, gamma, 1, false, {{"Au", 0.25, 0.75, 0.0, 1.0, 0.5}}), 3.0f, 3.0f, 0.0f);
  }
  std::unique_ptr<TSTEMSimulation> Run(const std::function<void(STEMRecord&)>& edit = {}, bool line = false) {
    auto stem = std::make_unique<TSTEMSimulation>(sim.get());
    if (edit) edit(*stem->fSTEMRecord);
    ok = line ? stem->CalculateConcurrentMultisliceLineScanSTEMImage() : stem->CalculateConcurrentMultisliceSTEMImage();
    return stem;
  }

  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSimulation> sim;
  ImageCatcher catcher;
  bool ok = false;
};

TEST(STEMScanLayout, WholeCellsHoldWholeStepsAndRowsRunDownFromTheTop) {
  // 5.431 Å at 0.1 Å with a step of 4: 14 steps of 0.097 Å pixels.
  EXPECT_EQ(STEMPixelsPerCellEdge(5.431, 0.1, 4), 56);
  EXPECT_EQ(STEMPixelsPerCellEdge(0.2, 0.1, 4), 4);
  const STEMScanLayout area = STEMAreaScan(56, 56, 4, 0, 0, 1, 1);
  ASSERT_EQ(area.width, 14);
  ASSERT_EQ(area.height, 14);
  // Image row r shows fraction y = 1 - r/14: potential row 56 - 4r.
  EXPECT_EQ(area.positions[0].probeY, 0);
  EXPECT_EQ(area.positions[size_t(14 * 3 + 5)].probeY, 44);
  EXPECT_EQ(area.positions[size_t(14 * 3 + 5)].probeX, 20);

  const double s[2] = {0.0, 44.0 / 56.0}, e[2] = {1.0, 44.0 / 56.0};
  const STEMScanLayout line = STEMLineScan(56, 56, 5.431 / 56, 5.431 / 56, M_PI / 2, 4, s, e);
  ASSERT_EQ(line.width, 14);  // E itself is not scanned
  for (int k = 0; k < 14; ++k) {
    EXPECT_EQ(line.positions[size_t(k)].probeX, 4 * k);
    EXPECT_EQ(line.positions[size_t(k)].probeY, 44);
  }
  EXPECT_NEAR(line.stepLength, 4 * 5.431 / 56, 1e-9);
  // In a 120° cell a line along a + b is |a + b| = a long.
  const double d[2] = {1.0, 1.0}, o[2] = {0.0, 0.0};
  const STEMScanLayout diagonal = STEMLineScan(60, 60, 0.1, 0.1, 2 * M_PI / 3, 1, o, d);
  EXPECT_EQ(diagonal.width, 60);
  const double shortEnd[2] = {0.005, 0.0};
  EXPECT_TRUE(STEMLineScan(60, 60, 0.1, 0.1, M_PI / 2, 1, o, shortEnd).positions.empty());
}

TEST_F(STEMImagesTest, VacuumGivesTheWholeBeamOnTheBandLimitAndNothingBeyondTheAperture) {
  Build(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 1, false, {}), 5.431f, 10.862f, 5.431f);
  struct Case {
    float inner, outer, expected;
  } cases[] = {{0.0f, 1000.0f, 1.0f}, {30.0f, 80.0f, 0.0f}};
  for (const Case& c : cases) {
    catcher.images.clear();
    Run([&](STEMRecord& r) {
      r.mInnerAperture = c.inner;
      r.mOuterAperture = c.outer;
    });
    ASSERT_TRUE(ok);
    ASSERT_EQ(catcher.images.size(), 2u);
    for (const ShownImage& image : catcher.images) {
      EXPECT_EQ(image.width, 14);
      for (float v : image.pixels) ASSERT_NEAR(v, c.expected, 1e-5) << c.inner << " " << c.outer;
    }
  }
}

TEST_F(STEMImagesTest, SiliconHAADFIsFourFoldTilesIntoAnExtendedScanAndGrowsWithThickness) {
  BuildSilicon(3 * 5.431f, 5.431f);
  Run();
  ASSERT_TRUE(ok);
  ASSERT_EQ(catcher.images.size(), 3u);
  const std::vector<ShownImage> cell = catcher.images;
  const ShownImage& first = cell[0];
  ASSERT_EQ(first.width, 14);
  ASSERT_EQ(first.height, 14);
  EXPECT_TRUE(first.name.startsWith("STEM Image # 1 at thickness 5.4"));
  const int n = 14;
  float peak = 0.0f;
  for (float v : first.pixels) peak = std::max(peak, v);
  ASSERT_GT(peak, 0.0f);
  // A quarter turn about the column at the origin: (c, r) → (r, −c). The
  // even probe window reaches one pixel further on one side than on the
  // other, which leaves differences of about 1e-3 of the peak; a turned or
  // mirrored frame would be off by the contrast itself.
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) ASSERT_NEAR(first.at(c, r), first.at(r, (n - c) % n), 1e-2 * peak) << c << " " << r;
  // The column at the origin is bright.
  EXPECT_GT(first.at(0, 0), 1.5 * first.Mean());
  for (size_t t = 1; t < cell.size(); ++t) EXPECT_GT(cell[t].Mean(), cell[t - 1].Mean()) << t;

  catcher.images.clear();
  Run([](STEMRecord& r) {
    r.mExtendSpecimen = true;
    r.mExtendCellsWide = 2;
    r.mExtendCellsHigh = 2;
  });
  ASSERT_TRUE(ok);
  ASSERT_EQ(catcher.images.size(), 3u);
  for (size_t t = 0; t < cell.size(); ++t) {
    const ShownImage& big = catcher.images[t];
    ASSERT_EQ(big.width, 2 * n);
    ASSERT_EQ(big.height, 2 * n);
    for (int r = 0; r < 2 * n; ++r)
      for (int c = 0; c < 2 * n; ++c) ASSERT_NEAR(big.at(c, r), cell[t].at(c % n, r % n), 1e-5) << t << " " << c << " " << r;
  }
}

TEST_F(STEMImagesTest, HorizontalLineEqualsThatRowOfTheAreaImage) {
  BuildSilicon();
  Run();
  ASSERT_TRUE(ok);
  ASSERT_EQ(catcher.images.size(), 1u);
  const ShownImage area = catcher.images[0];
  catcher.images.clear();
  for (int row : {0, 3, 9}) {
    catcher.images.clear();
    // Image row r lies r/14 below the top: y = 1 − r/14.
    const double y = 1.0 - row / 14.0;
    Run([&](STEMRecord& r) { SetHorizontalLine(r, y); }, true);
    ASSERT_TRUE(ok);
    ASSERT_EQ(catcher.images.size(), 1u);
    const ShownImage& line = catcher.images[0];
    ASSERT_EQ(line.width, 14);
    ASSERT_EQ(line.height, 1);
    EXPECT_TRUE(line.name.startsWith("STEM Line Scan # 1"));
    for (int c = 0; c < 14; ++c) EXPECT_NEAR(line.at(c, 0), area.at(c, row), 1e-5) << row << " " << c;
  }
}

TEST_F(STEMImagesTest, AHeavyAtomShowsWhereTheExitWaveImagesShowItAndALineThroughItPeaksOnIt) {
  for (double gamma : {90.0, 120.0}) {
    SCOPED_TRACE(gamma);
    catcher.images.clear();
    BuildGoldAtom(gamma);
    Run();
    ASSERT_TRUE(ok);
    ASSERT_EQ(catcher.images.size(), 1u);
    const ShownImage area = catcher.images[0];
    ASSERT_EQ(area.width, 20);
    ASSERT_EQ(area.height, 20);
    // Column x·W = 5, row (1 − y)·H = 5 from the top.
    const auto top = std::max_element(area.pixels.begin(), area.pixels.end()) - area.pixels.begin();
    EXPECT_EQ(top % 20, 5);
    EXPECT_EQ(top / 20, 5);

    catcher.images.clear();
    Run([](STEMRecord& r) { SetHorizontalLine(r, 0.75); }, true);
    ASSERT_TRUE(ok);
    ASSERT_EQ(catcher.images.size(), 1u);
    const ShownImage& line = catcher.images[0];
    ASSERT_EQ(line.width, 20);
    EXPECT_EQ(std::max_element(line.pixels.begin(), line.pixels.end()) - line.pixels.begin(), 5);
    EXPECT_NEAR(line.at(5, 0), area.at(5, 5), 1e-5);
  }
}

TEST_F(STEMImagesTest, HexagonalAndOrthohexagonalCellsOfMagnesiumGiveTheSameImage) {
  // hcp Mg along [0001] with a column at the origin, in its own cell and in
  // the orthohexagonal cell A = a, B = a + 2b (a·√3 long).
  const double a = 3.209, c = 5.211;
  struct Cell {
    double b, gamma;
    std::vector<BasisSite> sites;
  } cells[] = {
      {a, 120.0, {{"Mg", 0, 0, 0.25, 1.0, 0.5}, {"Mg", 1.0 / 3, 2.0 / 3, 0.75, 1.0, 0.5}}},
      {a * std::sqrt(3.0),
       90.0,
       {{"Mg", 0, 0, 0.25, 1.0, 0.5},
        {"Mg", 0.5, 0.5, 0.25, 1.0, 0.5},
        {"Mg", 0, 1.0 / 3, 0.75, 1.0, 0.5},
        {"Mg", 0.5, 5.0 / 6, 0.75, 1.0, 0.5}}},
  };
  std::vector<double> origin, mean;
  for (const Cell& cell : cells) {
    catcher.images.clear();
    Build(MakeCrystal(a, cell.b, c, 90, 90, cell.gamma, 1, false, cell.sites), float(c), float(c), 0.0f);
    // A window of 256 pixels samples the probe's aperture finely enough on
    // both reciprocal grids (128 leaves about 2 % between them).
    Run([](STEMRecord& r) {
      r.mScanIncrement = 1;
      r.mProbeSize = 256;
      r.mProbeWidth = 25.6f;
    });
    ASSERT_TRUE(ok);
    ASSERT_EQ(catcher.images.size(), 1u);
    origin.push_back(catcher.images[0].at(0, 0));
    mean.push_back(catcher.images[0].Mean());
  }
  EXPECT_NEAR(origin[1] / origin[0], 1.0, 0.01);
  EXPECT_NEAR(mean[1] / mean[0], 1.0, 0.01);
}

TEST_F(STEMImagesTest, CarbonHAADFIsTheKinematicCrossSectionAveragedOverTheAperture) {
  // make_cross_section_reference.py; 0.05 Å pixels carry every scattering
  // vector the shifted annulus reaches.
  QFile file(SourceTreePath("tests/simulation/stem/fixtures/cross_section.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  double expected = 0.0;
  while (!file.atEnd()) {
    const QStringList parts = QString::fromLatin1(file.readLine()).simplified().split(' ');
    if (parts.size() == 2 && parts[0] == "carbon_haadf") expected = parts[1].toDouble();
  }
  ASSERT_GT(expected, 0.0);
  Build(MakeCrystal(12.0, 12.0, 2.0, 90, 90, 90, 1, false, {{"C", 0.5, 0.5, 0.5, 1.0, 0.0}}), 2.0f, 2.0f, 0.0f);
  Run([](STEMRecord& r) {
    r.mProbeSize = 256;
    r.mScanIncrement = 8;
  });
  ASSERT_TRUE(ok);
  ASSERT_EQ(catcher.images.size(), 1u);
  EXPECT_NEAR(catcher.images[0].Mean() / expected, 1.0, 0.05);
}

TEST_F(STEMImagesTest, SingleAtomHAADFGrowsWithAPowerOfZBetweenOneAndAHalfAndTwo) {
  // One atom in a 12 Å cell, one slice, B = 0: the mean annular intensity.
  struct Element {
    const char* symbol;
    double z;
  } elements[] = {{"C", 6}, {"Si", 14}, {"Cu", 29}, {"Ag", 47}, {"Au", 79}};
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Element& e : elements) {
    catcher.images.clear();
    Build(MakeCrystal(12.0, 12.0, 2.0, 90, 90, 90, 1, false, {{e.symbol, 0.5, 0.5, 0.5, 1.0, 0.0}}), 2.0f, 2.0f, 0.0f);
    Run([](STEMRecord& r) { r.mScanIncrement = 8; });
    ASSERT_TRUE(ok);
    ASSERT_EQ(catcher.images.size(), 1u);
    const double x = std::log(e.z), y = std::log(catcher.images[0].Mean());
    sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  const double n = 5.0, exponent = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  EXPECT_GT(exponent, 1.5);
  EXPECT_LT(exponent, 2.0);
}

// Silicon 10 nm thick (B = 0.5 Å²) at nine positions around a column.
class STEMFrozenPhononTest : public STEMImagesTest {
protected:
  void SetUp() override {
    Build(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 1, false, DiamondSites("Si", 0.5)), 18 * 5.431f,
          18 * 5.431f, 0.0f);
  }
  std::vector<float> Scan(bool frozen, int configurations, std::uint64_t seed = 7) {
    catcher.images.clear();
    auto stem = std::make_unique<TSTEMSimulation>(sim.get());
    stem->fFrozenPhononSeed = seed;
    STEMRecord& r = *stem->fSTEMRecord;
    r.mUseFrozenPhonons = frozen;
    r.mNumConfigurations = configurations;
    r.mScanArea.top = 0.0f, r.mScanArea.left = 0.0f, r.mScanArea.bottom = 0.2f, r.mScanArea.right = 0.2f;
    ok = stem->CalculateConcurrentMultisliceSTEMImage();
    if (!ok || catcher.images.size() != 1) return {};
    return catcher.images[0].pixels;
  }
};

double MeanOf(const std::vector<float>& v) {
  double s = 0.0;
  for (float x : v) s += x;
  return v.empty() ? 0.0 : s / double(v.size());
}

TEST_F(STEMFrozenPhononTest, ConfigurationsAverageIntensitiesAndDoNotDependOnTheThreads) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  const std::vector<float> stat = Scan(false, 1);
  ASSERT_EQ(stat.size(), 9u);
  pool->setMaxThreadCount(1);
  const std::vector<float> one = Scan(true, 8);
  pool->setMaxThreadCount(8);
  const std::vector<float> eight = Scan(true, 8);
  pool->setMaxThreadCount(threads);
  ASSERT_EQ(one.size(), 9u);
  ASSERT_EQ(eight.size(), 9u);
  for (size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i], eight[i]) << i;
  // Thermal diffuse scattering: well above the damped static intensity.
  EXPECT_GT(MeanOf(eight), 1.5 * MeanOf(stat));
  // Another seed with three times the configurations: the same mean within
  // three standard errors of the difference (the spread of the 8 single
  // configurations estimated from the two runs' difference scale).
  std::vector<double> singles;
  for (int c = 0; c < 8; ++c) singles.push_back(MeanOf(Scan(true, 1, 100 + c)));
  double m = 0.0, v = 0.0;
  for (double x : singles) m += x / 8.0;
  for (double x : singles) v += (x - m) * (x - m) / 7.0;
  const std::vector<float> many = Scan(true, 24, 11);
  const double error = std::sqrt(v / 8.0 + v / 24.0);
  EXPECT_LT(std::abs(MeanOf(many) - MeanOf(eight)), 3.0 * error + 1e-7);
}

TEST_F(STEMImagesTest, RingsSummedBetweenTwoEdgesEqualTheFixedDetectorOfThoseAngles) {
  BuildSilicon(2 * 5.431f, 5.431f);
  std::vector<std::vector<float>> volumes;
  int rings = 0;
  SimulationOutputHooks hooks;
  hooks.showSTEMRings = [&](TSimulation&, std::vector<TImage3D*> made, STEMScanHeld) {
    for (TImage3D* v : made) {
      rings = v->depth;
      volumes.emplace_back(v->array->data, v->array->data + int64_t(v->width) * v->height * v->depth);
      delete v;
    }
  };
  hooks.showImage = [](TSimulation&, TImage* image) { delete image; };
  const SimulationOutputHooks previous = SetSimulationOutputHooks(hooks);
  auto stem = Run([](STEMRecord& r) { r.mDynamicCalculation = true; });
  SetSimulationOutputHooks(previous);
  ASSERT_TRUE(ok);
  ASSERT_EQ(volumes.size(), 2u);
  const STEMRecord& r = *stem->fSTEMRecord;
  ASSERT_EQ(rings, r.mNumDetectorRings);
  ASSERT_GT(rings, 20);
  const double width = r.mDetectorRingWidth, lambda = r.wavelength;
  const int from = 8, to = 20;
  catcher.images.clear();
  Run([&](STEMRecord& f) {
    f.mInnerAperture = float(STEMFrequencyToAngle(from * width, lambda));
    f.mOuterAperture = float(STEMFrequencyToAngle(to * width, lambda));
  });
  ASSERT_TRUE(ok);
  ASSERT_EQ(catcher.images.size(), 2u);
  const int pixels = 14 * 14;
  for (size_t t = 0; t < 2; ++t)
    for (int i = 0; i < pixels; ++i) {
      double summed = 0.0;
      for (int k = from; k < to; ++k) summed += volumes[t][size_t(k) * pixels + i];
      ASSERT_NEAR(summed, catcher.images[t].pixels[size_t(i)], 1e-5) << t << " " << i;
    }
}

TEST_F(STEMFrozenPhononTest, OneConfigurationEqualsAStaticRunOfThatDisplacedStructure) {
  // The run's first configuration, drawn as the run draws it: on the whole
  // 18-cell column, stream (seed, 0).
  TSpecimen column(sim->fSpecimen);
  column.Extend(1, 1, 18);
  Random::seedThisThread(7, 0);
  column.InitializeSTEMUnitCellSequence(true, false);
  std::vector<BasisSite> displaced;
  for (int i = 0; i < column.mNumAtoms; ++i) {
    const TAtom& a = column.mAtoms[i];
    displaced.push_back({a.symbol, a.x, a.y, a.z, 1.0, 0.0});
  }
  column.EndSTEMUnitCellSequence();
  ASSERT_EQ(displaced.size(), 8u * 18u);
  const std::vector<float> frozen = Scan(true, 1);
  ASSERT_EQ(frozen.size(), 9u);

  auto* structure = MakeCrystal(5.431, 5.431, 18 * 5.431, 90, 90, 90, 1, false, displaced);
  Build(structure, 18 * 5.431f, 18 * 5.431f, 0.0f);
  const std::vector<float> fixed = [&] {
    catcher.images.clear();
    auto stem = std::make_unique<TSTEMSimulation>(sim.get());
    STEMRecord& r = *stem->fSTEMRecord;
    r.mNumSlices = 18;
    r.mScanArea.top = 0.0f, r.mScanArea.left = 0.0f, r.mScanArea.bottom = 0.2f, r.mScanArea.right = 0.2f;
    ok = stem->CalculateConcurrentMultisliceSTEMImage();
    return catcher.images.size() == 1 ? catcher.images[0].pixels : std::vector<float>{};
  }();
  ASSERT_TRUE(ok);
  ASSERT_EQ(fixed.size(), 9u);
  for (size_t i = 0; i < fixed.size(); ++i) EXPECT_NEAR(frozen[i], fixed[i], 1e-5 * (1.0 + fixed[i])) << i;
}

// A frozen-phonon scan, stopped once the run has counted `stopAt` progress
// cycles: on one thread in batches of one group (Shift held), or on
// `threads` threads in one map per configuration, whose workers report the
// progress. The images, the log and the counters seen on the way
// (completed, total).
struct StoppedScan {
  std::vector<float> pixels;
  QString log;
  std::vector<std::pair<int, int>> counters;
};

class STEMStoppedScanTest : public STEMFrozenPhononTest {
protected:
  StoppedScan ScanStopped(int configurations, int stopAt, int threadCount = 1) {
    StoppedScan result;
    catcher.images.clear();
    auto stem = std::make_unique<TSTEMSimulation>(sim.get());
    stem->fFrozenPhononSeed = 7;
    STEMRecord& r = *stem->fSTEMRecord;
    r.mUseFrozenPhonons = true;
    r.mNumConfigurations = configurations;
    r.mScanArea.top = 0.0f, r.mScanArea.left = 0.0f, r.mScanArea.bottom = 0.2f, r.mScanArea.right = 0.2f;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(threadCount);
    EngineHooks hooks;
    hooks.idealThreadCount = [threadCount] { return threadCount; };
    hooks.shiftKeyDown = [threadCount] { return threadCount == 1; };
    TSTEMSimulation* running = stem.get();
    hooks.handleEvents = [&] {
      // The workers add to the counters under the progress lock.
      const QMutexLocker lock(&globalMutex);
      if (running->fTotalCycles > 0) result.counters.emplace_back(running->fCyclesCompleted, running->fTotalCycles);
      if (running->fCyclesCompleted >= stopAt) gAbort = true;
    };
    const EngineHooks previous = SetEngineHooks(hooks);
    CapturingMessageSink sink;
    ok = stem->CalculateConcurrentMultisliceSTEMImage();
    SetEngineHooks(previous);
    pool->setMaxThreadCount(threads);
    gAbort = false;
    result.log = sink.log();
    if (catcher.images.size() == 1) result.pixels = catcher.images[0].pixels;
    return result;
  }
};

TEST_F(STEMStoppedScanTest, AStopKeepsTheFinishedConfigurationsOrThePartialFirstAndSaysWhichOneCountsOnce) {
  const std::vector<float> first = Scan(true, 1);
  ASSERT_EQ(first.size(), 9u);
  // 18 slice potentials and 9 positions per configuration.
  const int perConfiguration = 18 + 9;

  // Stopped in the second of three configurations: the first alone stands.
  const StoppedScan second = ScanStopped(3, perConfiguration + 18 + 1);
  ASSERT_TRUE(ok);
  ASSERT_EQ(second.pixels.size(), 9u);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second.pixels[i], first[i]) << i;
  EXPECT_TRUE(second.log.contains("Stopped: the STEM images average 1 finished frozen-phonon configuration of 3"))
      << second.log.toStdString();
  // The first configuration's three lines in the log, one by one.
  EXPECT_TRUE(second.log.contains("Computed 1 of 3 lines\nComputed 2 of 3 lines\nComputed 3 of 3 lines\n"))
      << second.log.toStdString();
  // One count over the whole job, never started again.
  ASSERT_FALSE(second.counters.empty());
  EXPECT_GT(second.counters.back().first, perConfiguration);
  for (size_t i = 0; i < second.counters.size(); ++i) {
    EXPECT_EQ(second.counters[i].second, 3 * perConfiguration) << i;
    if (i > 0) EXPECT_GE(second.counters[i].first, second.counters[i - 1].first) << i;
  }

  // Stopped in the first: the positions it scanned (one or two groups of
  // four, in scan order) hold their values, the others nothing.
  const StoppedScan partial = ScanStopped(3, 18 + 1);
  ASSERT_TRUE(ok);
  ASSERT_EQ(partial.pixels.size(), 9u);
  int scanned = 0;
  for (int k : {4, 8})
    if (partial.log.contains(QString("hold the first frozen-phonon configuration, %1 of 9 positions").arg(k))) scanned = k;
  ASSERT_NE(scanned, 0) << partial.log.toStdString();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(partial.pixels[size_t(i)], i < scanned ? first[size_t(i)] : 0.0f) << i;
}

// On four threads the nine positions are five groups of at most two, which
// the workers end in any order.
TEST_F(STEMStoppedScanTest, OnFourThreadsTheProgressAndTheLogFollowTheScanOrderAndAStopKeepsWhatWasScanned) {
  const std::vector<float> first = Scan(true, 1);
  ASSERT_EQ(first.size(), 9u);
  const int perConfiguration = 18 + 9;

  const StoppedScan whole = ScanStopped(2, 1 << 30, 4);
  ASSERT_TRUE(ok);
  ASSERT_EQ(whole.pixels.size(), 9u);
  // Each configuration's lines once, in order.
  EXPECT_EQ(whole.log.count("Computed 1 of 3 lines\nComputed 2 of 3 lines\nComputed 3 of 3 lines\n"), 2)
      << whole.log.toStdString();
  EXPECT_EQ(whole.log.count("Computed "), 6) << whole.log.toStdString();
  ASSERT_FALSE(whole.counters.empty());
  EXPECT_EQ(whole.counters.back().first, 2 * perConfiguration);
  for (size_t i = 1; i < whole.counters.size(); ++i)
    EXPECT_GE(whole.counters[i].first, whole.counters[i - 1].first) << i;

  // Stopped once the first positions are counted: those scanned hold the
  // first configuration, the others nothing, as many as the log says (the
  // workers may have ended the configuration's last group meanwhile; the
  // first configuration then stands whole).
  const StoppedScan partial = ScanStopped(3, 18 + 1, 4);
  ASSERT_TRUE(ok);
  ASSERT_EQ(partial.pixels.size(), 9u);
  int held = 0;
  for (size_t i = 0; i < 9; ++i) {
    if (partial.pixels[i] != 0.0f) ++held;
    EXPECT_TRUE(partial.pixels[i] == 0.0f || partial.pixels[i] == first[i]) << i;
  }
  EXPECT_GT(held, 0);
  const QString said = held < 9 ? QString("hold the first frozen-phonon configuration, %1 of 9 positions").arg(held)
                                : QString("average 1 finished frozen-phonon configuration of 3");
  EXPECT_TRUE(partial.log.contains(said)) << partial.log.toStdString();
}

TEST_F(STEMImagesTest, ASecondRunOnOneCalculationStartsFromTheSameCell) {
  BuildSilicon();
  auto stem = std::make_unique<TSTEMSimulation>(sim.get());
  STEMRecord& r = *stem->fSTEMRecord;
  r.mExtendSpecimen = true;
  r.mExtendCellsWide = 2;
  r.mExtendCellsHigh = 2;
  r.mUseFrozenPhonons = true;
  r.mNumConfigurations = 1;
  stem->fFrozenPhononSeed = 5;
  const int atoms = stem->fSpecimen->mNumAtoms;
  const double a = stem->fSpecimen->mA, c = stem->fSpecimen->mC;
  ASSERT_TRUE(stem->CalculateConcurrentMultisliceSTEMImage());
  EXPECT_EQ(stem->fSpecimen->mNumAtoms, atoms);
  EXPECT_EQ(stem->fSpecimen->mA, a);
  EXPECT_EQ(stem->fSpecimen->mC, c);
  ASSERT_TRUE(stem->CalculateConcurrentMultisliceSTEMImage());
  ASSERT_EQ(catcher.images.size(), 2u);
  EXPECT_EQ(catcher.images[1].width, 28);
  EXPECT_EQ(catcher.images[0].pixels, catcher.images[1].pixels);
}

TEST_F(STEMImagesTest, OversampledImagesRingVolumesAndThePotentialStackAreCalibratedInTheImageFrame) {
  BuildGoldAtom(90.0);
  // 80 potential pixels of 0.1 Å, 20 positions 0.4 Å apart.
  Run();
  ASSERT_TRUE(ok);
  ASSERT_EQ(catcher.images.size(), 1u);
  const ShownImage plain = catcher.images[0];
  EXPECT_FLOAT_EQ(plain.calibrationX, 0.4f);
  EXPECT_FLOAT_EQ(plain.calibrationY, 0.4f);
  for (int factor : {1, 2}) {
    catcher.images.clear();
    Run([&](STEMRecord& r) {
      r.mOversampleImage = true;
      r.mOversampleFactor = factor;
    });
    ASSERT_TRUE(ok);
    ASSERT_EQ(catcher.images.size(), 1u);
    const ShownImage& over = catcher.images[0];
    ASSERT_EQ(over.width, 20 * factor) << factor;
    ASSERT_EQ(over.height, 20 * factor) << factor;
    EXPECT_FLOAT_EQ(over.calibrationX, 0.4f / factor);
    EXPECT_FLOAT_EQ(over.calibrationY, 0.4f / factor);
    EXPECT_EQ(over.unit, int(kAngstrom));
    // The interpolation keeps the scanned values and the mean.
    EXPECT_NEAR(over.Mean(), plain.Mean(), 1e-4 * plain.Mean()) << factor;
    for (int r = 0; r < 20; ++r)
      for (int c = 0; c < 20; ++c)
        ASSERT_NEAR(over.at(factor * c, factor * r), plain.at(c, r), 1e-4 * plain.at(5, 5)) << factor << " " << c;
  }
  // A line scan is oversampled along the line only.
  catcher.images.clear();
  Run(
      [](STEMRecord& r) {
        r.mOversampleImage = true;
        r.mOversampleFactor = 2;
        SetHorizontalLine(r, 0.75);
      },
      true);
  ASSERT_TRUE(ok);
  ASSERT_EQ(catcher.images.size(), 1u);
  const ShownImage& line = catcher.images[0];
  ASSERT_EQ(line.width, 40);
  ASSERT_EQ(line.height, 1);
  EXPECT_FLOAT_EQ(line.calibrationX, 0.2f);
  for (int c = 0; c < 20; ++c) ASSERT_NEAR(line.at(2 * c, 0), plain.at(c, 5), 1e-4 * plain.at(5, 5)) << c;

  std::vector<TImage3D*> volumes;
  std::vector<TImageStack*> stacks;
  SimulationOutputHooks hooks;
  hooks.showSTEMRings = [&](TSimulation&, std::vector<TImage3D*> made, STEMScanHeld) { volumes = made; };
  hooks.showStack = [&](TSimulation&, TImageStack* stack) { stacks.push_back(stack); };
  const SimulationOutputHooks previous = SetSimulationOutputHooks(hooks);
  Run([](STEMRecord& r) {
    r.mDynamicCalculation = true;
    r.mShowEachPotential = true;
    r.mNumSlices = 2;
  });
  SetSimulationOutputHooks(previous);
  ASSERT_TRUE(ok);
  ASSERT_EQ(volumes.size(), 1u);
  const TImage3D& volume = *volumes[0];
  EXPECT_FLOAT_EQ(volume.samplingX, 0.4f);
  EXPECT_FLOAT_EQ(volume.samplingY, 0.4f);
  EXPECT_FLOAT_EQ(volume.sizeX, 8.0f);
  EXPECT_FLOAT_EQ(volume.samplingZ, 1.0f);
  EXPECT_EQ(volume.calibrationUnit, uint32_t(kAngstrom));
  ASSERT_NE(volume.currentImage, nullptr);
  EXPECT_FLOAT_EQ(volume.currentImage->mCalibrationX, 0.4f);
  EXPECT_EQ(volume.currentImage->mCalibrationUnit, int(kAngstrom));

  // The first configuration's slices, the atom at column x·W = 20 and row
  // (1 − y)·H = 20 from the top, as in the scanned images.
  ASSERT_EQ(stacks.size(), 1u);
  TImageStack& stack = *stacks[0];
  ASSERT_EQ(stack.NumberOfImages(), 2);
  EXPECT_EQ(stack.GetImage(0)->GetName(), QString("Potential Stack Config. # 1"));
  double total = 0.0;
  for (int i = 0; i < 2; ++i) {
    const TImage& slice = *stack.GetImage(i);
    const TArray& pixels = *slice.GetArray();
    ASSERT_EQ(pixels.Width(), 80);
    EXPECT_FLOAT_EQ(slice.mCalibrationX, 0.1f);
    for (int64_t q = 0; q < pixels.Count(); ++q) total += pixels.data[q];
    if (i == 0) {
      const auto top = std::max_element(pixels.data, pixels.data + pixels.Count()) - pixels.data;
      EXPECT_EQ(top % 80, 20);
      EXPECT_EQ(top / 80, 20);
    }
  }
  EXPECT_GT(total, 0.0);
  for (TImage3D* v : volumes) delete v;
  for (TImageStack* st : stacks) delete st;
}

TEST_F(STEMImagesTest, UnusableSettingsAreRefusedBeforeAnythingIsComputed) {
  BuildSilicon();
  struct Case {
    const char* what;
    std::function<void(STEMRecord&)> edit;
    bool line;
    const char* message;
  } cases[] = {
      {"step 0", [](STEMRecord& r) { r.mScanIncrement = 0; }, false, "scan step"},
      {"no configurations",
       [](STEMRecord& r) {
         r.mUseFrozenPhonons = true;
         r.mNumConfigurations = 0;
       },
       false, "frozen-phonon configurations"},
      {"short line",
       [](STEMRecord& r) {
         r.mScanLineStart[0] = 0.3, r.mScanLineStart[1] = 0.5;
         r.mScanLineEnd[0] = 0.3, r.mScanLineEnd[1] = 0.5;
       },
       true, "The scan line is shorter than one scan step"},
  };
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    catcher.images.clear();
    Run(c.edit, c.line);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_TRUE(catcher.images.empty()) << c.what;
    ASSERT_EQ(sink.messages().size(), 1) << c.what;
    EXPECT_TRUE(sink.messages()[0].contains(c.message)) << c.what << ": " << sink.messages()[0].toStdString();
  }
}

}  // namespace

// ---- 4-D STEM ---------------------------------------------------------------------------------

// Silicon two cells thick, a 3 × 2 scan from the corner on a 64-pixel probe
// window, output at one and two cells.
class STEM4DTest : public STEMImagesTest {
protected:
  void SetUp() override { BuildSilicon(2 * 5.431f, 5.431f); }
  static void Edit(STEMRecord& r, bool frozen) {
    r.mProbeSize = 64;
    r.mProbeWidth = 6.4f;
    r.mScanArea.top = 0.0f, r.mScanArea.left = 0.0f;
    r.mScanArea.bottom = 7.5f / 56.0f, r.mScanArea.right = 11.5f / 56.0f;
    r.mUseFrozenPhonons = frozen;
    r.mNumConfigurations = 2;
  }
  // The area-scan images and the 4-D volume of the same run.
  void RunBoth(bool frozen) {
    catcher.images.clear();
    catcher.volumes.clear();
    auto area = std::make_unique<TSTEMSimulation>(sim.get());
    area->fFrozenPhononSeed = 5;
    Edit(*area->fSTEMRecord, frozen);
    ASSERT_TRUE(area->CalculateConcurrentMultisliceSTEMImage());
    auto patterns = std::make_unique<TSTEMSimulation>(sim.get());
    patterns->fFrozenPhononSeed = 5;
    Edit(*patterns->fSTEMRecord, frozen);
    CapturingMessageSink sink;
    ASSERT_TRUE(patterns->CalculateConcurrentMultislice4DSTEMImage());
    log = sink.log();
    const double a = 5.431 / 56;
    grid = MakeSTEMGrid(64, 64, a, a, M_PI / 2);
  }
  // Σ pattern·annulus, the annulus moved to the patterns' centred frame.
  double DetectorSum(const TImage3D& volume, int section) const {
    const TArray mask = STEMAnnularDetector(grid, 40.0, 80.0, ElectronWavelength(200.0));
    const float* pattern = volume.array->data + int64_t(section) * 64 * 64;
    double sum = 0.0;
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 64; ++c) sum += double(pattern[r * 64 + c]) * mask.data[((r + 32) % 64) * 64 + (c + 32) % 64];
    return sum;
  }
  STEMGrid grid;
  QString log;
};

TEST_F(STEM4DTest, PatternsSummedOverTheDetectorAreTheAreaScanAtTheirSections) {
  for (const bool frozen : {false, true}) {
    RunBoth(frozen);
    ASSERT_EQ(catcher.images.size(), 2u);
    ASSERT_EQ(catcher.volumes.size(), 1u);
    const TImage3D& volume = *catcher.volumes[0];
    EXPECT_EQ(volume.name, QStringLiteral("4D STEM Diffraction Patterns"));
    ASSERT_EQ(volume.width, 64);
    ASSERT_EQ(volume.height, 64);
    ASSERT_EQ(volume.depth, 12);
    EXPECT_NEAR(volume.samplingX, grid.reciprocal.aStar, 1e-6);
    EXPECT_EQ(volume.calibrationUnit, uint32_t(kInverseAngstrom));
    for (int t = 0; t < 2; ++t) {
      const ShownImage& image = catcher.images[size_t(t)];
      ASSERT_EQ(image.width, 3);
      ASSERT_EQ(image.height, 2);
      for (int l = 0; l < 2; ++l)
        for (int p = 0; p < 3; ++p)
          EXPECT_NEAR(DetectorSum(volume, p + 3 * (l + 2 * t)), image.at(p, l), 1e-5)
              << frozen << " " << t << " " << l << " " << p;
    }
    // Most of the beam stays in the central disk, around (32, 32).
    const float* first = volume.array->data;
    double centre = 0.0, total = 0.0;
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 64; ++c) {
        total += first[r * 64 + c];
        if ((r - 32) * (r - 32) + (c - 32) * (c - 32) < 16) centre += first[r * 64 + c];
      }
    EXPECT_GT(centre, 0.3 * total) << frozen;
  }
  EXPECT_TRUE(log.contains("3 points, 2 lines, 2 thicknesses")) << log.toStdString();
  EXPECT_TRUE(log.contains("section p + 3*(l + 2*t)")) << log.toStdString();
}

TEST_F(STEM4DTest, TheSavedVolumeIsAFlatMRCThatNumpyReshapesToThePatterns) {
  RunBoth(false);
  ASSERT_EQ(catcher.volumes.size(), 1u);
  TImage3D& volume = *catcher.volumes[0];
  QTemporaryDir dir;
  const QString path = dir.path() + "/patterns.mrc";
  ASSERT_TRUE(volume.Save(path));
  const QString script = QStringLiteral(
      "import sys, json, mrcfile\n"
      "ok = bool(mrcfile.validate(sys.argv[1], print_file=sys.stderr))\n"
      "with mrcfile.open(sys.argv[1]) as m:\n"
      "  d = m.data.reshape(2, 2, 3, m.data.shape[1], m.data.shape[2])\n"
      "  nz = int(m.header.nz)\n"
      "  out = [[float(d[t, l, p].astype('f8').sum()), float(d[t, l, p][32, 32]), float(d[t, l, p][20, 41])]\n"
      "         for t in range(2) for l in range(2) for p in range(3)]\n"
      "print(json.dumps([ok, nz, out]))\n");
  QProcess run;
  run.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
  ASSERT_TRUE(run.waitForFinished(60000));
  if (run.exitCode() != 0 && run.readAllStandardError().contains("ModuleNotFoundError")) GTEST_SKIP();
  ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  const QJsonArray out = QJsonDocument::fromJson(run.readAllStandardOutput()).array();
  ASSERT_EQ(out.size(), 3);
  EXPECT_TRUE(out[0].toBool()) << run.readAllStandardError().toStdString();
  EXPECT_EQ(out[1].toInt(), 12);
  const QJsonArray entries = out[2].toArray();
  ASSERT_EQ(entries.size(), 12);
  int k = 0;
  for (int t = 0; t < 2; ++t)
    for (int l = 0; l < 2; ++l)
      for (int p = 0; p < 3; ++p, ++k) {
        const float* pattern = volume.array->data + int64_t(p + 3 * (l + 2 * t)) * 64 * 64;
        double sum = 0.0;
        for (int q = 0; q < 64 * 64; ++q) sum += pattern[q];
        const QJsonArray e = entries[k].toArray();
        EXPECT_NEAR(e[0].toDouble(), sum, 1e-6 * sum) << k;
        EXPECT_EQ(float(e[1].toDouble()), pattern[32 * 64 + 32]) << k;
        EXPECT_EQ(float(e[2].toDouble()), pattern[20 * 64 + 41]) << k;
      }
}

TEST_F(STEM4DTest, AScanTooLargeForMemoryIsRefusedBeforeAnythingIsAllocated) {
  auto stem = std::make_unique<TSTEMSimulation>(sim.get());
  STEMRecord& r = *stem->fSTEMRecord;
  r.mScanIncrement = 1;
  r.mExtendSpecimen = true;
  r.mExtendCellsWide = 40;
  r.mExtendCellsHigh = 40;
  CapturingMessageSink sink;
  EXPECT_FALSE(stem->CalculateConcurrentMultislice4DSTEMImage());
  // The refusal names what the data set needs and what can be had.
  ASSERT_EQ(sink.messages().size(), 1);
  static const QRegularExpression sizes(
      "^Unable to allocate sufficient memory: the 4-D STEM data set needs ([0-9.]+) GB, ([0-9.]+) GB can be had$");
  const QRegularExpressionMatch said = sizes.match(sink.messages()[0]);
  ASSERT_TRUE(said.hasMatch()) << sink.messages()[0].toStdString();
  EXPECT_GT(said.captured(1).toDouble(), said.captured(2).toDouble());
  EXPECT_TRUE(catcher.volumes.empty());
  // Nothing changed on the calculation either: the specimen was not extended.
  EXPECT_NEAR(stem->fSpecimen->mA, 5.431, 1e-4);
}

// A ring-resolved scan whose sums and ring volumes need more memory than
// the run can have (here under a lowered address-space limit) is refused
// with both sizes before anything is computed.
TEST_F(STEMImagesTest, ARingScanTooLargeForMemoryIsRefusedWithItsSize) {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "the sanitizers reserve the address space themselves";
#else
  BuildSilicon();
  auto stem = std::make_unique<TSTEMSimulation>(sim.get());
  STEMRecord& r = *stem->fSTEMRecord;
  r.mDynamicCalculation = true;
  r.mScanIncrement = 1;
  r.mExtendSpecimen = true;
  r.mExtendCellsWide = 20;
  r.mExtendCellsHigh = 20;
  CapturingMessageSink sink;
  bool calculated = true;
  {
    const AddressSpaceLimit limit(int64_t(256) << 20);
    ASSERT_TRUE(limit.Set());
    calculated = stem->CalculateConcurrentMultisliceSTEMImage();
  }
  EXPECT_FALSE(calculated);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Unable to allocate sufficient memory: the STEM scan needs "))
      << sink.messages()[0].toStdString();
  EXPECT_TRUE(sink.messages()[0].endsWith(" can be had")) << sink.messages()[0].toStdString();
  EXPECT_TRUE(catcher.volumes.empty());
  EXPECT_TRUE(catcher.images.empty());
  EXPECT_NEAR(stem->fSpecimen->mA, 5.431, 1e-4);
#endif
}

// ---- the segmented detector -----------------------------------------------------------------

namespace {

// The true-metric annulus of numpy for an nx × ny window of dx × dy Å at
// gamma degrees between kin and kout (1/Å), in transform order; empty when
// python cannot run.
std::vector<float> NumpyAnnulus(int nx, int ny, double dx, double dy, double gamma, double kin, double kout) {
  const QString script = QStringLiteral(
      "import sys, json, numpy as np\n"
      "nx, ny, dx, dy, g, kin, kout = [float(v) for v in sys.argv[1:]]\n"
      "nx, ny = int(nx), int(ny)\n"
      "g = np.radians(g)\n"
      "A = np.array([[dx * nx, 0.0], [dy * ny * np.cos(g), dy * ny * np.sin(g)]])\n"
      "B = np.linalg.inv(A).T\n"
      "h = np.fft.fftfreq(nx, 1.0 / nx)\n"
      "l = np.fft.fftfreq(ny, 1.0 / ny)\n"
      "L, H = np.meshgrid(l, h, indexing='ij')\n"
      "kx = H * B[0, 0] + L * B[1, 0]\n"
      "ky = H * B[0, 1] + L * B[1, 1]\n"
      "k2 = kx * kx + ky * ky\n"
      "print(json.dumps(((k2 >= kin * kin) & (k2 <= kout * kout)).astype(int).ravel().tolist()))\n");
  QStringList args{QStringLiteral("-c"), script};
  for (double v : {double(nx), double(ny), dx, dy, gamma, kin, kout}) args << QString::number(v, 'g', 17);
  QProcess run;
  run.start(QStringLiteral("/usr/bin/python3"), args);
  if (!run.waitForFinished(60000) || run.exitCode() != 0) return {};
  std::vector<float> mask;
  for (const QJsonValue& v : QJsonDocument::fromJson(run.readAllStandardOutput()).array()) mask.push_back(float(v.toInt()));
  return mask;
}

}  // namespace

TEST_F(STEMImagesTest, DPCSegmentsSplitTheTrueMetricAnnulusOfTheRunsGrid) {
  BuildGoldAtom(120.0);
  const double lambda = ElectronWavelength(200.0);
  struct Case {
    float inner, outer;
  } cases[] = {{0.0f, 30.0f}, {10.0f, 60.0f}, {40.0f, 40.0f}, {50.0f, 20.0f}};
  for (const Case& c : cases) {
    catcher.images.clear();
    auto stem = std::make_unique<TSTEMSimulation>(sim.get());
    STEMRecord& r = *stem->fSTEMRecord;
    r.mProbeSize = 64;
    r.mProbeWidth = 6.4f;
    r.mInnerAperture = c.inner;
    r.mOuterAperture = c.outer;
    EXPECT_EQ(stem->CalculateMultisliceDPC_STEMImage(), 0);
    ASSERT_EQ(catcher.images.size(), 4u);
    const int n = 64 * 64;
    std::vector<float> sum(size_t(n), 0.0f);
    for (int s = 0; s < 4; ++s) {
      const ShownImage& segment = catcher.images[size_t(s)];
      EXPECT_EQ(segment.name, QString::asprintf("DPC Segment %d", s + 1));
      ASSERT_EQ(segment.pixels.size(), size_t(n));
      for (int q = 0; q < n; ++q) {
        ASSERT_TRUE(sum[size_t(q)] == 0.0f || segment.pixels[size_t(q)] == 0.0f) << "segments overlap at " << q;
        sum[size_t(q)] += segment.pixels[size_t(q)];
      }
    }
    if (c.inner >= c.outer) {
      for (float v : sum) ASSERT_EQ(v, 0.0f) << c.inner << " " << c.outer;
      continue;
    }
    if (c.inner == 0.0f) EXPECT_EQ(catcher.images[2].pixels[0], 1.0f);  // zero frequency in segment 3
    // The run's grid: 8 Å on 80 pixels of 0.1 Å (a whole number of steps).
    const std::vector<float> numpy = NumpyAnnulus(64, 64, 0.1, 0.1, 120.0, std::tan(c.inner * 1e-3) / lambda,
                                                  std::tan(c.outer * 1e-3) / lambda);
    if (numpy.empty()) GTEST_SKIP() << "python3 with numpy is not available";
    int differ = 0;
    for (int q = 0; q < n; ++q) differ += sum[size_t(q)] != numpy[size_t(q)];
    EXPECT_EQ(differ, 0) << c.inner << " " << c.outer;
  }
}

// ---- probe propagation ----------------------------------------------------------------------

// Silicon three cells thick in two slices per cell on a 64-pixel window.
class STEMPropagationTest : public STEMImagesTest {
protected:
  void SetUp() override { BuildSilicon(3 * 5.431f, 5.431f); }
  static void Edit(STEMRecord& r) {
    r.mProbeSize = 64;
    r.mProbeWidth = 6.4f;
    r.mNumSlices = 2;
  }
  // The propagation at (x, y), or null when none was shown.
  std::unique_ptr<TImage3D> Propagate(double x, double y) {
    catcher.volumes.clear();
    auto stem = std::make_unique<TSTEMSimulation>(sim.get());
    Edit(*stem->fSTEMRecord);
    stem->fSTEMRecord->mScanLineStart[0] = x;
    stem->fSTEMRecord->mScanLineStart[1] = y;
    ok = stem->CalculateConcurrentMultisliceSTEMProbePropagation();
    if (catcher.volumes.size() != 1) return nullptr;
    return std::move(catcher.volumes[0]);
  }
  // Σ|FFT ψ|²·annulus of a section, on the scale of the area scan (the
  // unscaled transform of a unit-scale wave is N² too large).
  static double DetectorSum(const TImage3D& volume, int section) {
    TArray wave(64, 64, ComplexArraySpace);
    std::memcpy(wave.data, volume.array->data + int64_t(section) * 64 * 64 * 2, 64 * 64 * 2 * sizeof(float));
    wave.FFT();
    const double a = 5.431 / 56;
    const TArray mask = STEMAnnularDetector(MakeSTEMGrid(64, 64, a, a, M_PI / 2), 40.0, 80.0, ElectronWavelength(200.0));
    double sum = 0.0;
    for (int q = 0; q < 64 * 64; ++q) {
      const double re = wave.data[2 * q], im = wave.data[2 * q + 1];
      sum += (re * re + im * im) * mask.data[q];
    }
    return sum / (64.0 * 64.0 * 64.0 * 64.0);
  }
  static double Intensity(const TImage3D& volume, int section) {
    const float* w = volume.array->data + int64_t(section) * 64 * 64 * 2;
    double sum = 0.0;
    for (int q = 0; q < 2 * 64 * 64; ++q) sum += double(w[q]) * w[q];
    return sum;
  }
};

TEST_F(STEMPropagationTest, EverySliceIsASectionWhoseDetectorSumIsTheAreaScanThere) {
  auto area = std::make_unique<TSTEMSimulation>(sim.get());
  Edit(*area->fSTEMRecord);
  ASSERT_TRUE(area->CalculateConcurrentMultisliceSTEMImage());
  ASSERT_EQ(catcher.images.size(), 3u);
  // Area pixel (5, 3) is the probe at (20, 44) of the 56-pixel grid; column
  // 0 of row 0 at the corner, reached from x = 0 and from x = 1.
  struct Case {
    double x, y;
    int column, row;
  } cases[] = {{20.0 / 56, 44.0 / 56, 5, 3}, {0.0, 0.0, 0, 0}, {1.0, 1.0, 0, 0}};
  for (const Case& c : cases) {
    const std::unique_ptr<TImage3D> volume = Propagate(c.x, c.y);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->name, QStringLiteral("Probe Propagation 3D"));
    ASSERT_EQ(volume->depth, 6);  // 3 cells of 2 slices
    ASSERT_TRUE(volume->isComplex);
    double previous = Intensity(*volume, 0) * (1.0 + 1e-6);
    EXPECT_NEAR(previous, 64.0 * 64.0, 0.05 * 64 * 64);  // the unit beam, a little cut by the band limit
    for (int k = 0; k < 6; ++k) {
      const double intensity = Intensity(*volume, k);
      EXPECT_LE(intensity, previous * (1.0 + 1e-6)) << k;
      previous = intensity;
    }
    for (int t = 0; t < 3; ++t)
      EXPECT_NEAR(DetectorSum(*volume, 2 * t + 1), catcher.images[size_t(t)].at(c.column, c.row), 1e-5)
          << c.x << " " << t;
  }
}

TEST_F(STEMPropagationTest, AStopLeavesNoWindow) {
  EngineHooks hooks;
  int calls = 0;
  hooks.handleEvents = [&] {
    if (++calls == 3) gAbort = true;
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  const std::unique_ptr<TImage3D> volume = Propagate(0.5, 0.5);
  SetEngineHooks(previous);
  gAbort = false;
  EXPECT_TRUE(ok);
  EXPECT_FALSE(volume);
  EXPECT_GE(calls, 3);
}

// ---- the STEM tilt series -------------------------------------------------------------------

namespace {

// An MRC file as python3-mrcfile sees it.
struct PythonMRC {
  bool valid = false;
  int nz = 0, mode = -1;
  std::vector<double> values;  // every section, row by row
};

// Null when python3 or mrcfile is missing.
std::unique_ptr<PythonMRC> ReadWithMrcfile(const QString& path) {
  const QString script = QStringLiteral(
      "import sys, json, mrcfile\n"
      "ok = bool(mrcfile.validate(sys.argv[1], print_file=sys.stderr))\n"
      "with mrcfile.open(sys.argv[1], permissive=True) as m:\n"
      "  print(json.dumps([ok, int(m.header.nz), int(m.header.mode), m.data.astype('f8').ravel().tolist()]))\n");
  QProcess run;
  run.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
  if (!run.waitForFinished(60000)) return nullptr;
  if (run.exitCode() != 0) {
    const QByteArray error = run.readAllStandardError();
    if (!error.contains("ModuleNotFoundError")) ADD_FAILURE() << error.toStdString();
    return nullptr;
  }
  const QJsonArray out = QJsonDocument::fromJson(run.readAllStandardOutput()).array();
  auto mrc = std::make_unique<PythonMRC>();
  mrc->valid = out[0].toBool();
  mrc->nz = out[1].toInt();
  mrc->mode = out[2].toInt();
  for (const QJsonValue& v : out[3].toArray()) mrc->values.push_back(v.toDouble());
  return mrc;
}

}  // namespace

// Stops the run when the log reports a given line; the log kept.
class StoppingSink : public MessageSink {
public:
  explicit StoppingSink(QString line) : mLine(std::move(line)), mPrevious(SetMessageSink(this)) {}
  ~StoppingSink() override { SetMessageSink(mPrevious); }
  void putMessage(const QString&) override {}
  void report(const QString& text) override {
    mLog += text;
    if (text.contains(mLine)) gAbort = true;
  }
  QString log() const { return mLog; }

private:
  QString mLine, mLog;
  MessageSink* mPrevious;
};

// A gold atom off the tilt axes in an 8 Å cell, one 3 Å cell thick, a 5 × 5
// scan of the lower left quarter.
class STEMTiltSeriesTest : public STEMImagesTest {
protected:
  void SetUp() override {
    BuildGoldAtom(90.0);
    sim->fFilePath = dir.path() + "/gold.sim";
    STEMRecord& r = *sim->fSTEMRecord;
    r.mProbeSize = 64;
    r.mProbeWidth = 6.4f;
    r.mScanIncrement = 8;
    r.mScanArea.top = 0.5f, r.mScanArea.left = 0.0f, r.mScanArea.bottom = 1.0f, r.mScanArea.right = 0.5f;
    sim->fTiltSeriesRecord = new TTiltSeriesRecord;
    series().outputKind = kTiltSeriesMRCFile;
    series().dataType = FloatData;
    series().startAngle = 0.0f, series().endAngle = 30.0f, series().incrementAngle = 10.0f;
    series().openImageStack = false;
    std::strcpy(series().baseName, "gold_");
  }
  TTiltSeriesRecord& series() { return *sim->fTiltSeriesRecord; }
  bool RunSeries() {
    auto stem = std::make_unique<TSTEMSimulation>(sim.get());
    return stem->CalculateSTEMTiltSeries();
  }
  QString MRCPath() const { return dir.path() + "/gold_.mrc"; }
  // The sections of the series' MRC file (null without mrcfile).
  std::unique_ptr<PythonMRC> RunAndRead() {
    EXPECT_TRUE(RunSeries());
    return ReadWithMrcfile(MRCPath());
  }
  QTemporaryDir dir;
};

// A scan of 20 lines stopped after its third, on one thread in batches of
// one group, oversampled twice and blurred by the source (both periodic):
// the lines not scanned hold nothing, the last row no values wrapped from
// the first, and the window names the lines it holds. A line scan stopped
// the same way names its positions; a ring-resolved one hands what it holds
// to its window.
TEST_F(STEMImagesTest, AStoppedScanHoldsOnlyItsScannedLinesAndSaysHowMany) {
  BuildGoldAtom(90.0);
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  pool->setMaxThreadCount(1);
  // Stops once `left` positions are still to scan (the count ends with them).
  int left = -1;
  TSTEMSimulation* running = nullptr;
  EngineHooks hooks;
  hooks.idealThreadCount = [] { return 1; };
  hooks.shiftKeyDown = [] { return true; };
  hooks.handleEvents = [&] {
    const QMutexLocker lock(&globalMutex);
    if (running && left >= 0 && running->fTotalCycles > 0 && running->fCyclesCompleted >= running->fTotalCycles - left)
      gAbort = true;
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  const auto scan = [&](int stopWithLeft, bool line, bool rings = false) {
    catcher.images.clear();
    left = stopWithLeft;
    auto stem = std::make_unique<TSTEMSimulation>(sim.get());
    STEMRecord& r = *stem->fSTEMRecord;
    r.mDynamicCalculation = rings;
    r.mOversampleImage = true;
    r.mOversampleFactor = 2;
    r.mPointSpreadFunction = 1.0f;
    if (line) SetHorizontalLine(r, 0.75);
    running = stem.get();
    ok = line ? stem->CalculateConcurrentMultisliceLineScanSTEMImage() : stem->CalculateConcurrentMultisliceSTEMImage();
    running = nullptr;
    gAbort = false;
    return catcher.images.size() == 1 ? catcher.images[0] : ShownImage();
  };
  const ShownImage whole = scan(-1, false);
  ASSERT_TRUE(ok);
  ASSERT_EQ(whole.height, 40);
  EXPECT_FALSE(whole.name.contains("stopped")) << whole.name.toStdString();

  const ShownImage part = scan(400 - 60, false);
  const ShownImage line = scan(20 - 8, true);
  // A ring-resolved scan hands the window what it holds.
  scan(400 - 60, false, true);
  const STEMScanHeld rings = catcher.ringsHeld;
  SetEngineHooks(previous);
  pool->setMaxThreadCount(threads);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(part.name.contains("(stopped: 3 of 20 lines)")) << part.name.toStdString();
  ASSERT_EQ(part.height, 40);
  double held = 0.0;
  for (int row = 0; row < part.height; ++row)
    for (int c = 0; c < part.width; ++c) {
      if (row < 6) held += std::abs(part.at(c, row));
      else ASSERT_EQ(part.at(c, row), 0.0f) << "row " << row << " column " << c << " (whole " << whole.at(c, row) << ")";
    }
  EXPECT_GT(held, 0.0);
  EXPECT_TRUE(line.name.contains("(stopped: 8 of 20 positions)")) << line.name.toStdString();
  EXPECT_EQ(StoppedScanText(false, rings), "(stopped: 3 of 20 lines)");
  ASSERT_EQ(line.width, 40);
  for (int c = 16; c < 40; ++c) EXPECT_EQ(line.at(c, 0), 0.0f) << c;
}

TEST_F(STEMTiltSeriesTest, TiltsRunInOrderAndTheFirstIsTheAreaScan) {
  auto area = std::make_unique<TSTEMSimulation>(sim.get());
  ASSERT_TRUE(area->CalculateConcurrentMultisliceSTEMImage());
  ASSERT_EQ(catcher.images.size(), 1u);
  const ShownImage scan = catcher.images[0];
  ASSERT_EQ(scan.pixels.size(), 25u);

  CapturingMessageSink up;
  const std::unique_ptr<PythonMRC> upward = RunAndRead();
  if (!upward) GTEST_SKIP() << "python3-mrcfile is not available";
  EXPECT_TRUE(upward->valid);
  EXPECT_EQ(upward->nz, 3);
  EXPECT_EQ(upward->mode, 2);
  ASSERT_EQ(upward->values.size(), 75u);
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ(float(upward->values[i]), scan.pixels[i]) << i;
  // The atom leaves the plane of the scan as the layer turns.
  double change = 0.0;
  for (size_t i = 0; i < 25; ++i) change += std::abs(upward->values[50 + i] - upward->values[i]);
  EXPECT_GT(change, 0.01 * 25 * *std::max_element(scan.pixels.begin(), scan.pixels.end()));
  const QString upLog = up.log();
  EXPECT_LT(upLog.indexOf("STEM tilt 1 of 3 at 0 degrees"), upLog.indexOf("STEM tilt 3 of 3 at 20 degrees"));

  CapturingMessageSink down;
  series().startAngle = 30.0f, series().endAngle = 0.0f;
  const std::unique_ptr<PythonMRC> downward = RunAndRead();
  ASSERT_TRUE(downward);
  ASSERT_EQ(downward->nz, 3);
  const QString log = down.log();
  const int at30 = log.indexOf("STEM tilt 1 of 3 at 30 degrees"), at20 = log.indexOf("STEM tilt 2 of 3 at 20 degrees"),
            at10 = log.indexOf("STEM tilt 3 of 3 at 10 degrees");
  EXPECT_TRUE(at30 >= 0 && at30 < at20 && at20 < at10) << log.toStdString();
  // 20° reached from either side is the same image.
  for (size_t i = 0; i < 25; ++i) EXPECT_NEAR(downward->values[25 + i], upward->values[50 + i], 1e-6) << i;
}

TEST_F(STEMTiltSeriesTest, IntegerFilesStoreScaledSaturatedIntensities) {
  const std::unique_ptr<PythonMRC> exact = RunAndRead();
  if (!exact) GTEST_SKIP() << "python3-mrcfile is not available";
  const double peak = *std::max_element(exact->values.begin(), exact->values.end());
  ASSERT_GT(peak, 0.0);
  struct Case {
    int32_t dataType, mode;
    double lowest, highest;
  } cases[] = {{Int16Data, 1, -32768.0, 32767.0}, {UInt16Data, 6, 0.0, 65535.0}};
  for (const Case& c : cases) {
    series().dataType = c.dataType;
    // The peak well beyond the type's range, the dark pixels below zero.
    series().kValue = float(3.0 * c.highest / peak);
    series().bValue = -20.0f;
    const std::unique_ptr<PythonMRC> stored = RunAndRead();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->valid) << c.dataType;
    EXPECT_EQ(stored->mode, c.mode);
    ASSERT_EQ(stored->values.size(), exact->values.size());
    int saturated = 0;
    for (size_t i = 0; i < exact->values.size(); ++i) {
      const double scaled = float(float(exact->values[i]) * series().kValue) + series().bValue;
      const double expected = std::clamp(std::trunc(scaled), c.lowest, c.highest);
      ASSERT_NEAR(stored->values[i], expected, 1.0) << c.dataType << " " << i;
      saturated += stored->values[i] == c.highest;
    }
    EXPECT_GT(saturated, 0) << c.dataType;
  }
}

TEST_F(STEMTiltSeriesTest, RawFilesAreNumberedFromTheFullStartNumber) {
  series().outputKind = kTiltSeriesRawFiles;
  series().startingNumber = 70000;
  ASSERT_TRUE(RunSeries());
  const QString script = QStringLiteral(
      "import sys, json, numpy\n"
      "print(json.dumps([numpy.fromfile(sys.argv[1] + '%d.raw' % n, dtype=numpy.float32).size\n"
      "                  for n in (70000, 70001, 70002)]))\n");
  QProcess run;
  run.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, dir.path() + "/gold_"});
  ASSERT_TRUE(run.waitForFinished(60000));
  ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  const QJsonArray sizes = QJsonDocument::fromJson(run.readAllStandardOutput()).array();
  ASSERT_EQ(sizes.size(), 3);
  for (const QJsonValue& size : sizes) EXPECT_EQ(size.toInt(), 25);
  EXPECT_FALSE(QFile::exists(dir.path() + "/gold_4464.raw"));
  EXPECT_FALSE(QFile::exists(dir.path() + "/gold_70003.raw"));
}

// The completed tilts of a stopped series go to the partial file; the
// series' own file is not made.
TEST_F(STEMTiltSeriesTest, AStopWritesTheCompletedTiltsOnly) {
  series().endAngle = 40.0f;
  StoppingSink sink("STEM tilt 2 of 4");
  EXPECT_FALSE(RunSeries());
  gAbort = false;
  EXPECT_TRUE(sink.log().contains("holds the 2 completed tilts of 4")) << sink.log().toStdString();
  const QString partial = dir.path() + "/gold_partial.mrc";
  EXPECT_TRUE(sink.log().contains("The 2 sections written are in " + partial)) << sink.log().toStdString();
  EXPECT_FALSE(QFile::exists(MRCPath()));
  TMRCFileHeader header;
  ASSERT_TRUE(header.Read(partial));
  EXPECT_EQ(header.nz(), 2);
  EXPECT_EQ(QFileInfo(partial).size(), 1024 + 2 * 25 * 4);
}

namespace {
// A machine whose memory another program takes once the series has logged
// its second tilt: plenty before, none after.
std::atomic<bool> gMachineTaken{false};
uint64_t TakenMachineMemoryLeft() { return gMachineTaken ? 1 : uint64_t(64) << 30; }

class TakingSink : public StoppingSink {
public:
  TakingSink() : StoppingSink("\x01") {}
  void putMessage(const QString& text) override { boxes << text; }
  void report(const QString& text) override {
    StoppingSink::report(text);
    if (text.contains("STEM tilt 2 of 4")) gMachineTaken = true;
  }
  QStringList boxes;
};
}  // namespace

// A series whose machine runs out of memory in its third tilt ends with the
// memory box and keeps the two tilts made, in a stack titled so or under
// the MRC file's partial name, as a stop keeps them.
TEST_F(STEMTiltSeriesTest, RunningOutOfMemoryKeepsTheCompletedTilts) {
  series().endAngle = 40.0f;
  for (const int destination : {int(kTiltSeriesImageStack), int(kTiltSeriesMRCFile)}) {
    SCOPED_TRACE(destination);
    series().outputKind = destination;
    std::vector<TImage*> shown;
    SetImageDisplayHook([&](TImage* image) { shown.push_back(image); });
    gMachineTaken = false;
    bool calculated = true;
    TakingSink sink;
    {
      const MachineMemoryLeftQuery kept = SetMachineMemoryLeftQuery(&TakenMachineMemoryLeft);
      calculated = RunSeries();
      SetMachineMemoryLeftQuery(kept);
    }
    SetImageDisplayHook({});
    EXPECT_FALSE(calculated);
    ASSERT_EQ(sink.boxes.size(), 1) << sink.boxes.join(" | ").toStdString();
    EXPECT_TRUE(sink.boxes[0].contains("memory", Qt::CaseInsensitive)) << sink.boxes[0].toStdString();
    EXPECT_TRUE(sink.log().contains("Out of memory: the STEM tilt series holds the 2 completed tilts of 4"))
        << sink.log().toStdString();
    if (destination == kTiltSeriesImageStack) {
      ASSERT_EQ(shown.size(), 1u);
      ASSERT_NE(shown[0]->mImageStack, nullptr);
      EXPECT_EQ(shown[0]->mImageStack->NumberOfImages(), 2);
      EXPECT_EQ(shown[0]->GetName(), "STEM Tilt Series (out of memory: 2 of 4)");
      DeleteImageWithOwner(shown[0]);
    } else {
      TMRCFileHeader header;
      ASSERT_TRUE(header.Read(dir.path() + "/gold_partial.mrc"));
      EXPECT_EQ(header.nz(), 2);
      EXPECT_FALSE(QFile::exists(MRCPath()));
    }
  }
}

TEST_F(STEMTiltSeriesTest, RefusedSeriesComputeAndWriteNothing) {
  struct Case {
    const char* folder;
    int32_t outputKind;
    float start, end, step;
    const char* message;
  } cases[] = {
      {"/nonexistent/quorin", kTiltSeriesMRCFile, 0, 30, 10, "Unable to open the file /nonexistent/quorin/gold_.mrc"},
      {"/nonexistent/quorin", kTiltSeriesRawFiles, 0, 30, 10, "Unable to open the file /nonexistent/quorin/gold_1.raw"},
      {nullptr, kTiltSeriesMRCFile, 0, 30, 0, "The tilt step is 0 degrees"},
      {nullptr, kTiltSeriesMRCFile, 20, 20, 10, "no tilt series is calculated"},
  };
  for (const Case& c : cases) {
    sim->fFilePath = (c.folder ? QString(c.folder) : dir.path()) + "/gold.sim";
    series().outputKind = c.outputKind;
    series().startingNumber = 1;
    series().startAngle = c.start, series().endAngle = c.end, series().incrementAngle = c.step;
    CapturingMessageSink sink;
    EXPECT_FALSE(RunSeries());
    ASSERT_EQ(sink.messages().size(), 1) << c.message;
    EXPECT_TRUE(sink.messages()[0].contains(c.message)) << sink.messages()[0].toStdString();
    EXPECT_FALSE(sink.log().contains("STEM tilt")) << c.message;
  }
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A window too small for the probe, or a detector beyond the band limit, is
// the same at every tilt (one cell of the layer, one thickness): each run of
// the series says so once, and a single scan says it each time it runs.
TEST_F(STEMTiltSeriesTest, TheSetUpsNotesAreSaidOncePerRun) {
  STEMRecord& r = *sim->fSTEMRecord;
  r.mOuterAperture = 300.0f;  // beyond the grid's band limit, which each run says once too
  ASSERT_GT(STEMLeastProbeWindowPoints(r, sim->fSpecimen->mA, sim->fSpecimen->mB, sim->fSpecimen->mC, 8), 64);
  for (int run = 0; run < 2; ++run) {
    CapturingMessageSink sink;
    EXPECT_TRUE(RunSeries());
    EXPECT_EQ(sink.log().count("too bright between the columns"), 1) << sink.log().toStdString();
    EXPECT_EQ(sink.log().count("STEM tilt "), 3);
    EXPECT_EQ(sink.log().count("The detector ends at the band limit"), 1);
  }
  auto area = std::make_unique<TSTEMSimulation>(sim.get());
  for (int run = 0; run < 2; ++run) {
    CapturingMessageSink sink;
    ASSERT_TRUE(area->CalculateConcurrentMultisliceSTEMImage());
    EXPECT_EQ(sink.log().count("too bright between the columns"), 1) << sink.log().toStdString();
    EXPECT_EQ(sink.log().count("The detector ends at the band limit"), 1);
  }
}

TEST_F(STEMTiltSeriesTest, OneAndEightThreadsWriteTheSameSeries) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  std::vector<float> sections[2];
  int k = 0;
  for (int count : {1, 8}) {
    pool->setMaxThreadCount(count);
    EngineHooks hooks;
    hooks.idealThreadCount = [count] { return count; };
    const EngineHooks previous = SetEngineHooks(hooks);
    const bool ran = RunSeries();
    SetEngineHooks(previous);
    EXPECT_TRUE(ran);
    QFile file(MRCPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll().mid(1024);
    sections[k].resize(size_t(bytes.size()) / 4);
    std::memcpy(sections[k].data(), bytes.constData(), size_t(bytes.size()));
    ++k;
  }
  pool->setMaxThreadCount(threads);
  ASSERT_EQ(sections[0].size(), 75u);
  ASSERT_EQ(sections[1].size(), 75u);
  for (size_t i = 0; i < 75; ++i) EXPECT_NEAR(sections[0][i], sections[1][i], 1e-6) << i;
}

TEST_F(STEMTiltSeriesTest, TheSimulationRunsTheSeriesOnceTheSTEMLibraryIsInstalled) {
  const TiltSeriesHooks previous = SetTiltSeriesHooks({});
  {
    CapturingMessageSink sink;
    EXPECT_FALSE(sim->CalculateSTEMTiltSeries());
    EXPECT_EQ(sink.messages(), QStringList{"STEM tilt series cannot be calculated in this version"});
  }
  InstallSTEMTiltSeries();
  CapturingMessageSink sink;
  EXPECT_TRUE(sim->CalculateSTEMTiltSeries());
  SetTiltSeriesHooks(previous);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("; ").toStdString();
  EXPECT_TRUE(QFile::exists(MRCPath()));
  // The simulation's layer is as it was.
  EXPECT_NEAR(sim->fSpecimen->mAtoms[0].x, 0.25, 1e-6);
}

// The potential phase of a run ends at a Stop: with the stop set at the
// first event pass, the slices in hand end in their kernels and no further
// slice is begun.
TEST_F(STEMImagesTest, ThePotentialPhaseEndsAtAStop) {
  BuildSilicon();
  const int threadCount = 4, nPot = 48;
  auto stem = std::make_unique<TSTEMSimulation>(sim.get());
  stem->fCountingWholeRun = true;
  EngineHooks hooks;
  hooks.idealThreadCount = [] { return threadCount; };
  int passes = 0;
  long long doneAtTheStop = -1;
  hooks.handleEvents = [&] {
    if (++passes == 1) doneAtTheStop = stem->fCyclesCompleted;
    gAbort = true;
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  QList<TArray*> slices;
  EXPECT_TRUE(stem_images::STEMSlicePotentials(*stem, 256, 256, 128, nPot, false, false, slices));
  SetEngineHooks(previous);
  gAbort = false;
  EXPECT_GT(passes, 0);
  // The slices in hand at the stop end; none is begun after it (the first
  // pass comes later on a loaded machine of few cores).
  EXPECT_LE(stem->fCyclesCompleted, doneAtTheStop + threadCount);
  stem_images::FreeSlices(slices);
}

// A stop in the scan of a thick specimen ends each group at its next slice
// (a group of 50,000 slices takes ten seconds here, twenty times the half
// second the stop takes to come: a group that ended first would count its
// positions): no position is counted, the log says so, and the run ends as
// a stopped run does.
TEST_F(STEMImagesTest, AStopEndsTheScanGroupsAtTheirNextSlice) {
  BuildSilicon(271550.0f, 271550.0f);
  auto stem = std::make_unique<TSTEMSimulation>(sim.get());
  STEMRecord& r = *stem->fSTEMRecord;
  r.mScanArea.top = 0.0f, r.mScanArea.left = 0.0f, r.mScanArea.bottom = 0.2f, r.mScanArea.right = 0.2f;
  EngineHooks hooks;
  hooks.idealThreadCount = [] { return 2; };
  TSTEMSimulation* running = stem.get();
  QElapsedTimer scanning;
  hooks.handleEvents = [&] {
    // Past the one slice potential the groups begin; the stop comes in their
    // slices.
    const QMutexLocker lock(&globalMutex);
    if (running->fTotalCycles == 0 || running->fCyclesCompleted < 1) return;
    if (!scanning.isValid()) scanning.start();
    if (scanning.elapsed() > 300) gAbort = true;
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  CapturingMessageSink sink;
  const bool ran = stem->CalculateConcurrentMultisliceSTEMImage();
  SetEngineHooks(previous);
  gAbort = false;
  EXPECT_TRUE(ran);
  EXPECT_TRUE(scanning.isValid());
  EXPECT_TRUE(sink.log().contains("Stopped before the first position was scanned")) << sink.log().toStdString();
}

namespace {

// A layered specimen of silicon [001]: each layer file holds the potential
// of one whole cell on the grid of the area scan, written as the potential
// calculation writes its ".pout".
class STEMLayeredTest : public STEMImagesTest {
protected:
  QString WriteCellPotential(const QString& name) {
    auto writer = std::make_unique<TSTEMSimulation>(sim.get());
    const STEMRecord& r = *writer->fSTEMRecord;
    const STEMCellSampling cell = STEMCellGrid(writer->fSpecimen->mA, writer->fSpecimen->mB, r.mProbeWidth,
                                               r.mProbeSize, r.mScanIncrement);
    QList<TArray*> slices;
    EXPECT_TRUE(stem_images::STEMSlicePotentials(*writer, cell.nx, cell.ny, r.mProbeSize, 1, false, false, slices));
    EXPECT_EQ(slices.size(), 1);
    if (slices.size() != 1) return {};
    writer->fNx = cell.nx;
    writer->fNy = cell.ny;
    writer->fFilePath = folder.path() + "/" + name + ".at";
    writer->fName = name;
    EXPECT_TRUE(writer->StorePotential(slices.front()));
    stem_images::FreeSlices(slices);
    return writer->ResultFilePath(".pout");
  }
  // The layered simulation of the files, stacked in the order given, with
  // the plain simulation's microscope and STEM settings.
  std::unique_ptr<TLayeredSimulation> Layered(const QStringList& files, float thickness) {
    auto layered = std::make_unique<TLayeredSimulation>(new TSpecimen(sim->fSpecimen), new TMicroscope(*sim->fMicroscope));
    for (const QString& file : files) EXPECT_TRUE(layered->DefineLayer(file, thickness)) << file.toStdString();
    for (int i = 1; i <= files.size(); ++i) layered->GetStackingInfo()->sequence.append(i);
    layered->SetNumSlices();
    auto* record = new STEMRecord(*sim->fSTEMRecord);
    record->mSimulation = layered.get();
    layered->fSTEMRecord = record;
    return layered;
  }
  QTemporaryDir folder;
};

TEST_F(STEMLayeredTest, TwoIdenticalLayersScanAsTwoCellsOfThePlainRun) {
  BuildSilicon(2 * 5.431f, 5.431f);
  const QString cell = WriteCellPotential("cell_a"), same = WriteCellPotential("cell_b");
  ASSERT_FALSE(cell.isEmpty());
  auto layered = Layered({cell, same}, 5.431f);
  // The frozen-phonon and extension settings cannot vary fixed potentials.
  layered->fSTEMRecord->mUseFrozenPhonons = true;
  layered->fSTEMRecord->mNumConfigurations = 3;
  auto stem = std::make_unique<TSTEMSimulation>(layered.get());
  ASSERT_TRUE(stem->TakeLayers(*layered));
  EXPECT_TRUE(stem->HasLayers());
  EXPECT_EQ(stem->fNumThickness, 1);
  ASSERT_TRUE(stem->CalculateConcurrentMultisliceSTEMImage());
  ASSERT_EQ(catcher.images.size(), 1u);
  const ShownImage layers = catcher.images[0];
  catcher.images.clear();
  Run();
  ASSERT_TRUE(ok);
  ASSERT_EQ(catcher.images.size(), 2u);
  const ShownImage& plain = catcher.images[1];
  ASSERT_EQ(layers.width, plain.width);
  ASSERT_EQ(layers.height, plain.height);
  for (size_t i = 0; i < plain.pixels.size(); ++i) ASSERT_NEAR(layers.pixels[i], plain.pixels[i], 1e-5) << i;
  // One cell thinner is not the same image: the layers are both passed.
  double differs = 0.0;
  for (size_t i = 0; i < plain.pixels.size(); ++i) differs += std::fabs(catcher.images[0].pixels[i] - plain.pixels[i]);
  EXPECT_GT(differs, 1e-3);

  // Thinner layers of the same potential step through propagators of their
  // own and give another image; a line scan runs through the layers too.
  catcher.images.clear();
  auto halves = Layered({cell, same}, 5.431f / 2);
  auto thin = std::make_unique<TSTEMSimulation>(halves.get());
  ASSERT_TRUE(thin->TakeLayers(*halves));
  EXPECT_FLOAT_EQ(thin->fThicknessEnd, 5.431f);
  ASSERT_TRUE(thin->CalculateConcurrentMultisliceSTEMImage());
  SetHorizontalLine(*thin->fSTEMRecord, 0.5);
  ASSERT_TRUE(thin->CalculateConcurrentMultisliceLineScanSTEMImage());
  ASSERT_EQ(catcher.images.size(), 2u);
  EXPECT_NE(catcher.images[0].pixels, layers.pixels);
  EXPECT_EQ(catcher.images[1].height, 1);
}

TEST_F(STEMLayeredTest, AMissingLayerFileOrAPropagationIsRefusedWithItsMessage) {
  BuildSilicon();
  const QString cell = WriteCellPotential("cell_a");
  auto layered = Layered({cell}, 5.431f);
  CapturingMessageSink sink;
  auto stem = std::make_unique<TSTEMSimulation>(layered.get());
  ASSERT_TRUE(stem->TakeLayers(*layered));
  EXPECT_FALSE(stem->CalculateConcurrentMultisliceSTEMProbePropagation());
  ASSERT_FALSE(sink.messages().empty());
  EXPECT_TRUE(sink.messages().back().contains("layered specimen")) << sink.messages().back().toStdString();
  ASSERT_TRUE(QFile::remove(cell));
  auto gone = std::make_unique<TSTEMSimulation>(layered.get());
  EXPECT_FALSE(gone->TakeLayers(*layered));
  EXPECT_TRUE(sink.messages().back().startsWith("Error reading")) << sink.messages().back().toStdString();
  EXPECT_TRUE(catcher.images.empty());
}

}  // namespace

namespace {

// A progress display that keeps what it showed after it is closed.
class KeptProgressDisplay final : public TProgressIndicator {
public:
  static QStringList& titles() {
    static QStringList kept;
    return kept;
  }
  static QStringList& statuses() {
    static QStringList kept;
    return kept;
  }

protected:
  void displayTitle(const QString& title) override { titles() << title; }
  void displayStatus(const QString& text) override { statuses() << text; }
  void displayPercent(int) override {}
};

}  // namespace

// The progress window follows the stage: once the scan runs, its title is
// the scan's and its line counts scan lines, not the potentials or the
// phase gratings before them.
TEST_F(STEMImagesTest, TheProgressWindowFollowsTheStage) {
  Build(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 1, false, {{"Si", 0.0, 0.0, 0.0}}), 5.431f, 5.431f, 0.0f);
  KeptProgressDisplay::titles().clear();
  KeptProgressDisplay::statuses().clear();
  const ProgressDisplayMaker previous =
      SetProgressDisplayMaker([](const QString&, const QString&, QWidget*) { return new KeptProgressDisplay; });
  Run([](STEMRecord&) {});
  SetProgressDisplayMaker(previous);
  ASSERT_TRUE(ok);
  const QStringList& titles = KeptProgressDisplay::titles();
  const QStringList& statuses = KeptProgressDisplay::statuses();
  ASSERT_FALSE(titles.isEmpty());
  ASSERT_FALSE(statuses.isEmpty());
  EXPECT_TRUE(titles.contains("Calculating Phasegratings...")) << titles.join(" | ").toStdString();
  EXPECT_EQ(titles.last(), "Calculating Multislice STEM Images...") << titles.join(" | ").toStdString();
  EXPECT_TRUE(statuses.last().startsWith("Calculating Line #")) << statuses.join(" | ").toStdString();
}

// The dumbbell of Si [110] (columns 1.358 A apart along y) through 19 A, on
// 0.03 A pixels, 200 kV, 20 mrad, 70-200 mrad, against an independent numpy
// multislice on a supercell of 4 x 3 cells, whose probe sees no window edge
// (make_dumbbell_reference.py): the 7.68 A window of 256 points and the
// 15.4 A window of 512 give the numpy profile, its peaks on the columns and
// its dip between them.
TEST_F(STEMImagesTest, DumbbellLineScanMatchesAnIndependentSupercellMultislice) {
  std::vector<double> reference;
  {
    QFile file(SourceTreePath("tests/simulation/stem/fixtures/si110_dumbbell_haadf.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QList<QByteArray> f = line.simplified().split(' ');
      if (f.size() == 2 && !line.startsWith('#')) reference.push_back(f[1].toDouble());
    }
  }
  ASSERT_EQ(reference.size(), 45u);
  const double top = *std::max_element(reference.begin(), reference.end());
  const auto peakIn = [](const std::vector<double>& v, size_t from, size_t to) {
    return size_t(std::max_element(v.begin() + long(from), v.begin() + long(to)) - v.begin());
  };
  const double ap = 5.431 / std::sqrt(2.0);
  for (const int N : {256, 512}) {
    SCOPED_TRACE(N);
    catcher.images.clear();
    Build(MakeCrystal(ap, 5.431, ap, 90, 90, 90, 1, false,
                      {{"Si", 0, 0, 0}, {"Si", 0, 0.25, 0.5}, {"Si", 0.5, 0.5, 0.5}, {"Si", 0.5, 0.75, 0}}),
          float(5 * ap), float(5 * ap), 0.0f);
    CapturingMessageSink sink;
    Run(
        [&](STEMRecord& r) {
          r.mProbeSize = N;
          r.mProbeWidth = 0.03f * float(N);
          r.mScanIncrement = 3;
          r.mInnerAperture = 70.0f;
          r.mOuterAperture = 200.0f;
          r.mNumSlices = 2;
          r.mScanLineStart[0] = 0.0, r.mScanLineStart[1] = -0.25;
          r.mScanLineEnd[0] = 0.0, r.mScanLineEnd[1] = 0.5;
        },
        true);
    ASSERT_TRUE(ok);
    ASSERT_EQ(catcher.images.size(), 1u);
    const ShownImage& line = catcher.images[0];
    ASSERT_EQ(line.width, 45);
    std::vector<double> scan(line.pixels.begin(), line.pixels.end());
    const double peak = *std::max_element(scan.begin(), scan.end());
    // The scale of the two potentials' scattering factors differs by some
    // per cent; the shape is the same.
    EXPECT_NEAR(peak / top, 1.0, 0.2);
    // The peaks on the columns (positions 15 and 30, 0.09 A apart), the dip
    // between them at the numpy depth.
    EXPECT_EQ(peakIn(scan, 0, 23), peakIn(reference, 0, 23));
    EXPECT_EQ(peakIn(scan, 23, 45), peakIn(reference, 23, 45));
    EXPECT_NEAR((scan[22] / peak) / (reference[22] / top), 1.0, 0.25);
    const bool warned = sink.log().contains("is too small for this probe");
    if (N == 256) {
      // The probe's tails reach the window's edge, where the cell breaks off:
      // 1.2 A beyond the dumbbell the scan is about three times numpy's, and
      // the run's log says the window is too small.
      EXPECT_TRUE(warned) << sink.log().toStdString();
      EXPECT_GT(scan[43] / peak, 2.0 * reference[43] / top);
      continue;
    }
    EXPECT_FALSE(warned) << sink.log().toStdString();
    for (size_t k = 0; k < scan.size(); ++k) EXPECT_NEAR(scan[k] / peak, reference[k] / top, 0.05) << k;
  }
}

// Si [110] through 99.85 A at 200 kV, Cs 0, 23 mrad: a cell of 3.84 by
// 5.43 A, whose pixels are not square once a whole number lies on each
// edge. The count the warning advises holds the probe by the warning's own
// test, and it is more than the count that failed (never the same or fewer).
TEST(STEMProbeWindow, TheAdvisedCountPassesTheCheckThatAdvisedIt) {
  const double a = 5.431 / std::sqrt(2.0), b = 5.431, thickness = 99.85;
  STEMRecord r(nullptr);
  r.SetVoltage(200.0f);
  r.cs = 0.0f;
  r.focus = 0.0f;
  r.mProbeAngle = 23.0f;
  int warned = 0;
  for (const float sampling : {0.03f, 0.05f, 0.06172f, 0.0625f, 0.09698f})
    for (const int points : {96, 128, 130, 192, 416}) {
      SCOPED_TRACE(testing::Message() << points << " points of " << sampling);
      r.mProbeSize = points;
      r.mProbeWidth = float(points) * sampling;
      const int least = STEMLeastProbeWindowPoints(r, a, b, thickness, 4);
      const QString warning = STEMProbeWindowWarning(r, a, b, thickness, 4);
      EXPECT_EQ(warning.isEmpty(), least == 0);
      if (least == 0) continue;
      ++warned;
      EXPECT_GT(least, points);
      EXPECT_EQ(least % 32, 0);
      EXPECT_TRUE(warning.contains(QString("Use at least %1 points").arg(least))) << warning.toStdString();
      r.mProbeSize = least;
      r.mProbeWidth = float(least) * sampling;
      EXPECT_EQ(STEMProbeWindowWarning(r, a, b, thickness, 4), "");
      EXPECT_EQ(STEMLeastProbeWindowPoints(r, a, b, thickness, 4), 0);
    }
  EXPECT_GT(warned, 10);
}

// The child of the next test, in a process of its own: the series under the
// address-space limit QUORIN_TEST_ROOM_MB more than it uses. Exits 0 when it
// ended with its file and no box, or with a memory box, 1 otherwise; FFTW
// aborting on an allocation of its own ends it with SIGABRT.
TEST_F(STEMTiltSeriesTest, DISABLED_ChildUnderAnAddressSpaceLimit) {
  if (ChildRoomMB() <= 0) GTEST_SKIP() << "run by the next test only";
  CapturingMessageSink sink;
  const bool calculated = RunUnderTheChildsRoom([&] { return RunSeries(); });
  EndChildOfARun(calculated, sink.messages().join('|'), {"Out of Memory while ", "Unable to allocate sufficient memory"});
}

// STEM tilt series under limits from 40 to 520 MB more than the process uses
// each end with their file or the memory box, and none in FFTW's allocator.
TEST(STEMTiltSeriesUnderALimit, EveryRunEndsWithItsFileOrTheMemoryBox) {
  ExpectEveryChildUnderARoomEndsWithZero("STEMTiltSeriesTest.DISABLED_ChildUnderAnAddressSpaceLimit", 40, 520, 40);
}


// Each allocation of an area scan made to fail in turn, serially and on
// three workers (whose caller meets the failures): the scan ends with its
// images, says that memory ran out, or throws the failure on to the
// command dispatch, which says it; its plans and band-limited steps that
// cannot be had (FFTW's working memory refused) among them.
TEST_F(STEMImagesTest, AnAllocationFailureEndsTheScanWithItsImagesOrSaysSo) {
  BuildSilicon();
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads == 1 ? "serial" : "three workers");
    TSimulation::useConcurrentCalculation = threads > 1;
    const auto run = [&](long failing) {
      RecordingProgressHooks progress;
      EngineHooks hooks = SetEngineHooks({});
      hooks.idealThreadCount = [threads] { return threads; };
      SetEngineHooks(hooks);
      CapturingMessageSink sink;
      catcher.images.clear();
      long count = 0;
      bool escaped = false;
      ok = false;
      {
        const FailingAllocations failure(failing);
        try {
          Run();
        } catch (const std::bad_alloc&) {
          escaped = true;  // the command dispatch reports it
        }
        count = failure.count();
      }
      const QString said = sink.messages().join('|');
      if (escaped) return count;
      if (ok)
        EXPECT_EQ(catcher.images.size(), 1u) << "allocation " << failing;
      else
        EXPECT_TRUE(said.contains("Out of Memory while") || said.contains("Unable to allocate sufficient memory"))
            << "allocation " << failing << ": " << said.toStdString();
      return count;
    };
    const long allocations = run(0);
    ASSERT_GT(allocations, 50);
    for (long k = 1; k <= allocations; ++k) run(k);
  }
}
