// The circle fits of point images (complex: x real, y imaginary; a row per
// circle) and the argument checks of the circle and rectangle builtins
// without a window.

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <sstream>
#include <string>

#include "tests/script/ScriptHarness.h"
#include "tests/support/TestPaths.h"

namespace {

// The complex image `name` with the twelve noisy points of the reference
// circle in each of its rows.
std::string NoisyCircles(const char* name, int rows) {
  std::ostringstream s;
  s << "image " << name << "x(12, " << rows << "); image " << name << "y(12, " << rows << ");\n"
    << "for (number r = 0; r < " << rows << "; r++) for (number k = 0; k < 12; k++) {\n"
    << "  " << name << "x[k, r] = 2 + 3 * cos(0.5 * k) + 0.05 * sin(7 * k);\n"
    << "  " << name << "y[k, r] = -1 + 3 * sin(0.5 * k) + 0.05 * cos(11 * k);\n}\n"
    << "compleximage " << name << " = complex(" << name << "x, " << name << "y);\n";
  return s.str();
}

TEST(ScriptCircleFits, FourPointsOfTheUnitCircle) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image x(4, 1); image y(4, 1); x[0, 0] = 1; y[1, 0] = 1; x[2, 0] = -1; y[3, 0] = -1;\n"
      "compleximage p = complex(x, y);\n"
      "number x0, y0, r0;\nnumber chi = FitCircle(p, x0, y0, r0);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join("\n").toStdString();
  EXPECT_NEAR(r["x0"].re, 0.0f, 1e-5f);
  EXPECT_NEAR(r["y0"].re, 0.0f, 1e-5f);
  EXPECT_NEAR(r["r0"].re, 1.0f, 1e-5f);
  EXPECT_NEAR(r["chi"].re, 0.0f, 1e-6f);
}

TEST(ScriptCircleFits, NoisyPointsMatchTheLeastSquaresReference) {
  QFile file(SourceTreePath("tests/script/circle_fit_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::istringstream reference(file.readAll().toStdString());
  double cx = 0, cy = 0, radius = 0;
  reference >> cx >> cy >> radius;

  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(NoisyCircles("p", 1) +
                                        "number x0, y0, r0;\nnumber chi = FitCircle(p, x0, y0, r0);\n" +
                                        NoisyCircles("q", 2) +
                                        "image kept = NewImage(\"k\", 4, 2); image replaced = NewImage(\"r\", 5, 2);\n"
                                        "FitCircles(q, kept); FitCircles(q, replaced);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join("\n").toStdString();
  EXPECT_NEAR(r["x0"].re, cx, 1e-3);
  EXPECT_NEAR(r["y0"].re, cy, 1e-3);
  EXPECT_NEAR(r["r0"].re, radius, 1e-3);
  EXPECT_GT(r["chi"].re, 0.0f);
  for (const char* name : {"kept", "replaced"}) {
    const ScriptValueRecord& table = r[name];
    ASSERT_EQ(table.width, 4) << name;
    ASSERT_EQ(table.height, 2) << name;
    for (int row = 0; row < 2; ++row) {
      EXPECT_NEAR(table.pixels[row * 4 + 0], cx, 1e-3) << name;
      EXPECT_NEAR(table.pixels[row * 4 + 1], cy, 1e-3) << name;
      EXPECT_NEAR(table.pixels[row * 4 + 2], radius, 1e-3) << name;
      EXPECT_NEAR(table.pixels[row * 4 + 3], r["chi"].re, 1e-3 * r["chi"].re) << name;
    }
  }
  EXPECT_EQ(r["kept"].imageName, QString("k"));
}

TEST(ScriptCircleFits, FitCirclesLogsOneLinePerCircle) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(NoisyCircles("q", 3) + "FitCircles(q);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join("\n").toStdString();
  for (int n = 1; n <= 3; ++n)
    EXPECT_TRUE(r.log.contains(QString("Circle Number %1 : x0 = 1.99").arg(n))) << r.log.toStdString();
  EXPECT_FALSE(r.log.contains("Circle Number 4"));
}

TEST(ScriptShapeBuiltins, WrongArgumentsEndInTheirMessages) {
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"image a(8, 8); FrameCircle(a, 1, 2);", ""},
      {"image a(8, 8); FrameRect(a, 1, 2, 3);", "!"},
      {"vector v(3); FrameCircle(v, 1, 2, 3);", "!Error: Argument v to FrameCircle is not an image"},
      {"string s = \"x\"; FillRect(s, 1, 2, 3, 4);", "!Error: Argument s to FillRect is not an image"},
      {"image a(8, 8); FillCircle(a, 1, 2, 3);", "!Error: The Image a is not displayed"},
      {"image a(8, 8); FrameRect(a, 1, 2, 3, 4);", "!Error: The Image a is not displayed"},
      {"image a(8, 8); number x, y, r; FitCircle(a, x, y, r);", "!Error: The Image a is not complex"},
      {"vector v(3); number x, y, r; FitCircle(v, x, y, r);", "!Error: Argument v to FitCircle is not an image"},
      {"image e; FitCircles(e);", "!Error: The Image e does not exist"},
      {"compleximage p(4, 1); number n = 3; FitCircles(p, n);", "!Error: Second argument n to FitCircles is not an image"},
      {"compleximage p(4, 1); number x, y; FitCircle(p, x, y, 3);", "!Error: Argument arg to FitCircle must be a variable"},
  };
  for (const auto& c : cases) ExpectScriptOutcome(c.script, c.script, c.expected);
}

}  // namespace
