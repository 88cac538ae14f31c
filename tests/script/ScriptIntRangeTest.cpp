// Numbers that have no int value (infinite, NaN, beyond the int range) given
// where a builtin, a member or a declaration wants a whole number: the run
// ends before any work with a message that names the value given, never
// with a size or count nobody typed. Under the sanitizer tree (scripts/test)
// UndefinedBehaviorSanitizer also shows that no such number is converted.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QStringList>

#include "script/builtins/BuiltinTable.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/values/TVariable.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/CapturingMessageSink.h"

namespace scriptIntRangeTest {

// The value as the script writes it, and as the message names it.
struct BadValue {
  const char* script;
  const char* named;
};

const BadValue kBadValues[] = {
    {"1e999", "inf is not a finite number"},
    {"-1e308", "-inf is not a finite number"},
    {"2147483648", "2147483648 lies outside the int range"},
    {"4294967296", "4294967296 lies outside the int range"},
    {"(1e999 - 1e999)", "nan is not a finite number"},
    {"-3e9", "-3000000000 lies outside the int range"},
};

std::string WithValue(std::string script, const std::string& value) {
  for (size_t at = script.find('@'); at != std::string::npos; at = script.find('@', at + value.size()))
    script.replace(at, 1, value);
  return script;
}

// A script per builtin family, "@" standing for the bad value, and the name
// the message starts with.
struct FamilyCase {
  const char* script;
  const char* what;
};

const FamilyCase kFamilies[] = {
    // Creation and declarations.
    {"image a = CreateImage(\"A\", @, 32);", "CreateImage"},
    {"image a = CreateImage(32, @);", "CreateImage"},
    {"compleximage a = CreateComplexImage(@, 8);", "CreateComplexImage"},
    {"image a = RealImage(\"r\", 4, 8, @);", "RealImage"},
    {"image a(@, 8);", "The dimensions"},
    {"image3d v(4, 4, @);", "The dimensions"},
    {"vector v(@);", "The length of a vector"},
    {"number list[@];", "The size of an array"},
    {"vector v = CreateVector(@);", "CreateVector"},
    {"matrix m = CreateMatrix(2, @);", "CreateMatrix"},
    {"image g = Grid(16, 16, @);", "Grid"},
    {"image g = Gaussian(@, 8, 2);", "Gaussian"},
    {"image g = Lorentzian(8, @, 2);", "Lorentzian"},
    {"image s = Spiral(@);", "Spiral"},
    {"image r = Random(@, 8);", "Random"},
    {"image p = PhasePlate(@, 8);", "PhasePlate"},
    // Geometry of an image.
    {"image a(8, 8); image b = BinImage(a, @);", "BinImage"},
    {"image a(8, 8); ReSize(a, 8, @);", "ReSize"},
    {"image a(8, 8); image b = Scale(a, @, 100);", "Scale"},
    {"image a(8, 8); image b = Pad(a, @, 16);", "Pad"},
    {"image a(8, 8); image b = Repeat(a, 2, @);", "Repeat"},
    // Fourier filters, transforms and masks.
    {"number b = ButterWorthFilter(0, @);", "ButterWorthFilter"},
    {"image a(8, 8); image b = ButterWorthFilter(a, 0.2, @);", "ButterWorthFilter"},
    {"image a(8, 8); image b = AnnularLowPassFilter(a, 0.2, @);", "AnnularLowPassFilter"},
    {"image a(8, 8); image b = NoiseSpectrum(a, @);", "NoiseSpectrum"},
    {"image a(8, 8); image b = Radon(a, @);", "Radon"},
    {"image a(8, 8); image b = RadialAverage(a, @);", "RadialAverage"},
    {"image a(16, 16); image m = ApplyCircularMask(a, @);", "The mask"},
    // Special functions.
    {"number j = BesselJN(@, 1);", "BesselJN"},
    {"number c = binomialCoefficient(@, 2);", "BinomialCoefficient"},
    {"number p = legendrePolynomial(@, 0.5);", "LegendrePolynomial"},
    // Peaks and fits.
    {"image a(16, 16); a[8, 8] = 1; FindPeaks(a, 0.5, 0, @);", "FindPeaks"},
    // Members of the objects.
    {"image a(8, 8); a.resize(@, 8);", "resize"},
    {"image a(8, 8); a.pad(@, 16);", "pad"},
    {"image a(8, 8); a.oversample(@);", "oversample"},
    {"image3d v(2, 2, 2); v.repeat(1, @, 1);", "repeat"},
    {"image a(8, 8); imagestack st; st.AddImage(a); st.Pad(16, @);", "Pad"},
    {"microscope m; m.SetImageSize(@, 64);", "Microscope SetImageSize"},
};

TEST(ScriptIntRange, EveryFamilyRefusesNumbersWithoutAnIntValue) {
  for (const FamilyCase& family : kFamilies) {
    for (const BadValue& bad : kBadValues) {
      const std::string script = WithValue(family.script, bad.script) + "\nPrint(\"went on\");";
      const std::string expected = std::string("!Error: ") + family.what + ": " + bad.named;
      ExpectScriptOutcome((std::string(family.script) + " with " + bad.script).c_str(), script.c_str(),
                          expected.c_str());
    }
  }
}

// The limits themselves: the largest and smallest whole numbers that have an
// int value are taken as they are (and then meet the builtin's own checks).
TEST(ScriptIntRange, NumbersAtTheEndsOfTheRangeReachTheBuiltin) {
  ExpectScriptOutcome("2^31 - 128 as an order", "number b = ButterWorthFilter(0, 2147483520);", "b=1");
  ExpectScriptOutcome("order 6", "number b = ButterWorthFilter(0, 6);", "b=1");
  ExpectScriptOutcome("the smallest int as a size", "image a = CreateImage(\"A\", -2147483648, 32);",
                      "!Error: The dimensions must be positive (-2147483648 x 32)");
  ExpectScriptOutcome("a width just below 1", "image a = CreateImage(0.5, 32);",
                      "!Error: The dimensions must be positive (0 x 32)");
}

// Rounded to the nearest whole number, halves away from zero, with no
// float addition on the way: the number just below one half is 0 and an odd
// whole number beyond 2^23 stays itself (adding 0.5 in float rounded both
// up), as a pixel position too.
TEST(ScriptIntRange, NearestWholeNumbersAreExact) {
  const struct {
    float x;
    int nearest, truncated;
  } cases[] = {{0.49999997f, 0, 0},
               {-0.49999997f, 0, 0},
               {2.5f, 3, 2},
               {-2.5f, -3, -2},
               {8388609.0f, 8388609, 8388609},
               {-8388609.0f, -8388609, -8388609},
               {2147483520.0f, 2147483520, 2147483520},
               {-2147483648.0f, -2147483647 - 1, -2147483647 - 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(CheckedScriptInt(c.x, "test", ScriptRounding::Nearest), c.nearest) << c.x;
    EXPECT_EQ(CheckedScriptInt(c.x, "test", ScriptRounding::Truncate), c.truncated) << c.x;
  }
  ExpectScriptOutcome("a position just below one half",
                      "image a(2, 1); a[1, 0] = 5; number p = GetPixel(a, 0.49999997, 0);", "p=0");
}

// Pixel and voxel coordinates far outside the image are outside it: the
// bounds message, in the compiled and in the general form of the
// assignment and of the read.
TEST(ScriptIntRange, FarCoordinatesAreOutsideTheImage) {
  for (const BadValue& bad : kBadValues) {
    const std::string value = bad.script;
    ExpectScriptOutcome("compiled pixel assignment", WithValue("image a(4, 4); a[2, @] = 4;", value).c_str(),
                        "!Error: Outside Image bounds");
    ExpectScriptOutcome("general pixel assignment",
                        WithValue("image a(4, 4); number x = @; a[x, 1] = a[1, 1] + 4;", value).c_str(),
                        "!Error: Outside Image bounds");
    ExpectScriptOutcome("pixel read", WithValue("image a(4, 4); number p = a[1, @];", value).c_str(),
                        "!Error: Outside Image bounds");
    ExpectScriptOutcome("array element", WithValue("number list[3]; list[@] = 1;", value).c_str(),
                        "!Error: Outside of Array bounds");
  }
}

// A number without an int value stored into an int variable (declared,
// assigned, compound-assigned or in a compiled loop) ends the run naming
// the variable and the value; nothing was divided, so no division is named.
TEST(ScriptIntRange, AnIntVariableRefusesANumberWithoutAnIntValue) {
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"int j = log(0);", "!Error: j: -inf is not a finite number in line 1"},
      {"int k; k = sqrt(-1);", "!Error: k: nan is not a finite number in line 1"},
      {"int m = 2; m = m + exp(1000);", "!Error: m: inf is not a finite number in line 1"},
      {"int n; number x; for (x = 1; x > -1; x--) n = log(x);", "!Error: n: -inf is not a finite number in line 1"},
      // A number divided by zero in an earlier statement is not the cause.
      {"number z = 1 / 0; int p = log(0);", "!Error: p: -inf is not a finite number in line 1"},
      // The quotient of a division by zero names the division.
      {"number z = 0; int q = 2; q = -1 / z;", "!Error: Division by zero in line 1"},
      {"int r = log(0) / 0;", "!Error: Division by zero in line 1"},
  };
  for (const auto& c : cases) ExpectScriptOutcome(c.script, c.script, c.expected);
}

// Round keeps numbers beyond the int range (they are whole already).
TEST(ScriptIntRange, RoundKeepsLargeNumbers) {
  ExpectScriptOutcome("Round of 1e10", "number r = Round(1e10); number s = Round(-3e9); number t = Round(2.5);",
                      "r=1.0000e+10;s=-3.0000e+09;t=3");

}

// Every builtin of the table, called with a bad value in every position
// after no argument, an image, an image and a 2, a 2 and a text (the forms
// take the values of the table in turn): each run ends (normally or with
// its message), and no message names a size or count the script never gave.
TEST(ScriptIntRange, NoBuiltinWorksWithANumberNobodyTyped) {
  const char* const kNeverTyped[] = {"2147483647", "-2147483648", "1000000000", "-1000000000"};
  for (size_t row = 0; row < BuiltinRowCount(); ++row) {
    const std::string name = intern_func[row].name;
    // These end the run or wait on the user by design.
    if (name == "exit" || name == "end" || name == "quit" || name == "exitscript") continue;
    const std::string forms[] = {
        name + "(@, @, @, @);",
        "image a(16, 16, 1); a[3, 3] = 2; " + name + "(a, @, @, @, @);",
        "image a(16, 16, 1); " + name + "(a, 2, @, @, @, @);",
        name + "(2, @, @, @);",
        name + "(\"abc\", @, @, @);",
    };
    for (size_t f = 0; f < std::size(forms); ++f) {
      // Each form of a row takes the next value of the table.
      const std::string value = kBadValues[(std::size(forms) * row + f) % std::size(kBadValues)].script;
      const std::string& form = forms[f];
      ScriptHarness harness;
      harness.SetStatementBudget(100000);
      const std::string script = WithValue(form, value);
      const ScriptRunResult r = harness.Run(script);
      const QString said = r.messages.join(" | ") + r.log;
      for (const char* never : kNeverTyped)
        EXPECT_FALSE(said.contains(QString::fromLatin1(never))) << script << ": " << said.toStdString();
    }
  }
}

// The member names a class reports ("\tname\t\thelp" lines).
std::vector<std::string> MemberNames(void (*report)()) {
  CapturingMessageSink sink;
  report();
  std::vector<std::string> names;
  for (const QString& line : sink.log().split('\n')) {
    if (!line.startsWith('\t')) continue;
    const QString name = line.mid(1).section('\t', 0, 0);
    if (!name.isEmpty() && (names.empty() || names.back() != name.toStdString())) names.push_back(name.toStdString());
  }
  return names;
}

// Every member of the image, complex image, volume, stack, vector, matrix
// and microscope classes, as above.
TEST(ScriptIntRange, NoMemberWorksWithANumberNobodyTyped) {
  const char* const kNeverTyped[] = {"2147483647", "-2147483648", "1000000000", "-1000000000"};
  struct ObjectClass {
    void (*report)();
    const char* declaration;
  };
  const ObjectClass classes[] = {
      {ReportImageMemberFunctions, "image o(16, 16, 1); o[3, 3] = 2;"},
      {ReportImageMemberFunctions, "compleximage o(16, 16, 1);"},
      {ReportImage3DMemberFunctions, "image3d o(4, 4, 4, 1);"},
      {ReportImageStackMemberFunctions, "image a(8, 8, 1); imagestack o; o.AddImage(a); o.AddImage(a);"},
      {ReportVectorMemberFunctions, "vector o(4);"},
      {ReportMatrixMemberFunctions, "matrix o(3, 3);"},
      {ReportMicroscopeMemberFunctions, "microscope o;"},
  };
  size_t turn = 0;
  for (const ObjectClass& c : classes) {
    const std::vector<std::string> names = MemberNames(c.report);
    EXPECT_FALSE(names.empty()) << c.declaration;
    for (const std::string& name : names) {
      for (const char* arguments : {"(@, @, @, @)", "(2, @, @, @)", "(2, 2, @, @)"}) {
        const std::string value = kBadValues[turn++ % std::size(kBadValues)].script;
        ScriptHarness harness;
        harness.SetStatementBudget(100000);
        const std::string script = WithValue(std::string(c.declaration) + " o." + name + arguments + ";", value);
        const ScriptRunResult r = harness.Run(script);
        const QString said = r.messages.join(" | ") + r.log;
        for (const char* never : kNeverTyped)
          EXPECT_FALSE(said.contains(QString::fromLatin1(never))) << script << ": " << said.toStdString();
      }
    }
  }
}

}  // namespace scriptIntRangeTest
