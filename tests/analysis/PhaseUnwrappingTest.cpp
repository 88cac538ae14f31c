// Phase unwrapping along paths (the two forms of the turn count, the path
// orders, the image functions) against scikit-image's unwrap_phase
// (data/phase_unwrapping_reference.py), and the g refinement and moiré
// phases of the geometric phase analysis.

#include "analysis/gpa/GeometricPhaseRefinement.h"
#include "analysis/gpa/PhaseUnwrapping.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "tests/analysis/NamedBlocks.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
constexpr double kPiD = std::numbers::pi;

using Block = NamedBlock;

std::map<std::string, Block> ReadBlocks() { return ReadNamedBlocks("tests/analysis/data/phase_unwrapping_images.txt"); }

std::unique_ptr<TImage> UnwrapTestImage(const std::vector<float>& v, int w, int h) {
  return std::make_unique<TImage>(w, h, v.data(), 90.0f, FloatData);
}

std::vector<float> UnwrapTestPixels(const TImage& image) {
  const float* d = image.GetArray()->data;
  return std::vector<float>(d, d + size_t(image.Width()) * size_t(image.Height()));
}

} // namespace

// On smooth wrapped phases every start point and both orders give
// scikit-image's unwrapping up to one whole number of turns.
TEST(PhaseUnwrappingTest, SmoothPhasesMatchScikitImageUpToOneTurn) {
  const std::map<std::string, Block> blocks = ReadBlocks();
  for (const char* name : {"ramp", "quadratic", "gaussians", "steps"}) {
    ASSERT_TRUE(blocks.count(name) && blocks.count(std::string(name) + "_skimage")) << name;
    const Block& wrapped = blocks.at(name);
    const Block& expected = blocks.at(std::string(name) + "_skimage");
    const int w = wrapped.width, h = wrapped.height;
    for (const TPoint start : {TPoint(0, 0), TPoint(w / 2, h / 2), TPoint(w - 1, h - 1)})
      for (bool rowsFirst : {true, false}) {
        SCOPED_TRACE(std::string(name) + (rowsFirst ? " XY" : " YX") + " from " + std::to_string(int(start.h)));
        auto image = UnwrapTestImage(wrapped.values, w, h);
        TPoint at = start;
        std::unique_ptr<TImage> result(rowsFirst ? UnwrapPhaseXY(image.get(), at, 0.4f)
                                                 : UnwrapPhaseYX(image.get(), at, 0.4f));
        ASSERT_TRUE(result);
        const std::vector<float> v = UnwrapTestPixels(*result);
        const double turns = std::round((v[0] - expected.values[0]) / (2 * kPiD));
        double worst = 0;
        for (size_t i = 0; i < v.size(); ++i)
          worst = std::max(worst, std::fabs(v[i] - expected.values[i] - turns * 2 * kPiD));
        EXPECT_LT(worst, 1e-4);
        EXPECT_EQ(UnwrapTestPixels(*image), wrapped.values);  // the argument is left alone
      }
  }
}

// The step: strictly beyond T − tolerance, and the two turn counts.
TEST(PhaseUnwrappingTest, StepRuleAndTheTwoTurnCounts) {
  struct Case {
    float a, b, tolerance;
    PhaseTurns form;
    float expected;
  } cases[] = {
      {0.0f, kTurn - 0.4f, 0.4f, PhaseTurns::free, kTurn - 0.4f},  // exactly T − tolerance: kept
      {0.0f, 10.0f, 0.4f, PhaseTurns::free, 10.0f - 2 * kTurn},    // 10/T = 1.59 rounds to 2
      {0.0f, 10.0f, 0.4f, PhaseTurns::window, 10.0f - kTurn},      // (10 + 0.5)/T truncates to 1
      {0.0f, -10.0f, 0.4f, PhaseTurns::free, -10.0f + 2 * kTurn},
      {0.0f, -10.0f, 0.4f, PhaseTurns::window, -10.0f + kTurn},
      {3.0f, -3.0f, 0.4f, PhaseTurns::window, -3.0f + kTurn},
      {1.0f, 2.5f, 0.4f, PhaseTurns::free, 2.5f},                   // no wrap
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(UnwrapPhaseStep(c.a, c.b, c.tolerance, c.form), c.expected) << c.b << " form " << int(c.form);
}

// From a corner or the far corner, rows or columns first: wraps between
// neighbours whose true step is below the tolerance are undone along the
// paths; the start pixel keeps its value. A start outside is refused.
TEST(PhaseUnwrappingTest, PathOrdersFromTheStartPoint) {
  const int w = 4, h = 3;
  // True rows 0, 0.2, 0.4, 0.6; wraps between columns 1 and 2 of rows 0 and
  // 1, between rows 0 and 1 of column 3, and in the first pixel of row 2.
  const std::vector<float> v = {0.0f, 0.2f, 0.4f - kTurn, 0.6f - kTurn,  //
                                0.0f, 0.2f, 0.4f - kTurn, 0.6f,          //
                                kTurn, 0.2f, 0.4f, 0.6f};
  const struct {
    int x0, y0;
    bool rowsFirst;
    float offset;  // the turns the start pixel carries
  } starts[] = {{0, 0, true, 0.0f}, {0, 0, false, 0.0f}, {3, 2, true, 0.0f}, {3, 2, false, 0.0f}, {0, 2, true, kTurn}};
  for (const auto& s : starts) {
    std::vector<float> u = v;
    UnwrapPhaseGrid(u, w, h, s.x0, s.y0, 0.3f, s.rowsFirst, PhaseTurns::free);
    EXPECT_EQ(u[size_t(s.y0) * w + s.x0], v[size_t(s.y0) * w + s.x0]);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_NEAR(u[size_t(y) * w + x], 0.2f * float(x) + s.offset, 1e-5)
            << x << "," << y << " from " << s.x0 << "," << s.y0 << (s.rowsFirst ? " XY" : " YX");
  }

  CapturingMessageSink sink;
  auto image = UnwrapTestImage(v, w, h);
  TPoint outside(w, 0);
  EXPECT_EQ(UnwrapPhaseXY(image.get(), outside, 0.4f), nullptr);
  TPoint above(0, -1);
  EXPECT_EQ(UnwrapPhaseYX(image.get(), above, 0.4f), nullptr);
  EXPECT_TRUE(sink.messages().contains("X-Position is outside the image"));
  EXPECT_TRUE(sink.messages().contains("Y-Position is outside the image"));
}

// The one-row form changes only the first row and shows as a plot; from a
// start inside the row the start pixel keeps its value and both sides
// follow it; a start outside the row is refused.
TEST(PhaseUnwrappingTest, OneRowFormUnwrapsTheFirstRowFromItsStart) {
  const std::vector<float> v = {3.0f, 3.2f - kTurn, 3.4f - kTurn, 3.6f - kTurn,
                                3.0f, 3.2f - kTurn, 3.4f - kTurn, 3.6f - kTurn};
  auto image = UnwrapTestImage(v, 4, 2);
  std::unique_ptr<TImage> result(UnwrapPhase(image.get(), 0, 0.4f));
  const std::vector<float> r = UnwrapTestPixels(*result);
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(r[x], 3.0f + 0.2f * float(x), 1e-5) << x;
  EXPECT_EQ(std::vector<float>(r.begin() + 4, r.end()), std::vector<float>(v.begin() + 4, v.end()));
  EXPECT_EQ(result->mDisplayType, kDisplayLinePlot);

  std::unique_ptr<TImage> fromMiddle(UnwrapPhase(image.get(), 2, 0.4f));
  const std::vector<float> m = UnwrapTestPixels(*fromMiddle);
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(m[x], 3.0f + 0.2f * float(x) - kTurn, 1e-5) << x;

  CapturingMessageSink sink;
  EXPECT_EQ(UnwrapPhase(image.get(), 4, 0.4f), nullptr);
  EXPECT_EQ(UnwrapPhase(image.get(), -1, 0.4f), nullptr);
  EXPECT_EQ(sink.messages().count("X-Position is outside the image"), 2);
}

// A phase ramp from g 0.3 px off is fitted over a region and g corrected
// within 0.02 px; the corrected phase is flat there. A flat phase leaves g
// and only loses its mean. Too small a region is refused.
TEST(GeometricPhaseRefinementTest, PlaneFitCorrectsAnOffsetG) {
  const int w = 128, h = 96;
  const double ox = 0.3, oy = -0.3;  // the phase of a g that lies (ox, oy) beyond the picked one
  std::vector<float> phase(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      phase[size_t(y) * w + x] = float(std::remainder(2 * kPiD * (ox * x / w + oy * y / h) + 0.4, 2 * kPiD));
  GPAPhasePlane plane;
  ASSERT_TRUE(FitGeometricPhasePlane(phase, w, h, 30, 20, 90, 70, plane));
  double dx = 0, dy = 0;
  GeometricPhasePlaneShift(plane, w, h, dx, dy);
  EXPECT_NEAR(dx, ox, 0.02);
  EXPECT_NEAR(dy, oy, 0.02);
  // No ramp is left over the region, and its mean is close to 0 (the plane
  // goes through the mean at the region's whole-pixel centre, half a pixel
  // from the centre of its pixels).
  RemoveGeometricPhasePlane(phase, w, h, plane);
  float low = 10, high = -10;
  for (int y = 20; y < 70; ++y)
    for (int x = 30; x < 90; ++x) {
      low = std::min(low, phase[size_t(y) * w + x]);
      high = std::max(high, phase[size_t(y) * w + x]);
    }
  EXPECT_LT(high - low, 1e-4);
  EXPECT_LT(std::fabs(high), 0.01);

  std::vector<float> flat(size_t(w) * h, 0.25f);
  ASSERT_TRUE(FitGeometricPhasePlane(flat, w, h, -10, -10, 200, 200, plane));  // clipped to the image
  EXPECT_EQ(plane.right - plane.left, w);
  GeometricPhasePlaneShift(plane, w, h, dx, dy);
  EXPECT_EQ(dx, 0.0);
  EXPECT_EQ(dy, 0.0);
  RemoveGeometricPhasePlane(flat, w, h, plane);
  EXPECT_NEAR(flat[77], 0.0f, 1e-6);
  EXPECT_FALSE(FitGeometricPhasePlane(flat, w, h, 10, 10, 11, 40, plane));
  EXPECT_FALSE(FitGeometricPhasePlane(flat, w, h, w - 1, 10, w + 5, 40, plane));
}

// M = 1 adds the whole lattice ramp back: the argument of the Bragg wave up
// to whole turns; the remainder rule keeps the sign (2π → 0, −3π → −π).
TEST(GeometricPhaseRefinementTest, MoirePhase) {
  const int w = 32, h = 16;
  const float gx = 5.0f, gy = -3.0f;
  std::vector<float> phase(size_t(w) * h);
  for (size_t i = 0; i < phase.size(); ++i) phase[i] = float(std::sin(0.37 * double(i)));
  const std::vector<float> moire = GeometricPhaseMoire(phase, w, h, gx, gy, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double bragg = phase[size_t(y) * w + x] + 2 * kPiD * (x * gx / w + y * gy / h);
      const double m = moire[size_t(y) * w + x];
      EXPECT_LT(std::fabs(m), 2 * kPiD);
      EXPECT_NEAR(std::remainder(m - bragg, 2 * kPiD), 0.0, 1e-4);
    }
  EXPECT_FLOAT_EQ(MoireRemainder(kTurn), 0.0f);
  EXPECT_FLOAT_EQ(MoireRemainder(-1.5f * kTurn), -0.5f * kTurn);
  const std::vector<float> magnified = GeometricPhaseMoire(std::vector<float>(size_t(w) * h, 0.0f), w, h, gx, gy, 4);
  EXPECT_NEAR(magnified[size_t(1) * w + 3], 2 * kPiD * (3 * gx / w + gy / h) / 4, 1e-6);
}
