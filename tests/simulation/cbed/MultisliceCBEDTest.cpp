// The multislice CBED pattern of silicon along [001] at 200 kV, measured
// against the geometry numpy gives (fixtures/make_cbed_references.py): the
// disk radius and centres of the calibrated pattern, the Kossel-Möllenstedt
// lines at |g|/2 in the disks of 000 and g with the pattern's x axis along
// 220 and along 400, the shift of the lines by a tilt, one worker against
// eight; and the refusals, a stop and an empty cell. Then the Bloch-wave
// pattern against it: silicon's disks, deficient and HOLZ lines, GaAs's polarity.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "crystal/CBEDRecord.h"
#include "image/TImage.h"
#include "simulation/cbed/BlochWaveCBED.h"
#include "simulation/cbed/MultisliceCBED.h"
#include "tests/simulation/cbed/CBEDTestFixture.h"
#include "simulation/cbed/TCBEDSimulation.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/specimen/AbsorptionControl.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// The disk of every output reflection on its own: per reflection, the
// intensity of each direction at (kx + r, r - ky) of a (2r+1)² map (rows
// growing downwards, as in the pattern), NaN outside the disk.
struct DiskMaps {
  int r = 0;
  std::vector<CBEDOutputReflection> reflections;
  std::vector<std::vector<float>> maps;
  std::vector<std::array<int, 3>> beams;  // the Bloch-wave beam of each map
  double t = 0.0;

  int find(const TCBEDSimulation& s, int h, int k) const {
    // Grid indices of (h, k, 0): the specimen's matrix inverted.
    TMatrix inverse;
    InvertMatrix(s.fSpecimen->mLatticeTransform, inverse);
    const TVector v = inverse * TVector{double(h), double(k), 0.0, 0.0};
    for (size_t i = 0; i < reflections.size(); ++i)
      if (reflections[i].column == int(std::lround(v.x)) && reflections[i].row == int(std::lround(v.y))) return int(i);
    return -1;
  }
  float at(int reflection, int kx, int ky) const {
    return maps[size_t(reflection)][size_t((r - ky) * (2 * r + 1) + (kx + r))];
  }
};

DiskMaps RunDisks(TCBEDSimulation& s, int workers = 4) {
  DiskMaps d;
  MultisliceCBEDRun run(s);
  if (!run.Prepare()) return d;
  d.r = int(s.fCBEDRecord->diskRadiusPixels);
  d.t = run.Frame().PixelSize();
  d.reflections = run.Reflections();
  const int side = 2 * d.r + 1;
  d.maps.assign(d.reflections.size(), std::vector<float>(size_t(side * side), std::nanf("")));
  const std::vector<CBEDBeamDirection> directions = run.Directions();
  run.RunDirections(workers, [&](int, int index, const std::vector<float>& intensities) {
    const CBEDBeamDirection b = directions[size_t(index)];
    for (size_t i = 0; i < intensities.size(); ++i)
      d.maps[i][size_t((d.r - b.ky) * side + (b.kx + d.r))] = intensities[i];
  });
  return d;
}



// The map of a reflection at the offset (x, y) in direction pixels (y up),
// bilinear; NaN where a corner lies outside the disk.
double Sample(const DiskMaps& d, int reflection, double x, double y) {
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  double sum = 0.0;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      const int kx = x0 + i, ky = y0 + j;
      if (std::abs(kx) > d.r || std::abs(ky) > d.r) return std::nan("");
      sum += double(d.at(reflection, kx, ky)) * (i ? fx : 1.0 - fx) * (j ? fy : 1.0 - fy);
    }
  return sum;
}

// The distance (pixels) from the disk centre along (ux, uy), moved
// sideways by `side` pixels, at which the map is least (or greatest), in
// quarter pixels from `from` pixels out to `to` (the disk's edge at most);
// -1 when the extremum is at an end of the range (no line inside it).
double Extremum(const DiskMaps& d, int reflection, double ux, double uy, double side, bool least, double from = 2.0,
                double to = 1e9) {
  double best = least ? 1e30 : -1e30, at = -1.0, last = -1.0;
  for (double s = from; s <= std::min(to, double(d.r)); s += 0.25) {
    const double v = Sample(d, reflection, s * ux - side * uy, s * uy + side * ux);
    if (std::isnan(v)) break;
    if (least ? v < best : v > best) best = v, at = s;
    last = s;
  }
  return (at == from || at == last) ? -1.0 : at;
}

int Brightest(const std::vector<float>& v) { return int(std::max_element(v.begin(), v.end()) - v.begin()); }

}  // namespace

TEST(MultisliceCBED, CalibratedDisksOfSilicon) {
  // Disks of radius 0.2 1/A (below |g220|/2: no overlap) over 8 pixels.
  CBEDFixture f;
  CapturingMessageSink sink;
  f.setWindow(0.2f, 8, 1.0);
  ASSERT_TRUE(f.cbed->CalculateMultisliceCBEDPattern()) << sink.messages().join("\n").toStdString();
  ASSERT_EQ(f.shown.size(), 1u);
  // The name and voltage of the run are put back; its slices stay in the
  // potential file under the run's name.
  EXPECT_EQ(f.cbed->fName, QString("si"));
  EXPECT_EQ(f.cbed->fMicroscope->voltage, 300.0f);
  EXPECT_TRUE(QFile::exists(f.dir.filePath("si_CBED.pout")));
  const TImage& image = *f.shown.back();
  const double t = 0.2 / 8;
  EXPECT_EQ(image.mName, QString("Calculated CBED Pattern (multislice)"));
  EXPECT_EQ(image.mCalibrationUnit, kInverseAngstrom);
  EXPECT_FLOAT_EQ(image.mCalibrationX, float(t));
  EXPECT_FLOAT_EQ(image.mCalibrationY, float(t));
  const TArray& p = *f.pattern();
  ASSERT_EQ(p.Width(), 80);
  ASSERT_EQ(p.Height(), 80);

  // The logged convergence semi-angle.
  const QString log = sink.log();
  const qsizetype at = log.indexOf("Convergence semi-angle: ");
  ASSERT_GE(at, 0);
  const double mrad = log.mid(at + 24).section(' ', 0, 0).toDouble();
  EXPECT_NEAR(mrad, 1000.0 * std::asin(Refs().wavelength * 0.2), 1e-3);

  // Every grid reflection has a disk; the weak ones (kinematically absent)
  // stay below a thousandth of the brightest pixel.
  const float floor = 1e-3f * *std::max_element(p.data, p.data + p.Count());
  // Each disk: its lit pixels within 11 pixels of where numpy puts it; the
  // radius from their count, the centre from their centroid.
  const auto disk = [&](int h, int k, double& radius, double& cx, double& cy) {
    double x = 0.0, y = 0.0;
    if (h || k) f.direction(h, k, 0, x, y);
    const double g = (h || k) ? Refs().g.at({h, k, 0}) : 0.0;
    const double ex = 40.0 + g * x / t, ey = 40.0 - g * y / t;
    int n = 0;
    double sx = 0.0, sy = 0.0;
    for (int row = 0; row < 80; ++row)
      for (int column = 0; column < 80; ++column)
        if (std::hypot(column - ex, row - ey) < 11.0 && p.data[row * 80 + column] > floor) {
          ++n, sx += column, sy += row;
        }
    radius = std::sqrt(n / std::numbers::pi) * t;
    cx = sx / std::max(n, 1), cy = sy / std::max(n, 1);
  };
  double r0, cx0, cy0;
  disk(0, 0, r0, cx0, cy0);
  EXPECT_NEAR(r0, 0.2, t);
  EXPECT_NEAR(cx0, 40.0, 0.01);
  EXPECT_NEAR(cy0, 40.0, 0.01);
  for (const auto& [h, k] : std::vector<std::pair<int, int>>{{2, 2}, {2, -2}, {-2, -2}, {4, 0}, {0, -4}}) {
    double r, cx, cy;
    disk(h, k, r, cx, cy);
    EXPECT_NEAR(r, 0.2, t) << h << k;
    EXPECT_NEAR(std::hypot(cx - cx0, cy - cy0) * t, Refs().g.at({h, k, 0}), t) << h << k;
  }
}

TEST(MultisliceCBED, KosselMoellenstedtLinesAtHalfTheirG) {
  // Disks of radius 0.32 1/A (above |g220|/2 = 0.26, below |g400|/2): the
  // deficient lines of the four 220 reflections cross the 000 disk, their
  // excess lines the 220 disks. Each disk is mapped on its own (where the
  // disks overlap, the pattern adds them). The lines turn with the disks
  // when the pattern's x axis is along 220 or along 400.
  for (const char* frame : {"x220", "x400"}) {
    CBEDFixture f;
    f.setFrame(frame);
    f.setWindow(0.32f, 12, 1.0);
    const DiskMaps d = RunDisks(*f.cbed);
    ASSERT_FALSE(d.maps.empty()) << frame;
    const int zero = d.find(*f.cbed, 0, 0);
    ASSERT_GE(zero, 0);
    for (const auto& [h, k] : std::vector<std::pair<int, int>>{{2, 2}, {2, -2}, {-2, 2}, {-2, -2}}) {
      const int g = d.find(*f.cbed, h, k);
      ASSERT_GE(g, 0) << h << k;
      double ux, uy;
      f.direction(h, k, 0, ux, uy);
      const double half = Refs().g.at({h, k, 0}) / 2.0 / d.t;  // pixels
      // Deficient: away from g, on a line perpendicular to g (three
      // parallel profiles find it at one distance).
      for (double side : {-3.0, 0.0, 3.0})
        EXPECT_NEAR(Extremum(d, zero, -ux, -uy, side, true), half, 1.0) << frame << " " << h << k << " " << side;
      // Excess: in the g disk towards 000, half-way between the two.
      for (double side : {-3.0, 0.0, 3.0})
        EXPECT_NEAR(Extremum(d, g, -ux, -uy, side, false), half, 1.0) << frame << " " << h << k << " " << side;
    }
  }
}

TEST(MultisliceCBED, ATiltMovesEachLineByItsComponentAlongG) {
  // θ along the pattern's x axis (220): the deficient line of 220 moves by
  // sin θ/λ towards g, from |g|/2 on the far side of 000. (Where the lines
  // of 400, 040 and 440 meet on the x axis, |g220|/2 further out, the
  // coupled lines bend apart: that crossing is not measured.)
  for (const double degrees : {0.3, 1.0}) {
    CBEDFixture f;
    f.setFrame("x220");
    const double tilt = std::sin(degrees * std::numbers::pi / 180.0) / Refs().wavelength;
    const double g220 = Refs().g.at({2, 2, 0});
    f.record().tiltDirection = TVector{2.0 * tilt / g220, 2.0 * tilt / g220, 0.0, 0.0};
    const double along = tilt - g220 / 2.0;  // the line's offset along x
    f.setWindow(float(std::max(0.32, std::fabs(along) + 0.08)), 12, 1.6);
    const DiskMaps d = RunDisks(*f.cbed);
    ASSERT_FALSE(d.maps.empty());
    const int zero = d.find(*f.cbed, 0, 0);
    const double expected = along / d.t;
    ASSERT_GT(tilt / d.t, 5.0);  // far from where the untilted line lies
    for (double side : {-1.0, 0.0, 1.0})
      EXPECT_NEAR(Extremum(d, zero, 1.0, 0.0, side, true, expected - 3.0, expected + 3.0), expected, 1.0)
          << degrees << " " << side;
  }
}

TEST(MultisliceCBED, OneWorkerAndEightAgree) {
  std::vector<float> patterns[2];
  for (int run = 0; run < 2; ++run) {
    CBEDFixture f;
    f.setWindow(0.32f, 6, 0.8);
    EngineHooks hooks;
    const int threads = run == 0 ? 1 : 8;
    hooks.idealThreadCount = [threads] { return threads; };
    const EngineHooks previous = SetEngineHooks(hooks);
    CapturingMessageSink sink;
    const bool ok = f.cbed->CalculateMultisliceCBEDPattern();
    SetEngineHooks(previous);
    ASSERT_TRUE(ok);
    const TArray& p = *f.pattern();
    patterns[run].assign(p.data, p.data + p.Count());
  }
  ASSERT_EQ(patterns[0].size(), patterns[1].size());
  double largest = 0.0;
  for (size_t i = 0; i < patterns[0].size(); ++i)
    largest = std::max(largest, std::fabs(double(patterns[0][i]) - double(patterns[1][i])));
  EXPECT_LT(largest, 1e-6);
  EXPECT_GT(*std::max_element(patterns[0].begin(), patterns[0].end()), 0.1f);
}

TEST(MultisliceCBED, ACellWithoutAtomsGivesOneUniformDisk) {
  CBEDFixture f(true);
  CapturingMessageSink sink;
  f.setWindow(0.1f, 5, 0.6);
  ASSERT_TRUE(f.cbed->CalculateMultisliceCBEDPattern()) << sink.messages().join("\n").toStdString();
  const TArray& p = *f.pattern();
  const int w = p.Width(), h = p.Height();
  int lit = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x - w / 2, dy = h / 2 - y;
      const float v = p.data[y * w + x];
      if (dx * dx + dy * dy <= 25) {
        EXPECT_NEAR(v, 1.0f, 1e-5f) << x << " " << y;
        ++lit;
      } else {
        EXPECT_NEAR(v, 0.0f, 1e-5f) << x << " " << y;
      }
    }
  EXPECT_EQ(lit, 81);
}

TEST(MultisliceCBED, DirectionsAndSlicesOfTheRun) {
  // Slices of 5.431/2 A at 200 kV and g-max 1.5: 400 A is 147 of them; a
  // thickness below one and a half slices is one.
  struct Case {
    int64_t r;
    float thickness;
    int directions, slices;
  };
  for (const Case c : {Case{1, 400.0f, 5, 147}, Case{2, 2.7f, 13, 1}, Case{3, 0.5f, 29, 1}}) {
    CBEDFixture f;
    CapturingMessageSink sink;
    f.setWindow(0.12f, c.r, 0.6);
    f.record().diskRadius = 0.04f * float(std::max<int64_t>(c.r, 1));  // 0.04 1/A per pixel
    f.record().thickness = c.thickness;
    ASSERT_TRUE(f.cbed->CalculateMultisliceCBEDPattern()) << c.r;
    EXPECT_TRUE(sink.log().contains(QString::asprintf("Multislice CBED: %d beam directions, %d slices each", c.directions,
                                                      c.slices)))
        << c.r << " " << sink.log().toStdString();
    EXPECT_EQ(f.cbed->fTotalSlices, c.slices);
    EXPECT_EQ(f.cbed->fSlicesPerCell, 2);
    EXPECT_NEAR(f.cbed->fSliceThickness, 5.431f / 2.0f, 1e-5f);
  }
}

namespace {

// What a run must put back, however it ends.
void ExpectRestored(const CBEDFixture& f, const char* what) {
  EXPECT_EQ(f.cbed->fName, QString("si")) << what;
  EXPECT_STREQ(f.cbed->fNameC, "si") << what;
  EXPECT_EQ(f.cbed->fMicroscope->voltage, 300.0f) << what;
  EXPECT_NEAR(f.cbed->fMicroscope->wavelength, float(ElectronWavelength(300.0)), 1e-7f) << what;
  EXPECT_TRUE(f.cbed->fSpecimen->mUseElectronScatteringParameters) << what;
  EXPECT_EQ(f.cbed->fPotential, nullptr) << what;
}

void UseElectronParametrisation(CBEDFixture& f) {
  f.cbed->fSpecimen->mUseElectronScatteringParameters = true;
  f.cbed->fSpecimen->updateScatteringFactors();
}

}  // namespace

TEST(MultisliceCBED, RefusalsLeaveTheSimulationAsItWas) {
  struct Case {
    const char* what;
    TVector specimenZone;
    std::function<void(CBEDRecord&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"zone", TVector{1, 1, 0, 0}, [](CBEDRecord& r) { r.zoneAxis = TVector{2, 2, 0, 0}; },
       "The multislice CBED calculation propagates along the specimen zone axis [1,1,0], but the CBED zone axis is "
       "[2,2,0]. Rebuild the specimen along the CBED zone axis, or use the Bloch wave method."},
      {"no pixels", TVector{0, 0, 1, 0}, [](CBEDRecord& r) { r.diskRadiusPixels = 0; },
       "The CBED output window is empty"},
      {"narrow", TVector{0, 0, 1, 0}, [](CBEDRecord& r) { r.imageCorners.topRight[0] = r.imageCorners.topLeft[0] + 0.03; },
       "The CBED output window is empty"},
      {"flat frame", TVector{0, 0, 1, 0},
       [](CBEDRecord& r) { r.hklToPattern(1, 0) = r.hklToPattern(1, 1) = r.hklToPattern(1, 2) = 0.0; },
       "The axes of the CBED pattern do not span the zero-order zone of the specimen"},
      {"far away", TVector{0, 0, 1, 0},
       [](CBEDRecord& r) {
         r.imageCorners.topLeft[0] = r.imageCorners.bottomLeft[0] = 50.0;
         r.imageCorners.topRight[0] = r.imageCorners.bottomRight[0] = 51.0;
       },
       "No reflections fall inside the CBED output window"},
      // Refused before any potential is calculated: 10^9 A would be 4 * 10^8
      // slices of 5.431/2 A, past the run's million.
      {"thick", TVector{0, 0, 1, 0}, [](CBEDRecord& r) { r.thickness = 1.0e9f; },
       "The thickness of 1000000000.00 A needs more than 1000000 slices of 2.7155 A, the most one run can calculate"},
  };
  for (const Case& c : cases) {
    CBEDFixture f(false, c.specimenZone);
    UseElectronParametrisation(f);
    c.change(f.record());
    CapturingMessageSink sink;
    EXPECT_FALSE(f.cbed->CalculateMultisliceCBEDPattern()) << c.what;
    EXPECT_EQ(sink.messages(), QStringList{c.message}) << c.what;
    EXPECT_TRUE(f.shown.empty()) << c.what;
    ExpectRestored(f, c.what);
    EXPECT_TRUE(sink.log().contains("IDLE")) << c.what;
  }
}

TEST(MultisliceCBED, AStopShowsNothingAndRestores) {
  CBEDFixture f;
  UseElectronParametrisation(f);
  f.setWindow(0.32f, 12, 1.0);
  CapturingMessageSink sink;
  // Stop once the directions have started.
  EngineHooks hooks;
  hooks.handleEvents = [&sink] {
    if (sink.log().contains("Multislice CBED:")) gAbort = true;
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  const bool ok = f.cbed->CalculateMultisliceCBEDPattern();
  SetEngineHooks(previous);
  const bool stopped = gAbort.load();
  gAbort = false;
  EXPECT_FALSE(ok);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(f.shown.empty());
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  EXPECT_TRUE(sink.log().contains("Cancelled\n"));
  ExpectRestored(f, "stop");
}
namespace {

// The pattern of each method for the fixture's record; empty on a failure.
std::vector<float> PatternOf(CBEDFixture& f, bool bloch) {
  CapturingMessageSink sink;
  const bool ok = bloch ? f.cbed->CalculateBlochWaveCBEDPattern() : f.cbed->CalculateMultisliceCBEDPattern();
  EXPECT_TRUE(ok) << sink.messages().join("\n").toStdString();
  if (!ok || !f.pattern()) return {};
  const TArray& p = *f.pattern();
  return std::vector<float>(p.data, p.data + p.Count());
}

// The mean of the disk of radius `radius` pixels about (cx, cy).
double DiskMean(const std::vector<float>& p, int w, double cx, double cy, double radius) {
  double sum = 0.0;
  int count = 0;
  for (int y = 0; y < int(p.size()) / w; ++y)
    for (int x = 0; x < w; ++x)
      if (std::hypot(x - cx, y - cy) <= radius) sum += p[size_t(y * w + x)], ++count;
  return sum / std::max(count, 1);
}

}  // namespace

TEST(MultisliceCBED, GalliumArsenideShowsItsPolarityAlikeInBothMethods) {
  // GaAs (zinc blende) along [110] at 300 A: 002 and 00-2 differ (Friedel's
  // law fails dynamically in a non-centrosymmetric crystal), and the same
  // one is brighter by both methods.
  EnsureCrystalResources();
  const double a = 5.653;
  auto* gaas = MakeCrystal(a, a, a, 90, 90, 90, 216, false, {{"Ga", 0, 0, 0}, {"As", 0.25, 0.25, 0.25}});
  CBEDFixture f(false, TVector{1, 1, 0, 0}, 0.5, gaas);
  CBEDRecord& r = f.record();
  r.zoneAxis = r.surfaceNormal = TVector{1, 1, 0, 0};
  r.xAxis = TVector{0, 0, 2, 0};
  r.thickness = 300.0f;
  r.gMaxCalculation = 1.5f;
  TMatrix m(1.0);
  m(0, 0) = m(0, 1) = 0.0, m(0, 2) = 1.0 / a;
  m(1, 0) = 1.0 / (a * std::sqrt(2.0)), m(1, 1) = -m(1, 0), m(1, 2) = 0.0;
  m(2, 2) = 0.0;
  r.hklToPattern = m;
  f.setWindow(0.15f, 6, 0.6);
  const double t = 0.15 / 6, offset = 2.0 / a / t;
  double brighter[2] = {0.0, 0.0};
  for (const bool bloch : {false, true}) {
    const std::vector<float> p = PatternOf(f, bloch);
    ASSERT_FALSE(p.empty()) << bloch;
    const int w = f.pattern()->Width(), h = f.pattern()->Height();
    // Both methods frame the window alike: 48 x 48 pixels, the 000 disk's
    // lit pixels centred on (w/2, h/2).
    EXPECT_EQ(w, 48) << bloch;
    EXPECT_EQ(h, 48) << bloch;
    double sx = 0.0, sy = 0.0;
    int lit = 0;
    for (int y = h / 2 - 7; y <= h / 2 + 7; ++y)
      for (int x = w / 2 - 7; x <= w / 2 + 7; ++x)
        if (p[size_t(y * w + x)] > 0.0f) sx += x, sy += y, ++lit;
    ASSERT_GT(lit, 80) << bloch;
    EXPECT_NEAR(sx / lit, w / 2, 1e-9) << bloch;
    EXPECT_NEAR(sy / lit, h / 2, 1e-9) << bloch;
    const double plus = DiskMean(p, w, w / 2 + offset, h / 2, 5.0), minus = DiskMean(p, w, w / 2 - offset, h / 2, 5.0);
    brighter[bloch] = (plus - minus) / (plus + minus);
  }
  EXPECT_GT(std::fabs(brighter[0]), 0.05);
  EXPECT_GT(std::fabs(brighter[1]), 0.05);
  EXPECT_GT(brighter[0] * brighter[1], 0.0) << brighter[0] << " " << brighter[1];
}

namespace {

// The Bloch-wave disks of the beams (h, k, l), in the layout of RunDisks;
// no map for a beam outside the beam set. `change` may alter the problem
// before the directions are solved.
DiskMaps BlochDisks(TCBEDSimulation& s, const std::vector<std::array<int, 3>>& reflections,
                    const std::function<void(BlochWaveProblem&)>& change = {}) {
  DiskMaps d;
  CapturingMessageSink sink;
  BlochWaveLayout layout;
  BlochWaveProblem p;
  if (!BlochWaveOutputWindow(*s.fCBEDRecord, layout) || !PrepareBlochWaveProblem(s, 4, p, layout)) return d;
  d.r = layout.radius;
  d.t = layout.pixelSize;
  p.outputBeams.clear();
  for (const std::array<int, 3>& hkl : reflections)
    for (int b = 0; b < p.NumBeams(); ++b)
      if (p.beams[size_t(3 * b)] == hkl[0] && p.beams[size_t(3 * b + 1)] == hkl[1] &&
          p.beams[size_t(3 * b + 2)] == hkl[2]) {
        p.outputBeams.push_back(b);
        d.beams.push_back(hkl);
      }
  if (change) change(p);
  const int side = 2 * d.r + 1;
  std::vector<float> blocks(p.outputBeams.size() * size_t(side * side), 0.0f);
  p.intensity = blocks.data();
  BlochWaveFailure failure;
  if (!RunBlochWaveDirections(p, 4, failure, {})) return DiskMaps{};
  // Block cell (r - ky, r - kx) to map cell (r - ky, kx + r).
  for (size_t k = 0; k < p.outputBeams.size(); ++k) {
    std::vector<float> map(size_t(side * side), std::nanf(""));
    for (const CBEDBeamDirection& b : p.directions)
      map[size_t((d.r - b.ky) * side + (b.kx + d.r))] =
          blocks[k * size_t(side * side) + size_t((d.r - b.ky) * side + (d.r - b.kx))];
    d.maps.push_back(std::move(map));
  }
  return d;
}

// The pattern's x axis along 220 (not along a*), the normal along the zone
// and the beam tilted by `degrees` along x; the tilt in 1/A.
double AlongX220(CBEDFixture& f, double degrees) {
  f.setFrame("x220");
  CBEDRecord& r = f.record();
  r.surfaceNormal = r.zoneAxis;
  r.xAxis = TVector{2, 2, 0, 0};
  const double tilt = std::sin(degrees * std::numbers::pi / 180.0) / Refs().wavelength;
  const double g220 = Refs().g.at({2, 2, 0});
  r.tiltDirection = TVector{2.0 * tilt / g220, 2.0 * tilt / g220, 0.0, 0.0};
  return tilt;
}

}  // namespace

TEST(MultisliceCBED, BlochWavesAndMultisliceGiveOneSiliconPattern) {
  // Silicon [001] at 200 kV and 200 A with silicon's B of 0.5 A^2, g-max
  // 3 1/A, both runs with the document's absorption: none, and an imaginary
  // potential of 5 % of the real one. Every disk agrees with the other
  // method's pixel by pixel within 2 % of the 000-disk mean (1.3 % in 000
  // and 220 without absorption), and the mean of the 000 disk within 1.5 % (0.5 % and 1.0 % at the
  // time of writing).
  // - Every Bloch-wave beam is strong, and the selection takes every beam
  //   whose perturbation estimate exceeds 1e-4. At its default of 0.1 it
  //   keeps only the 29 beams excited within 2 1/A^2 somewhere in the disk,
  //   and 000 and 220 come out up to 4 % off. At 1e-4 (181 beams) the 000
  //   intensity moves by less than 1 % when all 3429 beams of the 3 1/A
  //   sphere are taken.
  // - Point atoms (B = 0) do not compare so: the multislice, each atom
  //   whole in one slice and the wave cut at g-max after every slice, loses
  //   what the slices scatter beyond g-max (3 % of the intensity at 200 A,
  //   most of it from 000) however thin the slices, and its 000 disk stays
  //   some 7 % of its mean darker than the converged Bloch-wave one.
  struct Absorption {
    int model;
    float percentage;
  };
  for (const Absorption a : {Absorption{kNoAbsorption, 0.0f}, Absorption{kPercentageAbsorption, 5.0f}}) {
    CBEDFixture f(false, TVector{0, 0, 1, 0}, 0.5);
    for (TSpecimen* specimen : {f.specimen.get(), f.cbed->fSpecimen}) {
      specimen->mAbsorption.model = a.model;
      specimen->mAbsorption.percentage = a.percentage;
    }
    CBEDRecord& r = f.record();
    r.thickness = 200.0f;
    r.gMaxCalculation = 3.0f;
    r.surfaceNormal = r.zoneAxis;
    r.xAxis = TVector{4, 0, 0, 0};
    r.strongBeamExcitation = 1e9f;
    r.minWeakBeamStrength = 1e-4f;
    r.absorptionRatio = 0.05f;  // read with calculated absorption only
    f.setWindow(0.2f, 4, 1.0);
    const std::vector<std::array<int, 3>> disks = {{0, 0, 0}, {2, 2, 0},  {2, -2, 0}, {-2, 2, 0},
                                                   {-2, -2, 0}, {4, 0, 0}, {0, 4, 0},  {-4, 0, 0},
                                                   {0, -4, 0}, {4, 4, 0},  {6, 2, 0}};
    const DiskMaps ms = RunDisks(*f.cbed);
    const DiskMaps bw = BlochDisks(*f.cbed, disks);
    ASSERT_FALSE(ms.maps.empty());
    ASSERT_EQ(bw.maps.size(), disks.size());
    const int zero = ms.find(*f.cbed, 0, 0);
    ASSERT_GE(zero, 0);
    double mean = 0.0, blochMean = 0.0;
    int count = 0;
    for (size_t i = 0; i < ms.maps[size_t(zero)].size(); ++i)
      if (!std::isnan(ms.maps[size_t(zero)][i])) mean += ms.maps[size_t(zero)][i], blochMean += bw.maps[0][i], ++count;
    mean /= count;
    blochMean /= count;
    ASSERT_GT(mean, 0.1);
    EXPECT_NEAR(blochMean, mean, 0.015 * mean) << a.model;
    for (size_t k = 0; k < disks.size(); ++k) {
      const int g = ms.find(*f.cbed, disks[k][0], disks[k][1]);
      ASSERT_GE(g, 0) << disks[k][0] << disks[k][1];
      double largest = 0.0;
      for (size_t i = 0; i < bw.maps[k].size(); ++i)
        if (!std::isnan(ms.maps[size_t(g)][i]))
          largest = std::max(largest, std::fabs(double(bw.maps[k][i]) - ms.maps[size_t(g)][i]));
      EXPECT_LT(largest, 0.02 * mean) << a.model << " " << disks[k][0] << disks[k][1];
    }
  }
}

TEST(MultisliceCBED, BlochWavesPutTheDeficientLinesWhereMultisliceDoes) {
  // The deficient lines of the four 220 reflections in the 000 disk, with
  // the pattern's x axis along 220 (not along a*), untilted and tilted by
  // 0.3 degrees along x.
  for (const double degrees : {0.0, 0.3}) {
    CBEDFixture f;
    AlongX220(f, degrees);
    f.setWindow(0.4f, 12, 1.2);
    const DiskMaps ms = RunDisks(*f.cbed);
    const DiskMaps bw = BlochDisks(*f.cbed, {{0, 0, 0}});
    ASSERT_FALSE(ms.maps.empty());
    ASSERT_EQ(bw.maps.size(), 1u);
    const int zero = ms.find(*f.cbed, 0, 0);
    int measured = 0;
    for (const auto& [h, k] : std::vector<std::pair<int, int>>{{2, 2}, {2, -2}, {-2, 2}, {-2, -2}}) {
      double ux, uy;
      f.direction(h, k, 0, ux, uy);
      for (double side : {-2.0, 0.0, 2.0}) {
        const double a = Extremum(ms, zero, -ux, -uy, side, true), b = Extremum(bw, 0, -ux, -uy, side, true);
        if (a < 0.0) continue;  // no line inside this profile
        EXPECT_NEAR(b, a, 1.0) << degrees << " " << h << k << " " << side;
        ++measured;
      }
    }
    EXPECT_GE(measured, degrees == 0.0 ? 12 : 3) << degrees;
  }
}

namespace {

// The offset (pixels) along (ux, uy) of the brightest point of a line
// across the disk, on the profile moved sideways by `side` pixels; NaN
// when the brightest point is an end of the profile (no line crosses it) or
// the profile is dark.
double BrightLine(const DiskMaps& d, int reflection, double ux, double uy, double side) {
  double best = 0.0, at = std::nan(""), first = std::nan(""), last = std::nan("");
  for (double s = -d.r; s <= d.r; s += 0.25) {
    const double v = Sample(d, reflection, s * ux - side * uy, s * uy + side * ux);
    if (std::isnan(v)) continue;
    if (std::isnan(first)) first = s;
    last = s;
    if (v > best) best = v, at = s;
  }
  return (at == first || at == last) ? std::nan("") : at;
}

}  // namespace

TEST(MultisliceCBED, BlochWavesPutTheHOLZLinesWhereMultisliceDoes) {
  // The first-order Laue zone of silicon [001] at 200 kV (the layer l = 1,
  // H = 1/a, meets the Ewald sphere on a ring of about 3.8 1/A): each of its
  // reflections (h, k, 1), h and k odd, near the ring shows its bright HOLZ
  // line in its disk, where the direction meets its Bragg condition. The
  // multislice has them at its grid reflection (h, k). The lines of the two
  // methods lie within a pixel of each other and near the kinematic place
  //   tau = (2 K H - |g|^2) / (2 |g_t|) + tilt . g_t / |g_t|   (1/A),
  // untilted and tilted by 0.1 degree along x, with the pattern's x axis
  // along 220; the Bloch-wave beams by the default thresholds.
  const double a = 5.431, H = 1.0 / a, K = 1.0 / Refs().wavelength;
  for (const double degrees : {0.0, 0.1}) {
    CBEDFixture f;
    const double tilt = AlongX220(f, degrees);
    f.record().thickness = 200.0f;
    f.record().gMaxCalculation = 4.3f;
    f.setWindow(0.2f, 6, 4.2);
    const std::vector<std::pair<int, int>> folz = {{19, 9},  {9, 19},  {21, 1},  {15, 15},
                                                   {17, 11}, {-19, 9}, {11, -17}, {-15, -15}};
    std::vector<std::array<int, 3>> beams;
    for (const auto& [h, k] : folz) beams.push_back({h, k, 1}), beams.push_back({h, k, -1});
    const DiskMaps ms = RunDisks(*f.cbed);
    const DiskMaps bw = BlochDisks(*f.cbed, beams);
    ASSERT_FALSE(ms.maps.empty());
    int measured = 0;
    for (const auto& [h, k] : folz) {
      const int m = ms.find(*f.cbed, h, k);
      ASSERT_GE(m, 0) << h << k;
      // The Bloch-wave disks of (h, k, 1) and (h, k, -1) added, as the
      // multislice grid has them in one.
      DiskMaps both = bw;
      both.maps.assign(1, std::vector<float>(bw.maps.front().size(), 0.0f));
      for (size_t b = 0; b < bw.beams.size(); ++b)
        if (bw.beams[b][0] == h && bw.beams[b][1] == k)
          for (size_t i = 0; i < bw.maps[b].size(); ++i) both.maps[0][i] += bw.maps[b][i];
      const double gt = std::hypot(h, k) / a, g2 = gt * gt + H * H;
      const double along = (h + k) / (std::sqrt(2.0) * std::hypot(h, k));  // g_t . x^ / |g_t|
      const double expected = ((2.0 * K * H - g2) / (2.0 * gt) + tilt * along) / ms.t;
      double ux, uy;
      f.direction(h, k, 0, ux, uy);
      for (double side : {-1.0, 0.0, 1.0}) {
        const double line = BrightLine(ms, m, ux, uy, side), bloch = BrightLine(both, 0, ux, uy, side);
        EXPECT_EQ(std::isnan(line), std::isnan(bloch)) << degrees << " " << h << k << " " << side;
        if (std::isnan(line) || std::isnan(bloch)) continue;
        EXPECT_NEAR(bloch, line, 1.0) << degrees << " " << h << k << " " << side;
        if (side == 0.0) EXPECT_NEAR(line, expected, 1.0) << degrees << " " << h << k;
        ++measured;
      }
    }
    EXPECT_GE(measured, 12) << degrees;
  }
}

namespace {

// What the progress display of a run showed, kept after the run closed it.
struct ShownProgress {
  QStringList statuses;
  int total = 0, completed = 0;
};

class KeptProgressDisplay final : public TProgressIndicator {
public:
  explicit KeptProgressDisplay(ShownProgress& shown) : mShown(shown) {}
  ~KeptProgressDisplay() override {
    mShown.total = totalCycles();
    mShown.completed = cyclesCompleted();
  }

protected:
  void displayTitle(const QString&) override {}
  void displayStatus(const QString& text) override { mShown.statuses << text; }
  void displayPercent(int) override {}

private:
  ShownProgress& mShown;
};

}  // namespace

// The bar counts the beam directions, and its line names how many are done
// of how many, whether one worker runs them or several.
TEST(MultisliceCBED, TheProgressCountsAndNamesTheBeamDirections) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    CBEDFixture f;
    f.setWindow(0.32f, 6, 0.8);
    EngineHooks hooks;
    hooks.idealThreadCount = [threads] { return threads; };
    hooks.handleEvents = [] {};
    const EngineHooks previous = SetEngineHooks(hooks);
    ShownProgress shown;
    const ProgressDisplayMaker previousMaker =
        SetProgressDisplayMaker([&shown](const QString&, const QString& message, QWidget*) {
          auto* display = new KeptProgressDisplay(shown);
          shown.statuses << message;
          return display;
        });
    CapturingMessageSink sink;
    const bool ok = f.cbed->CalculateMultisliceCBEDPattern();
    SetProgressDisplayMaker(previousMaker);
    SetEngineHooks(previous);
    ASSERT_TRUE(ok);
    ASSERT_GT(shown.total, 1);
    EXPECT_EQ(shown.completed, shown.total);
    ASSERT_FALSE(shown.statuses.isEmpty());
    EXPECT_EQ(shown.statuses.first(), QStringLiteral("Multislice -- this may take a long time..."));
    const QString last = QStringLiteral("Calculating Pattern: %1 of %1 beam directions").arg(shown.total);
    EXPECT_TRUE(shown.statuses.back().startsWith(last)) << shown.statuses.back().toStdString();
  }
}
