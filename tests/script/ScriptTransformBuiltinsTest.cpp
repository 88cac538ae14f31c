// FFT, IFFT, Radon, Radon1, IRadon, FilterSinogram, Sinogram and
// BackProject from scripts: the transforms against numpy
// (make_fourier_references.py) and scikit-image (the Radon fixture of the
// image tests), the size rules, and damaged sinogram files.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "analysis/propagation/SinogramBackProjection.h"
#include "core/numeric/BlockFFT2D.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "core/files/ScriptFolder.h"
#include "script/interpreter/ScriptWindows.h"
#include "tests/script/ScriptHarness.h"
#include "tests/script/ScriptTaggedImages.h"
#include "tests/support/TestPaths.h"

namespace scriptTransformBuiltinsTest {

std::unique_ptr<TImage> RealTestImage(int w, int h) {
  std::vector<float> pixels(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[size_t(y) * w + x] =
          float(std::sin(0.21 * x) + 0.5 * std::cos(0.13 * y + 0.07 * x) + double((x * y) % 7) / 7.0);
  auto image = std::make_unique<TImage>(w, h, pixels.data(), 90.0f, FloatData);
  image->SetName("real");
  return image;
}

std::unique_ptr<TImage> ComplexTestImage(int w, int h) {
  std::vector<float> pixels(2 * size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      pixels[2 * (size_t(y) * w + x)] = float(std::cos(0.2 * x + 0.1 * y));
      pixels[2 * (size_t(y) * w + x) + 1] = float(std::sin(0.005 * x * y));
    }
  auto image = std::make_unique<TImage>(w, h, pixels.data(), 90.0f, ComplexFloatData);
  image->SetName("wave");
  return image;
}

struct Coefficient {
  std::string kind;
  int x, y;
  std::complex<double> value;
};

// The numpy coefficients of each case, in the order of the file.
std::vector<std::vector<Coefficient>> ReadReferences() {
  QFile file(SourceTreePath(QStringLiteral("tests/script/fourier_references.txt")));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  std::vector<std::vector<Coefficient>> cases;
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (f.size() == 3) cases.emplace_back();
    if (f.size() == 5)
      cases.back().push_back({f[0].toStdString(), f[1].toInt(), f[2].toInt(), {f[3].toDouble(), f[4].toDouble()}});
  }
  return cases;
}

std::complex<double> At(const ScriptValueRecord& r, int x, int y) {
  const size_t i = 2 * (size_t(y) * r.width + x);
  return {r.pixels[i], r.pixels[i + 1]};
}

void ExpectCoefficients(const ScriptValueRecord& got, const std::vector<Coefficient>& want, const char* kind,
                        const char* what) {
  double scale = 0.0;
  for (const Coefficient& c : want) scale = std::max(scale, std::abs(c.value));
  int compared = 0;
  for (const Coefficient& c : want) {
    if (c.kind != kind) continue;
    ++compared;
    EXPECT_LT(std::abs(At(got, c.x, c.y) - c.value), 2e-6 * scale) << what << " " << kind << " at " << c.x << ", " << c.y;
  }
  EXPECT_GT(compared, 40) << what;
}

TEST(ScriptFourierBuiltins, FFTIsNumpysUnscaledTransformAndIFFTItsNormalisedInverse) {
  const std::vector<std::vector<Coefficient>> references = ReadReferences();
  ASSERT_EQ(references.size(), 3u);
  auto square = RealTestImage(256, 256);
  auto oblong = RealTestImage(255, 128);
  auto wave = ComplexTestImage(64, 48);
  ScriptTaggedImages tagged;
  tagged.Add(square.get());
  tagged.Add(oblong.get());
  tagged.Add(wave.get());
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image f = FFT(A1); image g = RealFFT(A2); image h = FFT(A3); image k = IFFT(A3);\n"
      "image back = IFFT(f); image again = IFFT(h);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_TRUE(r["f"].complex);
  EXPECT_EQ(r["f"].width, 256);
  ExpectCoefficients(r["f"], references[0], "fft", "256 x 256");
  EXPECT_EQ(r["g"].width, 255);
  EXPECT_EQ(r["g"].height, 128);
  ExpectCoefficients(r["g"], references[1], "fft", "255 x 128");
  ExpectCoefficients(r["h"], references[2], "fft", "complex");
  ExpectCoefficients(r["k"], references[2], "ifft", "complex");

  // A real image comes back real, in pixels and in real space; a complex
  // one stays complex.
  EXPECT_EQ(r["f"].calibrationUnit, kInversePixels);
  EXPECT_FALSE(r["f"].realSpace);
  const ScriptValueRecord& back = r["back"];
  ASSERT_FALSE(back.complex);
  EXPECT_EQ(back.calibrationUnit, kPixels);
  EXPECT_TRUE(back.realSpace);
  ASSERT_EQ(back.pixels.size(), size_t(256 * 256));
  for (size_t i = 0; i < back.pixels.size(); i += 97) EXPECT_NEAR(back.pixels[i], square->GetArray()->data[i], 1e-4);
  EXPECT_TRUE(r["again"].complex);
  // The sources keep their data.
  EXPECT_FALSE(square->GetArray()->isComplex);
}

// A transform and the real images made from it keep the transform's
// storage. The window, the pixel builtins and the peak search use the
// centred position it is shown at; max(m, x, y) reports the stored element.
// Converting to real-space storage (ConvertToRealSpace, or the member
// modulus(1)) makes the stored element the shown one.
TEST(ScriptFourierBuiltins, ATransformsModulusIsSearchedAsShown) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image a(128, 128); a = cos(2 * pi() * icol / 16);\n"
      "image f = fft(a); image m = modulus(f); number x; number y; number v = max(m, x, y);\n"
      "number shown = GetPixelAmplitude(m, 72, 64); number stored = GetPixelAmplitude(m, x, y);\n"
      "image q = FindMaxima(m); number peaks = q.height(); number p0 = GetPixelAmplitude(m, q[0, 0], q[1, 0]);\n"
      "number p1 = GetPixelAmplitude(m, q[0, 1], q[1, 1]); number py = q[1, 0];\n"
      "image c = m; ConvertToRealSpace(c); number cx; number cy; number cv = max(c, cx, cy);\n"
      "number cg = GetPixelAmplitude(c, cx, cy);\n"
      "image d = f; d.modulus(1); number dx; number dy; number dv = max(d, dx, dy);\n");
  ASSERT_TRUE(r.ok) << r.messages.join(" | ").toStdString();
  // cos(2 pi x / 16) on 128 pixels: frequency 8, height 128 * 128 / 2.
  EXPECT_FLOAT_EQ(r["v"].re, 8192.0f);
  EXPECT_EQ(r["x"].re, 8.0f);
  EXPECT_EQ(r["y"].re, 0.0f);
  EXPECT_FLOAT_EQ(r["shown"].re, 8192.0f);
  EXPECT_NE(r["stored"].re, 8192.0f);
  // The two spots at +-8 cycles, where the window shows them.
  EXPECT_EQ(r["peaks"].re, 2.0f);
  EXPECT_FLOAT_EQ(r["p0"].re, 8192.0f);
  EXPECT_FLOAT_EQ(r["p1"].re, 8192.0f);
  EXPECT_EQ(r["py"].re, 64.0f);
  for (const char* p : {"c", "d"}) {
    const std::string name(p);
    EXPECT_TRUE(r[name].realSpace) << name;
    EXPECT_FLOAT_EQ(r[name + "v"].re, 8192.0f) << name;
    EXPECT_EQ(r[name + "y"].re, 64.0f) << name;
    EXPECT_TRUE(r[name + "x"].re == 56.0f || r[name + "x"].re == 72.0f) << name << ": " << r[name + "x"].re;
  }
  EXPECT_FLOAT_EQ(r["cg"].re, 8192.0f);
}

TEST(ScriptFourierBuiltins, RegionFormsAndArgumentCounts) {
  auto square = RealTestImage(256, 256);
  ScriptTaggedImages tagged;
  tagged.Add(square.get());
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image a = A1; image f = FFT(a, 0, 0, 64, 64); image g; g = FFT(a, 0, 0);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_FALSE(r["g"].hasObject);
  const TRect corner(0, 0, 64, 64);
  TImage expected(*square, &corner);
  expected.FFT();
  ASSERT_EQ(r["f"].width, 64);
  ASSERT_EQ(r["f"].height, 64);
  EXPECT_EQ(r["f"].pixels, std::vector<float>(expected.GetArray()->data, expected.GetArray()->data + 2 * 64 * 64));
  // A region clamped to the image that keeps no column or no row ends the
  // run, as the other regions of no pixel do (an image of no pixels ended
  // the program when shown).
  for (const char* region : {"FFT(a, 0, 300, 64, 400)", "FFT(a, 300, 0, 400, 64)", "FFT(a, 10, 10, 10, 64)"})
    ExpectScriptOutcome(region, (std::string("image a = A1; image e = ") + region + "; Show(e);").c_str(),
                        "!Error: FFT: the region holds no pixel of the image");

  const struct {
    const char* script;
    const char* message;
  } failures[] = {
      {"number n = 3; image f = FFT(n);", "Error: Argument n to FFT is not an image"},
      {"number n = 3; image f = IFFT(n);", "Error: Argument n to IFFT is not an image"},
      {"image f = Radon(A2);", "Error: Argument a2 to Radon is not a Real image"},
      {"image f = Radon1(A2, 30);", "Error: Argument a2 to Radon1 is not a Real image"},
      {"image f = IRadon(A2);", "Error: Argument a2 to IRadon is not a Real image"},
  };
  auto wave = ComplexTestImage(8, 8);
  tagged.Add(wave.get());
  for (const auto& c : failures) ExpectScriptOutcome(c.script, c.script, (std::string("!") + c.message).c_str());
  // An image variable without an image: the message box, and an image value
  // without an image.
  const ScriptRunResult empty = harness.Run("image e; image f = FFT(e); number goesOn = 1;");
  ASSERT_FALSE(empty.messages.isEmpty());
  EXPECT_EQ(empty.messages[0], "The Image e does not exist");
}

// A script's transform of an image of 4096 x 4096 pixels or more, under
// the program's own planner flags, takes the road the program takes: the
// real image's spectrum from the real-to-complex blocks, read where the
// variable's image lies, and its inverse, real again, from the
// complex-to-real blocks (each the same to the bit as the block transforms
// made here). The ramps
// x + y transform to n² (n - 1) at (0, 0) and -n² / (1 - e^(-2 pi i k / n))
// at (k, 0) and (0, k), 0 elsewhere. The variable's image keeps its
// values; one a window shows is transformed the same.
TEST(ScriptFourierBuiltins, LargeImagesTakeTheBlockTransforms) {
  const int n = 4096;
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image a = ExprSize(4096, 4096, icol + irow); image f = FFT(a); image b = IFFT(f);\n"
      "number corner = b[0, 0]; number far = b[4095, 4095]; number middle = b[1000, 37];\n"
      "number kept = a[1000, 37]; ShowImage(a); image s = FFT(a); number same = max(modulus(s - f));\n");
  ASSERT_TRUE(r.ok && r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  const double size = n;
  const std::complex<double> oneStep = -size * size / (1.0 - std::polar(1.0, -2.0 * M_PI / size));
  const double scale = size * size * (size - 1.0);
  EXPECT_LT(std::abs(At(r["f"], 0, 0) - scale), 1e-6 * scale);
  EXPECT_LT(std::abs(At(r["f"], 1, 0) - oneStep), 1e-6 * scale);
  EXPECT_LT(std::abs(At(r["f"], 0, 1) - oneStep), 1e-6 * scale);
  EXPECT_LT(std::abs(At(r["f"], 5, 9)), 1e-6 * scale);
  EXPECT_NEAR(r["corner"].re, 0.0f, 1e-2);
  EXPECT_NEAR(r["far"].re, 8190.0f, 1e-2);
  EXPECT_NEAR(r["middle"].re, 1037.0f, 1e-2);
  EXPECT_EQ(r["kept"].re, 1037.0f);
  EXPECT_EQ(r["same"].re, 0.0f);

  std::vector<float> ramp(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) ramp[size_t(y) * n + x] = float(x + y);
  std::vector<float> spectrum(2 * ramp.size());
  const RealBlockFFT2D<float> forward(n, n);
  ASSERT_TRUE(forward.IsValid());
  forward.Run(ramp.data(), spectrum.data());
  EXPECT_TRUE(r["f"].pixels == spectrum) << "the spectrum was not made by the real blocks";
  const RealInverseBlockFFT2D<float> backward(n, n);
  ASSERT_TRUE(backward.IsValid());
  std::vector<float> back(ramp.size());
  backward.Run(spectrum.data(), back.data(), float(1.0 / (size * size)));
  EXPECT_TRUE(r["b"].pixels == back) << "the inverse was not made by the complex-to-real blocks";
}

// A transform that cannot be planned (planner flags that take plans from
// the wisdom alone, at a size no wisdom holds) says so in its one box, and
// the run ends there, on every road: an unshown variable's image read where
// it lies, a shown image's copy, a region, the inverse. No image stands in
// for the transform.
TEST(ScriptFourierBuiltins, ATransformWithoutAPlanEndsTheRunWithItsBox) {
  const unsigned flags = FFTWPlannerFlags();
  SetFFTWPlannerFlags(FFTW_MEASURE | FFTW_WISDOM_ONLY);
  const std::string image = "image s = ExprSize(1999, 1013, icol * irow); ";
  const struct {
    const char* road;
    std::string script;
    const char* message;
  } roads[] = {
      {"unshown", image + "image g = FFT(s); number after = 1;", "1999 x 1013"},
      {"shown", image + "ShowImage(s); image g = FFT(s); number after = 1;", "1999 x 1013"},
      {"region", image + "image g = FFT(s, 0, 0, 1011, 1997); number after = 1;", "1997 x 1011"},
      {"inverse", image + "image g = IFFT(s); number after = 1;", "1999 x 1013"},
  };
  std::vector<ScriptRunResult> results;
  for (const auto& road : roads) results.push_back(ScriptHarness().Run(road.script));
  SetFFTWPlannerFlags(flags);
  for (size_t i = 0; i < results.size(); ++i) {
    const ScriptRunResult& r = results[i];
    EXPECT_FALSE(r.ok) << roads[i].road;
    EXPECT_TRUE(r.variables.empty()) << roads[i].road;
    EXPECT_EQ(r.messages, QStringList{QStringLiteral("FFTW could not make a plan for a %1 Fourier transform")
                                          .arg(QLatin1String(roads[i].message))})
        << roads[i].road << ": " << r.messages.join(" | ").toStdString();
  }
}

TEST(ScriptRadonBuiltins, RadonOfADiscAgreesWithScikitImageAndIRadonKeepsItsSizeRule) {
  // The two-disc phantom of the image tests' fixture.
  std::vector<float> pixels(64 * 64, 0.0f);
  for (int j = 0; j < 64; ++j)
    for (int k = 0; k < 64; ++k) {
      float v = 0.0f;
      if ((k - 31.5) * (k - 31.5) + (j - 31.5) * (j - 31.5) <= 256.0) v += 1.0f;
      if ((k - 48) * (k - 48) + (j - 16) * (j - 16) <= 36) v += 2.0f;
      pixels[size_t(j) * 64 + k] = v;
    }
  TImage phantom(64, 64, pixels.data(), 90.0f, FloatData);
  TImage tall(180, 362, nullptr, 90.0f, FloatData);
  ScriptTaggedImages tagged;
  tagged.Add(&phantom);
  tagged.Add(&tall);
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image s = Radon(A1, 36); image one = Radon1(A1, 90);\n"
      "image r = IRadon(A2); image big = IRadon(A2, 1024); image small = IRadon(A2, 100);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["r"].width, 256);
  EXPECT_EQ(r["r"].height, 256);
  EXPECT_EQ(r["big"].width, 256);
  EXPECT_EQ(r["small"].width, 100);
  EXPECT_EQ(r["one"].height, 1);

  QFile file(SourceTreePath(QStringLiteral("tests/image/fixtures/radon_disc_reference.txt")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  QString line;
  do line = in.readLine();
  while (line.startsWith('#'));
  const int angles = line.split(' ')[0].toInt(), bins = line.split(' ')[1].toInt();
  std::vector<double> reference;
  while (!in.atEnd())
    for (const QString& value : in.readLine().split(' ', Qt::SkipEmptyParts)) reference.push_back(value.toDouble());
  const ScriptValueRecord& s = r["s"];
  ASSERT_EQ(s.width, angles);
  ASSERT_EQ(s.height, bins);
  // The RMS bound of the image tests' comparison with the same reference.
  double sum = 0.0;
  for (size_t i = 0; i < reference.size(); ++i) sum += (s.pixels[i] - reference[i]) * (s.pixels[i] - reference[i]);
  EXPECT_LT(std::sqrt(sum / double(reference.size())), 1.0);
}

class ScriptSinogramBuiltins : public ::testing::Test {
protected:
  void Write(const char* name, const QByteArray& text) {
    QFile file(folder.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  TemporaryScriptFolder folder;
};

TEST_F(ScriptSinogramBuiltins, FilesReadByBareNameAndBackProjectedAtTheirSizes) {
  QByteArray text = "3 8 1\n";
  for (int n = 0; n < 8; ++n) text += QByteArray::number(n) + " " + QByteArray::number(2 * n) + " 1.5e1\n";
  Write("s.txt", text);
  TImage sinogram(30, 100, nullptr, 90.0f, FloatData);
  *sinogram.GetArray() = 1.0f;
  ScriptTaggedImages tagged;
  tagged.Add(&sinogram);
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image s = Sinogram(\"s.txt\"); image b = BackProject(\"s.txt\"); image c = BackProject(\"s.txt\", 64, 16, 32);\n"
      "image d = BackProject(A1); image e = BackProject(A1, 40); image f = FilterSinogram(A1, 1);\n"
      "image none; none = Sinogram(5);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(r["s"].width, 3);
  ASSERT_EQ(r["s"].height, 8);
  // Column 0 holds the file's last projection.
  EXPECT_EQ(r["s"].pixels[3 * 5], 15.0f);
  EXPECT_EQ(r["s"].pixels[3 * 5 + 2], 5.0f);
  EXPECT_EQ(r["b"].width, 512);
  EXPECT_EQ(r["b"].height, 512);
  EXPECT_EQ(r["c"].width, 64);
  EXPECT_EQ(r["d"].width, 71);
  EXPECT_EQ(r["e"].width, 40);
  std::unique_ptr<TImage> filtered(FilterSinogram(&sinogram, 1));
  EXPECT_EQ(r["f"].pixels, std::vector<float>(filtered->GetArray()->data, filtered->GetArray()->data + 3000));
  EXPECT_FALSE(r["none"].hasObject);
}

TEST_F(ScriptSinogramBuiltins, DamagedAndMissingFilesEndTheRunWithTheirReason) {
  Write("bad.txt", "2 2 1\n1 2 x 4\n");
  Write("huge.txt", "1000000000 1000000000 1\n1 2\n");
  const std::string bad = folder.filePath("bad.txt").toStdString(), huge = folder.filePath("huge.txt").toStdString();
  ExpectScriptOutcome("a word", "image s = Sinogram(\"bad.txt\");",
                      ("!Error: Error reading sinogram file " + bad + ": value 3 \"x\" is not a number").c_str());
  ExpectScriptOutcome("a huge header", "image s = BackProject(\"huge.txt\");",
                      ("!Error: Error reading sinogram file " + huge).c_str());
  ScriptHarness harness;
  // A missing file is one error, which names the file.
  ExpectScriptOutcome("a missing file", "image s = Sinogram(\"none.txt\");",
                      "!Error: The file none.txt was not found in line 1 ");
  ExpectScriptOutcome("a missing file back-projected", "number a = 1;\nimage s = BackProject(\"none.txt\");",
                      "!Error: The file none.txt was not found in line 2 ");
  ExpectScriptOutcome("a size of 0", "image s = BackProject(\"bad.txt\", 0);",
                      "!Error: The size of a back-projection must be at least 1");
  // Without a dialog (or with a cancel) Sinogram() gives no value.
  ExpectScriptOutcome("no dialog", "image s; s = Sinogram(); number ok = 1;", "ok=1");
}

}  // namespace scriptTransformBuiltinsTest
