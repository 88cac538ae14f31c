// The image builtins run headless: creating images, vectors and matrices,
// statistics, pixel and table access, sizes, calibration, display settings
// and geometric transforms, against numpy where numbers are computed
// (make_image_builtin_references.py), and the messages of bad input.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/numeric/Rectangles.h"
#include "image/TImage.h"
#include "script/builtins/ImageStatistics.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/TestPaths.h"

namespace scriptImageBuiltinsTest {

struct ScriptCase {
  const char* what;
  const char* script;
  // Variables ("name=text", elements as "name[]=a,b") or "!message".
  const char* expected;
};

std::map<std::string, std::vector<double>> References() {
  return ReadReferenceFile("tests/script/image_builtin_references.txt");
}

// "image name(w, h); name[x, y] = v; ..." for the pixels, row by row.
std::string ImageScript(const char* name, int width, int height, const std::vector<double>& pixels) {
  std::ostringstream s;
  s.precision(9);
  s << "image " << name << "(" << width << ", " << height << ");\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s << name << "[" << x << ", " << y << "] = " << pixels[size_t(y * width + x)] << ";\n";
  return s.str();
}

double Number(const ScriptRunResult& r, const char* name) { return std::stod(r[name].text); }

ScriptRunResult RunClean(const std::string& script) {
  ScriptHarness harness;
  ScriptRunResult r = harness.Run(script);
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_TRUE(r.ended);
  return r;
}

const ScriptCase kCreationCases[] = {
    {"a titled image", "image a = CreateImage(\"A\", 64, 32); number w = GetWidth(a); number h = GetHeight(a);"
                       " string n = GetName(a);",
     "w=64;h=32;n=A"},
    {"the titled form with one number gives no value", "image a = NewImage(\"A\", 16);", "a="},
    {"a fourth argument is ignored", "image a = CreateImage(16, 16, 1, 2); number p = a[3, 3];", "p=1"},
    {"the titled expression fills the named image", "image a = CreateFloatImage(\"B\", 16, 16, 5); number p = a[15, 15];"
                                                    " string n = GetName(a);",
     "p=5;n=B"},
    {"a complex image", "compleximage c = CreateComplexImage(\"W\", 8, 4); number w = GetWidth(c); string n = GetName(c);",
     "w=8;n=W"},
    {"RealImage with 4 bytes", "image a = RealImage(\"R\", 4, 10, 6); number h = GetHeight(a);", "h=6"},
    {"RealImage with 2 bytes", "image a = RealImage(\"R\", 2, 10, 10);", "!Error: Quorin only supports real images of 4 bytes"},
    {"RealImage with two arguments", "image a = RealImage(10, 10);",
     "!Error: Wrong number of arguments to RealImage(string,number,number,number)"},
    {"RealImage with a number for its title", "image a = RealImage(3, 4, 10, 10);", "!Error: The title arg of RealImage"},
    {"CreateComplexImage with a number for its title", "compleximage c = CreateComplexImage(3, 4, 10);",
     "!Error: The title arg of CreateComplexImage"},
    {"CreateComplexImage with a string size", "compleximage c = CreateComplexImage(\"x\", 4);",
     "!Error: The dimensions must be numbers"},
    {"CreateImage with an image size", "image b(2, 2); image a = CreateImage(b, 2);",
     "!Error: Wrong type of arguments to createImage/newimage"},
    {"Grid with a zero spacing", "image g = Grid(32, 32, 0);", "!Error: The spacings of Grid must be positive"},
    {"Grid with too few arguments", "image g = Grid(32);", "!Error: Wrong number of arguments to Grid("},
    {"Gaussian with two arguments gives no value", "image g = Gaussian(64, 64);", "g="},
    {"Spiral without arguments", "image s = Spiral();", "!Error: Wrong number of arguments to Spiral(number radius)"},
    {"Spiral of a string", "image s = Spiral(\"r\");", "!Error: The radius must be a number"},
    {"Spiral of the pixels above a threshold", "image m(11, 11); m[5, 5] = 1; m[6, 5] = 0.2; image s = Spiral(3, m, 0.5);"
                                                " number w = GetWidth(s); number x = s[0, 0];",
     "w=1;x=0"},
    {"Spiral of a radius that would take minutes", "image s = Spiral(100000);",
     "!Error: The radius of Spiral can be at most 512"},
    {"Extract beyond the right edge", "image a(64, 64); image e = Extract(a, 60, 32, 20, 20);",
     "!Error: Extract: Extraction region is not within the bounds of the image"},
    {"Extract beyond the bottom edge", "image a(64, 64); image e = Extract(a, 32, 60, 20, 20);",
     "!Error: Extract: Extraction region is not within the bounds of the image"},
    {"Extract of a complex image", "compleximage a(64, 64); image e = Extract(a, 32, 32, 20, 20);",
     "!Error: Extract: First argument must be a source image"},
    {"Pad of an image variable without an image", "image a; image p = Pad(a, 128, 128);",
     "!Error: The Image a to Pad does not exist"},
    {"Pad of a string", "image p = Pad(\"a\", 128, 128);", "!Error: Argument arg to Pad is not an image"},
    {"Repeat", "image a(3, 2, 7); image r = Repeat(a, 2, 3); number w = GetWidth(r); number h = GetHeight(r);"
               " number p = r[5, 5];",
     "w=6;h=6;p=7"},
    {"Invert of an image", "image a(2, 2, 3); image b = Invert(a); number p = b[1, 1];", "p=-3"},
    {"Invert of a complex matrix", "complexmatrix m(2, 2); matrix r = Invert(m);", "!Error: Argument m to invert is not an image"},
    {"createVector", "vector v = createVector(4); number n = v.size();", "n=4"},
    {"createVector of a string", "vector v = createVector(\"4\");", "!Error: The dimensions must be a number"},
    {"createMatrix", "matrix m = createMatrix(2, 5); number r = m.rows(); number c = m.cols();", "r=2;c=5"},
    {"createMatrix with one argument", "matrix m = createMatrix(2);",
     "!Error: Wrong number of arguments to Matrix(int rows, int cols)"},
    {"SolveAXequalB with a short b", "matrix a(4, 2); a.set(0, 0, 1); vector b(3); vector x = SolveAXequalB(a, b);",
     "!Error: The Vector b has 3 entries, fewer than the 4 rows of the Matrix A"},
    {"SolveAXequalB with a matrix for b", "matrix a(2, 2); matrix b(2, 2); vector x = SolveAXequalB(a, b);",
     "!Error: The arguments of SolveAXequalB"},
};

TEST(ScriptImageCreation, CasesAndRefusals) {
  for (const ScriptCase& c : kCreationCases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

TEST(ScriptImageCreation, CreateImageShapesItsExpressionAfterTheNewImage) {
  const ScriptRunResult r = RunClean("image a = CreateImage(64, 64, irow); image z = NewImage(256, 256);"
                                     "image b(8, 8); b = 0 * GetWidth(CreateImage(3, 5, icol)) + irow; image c = CreateImage(3, 5, icol);");
  ASSERT_EQ(r["a"].width, 64);
  for (int y = 0; y < 64; y += 21) EXPECT_EQ(r["a"].pixels[size_t(y * 64 + 7)], float(y));
  EXPECT_EQ(r["z"].width, 256);
  float sum = 0.0f;
  for (float v : r["z"].pixels) sum += std::fabs(v);
  EXPECT_EQ(sum, 0.0f);
  // After the call the implicit images follow the assignment's target again.
  ASSERT_EQ(r["b"].width, 8);
  EXPECT_EQ(r["b"].pixels[size_t(7 * 8 + 1)], 7.0f);
  ASSERT_EQ(r["c"].width, 3);
  ASSERT_EQ(r["c"].height, 5);
  EXPECT_EQ(r["c"].pixels[size_t(4 * 3 + 2)], 2.0f);
}

TEST(ScriptImageCreation, TestPatterns) {
  const ScriptRunResult r = RunClean(
      "image g8 = Grid(8, 8); image g = Grid(32, 32); image ga = Gaussian(64, 64, 4); image lo = Lorentzian(64, 64, 1);"
      "image s = Spiral(5);");
  float sum8 = 0.0f;
  for (float v : r["g8"].pixels) sum8 += v;
  EXPECT_EQ(sum8, 0.0f);
  std::vector<int> ones;
  for (size_t i = 0; i < r["g"].pixels.size(); ++i)
    if (r["g"].pixels[i] == 1.0f) ones.push_back(int(i));
  EXPECT_EQ(ones, (std::vector<int>{8 * 32 + 8, 8 * 32 + 24, 24 * 32 + 8, 24 * 32 + 24}));
  const std::vector<float>& ga = r["ga"].pixels;
  EXPECT_EQ(ga[32 * 64 + 32], 1.0f);
  EXPECT_NEAR(ga[32 * 64 + 36], std::exp(-1.0f), 1e-6);
  // Cut at five sigma: 20 pixels away still counts, 21 does not.
  EXPECT_GT(ga[32 * 64 + 52], 0.0f);
  EXPECT_EQ(ga[32 * 64 + 53], 0.0f);
  EXPECT_EQ(ga[(32 + 15) * 64 + 32 + 14], 0.0f);
  const std::vector<float>& lo = r["lo"].pixels;
  EXPECT_EQ(lo[32 * 64 + 32], 1.0f);
  EXPECT_NEAR(lo[32 * 64 + 33], std::pow(2.0, -1.5), 1e-7);
  EXPECT_NEAR(lo[31 * 64 + 32], std::pow(2.0, -1.5), 1e-7);
  // Spiral: row 0 the x offsets, row 1 the y offsets, from (0, 0) outwards.
  ASSERT_EQ(r["s"].height, 2);
  EXPECT_GT(r["s"].width, 20);
  EXPECT_EQ(r["s"].pixels[0], 0.0f);
  EXPECT_EQ(r["s"].pixels[size_t(r["s"].width)], 0.0f);
  EXPECT_EQ(r["s"].imageName, "Spiral");
}

TEST(ScriptImageCreation, ExtractPadInvertAndSolve) {
  const std::map<std::string, std::vector<double>> refs = References();
  ASSERT_FALSE(refs.empty());
  std::ostringstream solve;
  solve.precision(9);
  const std::vector<double>& a = refs.at("solve_a");
  const std::vector<double>& b = refs.at("solve_b");
  solve << "matrix m(6, 3); vector b(6);\n";
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 3; ++j) solve << "m.set(" << i << ", " << j << ", " << a[size_t(i * 3 + j)] << ");";
    solve << "b.set(" << i << ", " << b[size_t(i)] << ");\n";
  }
  solve << "vector x = SolveAXequalB(m, b); number x0 = x.at(0); number x1 = x.at(1); number x2 = x.at(2);\n";
  const ScriptRunResult r = RunClean(
      "image a = CreateImage(64, 64, icol + 100 * irow); image e = Extract(a, 10, 10, 20, 20);"
      "image p = Pad(a, 128, 128);"
      "matrix k(3, 3); k.set(0, 0, 2); k.set(0, 1, 1); k.set(1, 1, 3); k.set(1, 2, -1); k.set(2, 0, 1); k.set(2, 2, 4);"
      "matrix i = Invert(k); matrix id = i * k; number d00 = id.at(0, 0); number d01 = id.at(0, 1);"
      " number d22 = id.at(2, 2); number d21 = id.at(2, 1);\n" +
      solve.str());
  ASSERT_EQ(r["e"].width, 20);
  ASSERT_EQ(r["e"].height, 20);
  EXPECT_EQ(r["e"].pixels[0], 0.0f);
  EXPECT_EQ(r["e"].pixels[size_t(19 * 20 + 19)], 19.0f + 1900.0f);
  ASSERT_EQ(r["p"].width, 128);
  EXPECT_EQ(r["p"].pixels[size_t(31 * 128 + 31)], 0.0f);
  EXPECT_EQ(r["p"].pixels[size_t(32 * 128 + 32)], 0.0f + 0.0f);
  EXPECT_EQ(r["p"].pixels[size_t((32 + 5) * 128 + 32 + 7)], 507.0f);
  EXPECT_EQ(r["p"].pixels[size_t(96 * 128 + 96)], 0.0f);
  EXPECT_NEAR(Number(r, "d00"), 1.0, 1e-5);
  EXPECT_NEAR(Number(r, "d22"), 1.0, 1e-5);
  EXPECT_NEAR(Number(r, "d01"), 0.0, 1e-5);
  EXPECT_NEAR(Number(r, "d21"), 0.0, 1e-5);
  const std::vector<double>& x = refs.at("solve_x");
  EXPECT_NEAR(Number(r, "x0"), x[0], 1e-4);
  EXPECT_NEAR(Number(r, "x1"), x[1], 1e-4);
  EXPECT_NEAR(Number(r, "x2"), x[2], 1e-4);
}

TEST(ScriptImageStatistics, AgainstNumpy) {
  const std::map<std::string, std::vector<double>> refs = References();
  ASSERT_FALSE(refs.empty());
  const std::vector<double>& s = refs.at("stats");
  const ScriptRunResult r = RunClean(
      ImageScript("a", 8, 5, refs.at("stats_pixels")) +
      "number x = -1; number y = -1; number mn = Min(a, x, y); number px = -1; number py = -1; number mx = Max(a, px, py);"
      "number m1 = Min(a); number m2 = Max(a); number mean = Mean(a); number sd = Sigma(a); number st = Stdv(a);"
      "number v = Variance(a); number rms = RMS(a); number sum = Sum(a); number med = Median(a);"
      "number medz = Median(a, 1); number vl = VectorLength(a);"
      "number rm = Mean(a, 1, 2, 4, 6); number rs = Sigma(a, 1, 2, 4, 6); number rmin = Min(a, 1, 2, 4, 6);"
      "number rmax = Max(a, 1, 2, 4, 6); number whole = Mean(a, 0, 0, 5, 8);");
  EXPECT_NEAR(Number(r, "mn"), s[0], 1e-5);
  EXPECT_EQ(Number(r, "x"), s[1]);
  EXPECT_EQ(Number(r, "y"), s[2]);
  EXPECT_NEAR(Number(r, "mx"), s[3], 1e-5);
  EXPECT_EQ(Number(r, "px"), s[4]);
  EXPECT_EQ(Number(r, "py"), s[5]);
  EXPECT_NEAR(Number(r, "m1"), s[0], 1e-5);
  EXPECT_NEAR(Number(r, "m2"), s[3], 1e-5);
  EXPECT_NEAR(Number(r, "mean"), s[6], 1e-5);
  EXPECT_NEAR(Number(r, "sd"), s[7], 1e-4);
  EXPECT_NEAR(Number(r, "st"), s[7], 1e-4);
  EXPECT_NEAR(Number(r, "v"), s[8], 1e-4);
  EXPECT_NEAR(Number(r, "rms"), s[9], 1e-5);
  EXPECT_NEAR(Number(r, "sum"), s[10], 1e-4);
  EXPECT_NEAR(Number(r, "med"), s[11], 1e-5);
  // Zeros are skipped only from the start of the sorted pixels: with negative
  // pixels nothing is skipped.
  EXPECT_NEAR(Number(r, "medz"), s[11], 1e-5);
  EXPECT_NEAR(Number(r, "vl"), s[9] * std::sqrt(40.0), 1e-4);
  const std::vector<double>& g = refs.at("stats_region");
  EXPECT_NEAR(Number(r, "rm"), g[0], 1e-5);
  EXPECT_NEAR(Number(r, "rs"), g[1], 1e-4);
  EXPECT_NEAR(Number(r, "rmin"), g[2], 1e-5);
  EXPECT_NEAR(Number(r, "rmax"), g[3], 1e-5);
  EXPECT_NEAR(Number(r, "whole"), s[6], 1e-5);
}

const ScriptCase kStatisticsCases[] = {
    {"two and three numbers",
     "number a = Min(3, 5); number b = Max(3, 5); number c = Min(2, 2); number d = Min(4, 1, 1); number e = Max(2, 7, 4);"
     " number f = Min(5, 8, 9); number g = Minimum(4, 2, 9); number h = Maximum(4, 2, 9);",
     "a=3;b=5;c=2;d=1;e=7;f=5;g=2;h=9"},
    {"Min of a number and a string gives no value: a keeps its own", "number a = 7; a = Min(3, \"s\");", "a=7"},
    {"four arguments give no value: a keeps its own", "image i(2, 2); number a = 7; a = Min(i, 1, 2, 3);", "a=7"},
    {"Minimum of one number gives no value: a keeps its own", "number a = 7; a = Minimum(1);", "a=7"},
    {"medians of numbers", "number a = Median(3, 1, 2); number b = Median(4, 1, 3, 2);", "a=2;b=2.5000"},
    {"medians skipping zeros",
     "image i(5, 1); i[2, 0] = 1; i[3, 0] = 2; i[4, 0] = 3; number a = Median(i, 1); number b = Median(i);"
     " image j(4, 1); j[0, 0] = -1; j[3, 0] = 5; number c = Median(j, 1); image z(3, 3); number d = Median(z, 1);",
     "a=2;b=1;c=0;d=0"},
    {"complex Min and Max take each part on its own",
     "compleximage c(2, 1); cmplx p(1, 5); cmplx q(3, -2); SetPixel(c, 0, 0, p); SetPixel(c, 1, 0, q); cmplx lo = Min(c);"
     " cmplx hi = Max(c);",
     "lo=1, -2;hi=3, 5"},
    {"Sum records the mean, Variance the deviation",
     "image i(2, 2, 1.5); number s = Sum(i); image j(2, 1); j[0, 0] = -2; j[1, 0] = 2; number v = Variance(j);",
     "s=6;v=4"},
    {"pixel-wise Min of two images", "image a(2, 1); a[0, 0] = 4; image b(2, 1, 1); image m = Min(a, b); number p = m[0, 0];"
                                     " number q = m[1, 0];",
     "p=1;q=0"},
    {"Max of two images where one has none", "image a(2, 1); image b; image m = Max(a, b);", "!Image b does not exist"},
    {"positions into expressions", "image a(2, 2); number m = Min(a, 1 + 1, 2);",
     "!Error: Argument arg to Min must be a variable"},
    {"Median of a string", "number m = Median(\"x\");", "!Error: Argument arg to Median is not an image or a number"},
    {"Mean of a vector", "vector v(3); number m = Mean(v);", "!Error: Argument v to Mean is not an image"},
    {"Median without an image gives no value: m keeps its own", "image a; number m = 5; m = Median(a);", "m=5"},
    {"Variance without an image gives no value: m and n keep their own", "image a; number m = 5; m = Variance(a); number n = 5; n = VectorLength(a);", "m=5;n=5"},
    {"Min of a missing image", "image a; number m = Min(a);", "!The Image a does not exist"},
    {"a rectangle is its pixels on a size whose fractions round down (numpy a[2:10, 3:20])",
     "image a = ExprSize(37, 23, icol + 100 * irow); number lo = Min(a, 2, 3, 10, 20);"
     " number hi = Max(a, 2, 3, 10, 20); number m = Mean(a, 2, 3, 10, 20);"
     " image b = ExprSize(100, 49, icol + 100 * irow); number c = Min(b, 7, 29, 21, 58); number d = Max(b, 7, 29, 21, 58);",
     "lo=203;hi=919;m=561;c=729;d=2057"},
};

TEST(ScriptImageStatistics, CasesAndRefusals) {
  for (const ScriptCase& c : kStatisticsCases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

const ScriptCase kPixelCases[] = {
    {"coordinates round halves away from zero",
     "image a = CreateImage(4, 2, icol + 10 * irow); number p = GetPixel(a, 2.5, 0); number q = GetPixel(a, -0.4, 1);",
     "p=3;q=10"},
    {"a coordinate that rounds to -1", "image a(4, 2); number p = GetPixel(a, -0.5, 0);", "!Pixel [-1,0] is not within image"},
    {"no value after the bounds message", "image a(4, 2); number p = 7; p = GetPixel(a, 4, 0);",
     "!Pixel [4,0] is not within image"},
    {"a complex pixel", "compleximage c(2, 2); cmplx z(3, 4); SetPixel(c, 1, 1, z); cmplx p = GetPixel(c, 1, 1);"
                        " number a = GetPixelAmplitude(c, 1, 1); number f = GetPixelPhase(c, 1, 1);",
     "p=3, 4;a=5;f=0.927295"},
    {"the phase of a real pixel", "image a(2, 2, -3); number f = GetPixelPhase(a, 0, 0);", "f=0"},
    {"SetPixelAmplitude and SetPixelPhase",
     "compleximage c(2, 1); cmplx z(3, 4); SetPixel(c, 0, 0, z); SetPixel(c, 1, 0, z); SetPixelAmplitude(c, 0, 0, 10);"
     " SetPixelPhase(c, 1, 0, 0); cmplx a = c[0, 0]; cmplx b = c[1, 0];",
     "a=6, 8;b=5, 0"},
    {"SetPixelAmplitude on real data", "image a(2, 2); SetPixelAmplitude(a, 0, 0, 1);", "!Error: The Image a is not Complex"},
    {"SetPixelPhase on real data", "image a(2, 2); SetPixelPhase(a, 0, 0, 1);", "!Error: The Image a is not Complex"},
    {"SetPixel writes the variable's image",
     "image a(3, 3); SetPixel(a, 1, 2, 7); number p = a[1, 2]; compleximage c(2, 2); cmplx z(1, 2); SetPixel(c, 1, 1, z);"
     " SetPixel(c, 0, 0, 5); cmplx q = c[1, 1]; cmplx r = c[0, 0];",
     "p=7;q=1, 2;r=5, 0"},
    {"SetPixel of an expression does nothing", "image a(3, 3); SetPixel(a + 1, 0, 0, 5); number p = a[0, 0];", "p=0"},
    {"the disc of a negative radius", "image a(5, 5, 2); number p = GetPixelReal(a, 2, 2, -1); number q = p == p;", "q=0"},
    {"GetPixelImag of a complex pixel", "compleximage c(3, 3); cmplx z(1, -2); SetPixel(c, 1, 1, z); number p = GetPixelImag(c, 1, 1);",
     "p=-2"},
    {"GetPixel of a string", "number p = GetPixel(\"a\", 0, 0);", "!Error: Argument arg to GetPixel is not an image"},
    {"GetTableEntry of a number", "number n = 3; number p = GetTableEntry(n, 1, 1);",
     "!Error: Argument n to GetTableEntry is not an Image/Table"},
    {"GetPixel of a missing image", "image a; number p = GetPixel(a, 0, 0);", "!The Image a does not exist"},
};

TEST(ScriptPixelAccess, CasesAndRefusals) {
  for (const ScriptCase& c : kPixelCases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

TEST(ScriptPixelAccess, DiscMeansAndReciprocalSpace) {
  const std::map<std::string, std::vector<double>> refs = References();
  ASSERT_FALSE(refs.empty());
  const ScriptRunResult r = RunClean(ImageScript("d", 9, 7, refs.at("disc_pixels")) +
                                     "number m = GetPixelReal(d, 4, 3, 1.5); number e = GetPixelReal(d, 0, 0, 2);"
                                     "number c = GetPixelReal(d, 4, 3);");
  EXPECT_NEAR(Number(r, "m"), refs.at("disc_mean")[0], 1e-4);
  EXPECT_NEAR(Number(r, "e"), refs.at("disc_edge_mean")[0], 1e-4);
  EXPECT_NEAR(Number(r, "c"), refs.at("disc_pixels")[size_t(3 * 9 + 4)], 1e-5);
}

TEST(ScriptPixelAccess, TableEntriesAndTheirMessages) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image t = CreateImage(4, 3, icol + 10 * irow); number a = GetTableEntry(t, 3, 2); number b = 7;"
      " b = GetTableEntry(t, 0, 1); SetTableEntry(t, 4, 3, 99); number c = t[3, 2];");
  ASSERT_EQ(r.messages.size(), 4) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r.messages[0], "The specified target t is not a Table");
  EXPECT_EQ(r.messages[2], "Entry [0,1] is not within the table");
  EXPECT_EQ(r["a"].text, "12");
  EXPECT_EQ(r["b"].text, "7") << "an entry outside the table gives no value: b keeps its own";
  EXPECT_EQ(r["c"].text, "99");
}

const ScriptCase kCalibrationCases[] = {
    {"SetCalibration keeps the physical size",
     "image a(512, 256); SetCalibration(a, 0.05); number c = GetCalibration(a); number dx; number dy;"
     " GetScale(a, dx, dy); AdjustSampling(a, 0.1); number w = GetWidth(a); number h = GetHeight(a);"
     " AdjustSampling(a, 0.1); number w2 = GetWidth(a);",
     "c=0.050000;dx=0.050000;dy=0.050000;w=256;h=128;w2=256"},
    {"unit strings and codes",
     "image a(4, 4); SetCalibration(a, 0.2, \"nm\"); string s = GetUnitString(a); number u = GetCalibrationUnit(a);"
     " SetCalibrationUnit(a, 6); string x = GetCalibrationUnitString(a); number u6 = GetCalibrationUnit(a);"
     " SetCalibrationUnit(a, 9); string y = GetUnitString(a);",
     "s=nm;u=0;x=eV;u6=6;y=eV"},
    {"a unit string of 15 characters",
     "image a(4, 4); SetUnitString(a, \"abcdefghijklmnopqrstuvwxyz\"); SetUnitString(a, 5); string s = GetUnitString(a);",
     "s=abcdefghijklmno"},
    {"SetScale with two values, output into int variables",
     "image a(4, 4, 3); SetScale(a, 0.1, 0.2); int dx; int dy; GetScale(a, dx, dy); number p = a[2, 2];",
     "dx=0.100000;dy=0.200000;p=3"},
    {"SetCalibration with 0", "image a(4, 4); SetCalibration(a, 0);",
     "!Error: SetCalibration: the calibration must be a positive number"},
    {"SetScale with a negative value", "image a(4, 4); SetScale(a, 0.1, -1);",
     "!Error: SetScale: the calibration must be a positive number"},
    {"AdjustSampling with a string", "image a(4, 4); AdjustSampling(a, \"x\");",
     "!Error: The calibration given to AdjustSampling is not a number"},
    {"AdjustSampling of a string", "AdjustSampling(\"text\", 0.1);",
     "!Error: Argument arg to AdjustSampling is not of type Image or Image3D"},
    {"GetCalibration of a number", "number n; number c = GetCalibration(n);",
     "!Error: Argument n to GetCalibration is not an image"},
};

TEST(ScriptCalibration, CasesAndRefusals) {
  for (const ScriptCase& c : kCalibrationCases) ExpectScriptOutcome(c.what, c.script, c.expected);
  // A refused calibration leaves the old one.
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image a(4, 4); SetCalibration(a, 0.5); SetCalibration(a, -2);");
  ASSERT_EQ(r.messages.size(), 1);
  const ScriptRunResult kept = harness.Run(
      "image a(4, 4); SetCalibration(a, 0.5); number c = GetCalibration(a);");
  EXPECT_EQ(kept["c"].text, "0.500000");
}

TEST(ScriptImageSize, SizesNamesAndUnshownWindows) {
  const ScriptRunResult r = RunClean(
      "image a = NewImage(\"probe\", 512, 256); number w; number h; GetSize(a, w, h); number ww = -1; number wh = -1;"
      " GetWindowSize(a, ww, wh); number t; number l; number b; number rr; number has = GetSelection(a, t, l, b, rr);"
      " ExpandSelection(a); image c = CreateImage(4, 6, icol); number cx; number cy; CenterOfMass(c, cx, cy);"
      " image3d v(5, 6, 7); number vw = GetWidth(v);");
  EXPECT_EQ(r["w"].text, "512");
  EXPECT_EQ(r["h"].text, "256");
  EXPECT_EQ(r["ww"].text, "-1");
  EXPECT_EQ(r["has"].text, "0");
  EXPECT_EQ(r["t"].text, "0");
  EXPECT_EQ(r["b"].text, "256");
  EXPECT_EQ(r["rr"].text, "512");
  // Column weights 0..3: (0 + 1 + 2 + 3·3) / (0 + 1 + 2 + 3) = 14 / 6.
  EXPECT_NEAR(Number(r, "cx"), 14.0 / 6.0, 1e-4);
  EXPECT_NEAR(Number(r, "cy"), 2.5, 1e-5);
  EXPECT_EQ(r["vw"].text, "5");
  for (const ScriptCase& c : std::initializer_list<ScriptCase>{
           {"GetSize of a 3-D image", "image3d v(2, 2, 2); number w; number h; GetSize(v, w, h);",
            "!Error: Argument v to GetSize is not an image"},
           {"CenterOfMass of complex data", "compleximage c(2, 2); number x; number y; CenterOfMass(c, x, y);",
            "!Error: Argument c to CenterOfMass is not an image"},
           {"SetSelection of an image that is not shown", "image a(4, 4); SetSelection(a, 0, 0, 2, 2);",
            "!SetSelection: The Image a is not displayed"},
           {"GetWidth of a string", "number w = GetWidth(\"s\");", "!Error: Argument arg to GetWidth is not an image"},
       })
    ExpectScriptOutcome(c.what, c.script, c.expected);
}

TEST(ScriptDisplaySettings, PaletteZoomLogScaleAndTypesOfHiddenImages) {
  const ScriptRunResult r = RunClean(
      "image a(8, 8); SetZoom(a, 2); number z = GetZoom(a); DisplayOnLogScale(a, 0.6); SetLimits(a, 0, 1);"
      "SetPalette(a, \"Lava\"); SetPalette(a, 1); SetPalette(a, 7); SetCLUT(a, 5); SetDisplayType(a, 1);"
      "SetDisplayType(a, \"Complex LinePlot\");");
  EXPECT_EQ(r["z"].text, "2");
  ScriptHarness harness;
  const ScriptRunResult rgb = harness.Run("image a(8, 8); SetDisplayType(a, 3);");
  EXPECT_TRUE(rgb.messages.isEmpty());
  EXPECT_EQ(rgb.log.toStdString(), "The mode RGB is currently unsupported\n");
  ExpectScriptOutcome("SetPalette of a number", "number n; SetPalette(n, 1);",
                      "!Error: Argument n to SetPalette is not an image");
}

TEST(ScriptGeometricTransforms, AgainstNumpy) {
  const std::map<std::string, std::vector<double>> refs = References();
  ASSERT_FALSE(refs.empty());
  const ScriptRunResult r = RunClean(
      ImageScript("g", 5, 3, refs.at("geometry_pixels")) + ImageScript("h", 7, 5, refs.at("bin_pixels")) +
      "image fh = FlipHorizontal(g); image fv = FlipVertical(g); image rl = RotateLeft(g); image rr = RotateRight(g);"
      "image b = BinImage(h, 2); image r0 = Rotate(g, 0);");
  const auto expectPixels = [&](const char* name, const char* ref, int width, int height) {
    ASSERT_EQ(r[name].width, width) << name;
    ASSERT_EQ(r[name].height, height) << name;
    const std::vector<double>& v = refs.at(ref);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(r[name].pixels[i], v[i], 1e-5) << name << " " << i;
  };
  expectPixels("fh", "fliph", 5, 3);
  expectPixels("fv", "flipv", 5, 3);
  expectPixels("rl", "rotl", 3, 5);
  expectPixels("rr", "rotr", 3, 5);
  expectPixels("b", "bin2", 3, 2);
  expectPixels("r0", "geometry_pixels", 5, 3);
  // The source stays as it was.
  expectPixels("g", "geometry_pixels", 5, 3);
  // Rotate into a variable replaces its image.
  const ScriptRunResult into = RunClean("image g(50, 30, 1); image r(2, 2); Rotate(g, 90, r);");
  EXPECT_LT(std::abs(into["r"].width - 30), 3);
  EXPECT_LT(std::abs(into["r"].height - 50), 3);
  ExpectScriptOutcome("Rotate into a number", "image g(5, 3); Rotate(g, 30, 5);",
                      "!Error: Third argument arg to Rotate is not an image");
}

TEST(ScriptGeometricTransforms, SizesAndPhasePlate) {
  const ScriptRunResult r = RunClean(
      "image a(513, 257, 1); image b = BinImage(a, 2); image s(512, 512); image s1 = Scale(s, 50, 60);"
      "image s2 = Scale(s, 50, 50); image w(512, 256); SetCalibration(w, 0.1); ReSize(w, 256, 256);"
      " number cx = GetCalibration(w); number cy; number cxx; GetScale(w, cxx, cy);"
      "image o(256, 1, 2); image o2 = OverSample(o, 2); image p = PhasePlate(256, 256);"
      " number pw = 1; pw = PhasePlate(256);");
  EXPECT_EQ(r["b"].width, 256);
  EXPECT_EQ(r["b"].height, 128);
  EXPECT_EQ(r["b"].pixels[0], 4.0f);
  EXPECT_EQ(r["s1"].width, 256);
  EXPECT_EQ(r["s1"].height, 307);
  EXPECT_EQ(r["s2"].width, 256);
  EXPECT_EQ(r["s2"].height, 256);
  EXPECT_EQ(r["w"].width, 256);
  EXPECT_NEAR(Number(r, "cx"), 0.2, 1e-6);
  EXPECT_NEAR(Number(r, "cy"), 0.1, 1e-6);
  EXPECT_EQ(r["o2"].width, 512);
  EXPECT_EQ(r["o2"].height, 1);
  EXPECT_NEAR(r["o2"].pixels[7], 2.0f, 1e-4);
  EXPECT_EQ(r["pw"].text, "1") << "PhasePlate without a microscope gives no value: pw keeps its own";
  const ScriptValueRecord& p = r["p"];
  ASSERT_TRUE(p.complex);
  ASSERT_EQ(p.width, 256);
  ASSERT_EQ(p.height, 256);
  // Three arms block from the centre outwards: along +h (arm at 0 degrees)
  // a pixel far from the centre is blocked, one between the arms passes.
  const auto at = [&](int x, int y) { return std::hypot(p.pixels[size_t(2 * (y * 256 + x))], p.pixels[size_t(2 * (y * 256 + x) + 1)]); };
  EXPECT_NEAR(at(128 + 100, 128), 0.0, 1e-6);
  EXPECT_NEAR(at(128 - 100, 128 + 3), 1.0, 1e-6);
  int blocked = 0;
  for (int k = 0; k < 360; ++k) {
    const double a = k * M_PI / 180.0;
    if (at(128 + int(std::lround(90 * std::cos(a))), 128 - int(std::lround(90 * std::sin(a)))) < 0.5) ++blocked;
  }
  EXPECT_GT(blocked, 3);
  EXPECT_LT(blocked, 60);
}

// Every builtin here with a string, a vector and an empty image in its image
// argument ends in order: a message, and no crash under the sanitizers.
TEST(ScriptImageBuiltins, BadImageArgumentsEndInOrder) {
  const char* calls[] = {
      "Pad(%s, 8, 8)", "Extract(%s, 2, 2, 2, 2)", "Repeat(%s, 2, 2)", "Invert(%s)", "Min(%s)", "Max(%s, 0, 0, 1, 1)",
      "Median(%s)", "Mean(%s)", "Sigma(%s)", "Sum(%s)", "Variance(%s)", "VectorLength(%s)", "RMS(%s)",
      "GetPixel(%s, 0, 0)", "SetPixel(%s, 0, 0, 1)", "GetPixelAmplitude(%s, 0, 0)", "SetPixelAmplitude(%s, 0, 0, 1)",
      "GetPixelPhase(%s, 0, 0)", "SetPixelPhase(%s, 0, 0, 1)", "GetPixelReal(%s, 0, 0, 1)", "GetPixelImag(%s, 0, 0)",
      "GetTableEntry(%s, 1, 1)", "SetTableEntry(%s, 1, 1, 2)", "GetSize(%s, w, h)", "GetWidth(%s)", "GetHeight(%s)",
      "GetName(%s)", "GetWindowSize(%s, w, h)", "SetWindowSize(%s, 9, 9)", "GetWindowPosition(%s, w, h)",
      "SetWindowPosition(%s, 9, 9)", "GetSelection(%s, w, h, w, h)", "SetSelection(%s, 0, 0, 1, 1)",
      "ExpandSelection(%s)", "CenterOfMass(%s, w, h)", "GetUnitString(%s)", "SetUnitString(%s, \"u\")",
      "GetScale(%s)", "GetCalibration(%s, w, h)", "GetCalibrationUnit(%s)", "SetCalibration(%s, 1)",
      "SetScale(%s, 1)", "SetCalibrationUnit(%s, 1)", "AdjustSampling(%s, 1)", "SetDisplayType(%s, 4)",
      "SetLimits(%s, 0, 1)", "SetZoom(%s, 2)", "GetZoom(%s)", "DisplayOnLogScale(%s, 1)", "SetPalette(%s, 1)",
      "SetCLUT(%s, %s)", "FlipHorizontal(%s)", "FlipVertical(%s)", "RotateLeft(%s)", "RotateRight(%s)",
      "Rotate(%s, 10)", "Rotate(%s, 10, %s)", "BinImage(%s, 2)", "Scale(%s, 50, 50)", "ReSize(%s, 4, 4)",
      "OverSample(%s, 2)",
  };
  const char* values[] = {"\"text\"", "v", "e"};
  for (const char* call : calls)
    for (const char* value : values) {
      char text[256];
      std::snprintf(text, sizeof text, call, value, value);
      const std::string script = std::string("number w; number h; vector v(3); image e; image r = e;\n") + text +
                                 ";\nnumber done = 1;";
      ScriptHarness harness;
      harness.SetStatementBudget(1000);
      const ScriptRunResult result = harness.Run(script);
      // Either refused with a message, or passed over with the run going on.
      EXPECT_TRUE(!result.messages.isEmpty() || result.Has("done")) << text;
      for (const QString& m : result.messages) EXPECT_FALSE(m.isEmpty()) << text;
    }
}


// The rectangle minimum and maximum other code calls: pixel rectangles as
// fractions of the image, the cached statistics as they are.
TEST(ScriptImageStatistics, MinimumAndMaximumInARectangle) {
  std::vector<float> pixels(8 * 5);
  for (int i = 0; i < 40; ++i) pixels[size_t(i)] = float((i * 7) % 40) - 20.0f;
  TImage image(8, 5, pixels.data(), 90.0f, FloatData);
  TRect r(2, 1, 6, 4);  // columns 2..5, rows 1..3
  float lo = 1e9f, hi = -1e9f;
  for (int y = 1; y < 4; ++y)
    for (int x = 2; x < 6; ++x) {
      lo = std::min(lo, pixels[size_t(y * 8 + x)]);
      hi = std::max(hi, pixels[size_t(y * 8 + x)]);
    }
  EXPECT_EQ(ImageMinInRect(&image, &r), lo);
  EXPECT_EQ(ImageMaxInRect(&image, &r), hi);
  EXPECT_EQ(ImageMinInRect(&image, nullptr), -20.0f);
  EXPECT_EQ(ImageMaxInRect(&image, nullptr), 19.0f);
}

}  // namespace scriptImageBuiltinsTest
