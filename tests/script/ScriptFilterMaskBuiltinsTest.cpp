// The filter and mask builtins: Butterworth values, the cut-off halving of
// pixel-calibrated images, untouched sources, the masks against numpy
// (make_mask_references.py), in-place masks and the kind and count rules.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "tests/script/ScriptHarness.h"
#include "tests/script/ScriptTaggedImages.h"
#include "tests/support/TestPaths.h"

namespace scriptFilterMaskBuiltinsTest {

std::unique_ptr<TImage> TestImage(int w, int h, float offset = 0.0f) {
  std::vector<float> pixels(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[size_t(y) * w + x] = offset + float(std::sin(0.4 * x) * std::cos(0.3 * y) + 0.01 * ((x * 7 + y * 3) % 11));
  auto image = std::make_unique<TImage>(w, h, pixels.data(), 90.0f, FloatData);
  image->SetName("img");
  return image;
}

std::vector<float> Pixels(const TImage& image) {
  const TArray& a = *image.GetArray();
  return std::vector<float>(a.data, a.data + a.FloatCount());
}

TEST(ScriptFilterBuiltins, ButterworthValuesAndFilterImages) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "number half = ButterWorthFilter(1, 6); number one = ButterWorthFilter(0, 3);\n"
      "image f = ButterWorthFilter(64); image g = ButterWorthFilter(64, 0.5, 2, 2);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_NEAR(std::stod(ScriptValueText(r["half"])), 1.0 / std::sqrt(2.0), 1e-6);
  EXPECT_EQ(ScriptValueText(r["one"]), "1");
  ASSERT_EQ(r["f"].width, 64);
  EXPECT_FLOAT_EQ(r["f"].pixels[0], 1.0f);
  // Sampling 0.5 A: a frequency step of 1/32 per A, cut-off 2 (order 2) at
  // the pixel 64 steps out, which the 64 x 64 filter wraps: pixel (16, 0)
  // lies at 0.5 per A, a quarter of the cut-off.
  EXPECT_NEAR(r["g"].pixels[16], 1.0 / std::sqrt(1.0 + std::pow(0.25, 4)), 1e-5);

  const ScriptRunResult small = harness.Run("image f = ButterWorthFilter(16);");
  ASSERT_EQ(small.messages.size(), 1);
  EXPECT_EQ(small.messages[0], "The Image requested is too small ( size >= 32 )");
  EXPECT_EQ(small["f"].width, 16);
}

TEST(ScriptFilterBuiltins, CutOffsOfPixelImagesCountHalfAndSourcesKeepTheirData) {
  auto pixels = TestImage(64, 64);
  auto angstrom = TestImage(64, 64);
  angstrom->mCalibrationUnit = kAngstrom;
  ScriptTaggedImages tagged;
  tagged.Add(pixels.get());
  tagged.Add(angstrom.get());
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image lp = LowPass(A1, 0.5); image la = LowPass(A2, 0.5); image hp = HighPass(A1, 0.5);\n"
      "image he = HighPass(A1, 0.5, 4); image gp = GaussianLowPassFilter(A1, 0.3);\n"
      "image w = WienerFilter(A1); image wf = wf(A1, 1.0); image b = ButterWorthFilter(A1, 0.2);\n"
      "image n = noisespectrum(A1); image ps = PS(A1); image s = Smooth(A1); image sh = Sharpen(A1);\n"
      "image l = Laplacian(A1); image so = Sobel(A1); image c = ccd(A1); image gh = GaussianHighPassFilter(A1, 0.3);\n"
      "image none; none = LowPass(A1); none = LowPass(A1, 0.5, 2, 1);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  auto expect = [&](const char* name, TImage* source, void (*filter)(TImage&)) {
    TImage copy(*source);
    filter(copy);
    EXPECT_EQ(r[name].pixels, Pixels(copy)) << name;
  };
  expect("lp", pixels.get(), [](TImage& i) { i.AnnularLowPassFilter(0.25f, 0); });
  expect("la", angstrom.get(), [](TImage& i) { i.AnnularLowPassFilter(0.5f, 0); });
  expect("hp", pixels.get(), [](TImage& i) { i.AnnularHighPassFilter(0.5f, 0, false); });
  expect("he", pixels.get(), [](TImage& i) { i.AnnularHighPassFilter(0.25f, 4, false); });
  expect("gp", pixels.get(), [](TImage& i) { i.GaussianLowPassFilter(0.15f); });
  expect("s", pixels.get(), [](TImage& i) { i.Smooth(); });
  EXPECT_EQ(r["w"].pixels, r["wf"].pixels);
  EXPECT_NE(r["sh"].pixels, r["so"].pixels);
  EXPECT_FALSE(r["none"].hasObject);
  EXPECT_EQ(Pixels(*pixels), Pixels(*TestImage(64, 64)));
  EXPECT_EQ(Pixels(*angstrom), Pixels(*TestImage(64, 64)));
}

TEST(ScriptFilterBuiltins, KindsAndMissingImages) {
  auto wave = std::make_unique<TImage>(8, 8, nullptr, 90.0f, ComplexFloatData);
  ScriptTaggedImages tagged;
  tagged.Add(wave.get());
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"image s = Sharpen(A1); number goesOn = 1;", "!The Image a1 does not exist"},
      {"image e; image s; s = Smooth(e); number goesOn = 1;", "!The Image e does not exist"},
      {"string t = \"x\"; image s = Smooth(t);", "!Error: Argument t to Smooth is not an image"},
      {"string t = \"x\"; image s = ButterWorthFilter(t);", "!Error: Argument t to ButterWorthFilter is not an image"},
      {"string t = \"x\"; image s = LowPass(t, 1, 2);", "!Error: Argument t to AnnularLowPassFilter is not an image"},
      {"string t = \"x\"; image s = HighPass(t, 1, 2);", "!Error: Argument t to AnnularHightPassFilter is not an image"},
      {"image s = ButterWorthFilter(A1);", "!Variable"},
  };
  for (const auto& c : cases) ExpectScriptOutcome(c.script, c.script, c.expected);
}

// A width of 0 or NaN would give a result of NaN pixels (or of nothing): the
// run ends before any work, naming the builtin and the value; an angle that
// is not a number ends the run likewise.
TEST(ScriptFilterBuiltins, WidthsOfZeroOrNaNAndAnglesThatAreNoNumberEndTheRun) {
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"image a(16, 16); image b = GaussianLowPassFilter(a, 0);", "!Error: GaussianLowPassFilter: 0 is not a valid width"},
      {"image a(16, 16); image b = GaussianHighPassFilter(a, 0);", "!Error: GaussianHighPassFilter: 0 is not a valid width"},
      {"image a(16, 16); image b = LowPass(a, sqrt(-1));", "!Error: AnnularLowPassFilter: nan is not a valid width"},
      {"image a(16, 16); image b = HighPass(a, sqrt(-1));", "!Error: AnnularHighPassFilter: nan is not a valid width"},
      {"image a(16, 16); image b = HighPass(a, 0, 2);", "!Error: AnnularHighPassFilter: 0 is not a valid width"},
      {"image a(16, 16); image b = ButterWorthFilter(a, 0);", "!Error: ButterWorthFilter: 0 is not a valid width"},
      {"image b = ButterWorthFilter(32, 0.2, sqrt(-1));", "!Error: ButterWorthFilter: nan is not a valid width"},
      {"image a(16, 16); image b = Radon1(a, sqrt(-1));", "!Error: Radon1: nan is not a finite number"},
      {"image a(16, 16); image b = Radon1(a, 1e999);", "!Error: Radon1: inf is not a finite number"},
      // The member forms, through the same check.
      {"image a(16, 16); a.GaussianLowPassFilter(0);", "!Error: GaussianLowPassFilter: 0 is not a valid width"},
      {"image a(16, 16); a.GaussianHighPassFilter(sqrt(-1));", "!Error: GaussianHighPassFilter: nan is not a valid width"},
      {"image a(16, 16); a.LowPass(sqrt(-1));", "!Error: AnnularLowPassFilter: nan is not a valid width"},
      {"image a(16, 16); a.HighPassFilter(0, 2);", "!Error: AnnularHighPassFilter: 0 is not a valid width"},
      {"image a(16, 16); a.butterworth(0);", "!Error: ButterWorthFilter: 0 is not a valid width"},
      {"imagestack s; image a(16, 16); s.addimage(a); s.AnnularLowPassFilter(0);",
       "!Error: AnnularLowPassFilter: 0 is not a valid width"},
      {"imagestack s; image a(16, 16); s.addimage(a); s.AnnularHighPassFilter(sqrt(-1), 1);",
       "!Error: AnnularHighPassFilter: nan is not a valid width"},
      // Widths that filter something, and any finite angle, still work.
      {"image a(16, 16); image b = GaussianLowPassFilter(a, -0.2); number w = b.width();", "w=16"},
      {"image a(16, 16); a.GaussianLowPassFilter(0.2); number w = a.width();", "w=16"},
      {"image a(16, 16); image b = Radon1(a, -30); number h = b.height();", "h=1"},
  };
  for (const auto& c : cases) ExpectScriptOutcome(c.script, c.script, c.expected);
}

struct MaskReference {
  std::string call;
  int width = 0, height = 0;
  std::vector<std::array<double, 3>> points;
};

std::vector<MaskReference> ReadMaskReferences() {
  QFile file(SourceTreePath(QStringLiteral("tests/script/mask_references.txt")));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  std::vector<MaskReference> masks;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.contains('|')) {
      masks.emplace_back();
      masks.back().call = line.section('|', 0, 0).toStdString();
      masks.back().width = line.section('|', 1).section(' ', 0, 0).toInt();
      masks.back().height = line.section('|', 1).section(' ', 1, 1).toInt();
    } else {
      const QStringList f = line.split(' ');
      masks.back().points.push_back({f[0].toDouble(), f[1].toDouble(), f[2].toDouble()});
    }
  }
  return masks;
}

TEST(ScriptMaskBuiltins, NewMasksAreTheWindowsThemselves) {
  for (const MaskReference& mask : ReadMaskReferences()) {
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run("image m = " + mask.call + ";");
    ASSERT_TRUE(r.messages.isEmpty()) << mask.call << ": " << r.messages.join(" | ").toStdString();
    ASSERT_EQ(r["m"].width, mask.width) << mask.call;
    ASSERT_EQ(r["m"].height, mask.height) << mask.call;
    for (const auto& p : mask.points)
      ASSERT_NEAR(r["m"].pixels[size_t(p[1]) * mask.width + size_t(p[0])], p[2], 1e-6)
          << mask.call << " at " << p[0] << ", " << p[1];
  }
}

TEST(ScriptMaskBuiltins, AppliedMasksChangeTheScriptsImageOrACopy) {
  auto source = TestImage(100, 60, 2.0f);
  ScriptTaggedImages tagged;
  tagged.Add(source.get());
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image img = A1; image kept = A1; ApplyCircularMask(img); ApplyCircularMask(kept + 0);\n"
      "image h1 = ApplyHanningMask(kept); image h2 = hanningmask(kept); image c = circularmask(kept);\n"
      "image ring = A1; ApplyAnnularMask(ring, 10, 20);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  TImage masked(*source);
  masked.Mask(2, 30, 0);
  EXPECT_EQ(r["img"].pixels, Pixels(masked));
  EXPECT_EQ(r["c"].pixels, Pixels(masked));
  EXPECT_EQ(r["kept"].pixels, Pixels(*source));
  EXPECT_EQ(r["h1"].pixels, r["h2"].pixels);
  EXPECT_NE(r["h1"].pixels, Pixels(*source));
  TImage ring(*source);
  ring.ApplyAnnularMask(10, 20, 0, false, false);
  EXPECT_EQ(r["ring"].pixels, Pixels(ring));
  // Outside the disc a circular mask leaves the image's minimum.
  EXPECT_FLOAT_EQ(r["c"].pixels[0], source->GetArray()->Min());
}

TEST(ScriptMaskBuiltins, SizeFormsKindsAndCounts) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image a = cosinemask(64, 32, 1); image b = cosinemask(64, 32); image none; none = circularmask(256, \"a\", 50);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["a"].width, 64);
  EXPECT_EQ(r["a"].height, 64);
  EXPECT_EQ(r["b"].height, 32);
  EXPECT_FALSE(r["none"].hasObject);
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"int n = 64; image m = cosinemask(n);", "!Error: Argument n to cosinemask is not an image or size parameters"},
      {"int n = 64; image m = hanningmask(n);", "!Error: Argument n to HanningMask is not an image or size parameters"},
      {"image m = circularmask(256, 128);", "!Error: Argument arg to CircularMask is not an image or size parameters"},
      {"image e; ApplyAnnularMask(e, 10, 40); number goesOn = 1;", "!The Image e does not exist"},
      {"image e; ApplyAnnularMask(e, 10);", "!Error: Wrong number of arguments to ApplyAnnularMask(Image theImage,inner "
                                             "radius, outer radius [, edgewidth = 0] [, opaque = false])"},
      {"number x = 1; ApplyCircularMask(x);", "!Error: Argument x to ApplyCircularMask is not an image"},
  };
  for (const auto& c : cases) ExpectScriptOutcome(c.script, c.script, c.expected);
}

}  // namespace scriptFilterMaskBuiltinsTest
