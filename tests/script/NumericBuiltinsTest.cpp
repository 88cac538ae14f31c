// The numeric builtins as scripts call them: special functions against
// scipy, element-wise maths, complex parts, clamps, trigonometry, the scalar
// and complex functions, random numbers, random images and displacements,
// and their failures.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <vector>

#include "core/numeric/RandomDeviates.h"
#include "script/values/Tokens.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/TestPaths.h"

namespace numericBuiltinsTest {

constexpr double kPi = 3.14159265358979323846;

ScriptRunResult RunScript(const std::string& script) {
  ScriptHarness harness;
  return harness.Run(script);
}

// An expected number (or complex number) of a variable.
struct Expected {
  const char* name;
  double re;
  double im = 0.0;
};

struct NumberCase {
  const char* what;
  const char* script;
  std::vector<Expected> values;
};

bool Close(double got, double want) {
  if (std::isnan(want)) return std::isnan(got);
  if (std::isinf(want)) return got == want;
  return std::fabs(got - want) <= 2e-6 * std::max(1.0, std::fabs(want));
}

void CheckNumbers(const NumberCase& c) {
  const ScriptRunResult r = RunScript(c.script);
  ASSERT_TRUE(r.messages.isEmpty()) << c.what << ": " << r.messages.join(" | ").toStdString();
  ASSERT_TRUE(r.ended) << c.what;
  for (const Expected& e : c.values) {
    const ScriptValueRecord& v = r[e.name];
    ASSERT_TRUE(v.type == NUMBER || v.type == INT || v.type == CMPLX) << c.what << ": " << e.name << " is of kind " << v.type;
    EXPECT_TRUE(Close(v.re, e.re)) << c.what << ": " << e.name << " = " << v.re << ", expected " << e.re;
    EXPECT_TRUE(Close(v.im, e.im)) << c.what << ": " << e.name << " imaginary " << v.im << ", expected " << e.im;
  }
}

// ---- special functions ----

struct Reference {
  std::string call;
  double value;
};

std::map<std::string, std::vector<Reference>> SpecialFunctionReferences() {
  std::map<std::string, std::vector<Reference>> families;
  QFile f(SourceTreePath("tests/script/special_functions.txt"));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return families;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (parts.size() < 3) continue;
    const QStringList args = parts.mid(1, parts.size() - 2);
    const std::string call = (parts[0] + "(" + args.join(", ") + ")").toStdString();
    families[parts[0].toStdString()].push_back({call, parts.last().toDouble()});
  }
  return families;
}

// Every family over its grid, each value written into a pixel so that the
// float is compared unrounded.
TEST(NumericBuiltins, SpecialFunctionsAgreeWithScipy) {
  const auto families = SpecialFunctionReferences();
  ASSERT_EQ(families.size(), 20u);
  for (const auto& [family, references] : families) {
    std::string script = "image r(" + std::to_string(references.size()) + ", 1);\n";
    for (size_t i = 0; i < references.size(); ++i)
      script += "r[" + std::to_string(i) + ", 0] = " + references[i].call + ";\n";
    const ScriptRunResult r = RunScript(script);
    ASSERT_TRUE(r.messages.isEmpty()) << family << ": " << r.messages.join(" | ").toStdString();
    const std::vector<float>& got = r["r"].pixels;
    ASSERT_EQ(got.size(), references.size()) << family;
    for (size_t i = 0; i < references.size(); ++i) {
      const double want = references[i].value;
      EXPECT_NEAR(got[i], want, 4e-6 * std::fabs(want) + 2e-7) << references[i].call;
    }
  }
}

const NumberCase kSpecialFunctionCases[] = {
    {"textbook values", "number a = Gamma(5); number b = erf(0); number c = erfc(0); number d = LogGamma(1);",
     {{"a", 24}, {"b", 0}, {"c", 1}, {"d", 0}}},
    {"orders", "int n = 1; number c = BesselYN(n, 2.0); number d = BesselI(n, 2.0); number e = BesselJN(1, 2.0);",
     {{"c", -0.107032431540938}, {"d", 1.590636854637329}, {"e", 0.576724807756873}}},
    {"spherical orders beyond 3 give 0", "number a = SphericalBesselJ(4, 1); number b = SphericalBesselJ(0, 0);",
     {{"a", 0}, {"b", 1}}},
    {"AiryBi below 4", "number a = AiryBi(3.9);", {{"a", 69.21606}}},
    {"truncated arguments", "number a = binomialCoefficient(2.9, 1.9); number b = legendrePolynomial(2, 0.5);",
     {{"a", 2}, {"b", -0.125}}},
    {"remainder keeps the sign and large magnitudes",
     "number a = Remainder(-2.75); number b = Remainder(3); number c = Remainder(3e9); number d = Remainder(-5e10);",
     {{"a", -0.75}, {"b", 0}, {"c", 0}, {"d", 0}}},
    {"conversions", "number a = toRad(180); number b = toDeg(1); number c = toRad(90, 5);",
     {{"a", kPi}, {"b", 57.29577951308232}, {"c", kPi / 2}}},
};

TEST(NumericBuiltins, SpecialFunctionEdges) {
  for (const NumberCase& c : kSpecialFunctionCases) CheckNumbers(c);
}

// The radial images of the spherical Bessel functions.
TEST(NumericBuiltins, RadialBesselImages) {
  const ScriptRunResult r =
      RunScript("image a = BesselJ0(0, 64); image b = BesselJN(2, 64, 0, 20); image c = SphericalBesselJ(2, 64, 0, 20);"
          "image d = BesselJN(5, 64); image e = SphericalBesselY(1, 16, 1, 9);");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  const ScriptValueRecord& a = r["a"];
  ASSERT_EQ(a.width, 64);
  ASSERT_EQ(a.height, 64);
  EXPECT_FLOAT_EQ(a.pixels[32 * 64 + 32], 1.0f);
  EXPECT_NEAR(a.pixels[32 * 64 + 0], std::sin(5.0) / 5.0, 1e-6);
  EXPECT_EQ(r["b"].pixels, r["c"].pixels);
  for (float v : r["d"].pixels) ASSERT_EQ(v, 0.0f);
  // y_1 at the centre of a 16-pixel image from 1 to 9: r = 1.
  EXPECT_NEAR(r["e"].pixels[8 * 16 + 8], -std::cos(1.0) - std::sin(1.0), 1e-5);
}

struct FailureCase {
  const char* what;
  const char* script;
  const char* expected;  // "!start of the one message" or the variables' texts
};

const FailureCase kSpecialFunctionFailures[] = {
    {"a library domain error names the builtin", "number a = legendre(2, 1.5);", "!Error: legendre: "},
    {"a try catches it", "number r = 0; try { number a = legendre(2, 1.5); } catch { r = 1; }", "r=1"},
    {"k above n", "number r = 0; try { r = binomialCoefficient(2, 5); } catch { r = 1; }", "r=1"},
    {"negative arguments", "number a = binomialCoefficient(-1, 2);", "!Error: binomialCoefficient: "},
    {"an overflow of the float result", "number a = BesselK(0, 0);", "!Error: BesselK: "},
    {"BesselI beyond float", "number a = BesselI(0, 100);", "!Error: BesselI: "},
    {"the error names the line", "number x = 1;\nnumber a = GammaP(-1, 2);", "!Error: GammaP: "},
    {"an image size below 1", "image a = BesselJ0(0, 0);", "!Error: The size of the image (0) must be at least 1"},
    {"a missing argument", "number a = legendre(2);", "!Variable"},
    // A declaration whose call gives no value keeps its 0.
    {"an INT order is not a number value", "int n = 1; number a = BesselJN(n, 2.0); number b = SphericalBesselJ(n, 2.0);"
     "number c = SphericalBesselY(n, 2.0); number d = erf(n);", "a=0;b=0;c=0;d=0"},
    {"AiryBi from 4 on", "number b = AiryBi(4); number c = AiryBi(10);", "b=0;c=0"},
    {"wrong counts", "number a = erf(1, 2); number b = BesselJN(1, 32, 0, 10, 1);", "a=0;b=0"},
};

TEST(NumericBuiltins, SpecialFunctionFailures) {
  for (const FailureCase& c : kSpecialFunctionFailures) ExpectScriptOutcome(c.what, c.script, c.expected);
  const ScriptRunResult r = RunScript("number x = 1;\nnumber a = GammaP(-1, 2);");
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages[0].contains("in line 2")) << r.messages[0].toStdString();
  EXPECT_FALSE(r.ok);
}

// ---- element-wise maths, complex parts, clamps and trigonometry ----

const NumberCase kElementWiseCases[] = {
    {"logarithms", "number a = Log10(100); number b = Log10(0); number c = Log10(-1); number d = Log10(100, 5);"
                   "number e = log1(0); number f = log1(-1); number g = Log2(8); number h = log(1);",
     {{"a", 2}, {"b", -INFINITY}, {"c", NAN}, {"d", 2}, {"e", 0}, {"f", -INFINITY}, {"g", 3}, {"h", 0}}},
    {"logarithms of complex numbers keep the phase",
     "cmplx z(-1, 0); cmplx a = Log10(z); cmplx w(0, 2); cmplx b = Log2(w); cmplx c = log(w);",
     {{"a", 0, kPi}, {"b", 1, kPi / 2}, {"c", std::log(2.0), kPi / 2}}},
    {"powers", "number a = Pow(2, 10); number b = Pow(-8, 0.5);"
               "cmplx i(0, 1); cmplx d = Pow(i, 2); number e = pow2(3); number f = exp10(2); cmplx g = exp2(i);",
     {{"a", 1024}, {"b", NAN}, {"d", -1, -8.742278e-08}, {"e", 8}, {"f", 100},
      {"g", std::cos(std::log(2.0)), std::sin(std::log(2.0))}}},
    {"exponentials", "number a = exp(1); number b = Exp1(0); cmplx z(0, 3.14159265); cmplx c = exp(z);"
                     "cmplx w(1, 2); cmplx d = Exp1(w);",
     {{"a", std::exp(1.0)}, {"b", 0}, {"c", -1, 0}, {"d", std::exp(1.0) * std::cos(2.0) - 1, std::exp(1.0) * std::sin(2.0)}}},
    {"roots and squares", "number a = sqrt(-4); cmplx z(-4, 0); cmplx b = sqrt(z); int i = 3; number c = sq(i);"
                          "number d = square(3); cmplx w(1, 2); cmplx e = sq(w); number f = abs(-2.5);",
     {{"a", NAN}, {"b", 0, 2}, {"c", 9}, {"d", 9}, {"e", -3, 4}, {"f", 2.5}}},
    {"complex parts of numbers",
     "number a = Real(-3); number b = Imaginary(-3); number c = Modulus(-3); number d = Phase(-3);"
     "number e = Intensity(-3); number f = Norm(-3);",
     {{"a", -3}, {"b", 0}, {"c", -3}, {"d", 0}, {"e", 9}, {"f", 9}}},
    {"complex parts of complex numbers",
     "cmplx z(3, 4); number a = Real(z); number b = Imaginary(z); number c = Modulus(z); number d = Amplitude(z);"
     "number e = Intensity(z); number f = Norm(z); number g = Phase(z); cmplx m(-1, 0); number h = Phase(m);"
     "cmplx n(0, -1); number k = Phase(n);",
     {{"a", 3}, {"b", 4}, {"c", 5}, {"d", 5}, {"e", 25}, {"f", 25}, {"g", std::atan2(4.0, 3.0)}, {"h", kPi},
      {"k", -kPi / 2}}},
    {"trigonometry", "number a = sin(0); int i = 0; number b = sin(i); number c = cos(0); number d = asin(2);"
                     "number e = atanh(1); number f = tanh(0.5); number g = acosh(2);",
     {{"a", 0}, {"b", 0}, {"c", 1}, {"d", NAN}, {"e", INFINITY}, {"f", std::tanh(0.5)}, {"g", std::acosh(2.0)}}},
    {"atan2 of numbers", "number a = atan2(1, 0); number b = atan2(0, -1); number c = atan2(0, 0);",
     {{"a", kPi / 2}, {"b", kPi}, {"c", 0}}},
};

TEST(NumericBuiltins, ElementWiseNumbers) {
  for (const NumberCase& c : kElementWiseCases) CheckNumbers(c);
}

// Pixels of a result: what the image forms compute, each against the
// number form at the same values.
TEST(NumericBuiltins, ElementWiseImages) {
  const ScriptRunResult r = RunScript(
      "image a(3, 1); a[0, 0] = 100; a[1, 0] = 0.5; a[2, 0] = -2;"
      "image z = complex(a, a * 0 + 1);"
      "image l = Log10(a); image lz = Log10(z); image s = sqrt(z); image m = abs(z * -1);"
      "image c = Ceiling(z * 5, 1); image f = Floor(a, 0); image k = Clip(a, 0, 1); image kk = Clip(a, 2, 1);"
      "image re = Real(z); image ph = Phase(z); image in = Intensity(a); image p = atan2(z);"
      "image q = atan2(a, a * 0 - 1); image q1 = atan2(1, a); image t = sin(a);"
      "image3d v(2, 2, 2); v[1, 1, 1] = 4; image3d vs = sqrt(v); image3d vk = Clip(v, 1, 2);");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  auto px = [&](const char* name) { return r[name].pixels; };
  EXPECT_FLOAT_EQ(px("l")[0], 2.0f);
  EXPECT_TRUE(std::isnan(px("l")[2]));
  EXPECT_EQ(r["lz"].type, IMAGE);
  EXPECT_TRUE(r["lz"].complex) << "Log10 of a complex image stays complex";
  EXPECT_NEAR(px("lz")[1], std::atan2(1.0, 100.0), 1e-6) << "the phase, not divided by ln 10";
  // sqrt of -2 + i: the principal root.
  const std::complex<double> root = std::sqrt(std::complex<double>(-2, 1));
  EXPECT_NEAR(px("s")[4], root.real(), 1e-6);
  EXPECT_NEAR(px("s")[5], root.imag(), 1e-6);
  EXPECT_TRUE(r["m"].complex);
  for (float v : px("m")) EXPECT_GE(v, 0.0f) << "abs takes each part";
  // Ceiling on a complex pixel keeps its phase.
  EXPECT_NEAR(std::hypot(px("c")[4], px("c")[5]), 1.0, 1e-6);
  EXPECT_NEAR(std::atan2(px("c")[5], px("c")[4]), std::atan2(5.0, -10.0), 1e-6);
  EXPECT_EQ(px("f"), (std::vector<float>{100.0f, 0.5f, 0.0f}));
  EXPECT_EQ(px("k"), (std::vector<float>{1.0f, 0.5f, 0.0f}));
  EXPECT_EQ(px("kk"), (std::vector<float>{2.0f, 2.0f, 2.0f})) << "min above max gives min";
  EXPECT_EQ(px("re"), px("a"));
  EXPECT_FALSE(r["re"].complex);
  EXPECT_NEAR(px("ph")[2], std::atan2(1.0, -2.0), 1e-6);
  EXPECT_EQ(px("in"), (std::vector<float>{10000.0f, 0.25f, 4.0f}));
  EXPECT_EQ(px("p"), px("ph")) << "atan2 of one complex image is its phase";
  EXPECT_FALSE(r["p"].complex);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(px("q")[i], std::atan2(px("a")[i], -1.0f));
    EXPECT_FLOAT_EQ(px("q1")[i], std::atan2(1.0f, px("a")[i]));
    EXPECT_FLOAT_EQ(px("t")[i], std::sin(px("a")[i]));
  }
  EXPECT_EQ(r["vs"].type, IMAGE3D);
  EXPECT_FLOAT_EQ(r["vs"].pixels[7], 2.0f);
  EXPECT_EQ(r["vk"].pixels, (std::vector<float>{1, 1, 1, 1, 1, 1, 1, 2}));
}

const FailureCase kElementWiseFailures[] = {
    {"an image that holds none", "image a; image b = Log10(a);", "!Error: The Image "},
    {"a volume that holds none", "image3d v; image3d w = sqrt(v);", "!Error: The 3D Image "},
    {"Real of a real image", "image a(2, 2); image b = Real(a);", "!Error: The Image a is not Complex"},
    {"Real of a real volume", "image3d v(2, 2, 2); image3d w = Real(v);", "!Error: The Image3D v is not Complex"},
    {"Ceiling of a number", "number x = 2; number y = Ceiling(x, 1);", "!Error: Argument x to Ceiling is not an image"},
    {"Floor spells itself in lower case", "number y = Floor(3, 1);", "!Error: Argument arg to floor is not an image"},
    {"Ceiling of a complex image", "compleximage z(2, 2); image y = Ceiling(z, 1);",
     "!Error: Argument z to Ceiling is not an image"},
    {"Clip of a complex image gives nothing", "compleximage z(2, 2); number r = Clip(z, 0, 1);", "r=0"},
    {"Ceiling with one argument", "image a(2, 2); number r = Ceiling(a);", "r=0"},
    {"trigonometry of complex values of either kind code",
     "compleximage z(2, 2); image w = Log10(z); cmplx c(1, 1); image3d v(2, 2, 2); image3d cv = complex(v, v);"
     "number r = sin(z); number s = sin(w); number t = cosh(cv); number u = tan(c);",
     "r=0;s=0;t=0;u=0"},
    {"what a function does not take",
     "cmplx z(1, 1); number b = abs(z); number c = Log10(\"text\"); number d = atan2(1, 2, 3); number e = Log10();"
     "number f = Pow(2); number g = Norm(random(2, 2, 2));",
     "b=0;c=0;d=0;e=0;f=0;g=0"},
    {"atan2 of images of different sizes", "image a(2, 2); image b(3, 2); image c = atan2(a, b);",
     "!Error: Images need to have the same dimensions"},
    {"one-argument atan2 of a real image", "image a(2, 2); number r = atan2(a);", "r=0"},
};

TEST(NumericBuiltins, ElementWiseFailures) {
  for (const FailureCase& c : kElementWiseFailures) ExpectScriptOutcome(c.what, c.script, c.expected);
}

// The complex parts take their first argument and evaluate and ignore the
// rest: Amplitude(f, 72, 64) is the modulus image, not a pixel's amplitude.
TEST(NumericBuiltins, ComplexPartsIgnoreFurtherArguments) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "compleximage f(8, 8); f = complex(icol, irow);\n"
      "image all = Amplitude(f, 72, 64); image one = Amplitude(f); number n = Modulus(-3, 4);\n");
  ASSERT_TRUE(r.ok) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["all"].width, 8);
  EXPECT_EQ(r["all"].pixels, r["one"].pixels);
  EXPECT_EQ(r["n"].re, -3.0f);
  // The ignored arguments are still evaluated.
  ExpectScriptOutcome("an ignored argument is evaluated", "compleximage f(8, 8); image m = Amplitude(f, nosuch);",
                      "!Error:");
}

// No builtin of the family changes its argument.
TEST(NumericBuiltins, ArgumentsStayAsTheyWere) {
  const char* calls[] = {"Log10(a)", "log1(a)", "Pow(a, 2)", "exp10(a)", "Exp1(a)", "sqrt(a)", "sq(a)", "abs(a)",
                         "Log10(z)", "sqrt(z)", "Real(z)", "Phase(z)", "Intensity(z)", "Norm(a)", "Ceiling(a, 0.2)",
                         "Floor(a, 0.2)", "Clip(a, 0.1, 0.3)", "Ceiling(z, 0.2)", "sin(a)", "atanh(a)", "atan2(z)",
                         "atan2(a, a)", "round(a)", "trunc(a)", "factorial(a)", "cis(a)", "complex(a, 1)",
                         "ComplexModulusSq(a)", "ComplexConjugate(a)", "sqrt(v)", "Modulus(w)", "Clip(v, 0.1, 0.2)",
                         "round(v)", "sin(v)"};
  for (const char* call : calls) {
    const std::string script =
        "image a = random(5, 4) * 3 - 1; image z = complex(a, a * 2); image3d v = random(3, 2, 2);"
        "image3d w = complex(v, v); image a0 = a; image z0 = z; image3d v0 = v; image3d w0 = w;"
        "number x = 0; x = " + std::string(call) + ";";
    const ScriptRunResult r = RunScript(script);
    ASSERT_TRUE(r.messages.isEmpty()) << call << ": " << r.messages.join(" | ").toStdString();
    for (const char* name : {"a", "z", "v", "w"})
      EXPECT_EQ(r[name].pixels, r[std::string(name) + "0"].pixels) << call << " changed " << name;
  }
}

// ---- scalar and complex functions ----

const NumberCase kScalarCases[] = {
    {"cis and complex", "cmplx a = cis(0); cmplx b = cis(3.14159265); cmplx c = complex(2); cmplx d = cexp(2);"
                        "cmplx e = complex(1, 2);",
     {{"a", 1, 0}, {"b", -1, 0}, {"c", std::cos(2.0), std::sin(2.0)}, {"d", std::cos(2.0), std::sin(2.0)}, {"e", 1, 2}}},
    {"distance and sign", "number a = distance(3, 4); number b = sgn(0); number c = sign(-0.5);",
     {{"a", 5}, {"b", 1}, {"c", -1}}},
    {"rounding", "number a = round(2.5); number b = round(-2.5); number c = round(2.4); number d = trunc(-2.7);"
                 "number e = near(1.5); number f = int(3.9);",
     {{"a", 3}, {"b", -3}, {"c", 2}, {"d", -2}, {"e", 2}, {"f", 3}}},
    {"factorials", "number a = factorial(5); number b = factorial(4.5); number c = factorial(0); number d = factorial(-3);",
     {{"a", 120}, {"b", 120}, {"c", 1}, {"d", 0}}},
    // Past 12! a 32-bit product wraps; a script number holds up to 34!
    // (Gamma(n + 1) gives the reference), beyond it the factorial is infinite.
    {"factorials past 32 bits",
     "number a = factorial(13); number b = factorial(20); number c = factorial(34); number d = factorial(35);"
     "number e = factorial(1e10); number f = factorial(170.4);",
     {{"a", std::tgamma(14.0)}, {"b", std::tgamma(21.0)}, {"c", std::tgamma(35.0)}, {"d", HUGE_VAL},
      {"e", HUGE_VAL}, {"f", HUGE_VAL}}},
    {"conjugates", "cmplx z(3, 4); cmplx a = ComplexModulusSq(z); cmplx b = ComplexConjugate(z); cmplx c = Conjugate(z);",
     {{"a", 25, 0}, {"b", 3, -4}, {"c", 3, -4}}},
};

TEST(NumericBuiltins, ScalarAndComplexFunctions) {
  for (const NumberCase& c : kScalarCases) CheckNumbers(c);
  const ScriptRunResult r = RunScript(
      "image a(2, 1); a[0, 0] = 2.5; a[1, 0] = -1.2; image c = cis(a); image i = complex(a, 0); image j = complex(0, a);"
      "image r = round(a); image t = trunc(a); image f = factorial(a); image m = ComplexModulusSq(c);"
      "image k = ComplexConjugate(c); image3d v(1, 1, 2); v[0, 0, 1] = -2.5; image3d rv = round(v);"
      "image3d cv = complex(v, 1);");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_TRUE(r["c"].complex);
  EXPECT_FLOAT_EQ(r["c"].pixels[0], std::cos(2.5f));
  EXPECT_FLOAT_EQ(r["c"].pixels[3], std::sin(-1.2f));
  EXPECT_EQ(r["i"].pixels, (std::vector<float>{2.5f, 0.0f, -1.2f, 0.0f}));
  EXPECT_EQ(r["j"].pixels, (std::vector<float>{0.0f, 2.5f, 0.0f, -1.2f}));
  EXPECT_EQ(r["r"].pixels, (std::vector<float>{3.0f, -1.0f}));
  EXPECT_EQ(r["t"].pixels, (std::vector<float>{2.0f, -1.0f}));
  EXPECT_EQ(r["f"].pixels, (std::vector<float>{6.0f, 0.0f}));
  EXPECT_NEAR(r["m"].pixels[0], 1.0, 1e-6);
  EXPECT_NEAR(r["m"].pixels[1], 0.0, 1e-6);
  EXPECT_FLOAT_EQ(r["k"].pixels[1], -std::sin(2.5f));
  EXPECT_EQ(r["rv"].type, IMAGE3D);
  EXPECT_EQ(r["rv"].pixels, (std::vector<float>{0.0f, -3.0f}));
  EXPECT_EQ(r["cv"].pixels, (std::vector<float>{0.0f, 1.0f, -2.5f, 1.0f}));
}

// The image form agrees with the number form pixel by pixel, past 32 bits
// too, for images and volumes.
TEST(NumericBuiltins, FactorialImagesPastThirtyTwoBits) {
  const ScriptRunResult r = RunScript(
      "image a(7, 1); a[0, 0] = 0; a[1, 0] = 12.6; a[2, 0] = 20; a[3, 0] = 34; a[4, 0] = 35; a[5, 0] = 1e10;"
      "a[6, 0] = -2; image f = factorial(a);"
      "image3d v(7, 1, 1); v[0, 0, 0] = 0; v[1, 0, 0] = 12.6; v[2, 0, 0] = 20; v[3, 0, 0] = 34; v[4, 0, 0] = 35;"
      "v[5, 0, 0] = 1e10; v[6, 0, 0] = -2; v.factorial();");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  const double expected[7] = {1.0, std::tgamma(14.0), std::tgamma(21.0), std::tgamma(35.0), HUGE_VAL, HUGE_VAL, 0.0};
  for (const char* name : {"f", "v"}) {
    const std::vector<float>& pixels = r[name].pixels;
    ASSERT_EQ(pixels.size(), 7u) << name;
    for (int i = 0; i < 7; ++i)
      EXPECT_TRUE(Close(pixels[size_t(i)], expected[i])) << name << "[" << i << "] = " << pixels[size_t(i)];
  }
}

const FailureCase kScalarFailures[] = {
    {"Throw outside try", "Throw(42);", "!Code: 42"},
    {"Throw rounds", "Throw(2.5);", "!Code: 3"},
    {"ThrowString", "ThrowString(\"stop here\");", "!stop here"},
    {"a try catches Throw", "number r = 0; try { Throw(42); r = 2; } catch { r = 1; }", "r=1"},
    {"factorial of a string", "number a = factorial(\"x\");", "!Error: The argument arg to factorial is not an image"},
    {"conjugate of a complex image kind", "compleximage z(2, 2); image b = ComplexConjugate(z);",
     "!Error: The argument z to ComplexConjugate is not an image or a complex number"},
    {"modulus square of a number", "number b = ComplexModulusSq(2);",
     "!Error: The argument arg to ComplexModulusSq is not an image or a complex number"},
    {"round of a string gives an image value without an image", "image none = round(\"x\");",
     "!The Image arg does not exist"},
    {"a missing image is reported and the run goes on", "image a; image b = round(a); number r = 1;", "!The Image "},
    {"no value", "number a = complex(1, 2, 3); number b = complex(\"a\", 1); number c = distance(1); number d = sgn();"
     "number e = cis(complex(random(2, 2), 0)); number f = Throw();",
     "a=0;b=0;c=0;d=0;e=0;f=0"},
    {"complex of images of different sizes", "image a(2, 2); image b(3, 3); image c = complex(a, b);",
     "!Error: Images need to have the same dimensions"},
};

TEST(NumericBuiltins, ScalarFunctionFailures) {
  for (const FailureCase& c : kScalarFailures) ExpectScriptOutcome(c.what, c.script, c.expected);
  const ScriptRunResult thrown = RunScript("Throw(42);");
  EXPECT_TRUE(thrown.ok) << "a thrown message ends the run normally";
}

// ---- random numbers ----

// The Park-Miller builtins from the generator's start.
TEST(NumericBuiltins, ParkMillerBuiltinsFromTheStart) {
  const int64_t saved = ParkMillerState();
  SetParkMillerState(123456789);
  const ScriptRunResult r = RunScript(
      "number g = GaussianRandom(1); number s = 0; s = 0;");
  SetParkMillerState(123456789);
  const ScriptRunResult e = RunScript("number x = ExponentialRandom();");
  SetParkMillerState(123456789);
  const ScriptRunResult p = RunScript("int k = Poisson(0); int m = Poisson(-2); number n = 1; n = Poisson(1);");
  SetParkMillerState(saved);
  EXPECT_NEAR(r["g"].re, -1.6090459, 2e-7);
  EXPECT_NEAR(e["x"].re, 0.0553047, 5e-8);
  EXPECT_EQ(p["k"].re, -1);
  EXPECT_EQ(p["m"].re, -1);
  EXPECT_EQ(p["n"].re, 2) << "the failed calls did not step the generator";
}

// Spreads as the help texts state them, over 2·10^4 draws of each form.
TEST(NumericBuiltins, RandomNumberSpreads) {
  const ScriptRunResult r = RunScript(
      "number n = 20000; number s1 = 0; number s2 = 0; number s3 = 0; number s4 = 0; number m3 = 0; number s5 = 0;"
      "number u = 0; number umax = 0; number bn = 0; number bs = 0; number x; number q;"
      "for (number i = 0; i < n; i++) { x = GaussianRandom(2); s1 += x * x;"
      " x = GaussianRandom(5, 2) - 5; s2 += x * x; x = GaussianRandom(); s3 += x * x;"
      " s4 += ExponentialRandom(3); q = Poisson(4); m3 += q; s5 += (q - 4) * (q - 4);"
      " x = UniformRandom(10); u += x; if (x > umax) umax = x;"
      " q = binomialRandom(20, 0.3); bn += q; bs += (q - 6) * (q - 6); }"
      "s1 = s1 / n; s2 = s2 / n; s3 = s3 / n; s4 = s4 / n; m3 = m3 / n; s5 = s5 / n; u = u / n; bn = bn / n; bs = bs / n;");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  const double n = 20000;
  EXPECT_NEAR(r["s1"].re, 4.0, 5 * 4.0 * std::sqrt(2 / n));
  EXPECT_NEAR(r["s2"].re, 4.0, 5 * 4.0 * std::sqrt(2 / n)) << "sigma is the standard deviation";
  EXPECT_NEAR(r["s3"].re, 1.0, 5 * std::sqrt(2 / n));
  EXPECT_NEAR(r["s4"].re, 3.0, 5 * 3.0 / std::sqrt(n));
  EXPECT_NEAR(r["m3"].re, 4.0, 5 * 2.0 / std::sqrt(n));
  EXPECT_NEAR(r["s5"].re, 4.0, 5 * std::sqrt((4.0 + 2 * 16.0) / n));
  EXPECT_NEAR(r["u"].re, 5.0, 5 * 10 / std::sqrt(12 * n));
  EXPECT_LT(r["umax"].re, 10.0);
  EXPECT_NEAR(r["bn"].re, 6.0, 5 * std::sqrt(4.2 / n));
  EXPECT_NEAR(r["bs"].re, 4.2, 5 * std::sqrt((2 * 4.2 * 4.2) / n));
  ExpectScriptOutcome("fixed and refused forms",
                      "number a = GaussianRandom(5, 0); number b = GaussianRandom(1, 2, 3); number c = UniformRandom(1, 2);"
                      "number d = ExponentialRandom(1, 2); number e = GaussianRandom(\"a\"); number f = Poisson(\"m\");",
                      "a=5;b=0;c=0;d=0;e=0;f=0");
}

TEST(NumericBuiltins, LargePoissonMeans) {
  const ScriptRunResult r = RunScript("number a = Poisson(1e12); number b = 7; b = Poisson(1e30 * 1e30);");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["a"].type, NUMBER) << "beyond the INT range";
  EXPECT_NEAR(r["a"].re, 1e12, 1e7);
  EXPECT_EQ(r["b"].re, -1) << "an infinite mean";
}

TEST(NumericBuiltins, RandomImagesAndDisplacements) {
  const ScriptRunResult r = RunScript(
      "image a = random(3, 2); image3d v = random(3, 2, 4); image t(64, 32); t = random(2);"
      "compleximage z(64, 32); z = random(2); image c = complexrandom(8, 8); number x = random(5);"
      "cmplx w(0, 0); w = complexrandom(3); int i = 7; i = random(10);");
  const ScriptRunResult d = RunScript(
      "number n = 4000; number worst = 0; number g2 = 0; number g3 = 0; number dx; number dy; number dz; number l;"
      "for (number k = 0; k < n; k++) { ran2(1.5, dx, dy); l = sqrt(dx * dx + dy * dy); if (l > worst) worst = l;"
      " ran3(1.5, dx, dy, dz); l = sqrt(dx * dx + dy * dy + dz * dz); if (l > worst) worst = l;"
      " ran2gaussian(2, dx, dy); g2 += dx * dx + dy * dy; ran3gaussian(1, dx, dy, dz); g3 += dx * dx + dy * dy + dz * dz; }"
      "g2 = g2 / n; g3 = g3 / n; number q = 0; ran1gaussian(0, q); number r1 = ran1();");
  const ScriptRunResult s = RunScript(
      "image p(16, 8); p = p + 1; p[3, 2] = 50; image s = sparseimage(p, 1000); number ok = sparseimage(p, s, 500);"
      "image one(5, 5); one[4, 1] = 1; number px = -1; number py = -1; randompixel(one, px, py);");
  for (const ScriptRunResult* run : {&d, &s})
    ASSERT_TRUE(run->messages.isEmpty()) << run->messages.join(" | ").toStdString();
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  auto inRange = [](const std::vector<float>& values, float top) {
    for (float v : values)
      if (!(v >= 0.0f && v < top)) return false;
    return true;
  };
  EXPECT_EQ(r["a"].width, 3);
  EXPECT_EQ(r["a"].height, 2);
  EXPECT_FALSE(r["a"].complex);
  EXPECT_TRUE(inRange(r["a"].pixels, 1.0f));
  EXPECT_EQ(r["v"].type, IMAGE3D);
  EXPECT_EQ(r["v"].depth, 4);
  EXPECT_EQ(r["t"].width, 64);
  EXPECT_EQ(r["t"].height, 32);
  EXPECT_TRUE(inRange(r["t"].pixels, 2.0f));
  EXPECT_GT(*std::max_element(r["t"].pixels.begin(), r["t"].pixels.end()), 1.5f) << "amplitude 2";
  EXPECT_TRUE(r["z"].complex);
  EXPECT_EQ(r["z"].pixels.size(), 2u * 64 * 32);
  EXPECT_TRUE(inRange(r["z"].pixels, 2.0f));
  EXPECT_EQ(r["c"].type, IMAGE);
  EXPECT_TRUE(r["c"].complex);
  EXPECT_GE(r["x"].re, 0.0f);
  EXPECT_LT(r["x"].re, 5.0f);
  EXPECT_EQ(r["w"].type, CMPLX);
  EXPECT_EQ(r["i"].text, "7") << "an INT target is not served: the call gives no value and i keeps its own";
  EXPECT_LT(d["worst"].re, 1.5f);
  EXPECT_NEAR(d["g2"].re, 4.0, 5 * 4.0 / std::sqrt(4000.0));
  EXPECT_NEAR(d["g3"].re, 1.0, 5 * std::sqrt(2.0 / 3.0 / 4000.0) * 1.0);
  EXPECT_EQ(d["q"].re, 0.0f);
  EXPECT_GE(d["r1"].re, 0.0f);
  double sum = 0;
  for (float v : s["s"].pixels) sum += v;
  EXPECT_EQ(sum, 1500.0) << "1000 counts, then 500 more";
  EXPECT_EQ(s["ok"].re, 0.0f);
  EXPECT_EQ(s["px"].re, 4.0f);
  EXPECT_EQ(s["py"].re, 1.0f);
}

const FailureCase kRandomFailures[] = {
    {"an unknown target size", "image a; a = random();", "!Error: Unknown Image Dimensions"},
    {"a literal for an output", "ran2(1.5, 3, 4);", "!Error: Argument arg to ran2 must be a variable"},
    {"a wrong count", "number dx; ran2(1.5, dx);",
     "!Error: Wrong Number of arguments to random2ddisplacement / ran2 (number sigma, number dx, number dy)"},
    {"randompixel of zeros", "image p(4, 4); p = p + 0.4; number x; number y; randompixel(p, x, y);",
     "!Error: The image p has no pixel of a positive rounded value"},
    {"randompixel of a number", "number p = 1; number x; number y; randompixel(p, x, y);",
     "!Error: Argument p to randompixel is not an image"},
    {"sparseimage of a missing image", "image p; image s = sparseimage(p, 10);", "!Error: The Image p does not exist"},
    {"binomialRandom of a probability above 1", "number k = binomialRandom(10, 1.5);", "!Error: binomialRandom(n, p)"},
};

TEST(NumericBuiltins, RandomFailures) {
  for (const FailureCase& c : kRandomFailures) ExpectScriptOutcome(c.what, c.script, c.expected);
}

}  // namespace numericBuiltinsTest
