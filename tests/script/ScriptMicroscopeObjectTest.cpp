// The Microscope class: parameters in the script's units, the images it
// hands out and their grids, the out-arguments and the printed summary.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/script/ScriptHarness.h"

namespace {

struct MicroscopeMemberCase {
  const char* what;
  const char* script;
  const char* expected;
};

const MicroscopeMemberCase kMicroscopeCases[] = {
    {"cs in mm", "microscope m; m.setcs(1.2); number c = m.cs(); number g = m.getcs();", "c=1.2000;g=1.2000"},
    {"divergence in mrad", "microscope m; m.setdivergence(0.5); number d = m.divergence();", "d=0.500000"},
    {"apertures: outer in 1/A, aperture in mrad",
     "microscope m; m.setvoltage(300); m.setaperture(0.5); number r = m.outeraperture(); number a = m.aperture();",
     "r=0.500000;a=9.8439"},
    {"two-fold astigmatism into out-variables",
     "microscope m; m.set2foldastigmatism(25.5, 30); number a; number b; m.twofoldastigmatism(a, b); int i;"
     " number c; m.twofoldastigmatism(i, c);",
     "a=25.5000;b=30;i=25"},
    {"vibration pair", "microscope m; m.setvibration(0.3, 0.7); number x; number y; m.getvibration(x, y);",
     "x=0.300000;y=0.700000"},
    {"optic axis in pixels", "microscope m; m.setopticaxishk(3, -2); number h; number k; m.opticaxishk(h, k);",
     "h=3;k=-2"},
    {"a phase shift without a plate does nothing", "microscope m; m.setphaseshift(0.5); number p = m.phaseshift();",
     "p=0"},
    {"focus and voltage", "microscope m; m.setfocus(-600); m.setvoltage(200); number f = m.getfocus(); number v = m.voltage();",
     "f=-600;v=200"},
    {"an out-argument must be a variable", "microscope m; m.getcoma(1, 2);", "!Error: Argument arg to getcoma must be a variable"},
    {"one argument short", "microscope m; m.setvibration(0.3);", "!Variable"},
    {"no wavelength at 0 kV", "microscope m; m.setvoltage(0);", "!Error: setvoltage: 0 is not a valid voltage"},
    {"nor below", "microscope m; m.setvoltage(-300);", "!Error: setvoltage: -300 is not a valid voltage"},
    {"unknown member", "microscope m; m.nosuch();", "!Error: nosuch is not a member function of class Microscope"},
    {"a microscope read into another is a copy",
     "microscope m; m.setfocus(-250); microscope n = m; number f = n.focus(); n.setfocus(100); number g = m.focus();",
     "f=-250;g=-250"},
    {"edit does nothing", "microscope m; m.edit(); number f = m.focus();", "f=-600"},
};

}  // namespace

TEST(ScriptMicroscopeObject, MembersReadAndSetParameters) {
  for (const MicroscopeMemberCase& c : kMicroscopeCases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

TEST(ScriptMicroscopeObject, ImagesUseTheRequestedGrid) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "microscope m; image c = m.ctf(); microscope n; n.setimagesize(512, 256); image d = n.ctf();"
      " image small(64, 32); image l = n.lensfunction(small);"
      " image x = n.chi(16);"
      " string cu = c.GetCalibrationUnit(); string xu = x.GetCalibrationUnit(); string lu = GetUnitString(l);");
  ASSERT_TRUE(r.ok) << r.messages.join("\n").toStdString();
  EXPECT_EQ(r["c"].width, 1024);
  EXPECT_EQ(r["c"].height, 1024);
  EXPECT_EQ(r["c"].calibrationUnit, 4);
  EXPECT_FALSE(r["c"].complex);
  EXPECT_EQ(r["d"].width, 512);
  EXPECT_EQ(r["d"].height, 512);
  EXPECT_EQ(r["l"].width, 64);
  EXPECT_EQ(r["l"].height, 32);
  EXPECT_TRUE(r["l"].complex);
  EXPECT_EQ(r["x"].width, 16);
  EXPECT_EQ(r["x"].height, 16);
  // The unit the images say they are in is the one their scale is in.
  EXPECT_EQ(r["cu"].text, "1/A per Pixel");
  EXPECT_EQ(r["xu"].text, "1/A per Pixel");
  EXPECT_EQ(r["lu"].text, "1/A");
}

TEST(ScriptMicroscopeObject, OuterApertureCutsTheCtf) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("microscope m; m.setouteraperture(0.5); image c = m.ctf(128, 0.2);");
  ASSERT_TRUE(r.ok) << r.messages.join("\n").toStdString();
  const ScriptValueRecord& c = r["c"];
  ASSERT_EQ(c.width, 128);
  const double du = 1.0 / (128 * 0.2);
  int inside = 0;
  for (int row = 0; row < 128; ++row)
    for (int col = 0; col < 128; ++col) {
      const double g = du * std::hypot(col - 64, 64 - row);
      const float v = c.pixels[size_t(row) * 128 + size_t(col)];
      if (g > 0.5 + 1e-6) ASSERT_EQ(v, 0.0f) << col << " " << row;
      else if (v != 0.0f) ++inside;
    }
  EXPECT_GT(inside, 0);
}

TEST(ScriptMicroscopeObject, PrintWritesTheSummary) {
  ScriptHarness harness;
  const ScriptRunResult r =
      harness.Run("microscope m; m.setcs(1.2); m.set3foldastigmatism(100, 15); m.print();");
  ASSERT_TRUE(r.ok) << r.messages.join("\n").toStdString();
  EXPECT_TRUE(r.log.contains("-------------- Microscope Information --------------")) << r.log.toStdString();
  EXPECT_TRUE(r.log.contains("Spherical Aberration Cs3\t\t1.2000 mm"));
  EXPECT_TRUE(r.log.contains("Angle of 3-fold Astigmatism\t\t15.00 Deg."));
  EXPECT_FALSE(r.log.contains("Angle(Major axis) of 2-fold Astigmatism"));
  EXPECT_TRUE(r.log.contains("Radius of Outer Aperture\t\t2.5000 1/A"));
}
