// The script language run headless: one table of small scripts with the
// values they leave or the message they end with, then the error reports,
// the stop request and the one-run-at-a-time rule.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/InOrderThread.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/MachineMemoryLeft.h"
#include "tests/support/PageCacheCgroup.h"
#include "tests/support/SpaceBarHeldWhen.h"

namespace {

struct ScriptCase {
  const char* what;
  const char* script;
  // Either the text of a variable ("name=text", elements as "name[]=a,b,c")
  // or the start of the one message the run shows ("!message").
  const char* expected;
};

void CheckCase(const ScriptCase& c) { ExpectScriptOutcome(c.what, c.script, c.expected); }

const ScriptCase kExpressionCases[] = {
    {"precedence", "number a = 2 + 3 * 4; number b = 2 - 3 - 4; number c = 8 / 2 / 2;", "a=14;b=-5;c=2"},
    {"power is right-grouped", "number a = 2 ** 3 ** 2;", "a=512"},
    {"unary minus after the power", "number a = -2 ** 2;", "a=-4"},
    {"logical not", "number a = !2; number b = !0.5; number c = !0;", "a=-1;b=1;c=1"},
    {"comparison gives 0 or 1", "number a = 1 < 2; number b = 2 <= 1; number c = 3 == 3;", "a=1;b=0;c=1"},
    {"no chained comparison", "number a = 1 < 2 < 3;", "!semicolon expected in line 1"},
    {"a condition truncates", "number a = 0; if (0.9) a = 1; number b = 0; if (-1.5) b = 1;", "a=0;b=1"},
    {"int truncates toward zero", "int i = 2.9; int j = -2.9; int k = 7; k = k / 2; int m = 7; m += 2.9;",
     "i=2;j=-2;k=3;m=9"},
    {"an int variable reads as a number", "int i = 3; number h = i / 2;", "h=1.5000"},
    {"number plus string", "string s = 5 + \"abc\"; string t = 0.5 + \"x\"; string u = \"abc\" + 5;",
     "s=5abc;t=0.500000x;u=abc5"},
    {"a string declared with a number holds the number's text",
     "string t = 7; string u; u = 7; string w = 0.001; string v = -2.5; string c = 3 + 0.5;",
     "t=7;u=7;w=0.001000;v=-2.5000;c=3.5000"},
    {"string texts of numbers",
     "string a = \"\" + 3; string b = \"\" + -2.5; string c = \"\" + 0.00002; string d = \"\" + 12345.6; string e = \"\" + 4e9;",
     "a=3;b=-2.5000;c=2.0000e-05;d=12345.6;e=4.0000e+09"},
    {"complex arithmetic", "cmplx a(1, 2); cmplx b(3, 4); cmplx c = a * b; cmplx d = a / a; cmplx e = 2 + a;",
     "c=-5, 10;d=1, 0;e=3, 2"},
    {"complex text", "cmplx z(12.5, -3); string s = \"\" + z;", "s=12.5000, -3"},
    {"remainder", "number a = 7 % 3; number b = -7 % 3; number c = 7.9 % 3;", "a=1;b=-1;c=1"},
    {"character literal", "number c = 'A';", "c=65"},
    {"conditional operator", "number a = 0 ? 5 : 6; number b = 2 ? 5 : 6;", "a=6;b=5"},
    {"logic evaluates both sides", "number n = 0; f() { n = n + 1; return 0; } main() { number r = f() && f(); }",
     "n=2;r=0"},
    {"a signed exponent is one number", "number x = 1.5e-3; number y = 2E+2;", "x=0.001500;y=200"},
    {"number division keeps IEEE results", "number q = 1 / 0;", "q=inf"},
};

const ScriptCase kStatementCases[] = {
    {"for and break", "number i; for (i = 0; i < 10; i++) { if (i == 3) break; }", "i=3"},
    {"continue runs the increment",
     "number i; number n = 0; for (i = 0; i < 5; i++) { if (i == 2) continue; n = n + 1; }", "i=5;n=4"},
    {"while and break", "number k = 0; while (1) { k++; if (k == 5) break; }", "k=5"},
    {"do while", "number k = 0; do { k++; } while (k < 5);", "k=5"},
    {"do while runs once", "number k = 10; do { k++; } while (k < 5);", "k=11"},
    {"break in a do loop", "number k = 0; do { k++; if (k == 2) break; } while (k < 5); number after = 1;",
     "k=2;after=1"},
    {"nested loops", "number n = 0; number i; number j; for (i = 0; i < 3; i++) for (j = 0; j < 4; j++) n++;", "n=12"},
    {"if and else", "number a = 0; if (0) a = 1; else a = 2; number b = 0; if (1) { b = 1; } else { b = 2; }",
     "a=2;b=1"},
    {"else if chains", "number a = 5; number r = 0;\nif (a < 3) r = 1;\nelse if (a < 6) r = 2;\nelse r = 3;", "r=2"},
    {"try catches a thrown text", "number r = 0; string s = \"x\"; try { if (s) r = 2; } catch { r = 1; }", "r=1"},
    {"try without failure skips catch", "number r = 0; try { r = 2; } catch { r = 1; }", "r=2"},
    {"break outside a loop", "number a = 1; break;", "!break"},
    {"a script error inside try ends the run", "number r = 0; try { image a; a += 1; } catch { r = 1; }",
     "!Error: The Image a does not exist"},
    {"break inside try runs the catch block", "number r = 0; try { break; } catch { r = 1; }", "r=1"},
    {"a declaration in a loop is new on each pass", "number i; number n = 0; for (i = 0; i < 3; i++) { number t = 1; n = n + t; }",
     "n=3"},
    {"line break ends a statement after a comment", "number x = 1 // one\nnumber y = 2 // two\n", "x=1;y=2"},
    {"prefix increment statements", "number i = 1; ++i; ++i; --i;", "i=2"},
    {"postfix gives the old value", "number i = 5; number j = i++; number k = i;", "j=5;k=6"},
    {"a statement of a number does nothing", "number a = 1; 5;", "a=1"},
    {"a block comment", "number a = 1; /* a = 2; */ number b = 3;", "a=1;b=3"},
    // Loops of simple statements run compiled, with their names bound for the
    // length of the loop.
    {"a compiled loop binds the names of its own call",
     "f() { number x; number s = 0; for (x = 0; x < 3; x++) s = s + x * 2 + 1; return s; }\n"
     "main() { number x = 7; number r = f(); number q = f(); }",
     "r=9;q=9;x=7"},
    {"pixel chains in a compiled loop",
     "image a(3, 2, 2); image b(3, 2); number x; number y;\n"
     "for (y = 0; y < 2; y++) for (x = 0; x < 3; x++) b[x, y] = a[x, y] * 2 + 1 - y;\n"
     "number p = b[2, 1]; number q = b[0, 0];",
     "p=4;q=5"},
    {"comparison chains give INT", "number i; number m; for (i = 0; i < 4; i++) m = (i < 2) * 2.5 - 1; number k = (1 < 2) * 2.5;",
     "m=-1;k=2"},
};

const ScriptCase kDeclarationCases[] = {
    {"complex constructors", "cmplx z(1, -1); cmplx w(2);", "z=1, -1;w=2, 0"},
    {"number array", "number v[3]; v[1] = 4;", "v[]=0,4,0"},
    {"int array truncates", "int v[2]; v[0] = 2.7;", "v[]=2,0"},
    {"array element compound", "number arr[3]; arr[2] += 1; arr[2] += 1;", "arr[]=0,0,2"},
    {"array element read", "number v[3]; v[2] = 7; number x = v[2] + 1;", "x=8"},
    {"names are case-insensitive", "number Width = 1; width = 2; WIDTH += 1;", "width=3"},
    {"predefined constants", "number a = true + on + vertical; number b = pi;", "a=3;b=3.1416"},
    {"a global replaces a constant", "number pi = 3; main() { number b = pi; }", "b=3"},
    {"several declarators", "number a = 1, b = 2, c;", "a=1;b=2;c=0"},
    {"string declaration with a constructor", "string s(\"x\");", "!semicolon expected"},
    {"a = b = 3 leaves a as it was (b = 3 has no value)", "number a = 1; number b = 0; a = b = 3;", "a=1;b=3"},
    {"negative array size", "number v[-1];", "!Error: The size of an array cannot be negative"},
    {"index outside an array", "number v[3]; v[3] = 1;", "!Error: Outside of Array bounds"},
    {"index outside an array when read", "number v[3]; number x = v[-1];", "!Error: Outside of Array bounds"},
    {"files and microscopes", "file f(\"a.txt\"); file g; microscope m; microscope n; n = m; number a = 1;", "a=1"},
    {"an element whose array the right side would empty keeps its array", "number v[3]; number w; v[1] += v = w = 2;",
     "w=2;v[]=0,0,0"},
    {"structure refinements", "structurerefinement r(\"a.txt\");", "!Error: structurerefinement"},
    {"an undeclared name", "number a = zz + 1;", "!Error:  'zz' is not defined"},
};

const ScriptCase kFunctionCases[] = {
    {"square", "sq(number x) { return x * x; } main() { number r = sq(3); }", "r=9"},
    {"swap by reference",
     "swap(number &a, number &b) { number t = a; a = b; b = t; }\nmain() { number x = 1; number y = 2; swap(x, y); }",
     "x=2;y=1"},
    {"by value changes nothing",
     "noswap(number a, number b) { number t = a; a = b; b = t; }\nmain() { number x = 1; number y = 2; noswap(x, y); }",
     "x=1;y=2"},
    {"the later definition wins", "f() { return 1; }\nf() { return 2; }\nmain() { number r = f(); }", "r=2"},
    {"return from any depth",
     "f(number x) { if (x < 0) return -1; return 1; }\nmain() { number a = f(-5); number b = f(5); }", "a=-1;b=1"},
    {"return inside a loop",
     "f() { number i; for (i = 0; i < 10; i++) { if (i == 4) { return i; } } return -1; }\nmain() { number r = f(); }",
     "r=4"},
    {"a function called before its definition", "main() { number r = later(2); }\nlater(number a) { return a + 1; }", "r=3"},
    {"result of the last call", "g() { return 5; }\nf() { g(); }\nmain() { number r = f(); }", "r=5"},
    {"dynamic scope", "f() { k = k + 1; }\nmain() { number k = 1; f(); f(); }", "k=3"},
    {"recursion", "fact(number n) { if (n <= 1) return 1; return n * fact(n - 1); }\nmain() { number r = fact(6); }",
     "r=720"},
    {"fewer arguments than parameters", "f(number a, number b) { return a; }\nmain() { number r = f(1); }",
     "!Error: Too few arguments in the call of f"},
    {"an undefined function", "main() { number r = nothere(1); }", "!Error:  'nothere' is not a defined function"},
    {"31-character names",
     "abcdefghijabcdefghijabcdefghij1() { return 7; }\nmain() { number r = abcdefghijabcdefghijabcdefghij1(); }", "r=7"},
    {"a 32-character name is cut",
     "abcdefghijabcdefghijabcdefghij12() { return 7; }\nmain() { number r = abcdefghijabcdefghijabcdefghij12(); }",
     "!Error:  'abcdefghijabcdefghijabcdefghij12' is not a defined function"},
    {"a parameter given a variable that holds no image is an empty image",
     "f(image a) { number w = a.width(); }\nmain() { image e; f(e); }", "!Error: The Image a does not exist"},
    {"by-value arrays are copies", "f(number a) { a[0] = 9; }\nmain() { number v[2]; f(v); }", "v[]=0,0"},
    {"an exception closes the call", "f() { number secret = 5; break; }\nmain() { number k = 0; try { f(); } catch { k = 1; } }",
     "k=1"},
    {"no main", "f() { return 1; } // main() is only mentioned", "!function undefined"},
};

const ScriptCase kImageCases[] = {
    {"one pixel", "image img(8, 8); img[3, 4] = 7; number p = img[3, 4]; number q = img[3, 4] + 1;", "p=7;q=8"},
    {"outside the image", "image img(8, 8); img[-1, 0] = 7;", "!Error: Outside Image bounds in line 1"},
    {"different sizes", "image a(8, 8); image b(4, 4); a = b;", "!Error: Assigning Image to another Image of different size"},
    {"a matrix into an image of its size", "matrix m(2, 3); m.set(0, 1, 4); m.set(1, 2, 6); image a(3, 2); a = m;"
                                           " number p = a[1, 0]; number q = a[2, 1];",
     "p=4;q=6"},
    {"a matrix into an image value without one", "matrix m(2, 3); m.set(1, 0, 5); image a; a = m; number p = a[0, 1];",
     "p=5"},
    {"an image declared from a matrix", "matrix m(1, 2); m.set(0, 1, 3); image a = m; number p = a[1, 0];", "p=3"},
    {"a vector fills the rows", "vector v(4); v.set(2, 9); image a(2, 2); a = v; number p = a[0, 1]; image b = v;"
                                " number q = b[2, 0];",
     "p=9;q=9"},
    {"a matrix of another size", "matrix m(3, 3); image a(4, 3); a = m;",
     "!attempting to equate an Image to a Matrix of different size"},
    {"a vector of another length", "vector v(5); image a(2, 2); a = v;",
     "!attempting to equate an Image to a Vector of different size"},
    {"image arithmetic", "image a(4, 4, 2); image b(4, 4); b = a * 2 + 1; number p = b[1, 1]; number q = a[1, 1];",
     "p=5;q=2"},
    {"scalar minus image", "image a(2, 2, 4); image b(2, 2); b = 10 - a; number p = b[0, 0]; b = 8 / a; number q = b[1, 0];",
     "p=6;q=2"},
    // The number 0 as divisor: the element-wise quotient, as by an image of
    // zeros (x / 0 infinite, 0 / 0 NaN), not the image handed back.
    {"an image divided by the number 0",
     "image g = ExprSize(3, 1, icol - 1) / 0; number a = g[0, 0]; number b = g[1, 0]; number c = g[2, 0];"
     " number bn = b == b; image h(2, 1, 3); h /= 0; number d = h[1, 0];",
     "a=-inf;bn=0;c=inf;d=inf"},
    // The remainder by a number is the integer one, trunc(v) mod trunc(n).
    {"an image's remainder by a number",
     "image g = ExprSize(4, 1, icol * 2.5 - 4) % 2.7; number a = g[0, 0]; number b = g[1, 0]; number c = g[3, 0];",
     "a=0;b=-1;c=1"},
    {"a volume divided by the number 0",
     "image3d v = ExprSize3(2, 1, 1, icol) / 0; number a = v[0, 0, 0]; number an = a == a;"
     " number b = v[1, 0, 0];",
     "an=0;b=inf"},
    {"image without an image", "image a; a += 1;", "!Error: The Image a does not exist"},
    {"an image without an image plus a number", "image q; q = q + 1; number after = 1;",
     "!Error: The Image q does not exist in line 1"},
    {"an image without an image times a number", "image r;\nr = r * 2; number after = 1;",
     "!Error: The Image r does not exist in line 2"},
    {"a volume without a volume divided", "image3d v; image3d w = v / 2; number after = 1;",
     "!Error: The Image v does not exist"},
    {"an image without an image read alone still gives no value", "image e; number a = 1; a = e;", "a=1"},
    {"image power leaves the variable", "image a(2, 2, 3); image b(2, 2); b = a ** 2; number p = b[0, 0]; number q = a[0, 0];",
     "p=9;q=3"},
    {"conditional over an image", "image m(3, 1, 0); m[1, 0] = 1; image r(3, 1); r = m ? 5 : 2; number a = r[0, 0]; number b = r[1, 0];",
     "a=2;b=5"},
};

TEST(ScriptLanguage, Expressions) {
  for (const auto& c : kExpressionCases) CheckCase(c);
}
TEST(ScriptLanguage, Statements) {
  for (const auto& c : kStatementCases) CheckCase(c);
}
TEST(ScriptLanguage, DeclarationsAndAssignment) {
  for (const auto& c : kDeclarationCases) CheckCase(c);
}
TEST(ScriptLanguage, UserFunctions) {
  for (const auto& c : kFunctionCases) CheckCase(c);
}
TEST(ScriptLanguage, Images) {
  for (const auto& c : kImageCases) CheckCase(c);
}

TEST(ScriptLanguage, VolumeElementsAndBoxes) {
  ScriptHarness harness;
  const ScriptRunResult ok = harness.Run("image3d v(4, 3, 2); v[1, 2, 1] = 7; v[0:2, 0:1, 0:2] = 1; image3d w(4, 3, 2);\n"
                                         "w[0, 0, 0, 1, 2, 2] = 3;");
  ASSERT_TRUE(ok.ended) << ok.messages.join(" | ").toStdString();
  const auto voxel = [](const ScriptValueRecord& r, int x, int y, int z) {
    return r.pixels[size_t((z * r.height + y) * r.width + x)];
  };
  EXPECT_EQ(voxel(ok["v"], 1, 2, 1), 7.0f);
  // x 0 to 1, y 0, z 0 to 1 hold 1; the rest stays 0 (but the 7).
  int ones = 0;
  for (float p : ok["v"].pixels) ones += p == 1.0f;
  EXPECT_EQ(ones, 4);
  EXPECT_EQ(voxel(ok["v"], 1, 0, 1), 1.0f);
  // y 0, x 0 to 1, z 0 to 1 (the comma form) hold 3.
  int threes = 0;
  for (float p : ok["w"].pixels) threes += p == 3.0f;
  EXPECT_EQ(threes, 4);
  EXPECT_EQ(voxel(ok["w"], 1, 0, 1), 3.0f);
  const ScriptRunResult r = harness.Run("image3d v(4, 3, 2); v[1, 2, 1] = 7; v[0:2, 0:1, 0:2] = 1; image3d w(4, 3, 2);\n"
                                        "w[0, 0, 0, 1, 2, 2] = 3;\nv[4, 0, 0] = 1;");
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages[0].startsWith("Error: Outside Volume bounds in line 3")) << r.messages[0].toStdString();
  const ScriptRunResult box = harness.Run("image3d v(4, 3, 2); image3d small(2, 2, 2, 5); v[0:2, 0:2, 0:2] = small;"
                                          "image3d c(2, 2, 2); v[0:2, 0:2, 0:1] = c;");
  ASSERT_EQ(box.messages.size(), 1);
  EXPECT_TRUE(box.messages[0].startsWith("Error: Image sub-expressions are of different sizes")) << box.messages[0].toStdString();
}

TEST(ScriptLanguage, ConditionalOverAVolume) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image3d m(2, 1, 2, 0); m[1, 0, 1] = 1; image3d r(2, 1, 2); r = m ? 7 : 3;");
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["r"].pixels, (std::vector<float>{3.0f, 3.0f, 3.0f, 7.0f}));
}

TEST(ScriptLanguage, StacksAndVolumesConvert) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image3d v(3, 2, 4, 5); imagestack s = v; image3d w; w = s; image one; one = s; imagestack t; t = v;\n"
      "image i(3, 2); i = v;");
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  // A stack of the volume's four sections, and a volume back from it.
  EXPECT_EQ(r["s"].type, IMAGESTACK);
  EXPECT_EQ(r["s"].depth, 4);
  EXPECT_EQ(r["s"].width, 3);
  EXPECT_EQ(r["t"].depth, 4);
  EXPECT_EQ(r["w"].type, IMAGE3D);
  EXPECT_EQ(r["w"].depth, 4);
  EXPECT_EQ(r["w"].pixels.size(), 24u);
  EXPECT_EQ(r["w"].pixels[23], 5.0f);
  // An image without an image takes a copy of the stack.
  EXPECT_EQ(r["one"].type, IMAGESTACK);
  EXPECT_EQ(r["one"].depth, 4);
  // An image variable with an image becomes the volume.
  EXPECT_EQ(r["i"].type, IMAGE3D);
}

TEST(ScriptLanguage, RectanglesFillTheSamePixelsInBothOrders) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image a(8, 8); a[0, 0, 2, 4] = 1; image b(8, 8); b[0:4, 0:2] = 1;");
  ASSERT_TRUE(r.ended);
  ASSERT_EQ(r["a"].pixels.size(), 64u);
  EXPECT_EQ(r["a"].pixels, r["b"].pixels);
  int ones = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (r["a"].pixels[size_t(y * 8 + x)] == 1.0f) {
        ++ones;
        EXPECT_TRUE(x < 4 && y < 2) << x << "," << y;
      }
  EXPECT_EQ(ones, 8);
}

TEST(ScriptLanguage, TakingOverSharesTheImage) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image a(4, 4, 1); image b := a; b[1, 1] = 5;");
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r["a"].pixels[5], 5.0f);
  const ScriptRunResult n = harness.Run("number n := 3;");
  ASSERT_EQ(n.messages.size(), 1);
  EXPECT_TRUE(n.messages[0].startsWith("Error: arg is not an image or stack variable")) << n.messages[0].toStdString();
}

TEST(ScriptLanguage, ImageNamesFollowTheDeclaration) {
  ScriptHarness harness;
  const ScriptRunResult r =
      harness.Run("image a(\"pic\", 4, 4, 0); image b(\"pic\", 4, 4); image c(4, 4); A3 = c;");
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r["a"].imageName, "pic");
  EXPECT_EQ(r["b"].imageName, "b");
  // An A-name shows its image as "untitled" (no window headless).
  EXPECT_EQ(r["a3"].imageName, "untitled");
}

TEST(ScriptLanguage, AnExceptionLeavingAFunctionClosesItsCall) {
  ScriptHarness harness;
  const ScriptRunResult r =
      harness.Run("f() { number secret = 5; g(); }\ng() { number deeper = 6; break; }\n"
                  "main() { number k = 0; try { f(); } catch { k = 1; } number after = 2; }");
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(ScriptValueText(r["k"]), "1");
  EXPECT_EQ(ScriptValueText(r["after"]), "2");
  // The locals of f and g are gone with their calls.
  EXPECT_FALSE(r.Has("secret"));
  EXPECT_FALSE(r.Has("deeper"));
}

TEST(ScriptLanguage, ImplicitImageVariableNeedsAnImage) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("A3 = 5;");
  ASSERT_EQ(r.messages.size(), 1);
  // A thrown text: the box shows it as thrown, the log names the line.
  EXPECT_EQ(r.messages[0].toStdString(), "Invalid assignment. The Image a3 does not exist");
  EXPECT_TRUE(r.log.contains("Invalid assignment. The Image a3 does not exist in line 1 \nA3 = 5;")) << r.log.toStdString();
}

TEST(ScriptLanguage, ErrorReportsNameTheEditorLine) {
  ScriptHarness harness;
  const ScriptRunResult plain = harness.Run("number a = 1;\nnumber b = 2;\nnumber c = 3 3;\nnumber d = 4;\n");
  ASSERT_EQ(plain.messages.size(), 1);
  EXPECT_EQ(plain.messages[0], "semicolon expected in line 3 \nnumber c = 3 3;");
  EXPECT_FALSE(plain.ok);
  const ScriptRunResult withMain = harness.Run("main() {\nnumber b = 2;\nnumber c = 3 3;\n}\n");
  ASSERT_EQ(withMain.messages.size(), 1);
  EXPECT_EQ(withMain.messages[0], "semicolon expected in line 3 \nnumber c = 3 3;");
  const ScriptRunResult execution = harness.Run("number a = 1;\nimage i(4, 4);\ni[9, 9] = 1;\n");
  ASSERT_EQ(execution.messages.size(), 1);
  EXPECT_EQ(execution.messages[0], "Error: Outside Image bounds in line 3 \ni[9, 9] = 1;");
  const ScriptRunResult executionMain = harness.Run("main()\n{ image i(4, 4);\ni[9, 9] = 1;\n}");
  ASSERT_EQ(executionMain.messages.size(), 1);
  EXPECT_EQ(executionMain.messages[0], "Error: Outside Image bounds in line 3 \ni[9, 9] = 1;");
}

// Faults that used to let a run go on, or end it without naming the right
// line: each case, its message box (the line included) and what ran before.
TEST(ScriptLanguage, FaultsEndTheRunNamingTheirLine) {
  struct Case {
    const char* what;
    const char* script;
    const char* message;  // the whole message box
  } cases[] = {
      {"a block left open names its opening line",
       "number a = 1;\nfor (i = 0; i < 3; i++) { Print(\"i = \" + i);\nnumber b = 2;\nnumber c = 3;\n",
       "unbalanced braces in line 2 \nfor (i = 0; i < 3; i++) {"},
      {"a block left open in main", "main() {\nnumber a = 1;\nif (a) {\na = 2;\n}\n",
       "unbalanced braces in line 1 main() {"},
      {"a brace too many names its line", "number a = 1;\n}\nnumber b = 2;\n", "unbalanced braces in line 2 \n}"},
      {"a brace too many after main", "main() {\nnumber a = 1;\n}\n}\n", "unbalanced braces in line 4 \n}"},
      {"images of different sizes added", "image a(64, 64, 1);\nimage b(32, 32, 1);\nimage c = a + b;\nnumber after = 1;\n",
       "Error: Trying to add two arrays of unequal size [64,64] + [32,32] in line 3 \nimage c = a + b;"},
      {"images of different sizes multiplied in place", "image a(4, 4, 1);\nimage b(2, 4, 1);\na *= b;\n",
       "Error: Trying to multiply two arrays of unequal size [4,4] * [2,4] in line 3 \na *= b;"},
      {"volumes of different sizes subtracted", "image3d a(2, 2, 2);\nimage3d b(2, 2, 3);\na -= b;\n",
       "Error: Trying to subtract two volumes of unequal size [2,2,2] - [2,2,3] in line 3 \na -= b;"},
      {"too few arguments name the call's line",
       "f(number x, number y) {\n  return x + y;\n}\nmain() {\nnumber a = 1;\nnumber b = f(1);\n}\n",
       "Error: Too few arguments in the call of f in line 6 \nnumber b = f(1);"},
      {"a comment left open names its opening line", "number a = 1;\n/* open\nnumber b = 2;\nnumber c = 3;\n",
       "end of file encountered in line 2 \n/"},
  };
  ScriptHarness harness;
  for (const Case& c : cases) {
    const ScriptRunResult r = harness.Run(c.script);
    ASSERT_EQ(r.messages.size(), 1) << c.what << ": " << r.messages.join(" | ").toStdString();
    EXPECT_EQ(r.messages[0].toStdString(), c.message) << c.what;
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.Has("after")) << c.what << ": the run went on";
  }
}

TEST(ScriptLanguage, ErrorsGoToTheLogUnderTheScriptsName) {
  ScriptHarness harness;
  SetScriptNameForErrors("focus series.s");
  const ScriptRunResult r = harness.Run("number a = 1;\nimage i(4, 4);\ni[9, 9] = 1;\n");
  SetScriptNameForErrors("");
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.log.contains("focus series.s: Error: Outside Image bounds in line 3 \ni[9, 9] = 1;"))
      << r.log.toStdString();
  const ScriptRunResult syntax = harness.Run("number c = 3 3;\n");
  EXPECT_TRUE(syntax.log.contains("script: semicolon expected in line 1")) << syntax.log.toStdString();
}

// Every road by which an error ends a run gives one box and the report in
// the log, after the script's name, on a line of its own that ends with a
// line feed; the log names the line. The box of an error names its line
// too; a thrown text (a value's conversion message, Throw, a break or
// continue no loop took) is shown as it was thrown.
TEST(ScriptLanguage, EveryErrorThatEndsARunIsBoxedAndLoggedWithItsLine) {
  const struct {
    const char* what;
    const char* script;
    const char* box;  // the whole message box
    const char* log;  // the log line after the script's name, when it is not the box
  } cases[] = {
      {"a member given too few numbers", "microscope mic;\nmic.SetVibration(0);\n",
       "Variable 'arg' is expected to be of type NUMBER",
       "Variable 'arg' is expected to be of type NUMBER in line 2 \nmic.SetVibration(0);"},
      {"break outside any loop", "number a = 1;\nbreak;\n", "break", "break in line 2 \nbreak;"},
      {"continue outside any loop", "number a = 1;\ncontinue;\n", "continue", "continue in line 2 \ncontinue;"},
      {"Throw outside try", "number a = 1;\nThrow(\"no focus found\");\n", "no focus found",
       "no focus found in line 2 \nThrow(\"no focus found\");"},
      {"a text that names its line stays as it is", "string s = \"abc\";\nif (s) s = \"d\";\n",
       "Line 2: 'if (s) s'\nExpected a Number. Encountered the string: 'abc'", nullptr},
      {"a 160 GB image", "number a = 1;\nimage big(200000, 200000);\n",
       "^Error: Out of Memory while running the script: 149.01 GB asked for, [0-9.]+ [KMG]B can be had in line 2 \n"
       "image big\\(200000, 200000\\);$",
       nullptr},
      {"a 256 GB volume", "number a = 1;\nimage3d v(4000, 4000, 4000);\n",
       "^Error: Out of Memory while running the script: 238.42 GB asked for, [0-9.]+ [KMG]B can be had in line 2 \n"
       "image3d v\\(4000, 4000, 4000\\);$",
       nullptr},
      {"an execution error", "image i(4, 4);\ni[9, 9] = 1;\n", "Error: Outside Image bounds in line 2 \ni[9, 9] = 1;",
       nullptr},
      {"a syntax error", "number a = 1;\nnumber c = 3 3;\n", "semicolon expected in line 2 \nnumber c = 3 3;", nullptr},
      // A step that shows its own box and ends the run.
      {"a singular matrix", "matrix m(2, 2);\nmatrix n = InvertMatrix(m);\n", "The Matrix is singular",
       "The Matrix is singular in line 2 \nmatrix n = InvertMatrix(m);"},
  };
  {
    // Whatever an earlier test left open on its line is ended first.
    CapturingMessageSink settle;
    ReportOnItsOwnLine("");
  }
  ScriptHarness harness;
  SetScriptNameForErrors("focus series.s");
  for (const auto& c : cases) {
    const ScriptRunResult r = harness.Run(c.script);
    ASSERT_EQ(r.messages.size(), 1) << c.what << ": " << r.messages.join(" | ").toStdString();
    // A box that begins with ^ is a pattern: what can be had is the machine's.
    if (c.box[0] == '^') {
      const QRegularExpression box(QString::fromUtf8(c.box));
      EXPECT_TRUE(box.match(r.messages[0]).hasMatch()) << c.what << ": " << r.messages[0].toStdString();
      EXPECT_EQ(r.log.toStdString(), "focus series.s: " + r.messages[0].toStdString() + "\n") << c.what;
      continue;
    }
    EXPECT_EQ(r.messages[0].toStdString(), c.box) << c.what;
    EXPECT_EQ(r.log.toStdString(), "focus series.s: " + std::string(c.log ? c.log : c.box) + "\n") << c.what;
  }
  // Output left open on its line does not swallow the error's line.
  const ScriptRunResult open = harness.Run("Result(\"partial\");\nbreak;\n");
  EXPECT_EQ(open.log.toStdString(), "partial\nfocus series.s: break in line 2 \nbreak;\n");
  // A box after which the run went on is in the log with its line too, as
  // a report of it; the run's end is the Exit's.
  const ScriptRunResult later = harness.Run("image a;\nnumber m = Mean(a);\nExit(3);\n");
  SetScriptNameForErrors("");
  EXPECT_EQ(later.messages, QStringList({"The Image a does not exist"}));
  EXPECT_EQ(later.log.toStdString(), "focus series.s: The Image a does not exist in line 2 \nnumber m = Mean(a);\n"
                                     "\n ----- Script exited with exit code 3 -----\n");
}

namespace {
// Records the boxes, the log and the arrays' bytes when each box is put: a
// box drawn while the run still holds the memory it ran out of may not be
// drawn at all.
class ArrayBytesAtTheBox final : public MessageSink {
public:
  ArrayBytesAtTheBox() : mPrevious(SetMessageSink(this)) {}
  ~ArrayBytesAtTheBox() override { SetMessageSink(mPrevious); }
  void putMessage(const QString& text) override {
    boxes << text;
    bytes.push_back(TArray::sizeOfAllocatedArrays.load());
  }
  void report(const QString& text) override { log += text; }
  QStringList boxes;
  QString log;
  std::vector<int64_t> bytes;

private:
  MessageSink* mPrevious;
};
}  // namespace

// A script whose images fill the memory left, below an address-space limit
// or on a machine that has little left, ends with the memory box, which
// says what was asked for, before its last line runs, and its images are
// let go before the box is put; the next script runs.
TEST(ScriptLanguage, ImagesPastTheMemoryLeftEndTheScriptWithTheMemoryBox) {
  const std::string script = "image a = ExprSize(1024, 1024, cos(icol/3));\nnumber i;\n"
                             "for (i = 0; i < 400; i++) { image f = fft(a); }\nPrint(\"done\");\n";
  for (const bool addressSpace : {false, true}) {
    SCOPED_TRACE(addressSpace ? "address-space limit" : "machine's memory");
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
    if (addressSpace) continue;  // the sanitizers reserve the address space themselves
#endif
    const int64_t before = TArray::sizeOfAllocatedArrays.load();
    ArrayBytesAtTheBox sink;
    {
      std::optional<AddressSpaceLimit> limit;
      std::optional<MachineMemoryLeft> machine;
      if (addressSpace) {
        limit.emplace(int64_t(512) << 20);
        ASSERT_TRUE(limit->Set());
      } else {
        machine.emplace(int64_t(512) << 20);
      }
      EXPECT_FALSE(ExecuteScript(script.data(), long(script.size())));
    }
    ASSERT_EQ(sink.boxes.size(), 1) << sink.boxes.join(" | ").toStdString();
    EXPECT_TRUE(sink.boxes[0].startsWith("Error: Out of Memory while running the script: "))
        << sink.boxes[0].toStdString();
    EXPECT_TRUE(QRegularExpression(" MB asked for, [0-9.]+ [KM]B can be had in line 3").match(sink.boxes[0]).hasMatch())
        << sink.boxes[0].toStdString();
    EXPECT_FALSE(sink.log.contains("done"));
    EXPECT_LE(sink.bytes[0] - before, int64_t(16) << 20);
    ScriptHarness harness;
    const ScriptRunResult next = harness.Run("number k = 2 + 3;");
    EXPECT_TRUE(next.messages.isEmpty());
    EXPECT_EQ(next["k"].re, 5.0f);
  }
}

// A script's 64 MB image in a memory cgroup whose usage is mostly clean
// page cache is made, the cache counted as room; the same usage held by the
// program's own pages ends the run with the memory box, which says what was
// asked for and what could be had.
TEST(ScriptLanguage, AnImageIsMadeOrRefusedAsTheGroupsRoomSays) {
  constexpr int64_t kMB = int64_t(1) << 20, kGroup = 2048 * kMB, kUsed = 2046 * kMB;
  for (const int64_t cache : {int64_t(0), 1900 * kMB}) {
    SCOPED_TRACE(cache ? "usage mostly page cache" : "usage the program's own");
    ScriptHarness harness;
    ScriptRunResult r;
    {
      const PageCacheCgroup group(kGroup, kUsed, cache);
      r = harness.Run("image a = ExprSize(4096, 4096, 0);");
    }
    if (cache) {
      EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('|').toStdString();
      EXPECT_EQ(r["a"].width, 4096);
      continue;
    }
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].startsWith(
        "Error: Out of Memory while running the script: 64.0 MB asked for, 0.0 KB can be had in line 1"))
        << r.messages[0].toStdString();
  }
}

// ExprSize makes its image once the expression has its value, and an
// image of the size that the expression made is the result itself: each
// form is made with room for one image of the size beside the memory kept
// (an 8192 x 8192 image of a coordinate was refused in a container that
// had room for one), with the values, kind and name the expression gives.
TEST(ScriptLanguage, AnExpressionSizedImageTakesTheRoomOfOneImage) {
  constexpr int64_t kImage = int64_t(2048) * 2048 * 4;
  struct Form {
    const char* text;
    int images;  // what the expression holds besides the result
    bool complex;
    const char* name;
    float at21;  // the value at (x, y) = (2, 1)
  };
  const Form forms[] = {
      {"image a = ExprSize(2048, 2048, 3);", 0, false, "", 3.0f},
      {"image a = ExprSize(2048, 2048, icol);", 1, false, "", 2.0f},
      {"image a = ExprSize(2048, 2048, icol * 2 + 1);", 1, false, "", 5.0f},
      {"image a = ExprSize(\"rows\", 2048, 2048, irow * 2);", 1, false, "rows", 2.0f},
      {"compleximage a = ExprSize(1024, 2048, 4);", 0, true, "", 4.0f},
      {"image a = ExprSize(2048, 2048);", 0, false, "", 0.0f},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.text);
    ScriptHarness harness;
    ScriptRunResult r;
    {
      const MachineMemoryLeft machine(MachineMemoryKeptBytes() + (1 + f.images) * kImage + (int64_t(4) << 20));
      r = harness.Run(f.text);
    }
    ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join('|').toStdString();
    const ScriptValueRecord& a = r["a"];
    EXPECT_EQ(a.complex, f.complex);
    EXPECT_EQ(a.imageName.toStdString(), f.name);
    ASSERT_EQ(a.height, 2048);
    const size_t at = (size_t(a.width) + 2) * (f.complex ? 2 : 1);
    ASSERT_GT(a.pixels.size(), at);
    EXPECT_EQ(a.pixels[at], f.at21);
  }
  // An image of another size than asked is still refused.
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image b(4, 4, 1); image a = ExprSize(8, 8, b);");
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages[0].contains("Assigning Image to another Image of different size")) << r.messages[0].toStdString();
}

TEST(ScriptLanguage, LoopsAndEmptyValues) {
  // continue in a do loop goes on to the test after the body.
  ExpectScriptOutcome("continue in a do loop", "number k = 0; do { k = k + 1; continue; } while (k < 5);", "k=5");
  ExpectScriptOutcome("continue in a do loop skips the rest of the body",
                      "number k = 0; number s = 0; do { k++; if (k % 2) continue; s += k; } while (k < 6);", "k=6;s=12");
  ExpectScriptOutcome("continue in while and for", "number k = 0; number n = 0; while (k < 4) { k++; continue; n++; }\n"
                      "number i; number m = 0; for (i = 0; i < 3; i++) { continue; m++; }", "k=4;n=0;m=0");
  // A right side without a value leaves the target as it was.
  ExpectScriptOutcome("a call that gives no value", "number x = 9; cmplx z(3, 4); x = abs(z);", "x=9");
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image img(4, 4, 1); img = fft();");
  EXPECT_TRUE(r["img"].hasObject);
  EXPECT_EQ(r["img"].width, 4);
}

TEST(ScriptLanguage, LongLinesQuoteTheirLast255Characters) {
  std::string line = "number x = ";
  while (line.size() < 396) line += "1+";
  line += "1 1;";
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("number a = 1;\n" + line + "\n");
  ASSERT_EQ(r.messages.size(), 1);
  const std::string message = r.messages[0].toStdString();
  const std::string heading = "semicolon expected in line 2 ";
  ASSERT_EQ(message.compare(0, heading.size(), heading), 0) << message;
  EXPECT_EQ(message.substr(heading.size()), line.substr(line.size() - 255));
}

TEST(ScriptLanguage, TheNextRunStartsWithEmptyTables) {
  ScriptHarness harness;
  const ScriptRunResult failed = harness.Run("number a = 1;\nnumber b = 2 2;");
  EXPECT_FALSE(failed.ok);
  const ScriptRunResult next = harness.Run("number c = a;");
  ASSERT_EQ(next.messages.size(), 1);
  EXPECT_TRUE(next.messages[0].startsWith("Error:  'a' is not defined in line 1")) << next.messages[0].toStdString();
}

TEST(ScriptLanguage, CallDepthLimit) {
  ScriptHarness harness;
  // main and 999 calls of down: 1000 active calls are allowed.
  const ScriptRunResult deepest =
      harness.Run("number depth = 0;\ndown(number n) { depth = n; if (n < 999) down(n + 1); }\nmain() { down(1); }");
  EXPECT_TRUE(deepest.messages.isEmpty()) << deepest.messages.join(" | ").toStdString();
  EXPECT_EQ(ScriptValueText(deepest["depth"]), "999");
  const ScriptRunResult tooDeep =
      harness.Run("number depth = 0;\ndown(number n) { depth = n; if (n < 1000) down(n + 1); }\nmain() { down(1); }");
  ASSERT_EQ(tooDeep.messages.size(), 1);
  EXPECT_TRUE(tooDeep.messages[0].startsWith("too many nested function calls")) << tooDeep.messages[0].toStdString();
}

TEST(ScriptLanguage, DeepNestingEndsWithAnError) {
  ScriptHarness harness;
  const std::string script = "number x = " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";";
  const ScriptRunResult r = harness.Run(script);
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages[0].startsWith("Error: Expressions, blocks or calls are nested too deeply")) << r.messages[0].toStdString();
  std::string powers = "number y = 2";
  for (int i = 0; i < 50000; ++i) powers += "**1";
  const ScriptRunResult p = harness.Run(powers + ";");
  ASSERT_EQ(p.messages.size(), 1);
  EXPECT_TRUE(p.messages[0].contains("nested too deeply"));
  std::string ifs;
  for (int i = 0; i < 50000; ++i) ifs += "if (1) ";
  const ScriptRunResult b = harness.Run(ifs + "number z = 1;");
  ASSERT_EQ(b.messages.size(), 1);
  EXPECT_TRUE(b.messages[0].contains("nested too deeply"));
}

TEST(ScriptLanguage, LongTokensAreSyntaxErrors) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("number " + std::string(300, 'a') + " = 1;");
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages[0].startsWith("syntax error in line 1")) << r.messages[0].toStdString();
  const ScriptRunResult s = harness.Run("string s = \"" + std::string(300, 'b') + "\";");
  ASSERT_EQ(s.messages.size(), 1);
  EXPECT_TRUE(s.messages[0].startsWith("syntax error in line 1"));
}

TEST(ScriptLanguage, IntegerDivisionByZeroEndsTheRun) {
  ScriptHarness harness;
  // An int that would receive the infinite or NaN quotient of a number
  // divided by zero ends the run too, declared, assigned or in a compiled
  // loop; a number variable keeps the IEEE value.
  for (const char* script : {"int i = 1; i /= 0;", "number r = 7 % 0;", "int i = 5; i /= 0.0;", "int i = 7 / 0;",
                             "int j = 0 / 0;", "int k = 3; k = 7 / 0;", "number z = 0; int m = 2; m = -1 / z;",
                             "int n; number x; for (x = 1; x > -1; x--) n = 1 / x;"}) {
    const ScriptRunResult r = harness.Run(script);
    ASSERT_EQ(r.messages.size(), 1) << script;
    EXPECT_TRUE(r.messages[0].startsWith("Error: Division by zero in line 1")) << r.messages[0].toStdString();
  }
}

// An image's remainder is the integer one, trunc(a) mod trunc(b), and a
// divisor that truncates to 0 gives NaN in its element, whether it is a
// number or a pixel of an image (as the quotient by zeros gives IEEE
// values): numpy's fmod(trunc(a), trunc(b)) of the same pixels.
TEST(ScriptLanguage, AnImageRemainderByZeroIsNaNAsNumpysFmod) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // numpy.fmod(numpy.trunc(a), numpy.trunc(b)) for a = (-7.8, 5.5, 7, -3),
  // b = (0, 2, 0.5, -2), and for the divisors 0, 0.5 and -0.9 and the
  // dividend 3.
  const struct {
    const char* expression;
    std::vector<float> expected;
  } cases[] = {
      {"a % b", {nan, 1.0f, nan, -1.0f}},
      {"a % 0", {nan, nan, nan, nan}},
      {"a % 0.5", {nan, nan, nan, nan}},
      {"a % -0.9", {nan, nan, nan, nan}},
      {"3 % b", {nan, 1.0f, nan, 1.0f}},
      {"a % 3", {-1.0f, 2.0f, 1.0f, 0.0f}},
  };
  ScriptHarness harness;
  for (const auto& c : cases) {
    const std::string script =
        "image a(4, 1); a[0, 0] = -7.8; a[1, 0] = 5.5; a[2, 0] = 7; a[3, 0] = -3;\n"
        "image b(4, 1); b[1, 0] = 2; b[2, 0] = 0.5; b[3, 0] = -2;\nimage g = " + std::string(c.expression) +
        ";";
    const ScriptRunResult r = harness.Run(script);
    ASSERT_TRUE(r.messages.isEmpty()) << c.expression << ": " << r.messages.join(" | ").toStdString();
    ASSERT_EQ(r["g"].pixels.size(), 4u) << c.expression;
    for (size_t i = 0; i < 4; ++i) {
      if (std::isnan(c.expected[i])) EXPECT_TRUE(std::isnan(r["g"].pixels[i])) << c.expression << " " << i;
      else EXPECT_EQ(r["g"].pixels[i], c.expected[i]) << c.expression << " " << i;
    }
  }
  // A complex image's remainder by 0 is NaN in both parts.
  const ScriptRunResult complex = harness.Run("compleximage c(2, 1); c = c % 0;");
  ASSERT_TRUE(complex.messages.isEmpty()) << complex.messages.join(" | ").toStdString();
  for (float v : complex["c"].pixels) EXPECT_TRUE(std::isnan(v));
}

TEST(ScriptLanguage, NoTestDumpIsWritten) {
  QTemporaryDir folder;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(folder.path());
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("string s = \"*test*\";");
  QDir::setCurrent(previous);
  EXPECT_EQ(ScriptValueText(r["s"]), "*test*");
  EXPECT_FALSE(QFile::exists(folder.filePath("test.txt")));
}

TEST(ScriptLanguage, EndAsksTheApplicationToQuit) {
  int asked = 0;
  SetScriptQuitRequest([&asked] { ++asked; });
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("number a = 1;\nend\nnumber b = 2;");
  SetScriptQuitRequest(nullptr);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(r.messages.isEmpty());
}

// Ends at the space bar, or after ten million steps when no event comes
// (two seconds here; the language's numbers count in ones only up to 2^24).
const char* const kLoopUntilSpace = "number i; for (i = 0; i < 10000000 && !SpaceDown(); i++) { }\n";

// A second run from the run's events is refused by a line in the log, not
// a box; that line, a box another window puts from those events and the
// script's own message boxes are no errors of the running script.
TEST(ScriptLanguage, OneRunAtATimeAndTheUsersBoxesAreNoErrorsOfTheRun) {
  bool nestedResult = true;
  int nested = 0;
  EngineHooks hooks;
  hooks.handleEvents = [&] {
    if (nested++ > 0) return;
    const char* text = "number z = 1;";
    nestedResult = ExecuteScript(text, long(std::strlen(text)));
    PutMessage("a box of another window");
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  const SpaceBarHeldWhen space([&nested] { return nested > 0; });
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(std::string(kLoopUntilSpace) + "number after = 1;");
  SetEngineHooks(previous);
  EXPECT_GT(nested, 0);
  EXPECT_FALSE(nestedResult);
  EXPECT_EQ(r.messages, QStringList({"a box of another window"}));
  EXPECT_TRUE(r.log.contains("Script is currently running: \"Run\" waits for the script \"")) << r.log.toStdString();
  EXPECT_FALSE(r.log.contains("in line")) << r.log.toStdString();
  EXPECT_FALSE(r.log.contains("a box of another window")) << r.log.toStdString();
  // The run went on to its end after those events.
  EXPECT_LT(r["i"].re, 1e7f);
  EXPECT_EQ(ScriptValueText(r["after"]), "1");

  const ScriptRunResult boxes = harness.Run("OkDialog(\"hello\");\nErrorDialog(7);\nnumber k = 1;");
  EXPECT_EQ(boxes.messages, QStringList({"hello", "Error: 7"}));
  EXPECT_FALSE(boxes.log.contains("hello")) << boxes.log.toStdString();
  EXPECT_FALSE(boxes.log.contains("Error: 7")) << boxes.log.toStdString();
  EXPECT_EQ(boxes["k"].re, 1.0f);
}

// Statements that each take longer than the event interval (Delay waits
// without the engine's events): the interface handles its events before
// the statement after each of them, so every line a Print made is in the
// log the windows show then, the first one before the first wait ends.
TEST(ScriptLanguage, EventsAreHandledAfterEveryLongStatement) {
  const char* scripts[] = {
      "number k;\nfor (k = 0; k < 4; k++) {\n  Print(\"line \" + k);\n  Delay(6);\n}\nnumber done = 1;",
      // The same without a loop: a few statements in all.
      "Print(\"line 0\");\nDelay(6);\nPrint(\"line 1\");\nDelay(6);\nnumber done = 1;",
  };
  const int lines[] = {4, 2};
  for (int c = 0; c < 2; ++c) {
    std::vector<QString> seen;
    EngineHooks hooks;
    hooks.handleEvents = [&seen] {
      if (auto* sink = dynamic_cast<CapturingMessageSink*>(GetMessageSink())) seen.push_back(sink->log());
    };
    const EngineHooks previous = SetEngineHooks(hooks);
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(scripts[c]);
    SetEngineHooks(previous);
    ASSERT_TRUE(r.ok) << r.messages.join('|').toStdString();
    for (int k = 0; k < lines[c]; ++k) {
      const QString line = QString("line %1").arg(k), next = QString("line %1").arg(k + 1);
      const bool shown = std::any_of(seen.begin(), seen.end(),
                                     [&](const QString& log) { return log.contains(line) && !log.contains(next); });
      EXPECT_TRUE(shown) << "case " << c << ": no events handled while \"line " << k << "\" was the last line";
    }
  }
}

// With the clock's thread and without one (no thread to be had) a run
// handles no event before a tick has passed since it began, so an event
// queued before the run does not undo what its first statements do (a
// window shown and used); a long loop still handles them.
TEST(ScriptLanguage, BothClockRoadsHandleNoEventBeforeTheFirstTick) {
  for (const bool threadless : {false, true}) {
    SCOPED_TRACE(threadless ? "without the clock's thread" : "with the clock's thread");
    RefuseInOrderThreadsForTesting(threadless);
    int handled = 0;
    const EngineHooks previous = SetEngineHooks(EngineHooks{[&handled] { ++handled; }, nullptr, nullptr, nullptr});
    const SpaceBarHeldWhen space([&handled] { return handled > 0; });
    ScriptHarness harness;
    const ScriptRunResult quick = harness.Run("number a = 1;\nnumber b = a + 1;");
    const int handledInQuick = handled;
    const ScriptRunResult loop = harness.Run(kLoopUntilSpace);
    SetEngineHooks(previous);
    RefuseInOrderThreadsForTesting(false);
    ASSERT_TRUE(quick.ok && loop.ok);
    EXPECT_EQ(handledInQuick, 0);
    EXPECT_GT(handled, 0);
  }
}

// Transforms and filters of large images run on a thread of their own while
// the interface thread handles its events; their results are those of the
// same calls on a small image, which run at once: the transform's mean
// term, the round trip back to the image, and a low-pass filter that keeps
// a constant image as it is.
TEST(ScriptLanguage, LargeTransformsRunWhileTheInterfaceHandlesEvents) {
  // An application of the test's own, gone at its end, when none exists:
  // later tests make the kind of application they need.
  static int argc = 1;
  static char name[] = "test_script";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> own;
  if (!QCoreApplication::instance()) own = std::make_unique<QCoreApplication>(argc, argv);
  EngineHooks hooks;
  hooks.handleEvents = [] { QCoreApplication::processEvents(); };
  const EngineHooks previous = SetEngineHooks(hooks);
  const unsigned flags = FFTWPlannerFlags();
  SetFFTWPlannerFlags(FFTW_ESTIMATE);  // no measuring of new sizes in a test
  for (const int side : {64, 2048}) {
    SCOPED_TRACE(side);
    const std::string n = std::to_string(side);
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run("image a(" + n + ", " + n + ", icol);\n" +
                                          "compleximage f = FFT(a);\n"
                                          "image back = IFFT(f);\n"
                                          "image flat(" + n + ", " + n + ", 1);\n"
                                          "image smooth = GaussianLowPassFilter(flat, 4);\n");
    ASSERT_TRUE(r.ok) << r.messages.join('|').toStdString();
    const ScriptValueRecord& f = r["f"];
    ASSERT_EQ(f.pixels.size(), size_t(2) * side * side);
    // The mean term is the sum of the column numbers, side x side(side - 1)/2.
    const double sum = double(side) * side * (side - 1) / 2.0;
    const double mean = *std::max_element(f.pixels.begin(), f.pixels.end(),
                                           [](float x, float y) { return std::fabs(x) < std::fabs(y); });
    EXPECT_NEAR(std::fabs(mean), sum, sum * 1e-5);
    const ScriptValueRecord& back = r["back"];
    const ScriptValueRecord& smooth = r["smooth"];
    ASSERT_EQ(back.pixels.size(), size_t(side) * side);
    ASSERT_EQ(smooth.pixels.size(), size_t(side) * side);
    for (const int at : {0, 1, side - 1, side * side / 2 + 3, side * side - 1}) {
      EXPECT_NEAR(back.pixels[size_t(at)], float(at % side), 1e-3 * side) << at;
      EXPECT_NEAR(smooth.pixels[size_t(at)], 1.0f, 1e-4f) << at;
    }
  }
  SetFFTWPlannerFlags(flags);
  SetEngineHooks(previous);
  own.reset();
}

TEST(ScriptLanguage, StopFlagEndsAnEndlessLoopQuietly) {
  std::atomic<bool> done{false};
  std::thread stopper([&done] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gAbort = true;
    // Guards against a hang only: stop again until the run has ended.
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      gAbort = true;
    }
  });
  ScriptHarness harness;
  const auto start = std::chrono::steady_clock::now();
  const ScriptRunResult r = harness.Run("for (;;) {}");
  done = true;
  stopper.join();
  gAbort = false;
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.messages.isEmpty());
  // Ended by the stop; the minute allowed for that is generous.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(ScriptLanguage, ThrownMessagesEndTheRunNormally) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("string s = \"abc\";\nnumber x = 1;\nif (s) x = 2;");
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_EQ(r.messages[0], "Line 3: 'if (s) x'\nExpected a Number. Encountered the string: 'abc'");
}

}  // namespace
