// The projection, phase-unwrapping, polar-form and feathering builtins with
// the image analysis installed. The two-dimensional unwrapping references
// come from make_unwrap_reference.py (numpy.unwrap).

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "script/values/TVariable.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

struct ImageResult {
  int width = 0, height = 0;
  bool complex = false, realSpace = true;
  int displayType = 0;
  std::vector<float> pixels;  // (re, im) pairs for complex data
};

struct Results {
  std::map<std::string, float> numbers;
  std::map<std::string, Cmplx> complexNumbers;
  std::map<std::string, ImageResult> images;  // only variables that hold an image
};

class ScriptProjectionsTest : public GraphWindowTest {
protected:
  Results Run(const std::string& text) {
    Results results;
    SetScriptRunObserver([&results](const std::vector<const TVariable*>& variables) {
      for (const TVariable* v : variables) {
        if (v->type == CMPLX) results.complexNumbers[v->name] = v->complexValue;
        else if (v->IsNumber()) results.numbers[v->name] = v->GetNumber();
        if (v->IsImageKind() && v->Image() && v->Image()->GetArray()) {
          const TImage& image = *v->Image();
          const TArray* a = image.GetArray();
          ImageResult& r = results.images[v->name];
          r.width = a->width;
          r.height = a->height;
          r.complex = a->isComplex;
          r.realSpace = image.mRealSpace;
          r.displayType = image.mDisplayType;
          r.pixels.assign(a->data, a->data + a->FloatCount());
        }
      }
    });
    ExecuteScript(text.data(), long(text.size()));
    SetScriptRunObserver(nullptr);
    return results;
  }
  std::string Messages() const { return mSink.messages().join("|").toStdString(); }
  CapturingMessageSink mSink;
};

// A script that fills the width x height image "name" pixel by pixel.
std::string FillImage(const char* name, int width, int height, const std::vector<float>& values) {
  std::ostringstream s;
  s.precision(9);
  s << "image " << name << "(" << width << ", " << height << ");\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s << name << "[" << x << ", " << y << "] = " << values[size_t(y) * width + x] << ";\n";
  return s.str();
}

TEST_F(ScriptProjectionsTest, RowAndColumnSums) {
  Results r = Run("image ones(4, 3, 1); image h = HorizontalProjection(ones); image v = VerticalProjection(ones);\n"
                  "image b(4, 3); b = icol + 10 * irow;\n"
                  "image hb = HorizontalProjection(b); image vb = VerticalProjection(b);\n"
                  "compleximage z = complex(b, b);\n"
                  "image none = HorizontalProjection(5); image nz = VerticalProjection(z);\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << Messages();
  const ImageResult& h = r.images["h"];
  const ImageResult& v = r.images["v"];
  EXPECT_EQ(h.width, 3);
  EXPECT_EQ(h.height, 1);
  EXPECT_EQ(h.pixels, std::vector<float>(3, 4.0f));
  EXPECT_EQ(v.width, 4);
  EXPECT_EQ(v.height, 1);
  EXPECT_EQ(v.pixels, std::vector<float>(4, 3.0f));
  // Row k sums 0 + 1 + 2 + 3 + 40 k, column i sums 3 i + 30.
  EXPECT_EQ(r.images["hb"].pixels, (std::vector<float>{6, 46, 86}));
  EXPECT_EQ(r.images["vb"].pixels, (std::vector<float>{30, 33, 36, 39}));
  // A number and a complex image variable give nothing.
  EXPECT_EQ(r.images.count("none"), 0u);
  EXPECT_EQ(r.images.count("nz"), 0u);
}

// Ring means about the centre, width/2 values; a Fourier transform is
// averaged re-centred and by its modulus, and the transform itself stays as
// it was.
TEST_F(ScriptProjectionsTest, RadialProjectionRingsAndTransforms) {
  Results r = Run("image wide(64, 32, 1); image pw = RadialProjection(wide);\n"
                  "image tall(32, 64, 1); image pt = RadialProjection(tall);\n"
                  "image s(64, 32); s = sin(2 * pi * 4 * icol / 64);\n"
                  "compleximage f = fft(s); compleximage f0 = f;\n"
                  "image pf = RadialProjection(f); image pf2 = RadialProjection(f);\n"
                  "number changed = max(abs(f - f0));\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << Messages();
  const ImageResult& pw = r.images["pw"];
  ASSERT_EQ(pw.width, 32);
  ASSERT_EQ(pw.height, 1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(pw.pixels[size_t(i)], i < 16 ? 1.0f : 0.0f) << i;
  EXPECT_EQ(r.images["pt"].pixels, std::vector<float>(16, 1.0f));

  // The sine's two peaks lie 4 pixels from the centre once re-centred;
  // its transform is imaginary, so only the modulus sees them.
  const ImageResult& pf = r.images["pf"];
  ASSERT_EQ(pf.width, 32);
  for (int i = 0; i < 16; ++i)
    if (i != 4) EXPECT_LT(std::fabs(pf.pixels[size_t(i)]), 1e-3f * pf.pixels[4]) << i;
  EXPECT_GT(pf.pixels[4], 1.0f);
  EXPECT_EQ(r.images["pf2"].pixels, pf.pixels);
  EXPECT_EQ(r.numbers["changed"], 0.0f);
  EXPECT_FALSE(r.images["f"].realSpace);
}

TEST_F(ScriptProjectionsTest, UnwrapPhaseOfProfiles) {
  const float turn = 2.0f * kPiF;
  // A ramp of 0.9 rad per pixel wrapped into [-pi, pi).
  std::vector<float> ramp(12);
  for (int x = 0; x < 12; ++x) ramp[size_t(x)] = std::remainder(0.9f * float(x) + 2.5f, turn);
  Results r = Run(FillImage("ramp", 12, 1, ramp) +
                  "image jump(2, 1); jump[1, 0] = 6; image step(2, 1); step[1, 0] = 3;\n"
                  "image u = UnwrapPhase(jump); image u4 = UnwrapPhase(jump, 0, 0.4); image us = UnwrapPhase(step);\n"
                  "image r0 = UnwrapPhase(ramp); image r6 = UnwrapPhase(ramp, 6.7);\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << Messages();
  // 6 exceeds 2 pi - 1 and 2 pi - 0.4: one turn off; 3 stays.
  for (const char* name : {"u", "u4"}) {
    ASSERT_EQ(r.images[name].pixels.size(), 2u) << name;
    EXPECT_EQ(r.images[name].pixels[0], 0.0f) << name;
    EXPECT_NEAR(r.images[name].pixels[1], -0.2832f, 1e-4f) << name;
  }
  EXPECT_EQ(r.images["us"].pixels, (std::vector<float>{0.0f, 3.0f}));
  // From pixel 0 or pixel 6 (6.7 truncated) the ramp is whole on both
  // sides, and the start pixel keeps its value.
  for (auto [name, start] : {std::pair{"r0", 0}, std::pair{"r6", 6}}) {
    const std::vector<float>& u = r.images[name].pixels;
    ASSERT_EQ(u.size(), 12u) << name;
    EXPECT_EQ(u[size_t(start)], ramp[size_t(start)]) << name;
    for (int x = 0; x < 12; ++x) EXPECT_NEAR(u[size_t(x)] - u[size_t(start)], 0.9f * float(x - start), 1e-4f) << name << x;
    EXPECT_EQ(r.images[name].displayType, kDisplayLinePlot);
  }
}

// Rows then columns (XY) and columns then rows (YX) from two start pixels
// against numpy.unwrap outward from the same pixel.
TEST_F(ScriptProjectionsTest, UnwrapPhaseMapsMatchNumpy) {
  QFile file(SourceTreePath("tests/image/ui/window/unwrap_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::map<std::string, std::vector<float>> blocks;
  std::istringstream lines(file.readAll().toStdString());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string name;
    in >> name;
    for (float v; in >> v;) blocks[name].push_back(v);
  }
  const int w = 24, h = 16;
  ASSERT_EQ(blocks["wrapped"].size(), size_t(w * h));
  Results r = Run(FillImage("a", w, h, blocks["wrapped"]) +
                  "image xy_0_0 = UnwrapPhaseXY(a, 0, 0); image yx_0_0 = UnwrapPhaseYX(a, 0, 0);\n"
                  "image xy_13_9 = UnwrapPhaseXY(a, 13, 9, 1); image yx_13_9 = UnwrapPhaseYX(a, 13.9, 9.9);\n"
                  "number middleRow = max(abs(UnwrapPhaseXY(a, 13) - UnwrapPhaseXY(a, 13, 8)));\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << Messages();
  for (const char* name : {"xy_0_0", "yx_0_0", "xy_13_9", "yx_13_9"}) {
    const std::vector<float>& expected = blocks[name];
    const std::vector<float>& got = r.images[name].pixels;
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], expected[i], 2e-4f) << name << " pixel " << i;
  }
  EXPECT_EQ(r.numbers["middleRow"], 0.0f);
}

TEST_F(ScriptProjectionsTest, PolarFormsOfNumbersAndImages) {
  Results r = Run("cmplx a(0, 2); cmplx pa = Polar(a);\n"
                  "cmplx b(2, 0); cmplx rb = Rect(b);\n"
                  "cmplx c(1, 0); cmplx lc = LogPolar(c);\n"
                  "cmplx d(0, pi); cmplx ld = LogRect(d);\n"
                  "image re(8, 8); re = icol - 3.5; image im(8, 8); im = irow - 2;\n"
                  "compleximage z = complex(re, im);\n"
                  "compleximage p = Polar(z); compleximage back = Rect(p);\n"
                  "compleximage lp = LogPolar(z); compleximage lback = LogRect(lp);\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << Messages();
  const struct {
    const char* name;
    Cmplx expected;
  } numbers[] = {{"pa", {2.0f, kPiF / 2}}, {"rb", {2.0f, 0.0f}}, {"lc", {0.0f, 0.0f}}, {"ld", {-1.0f, 0.0f}}};
  for (const auto& n : numbers) {
    ASSERT_TRUE(r.complexNumbers.count(n.name)) << n.name;
    EXPECT_NEAR(r.complexNumbers[n.name].re, n.expected.re, 1e-6f) << n.name;
    EXPECT_NEAR(r.complexNumbers[n.name].im, n.expected.im, 1e-6f) << n.name;
  }

  const std::vector<float>& z = r.images["z"].pixels;
  const std::vector<float>& p = r.images["p"].pixels;
  ASSERT_EQ(p.size(), z.size());
  for (size_t i = 0; i < z.size(); i += 2) {
    EXPECT_NEAR(p[i], std::hypot(z[i], z[i + 1]), 1e-5f) << i;
    EXPECT_NEAR(p[i + 1], std::atan2(z[i + 1], z[i]), 1e-6f) << i;
  }
  EXPECT_EQ(r.images["p"].displayType, kDisplayPolarPlot);
  EXPECT_EQ(r.images["lp"].displayType, kDisplayPolarPlot);
  for (const char* name : {"back", "lback"}) {
    const ImageResult& b = r.images[name];
    EXPECT_TRUE(b.complex) << name;
    EXPECT_EQ(b.displayType, kDisplayRaster) << name;
    ASSERT_EQ(b.pixels.size(), z.size()) << name;
    for (size_t i = 0; i < z.size(); ++i) EXPECT_NEAR(b.pixels[i], z[i], 1e-5f) << name << i;
  }
}

// Bands of 10 % on 100 x 100: the outer 5 pixels become the mean, the next
// 5 take the raised-cosine weights of their own value (rising on the left
// and top, 1 - rising mirrored on the right and bottom); the argument
// stays.
TEST_F(ScriptProjectionsTest, FeatherToMeanWeights) {
  Results r = Run("image img(100, 100); img = icol + 100 * irow; image img0 = img;\n"
                  "image f = FeatherToMean(img, 10); number changed = max(abs(img - img0));\n"
                  "number narrow = max(abs(FeatherToMean(img, 1) - img));\n"
                  "image one = FeatherToMean(img);\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << Messages();
  const std::vector<float>& f = r.images["f"].pixels;
  ASSERT_EQ(f.size(), 100u * 100u);
  const double mean = 49.5 + 4950.0;
  const double rising[] = {0, 0.0955, 0.3455, 0.6545, 0.9045};
  auto weight = [&](int x, int y) { return (f[size_t(y) * 100 + x] - mean) / (x + 100.0 * y - mean); };
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // Along row 50, then along column 50 (the row pass leaves it alone).
    EXPECT_NEAR(f[50 * 100 + k], mean, 1e-3);
    EXPECT_NEAR(f[50 * 100 + 95 + k], mean, 1e-3);
    EXPECT_NEAR(weight(5 + k, 50), rising[k], 1e-3);
    EXPECT_NEAR(weight(90 + k, 50), 1.0 - rising[k], 1e-3);
    EXPECT_NEAR(f[k * 100 + 50], mean, 1e-3);
    EXPECT_NEAR(f[(95 + k) * 100 + 50], mean, 1e-3);
    EXPECT_NEAR(weight(50, 5 + k), rising[k], 1e-3);
    EXPECT_NEAR(weight(50, 90 + k), 1.0 - rising[k], 1e-3);
  }
  EXPECT_EQ(r.numbers["changed"], 0.0f);
  EXPECT_EQ(r.numbers["narrow"], 0.0f);
  EXPECT_EQ(r.images.count("one"), 0u);
}

// Wrong kinds, images that do not exist and start pixels outside the image
// end in orderly messages. Script errors end the run; a start outside the
// image is a message box, and the empty image value it gives is reported
// when it is assigned ("The Image arg does not exist"), the run going on;
// the projections give no value at all for another kind.
TEST_F(ScriptProjectionsTest, WrongArgumentsEndInOrderlyMessages) {
  const char* const missingValue = "The Image arg does not exist";
  const struct {
    const char* script;
    std::vector<const char*> messages;  // the start of each, in order
  } cases[] = {
      {"image e; image r = HorizontalProjection(e);", {"Error: The Image e does not exist"}},
      {"image e; image r = VerticalProjection(e);", {"Error: The Image e does not exist"}},
      {"image r = HorizontalProjection(v);", {}},
      {"image r = VerticalProjection(\"text\");", {}},
      {"image r = RadialProjection(v);", {"Error: Argument v to RadialProjection is not an image"}},
      {"image r = RadialProjection(\"text\");", {"Error: Argument arg to RadialProjection is not an image"}},
      {"image e; image r = RadialProjection(e);", {"Error: The Image e does not exist"}},
      {"image a(1, 4); image r = RadialProjection(a);", {"Error: The Image a is too narrow for RadialProjection"}},
      {"image e; image r = UnwrapPhase(e);", {"Error: The Image e does not exist"}},
      {"image a(4, 2); image r = UnwrapPhase(a);", {"Error: The Image a does not have a height of 1"}},
      {"image a(4, 1); image r = UnwrapPhase(a, \"x\");", {"Line 2: "}},
      {"image a(4, 1); image r = UnwrapPhase(a, 4);", {"X-Position is outside the image", missingValue}},
      {"image r = UnwrapPhase(v);", {missingValue}},
      {"image e; image r = UnwrapPhaseXY(e, 0);", {"Error: The Image e does not exist"}},
      {"image a(4, 4); image r = UnwrapPhaseXY(a, -1, 0);", {"X-Position is outside the image", missingValue}},
      {"image a(4, 4); image r = UnwrapPhaseYX(a, 0, 4);", {"Y-Position is outside the image", missingValue}},
      {"image r = UnwrapPhaseXY(\"text\", 0);", {missingValue}},
      {"image r = UnwrapPhaseYX(v, 0, 0);", {missingValue}},
      {"image e; compleximage r = Polar(e);", {"Error: The Image e does not exist in call to polar(image)"}},
      {"image a(2, 2); compleximage r = Polar(a);", {"Error: The Image a is not Complex"}},
      {"image a(2, 2); compleximage r = Rect(a);", {"Error: The Image a is not Complex in call to rect(image)"}},
      {"image e; compleximage r = LogPolar(e);", {"Error: The Image e does not exist in call to LogPolar(image)"}},
      {"image a(2, 2); compleximage r = LogRect(a);", {"Error: The Image a is not Complex in call to logrect(image)"}},
      {"compleximage r = Polar(5);", {missingValue}},
      {"compleximage r = Rect(\"text\");", {missingValue}},
      {"compleximage r = LogPolar(v);", {missingValue}},
      {"compleximage r = LogRect(v);", {missingValue}},
      {"image e; image r = FeatherToMean(e, 10);", {"Error: The Image e does not exist"}},
      {"image r = FeatherToMean(v, 10);", {"Error: Argument v to FeatherToMean is not an image"}},
      {"image r = FeatherToMean(\"x\", 10);", {"Error: Argument arg to FeatherToMean is not an image"}},
      {"image a(8, 8); image r = FeatherToMean(a, \"ten\");", {"Line 2: "}},
  };
  for (const auto& c : cases) {
    CapturingMessageSink sink;
    const std::map<std::string, float> numbers =
        RunScriptForNumbers(std::string("vector v(3);\n") + c.script + "\nnumber reached = 1;");
    const QStringList messages = sink.messages();
    ASSERT_EQ(size_t(messages.size()), c.messages.size()) << c.script << ": " << messages.join("|").toStdString();
    for (size_t i = 0; i < c.messages.size(); ++i)
      EXPECT_TRUE(messages[qsizetype(i)].startsWith(c.messages[i])) << c.script << ": " << messages[qsizetype(i)].toStdString();
    // Script errors and the number conversion's syntax error end the run.
    const std::string first = c.messages.empty() ? "" : c.messages[0];
    const bool ended = first.starts_with("Error:") || first.starts_with("Line ");
    EXPECT_EQ(numbers.count("reached"), ended ? 0u : 1u) << c.script;
  }
}

}  // namespace
