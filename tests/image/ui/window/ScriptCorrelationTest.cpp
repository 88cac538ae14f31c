// Correlation, convolution and alignment builtins with the image analysis
// installed: two Gaussians of different widths, the second image the first
// rolled by (dx, dy) = (5, -3) pixels.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "script/values/TVariable.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// a holds the blobs at (20, 30) and (40, 20), b the same at (25, 27) and
// (45, 17): b = numpy.roll(a, (-3, 5), axis=(0, 1)).
const char* kPair =
    "image a(64, 64); image b(64, 64);\n"
    "a = exp(-((icol - 20) ** 2 + (irow - 30) ** 2) / 8) + 0.5 * exp(-((icol - 40) ** 2 + (irow - 20) ** 2) / 30);\n"
    "b = exp(-((icol - 25) ** 2 + (irow - 27) ** 2) / 8) + 0.5 * exp(-((icol - 45) ** 2 + (irow - 17) ** 2) / 30);\n"
    "image b0 = b;\n";

class ScriptCorrelationTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { CloseAllImageWindows(); }

  std::map<std::string, float> Run(const std::string& text) { return RunScriptForNumbers(text); }
  CapturingMessageSink mSink;
};

TEST_F(ScriptCorrelationTest, ShiftsAreMeasuredAndOnlyAlignmentMovesTheImage) {
  auto n = Run(std::string(kPair) +
               "complexnumber m = CalculateImageShift(a, b);\n"
               "number mx = real(m); number my = imaginary(m); number unmoved = max(abs(b - b0));\n"
               "complexnumber p = CalculateImageShift(a, b, 1);\n"
               "number px = real(p); number py = imaginary(p);\n"
               "complexnumber q = CalculateImageShift(a, b, 1, 0.65);\n"
               "number qx = real(q); number qy = imaginary(q);\n"
               "complexnumber none = AlignTwoImages(a, b, 2);\n"
               "number nx = real(none); number ny = imaginary(none); number stays = max(abs(b - b0));\n"
               "complexnumber s = AlignTwoImages(a, b);\n"
               "number sx = real(s); number sy = imaginary(s); number back = max(abs(b - a));\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  EXPECT_NEAR(n["mx"], 5.0f, 0.05f);
  EXPECT_NEAR(n["my"], -3.0f, 0.05f);
  EXPECT_EQ(n["unmoved"], 0.0f);
  EXPECT_NEAR(n["px"], 5.0f, 0.1f);
  EXPECT_NEAR(n["py"], -3.0f, 0.1f);
  // The default cut-off of the phase correlation is 0.65.
  EXPECT_EQ(n["px"], n["qx"]);
  EXPECT_EQ(n["py"], n["qy"]);
  EXPECT_EQ(n["nx"], 0.0f);
  EXPECT_EQ(n["ny"], 0.0f);
  EXPECT_EQ(n["stays"], 0.0f);
  EXPECT_NEAR(n["sx"], 5.0f, 0.05f);
  EXPECT_NEAR(n["sy"], -3.0f, 0.05f);
  EXPECT_LT(n["back"], 0.02f);
}

TEST_F(ScriptCorrelationTest, CorrelationsAndConvolution) {
  auto n = Run(std::string(kPair) +
               "image before = a;\n"
               "image c = AutoCorrelation(a);\n"
               "number peak = c[32, 32]; number top = max(c); number kept = max(abs(a - before));\n"
               "image r; AutoCorrelation(a, r); number rpeak = r[32, 32];\n"
               "number same = xcf(a, a); number centred = xcf(a, a, 1);\n"
               "image delta(5, 5); delta[2, 2] = 1;\n"
               "image k = Convolute(a, delta); number conv = max(abs(k - a));\n"
               "image x = CrossCorrelation(a, a); number xpeak = x[32, 32];\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  EXPECT_NEAR(n["peak"], 1.0f, 1e-4f);
  EXPECT_NEAR(n["top"], 1.0f, 1e-4f);
  EXPECT_EQ(n["kept"], 0.0f);
  EXPECT_NEAR(n["rpeak"], 1.0f, 1e-4f);
  EXPECT_NEAR(n["same"], 1.0f, 1e-5f);
  EXPECT_NEAR(n["centred"], 1.0f, 1e-4f);
  EXPECT_LT(n["conv"], 1e-4f);
  EXPECT_NEAR(n["xpeak"], 1.0f, 1e-4f);
}

// Every correlation image has zero shift at (w/2, h/2) and its axes as the
// images' run (numpy's fftshift of ifft2(conj(fft2(a)) * fft2(b))): a point
// of b moved by (sx, sy) against a's gives the maximum at (w/2 + sx,
// h/2 + sy), and the autocorrelation of the two points together has its
// side peaks at ±(sx, sy) from the centre and nothing at the mirrored
// places. Non-square and odd sizes, shifts of either sign.
TEST_F(ScriptCorrelationTest, CorrelationImagesPeakAtTheShiftOnBothAxes) {
  struct Case {
    int w, h, x, y, sx, sy;
  } cases[] = {
      {16, 16, 3, 4, 2, 5},    // b's point at (5, 9): numpy's maximum at (10, 13)
      {40, 24, 10, 6, 7, -5},  // wider than high
      {24, 40, 4, 20, -3, 11}, // higher than wide
      {33, 21, 12, 3, -6, 4},  // odd sizes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", shift " << c.sx << ", " << c.sy);
    const int cx = c.w / 2, cy = c.h / 2;
    const int ex = ((cx + c.sx) % c.w + c.w) % c.w, ey = ((cy + c.sy) % c.h + c.h) % c.h;
    const int mx = ((cx - c.sx) % c.w + c.w) % c.w, my = ((cy - c.sy) % c.h + c.h) % c.h;
    const int fy = ((cy - c.sy) % c.h + c.h) % c.h, gy = ((cy + c.sy) % c.h + c.h) % c.h;
    char text[2048];
    std::snprintf(text, sizeof text,
                  "image a(%d, %d); image b(%d, %d); a[%d, %d] = 1; b[%d, %d] = 1;\n"
                  "number cx; number cy; image c = CrossCorrelation(a, b); number cmax = max(c, cx, cy);\n"
                  "image r; CrossCorrelation(a, b, r); number rx; number ry; number rmax = max(r, rx, ry);\n"
                  "number px; number py; image p = PhaseCorrelation(a, b, 1); number pmax = max(p, px, py);\n"
                  "image two = a + b; image ac = AutoCorrelation(two);\n"
                  "number centre = ac[%d, %d]; number side = ac[%d, %d]; number opposite = ac[%d, %d];\n"
                  "number mirrored = ac[%d, %d]; number mirroredToo = ac[%d, %d];\n",
                  c.w, c.h, c.w, c.h, c.x, c.y, (c.x + c.sx) % c.w, (c.y + c.sy + c.h) % c.h, cx, cy, ex, ey, mx, my,
                  ex, fy, mx, gy);
    auto n = Run(text);
    ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
    EXPECT_EQ(n["cx"], ex);
    EXPECT_EQ(n["cy"], ey);
    EXPECT_NEAR(n["cmax"], 1.0f, 1e-4f);
    EXPECT_EQ(n["rx"], ex);
    EXPECT_EQ(n["ry"], ey);
    EXPECT_EQ(n["px"], ex);
    EXPECT_EQ(n["py"], ey);
    EXPECT_NEAR(n["centre"], 1.0f, 1e-4f);
    EXPECT_NEAR(n["side"], 0.5f, 1e-4f);
    EXPECT_NEAR(n["opposite"], 0.5f, 1e-4f);
    if (c.sy != 0 && 2 * c.sy % c.h != 0) {
      EXPECT_NEAR(n["mirrored"], 0.0f, 1e-4f);
      EXPECT_NEAR(n["mirroredToo"], 0.0f, 1e-4f);
    }
  }
}

TEST_F(ScriptCorrelationTest, MismatchedOrWrongArgumentsAreRefused) {
  ExpectOneScriptMessage({
      {"image a(8, 8); image b(8, 4); number v = xcf(a, b);", "Images need to have the same dimensions"},
      {"image a(8, 8); image b(8, 4); complexnumber s = AlignTwoImages(a, b);",
       "Images need to have the same dimensions"},
      {"image a(8, 8); image b(8, 4); complexnumber s = CalculateImageShift(a, b, 1);",
       "Images need to have the same dimensions"},
      {"image a(8, 8); vector v(3); number x = xcf(a, v);", "Error: Argument v to xcf is not an image"},
      {"image a(8, 8); complexnumber s = AlignTwoImages(a, a + 1);",
       "Error: Argument arg to AlignTwoImages is not an image"},
      {"image a(8, 8); image b(8, 8); complexnumber s = CalculateImageShift(a, b, 2);",
       "Error: Invalid type for method for clculating image shifts. Must be 0 or 1"},
      {"image a(8, 8); image e; image c = PhaseCorrelation(a, e);", "Error: The Image e does not exist"},
  });
}

}  // namespace
