// The peak, search and ramp builtins on images without windows: ramps and
// backgrounds of a plane, template matching that leaves the template alone,
// peak files read back, single fits that only log, and the refusals of
// arguments of the wrong kind.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <memory>
#include <string>

#include "core/numeric/Abort.h"
#include "core/progress/TimeBarHook.h"
#include "image/peaks/PeakCriteria.h"
#include "tests/script/ScriptHarness.h"

namespace {

ScriptRunResult RunClean(const std::string& text) {
  ScriptHarness harness;
  ScriptRunResult r = harness.Run(text);
  EXPECT_TRUE(r.messages.isEmpty()) << text << "\n" << r.messages.join(" | ").toStdString();
  return r;
}

// A plane 2x + 3y + c with weak pseudo-noise of amplitude 0.1.
std::string Plane(const char* name, const char* constant) {
  return std::string("image ") + name + "(64, 64); image noise(64, 64); noise = 0.1 * sin(7.3 * icol) * cos(5.1 * irow);\n" +
         name + " = 2 * icol + 3 * irow + " + constant + " + noise;\n";
}

TEST(ScriptRampBuiltins, RampsAndBackgroundsOfAPlane) {
  NumbBiwt = 15;
  ScriptRunResult r = RunClean(Plane("a", "10") + "number c = RemoveRamp(a); number lo = min(a); number hi = max(a);\n");
  EXPECT_NEAR(r["c"].re, 10.0f, 0.05f);
  EXPECT_NEAR(r["lo"].re, 10.0f, 0.3f);
  EXPECT_NEAR(r["hi"].re, 10.0f, 0.3f);
  EXPECT_GE(NumbBiwt, 20);

  // Below zero the pixels are clipped.
  r = RunClean(Plane("a", "-10") + "number c = RemoveRamp(a); number hi = max(a);\n");
  EXPECT_NEAR(r["c"].re, -10.0f, 0.05f);
  EXPECT_EQ(r["hi"].re, 0.0f);

  // FitRamp returns the slope part and stores the constant; the image stays.
  r = RunClean(Plane("a", "10") + "number before = sum(a); number k = 7; image ramp = FitRamp(a, k);\n"
               "number after = sum(a); number r0 = ramp[0, 0]; number r1 = ramp[1, 1];\n");
  EXPECT_NEAR(r["k"].re, 10.0f, 0.05f);
  EXPECT_EQ(r["before"].re, r["after"].re);
  EXPECT_NEAR(r["r0"].re, 0.0f, 0.05f);
  EXPECT_NEAR(r["r1"].re, 5.0f, 0.05f);

  // The background of a plane is the plane; the noise stays, negative
  // values included.
  r = RunClean(Plane("a", "10") + "image b = RemoveBackground(a); number err = max(abs(a - noise));\n"
               "number lo = min(a); number bb = b[10, 20];\n");
  EXPECT_LT(r["err"].re, 0.05f);
  EXPECT_LT(r["lo"].re, 0.0f);
  EXPECT_NEAR(r["bb"].re, 2 * 10 + 3 * 20 + 10, 0.1f);
}

TEST(ScriptSearchBuiltins, TemplateMatchingFindsTheOffsetAndKeepsTheTemplate) {
  const ScriptRunResult r = RunClean(
      "image t(9, 9); t = exp(-((icol - 4) * (icol - 4) + (irow - 4) * (irow - 4)) / 4);\n"
      "image a(64, 48); a = 0.2 * sin(1.7 * icol + 2.3 * irow);\n"
      "a = a + exp(-((icol - 40) * (icol - 40) + (irow - 22) * (irow - 22)) / 4);\n"
      "number before = sum(t); number t00 = t[0, 0];\n"
      "image cc = FindPattern(a, t, 1); number after = sum(t); number t00after = t[0, 0];\n"
      "number x; number y; number best = max(cc, x, y);\n");
  EXPECT_EQ(r["before"].re, r["after"].re);
  EXPECT_EQ(r["t00"].re, r["t00after"].re);
  EXPECT_EQ(r["cc"].imageName, "Cross Correlation Image");
  EXPECT_EQ(r["x"].re, 40.0f);
  EXPECT_EQ(r["y"].re, 22.0f);
  EXPECT_GT(r["best"].re, 0.8f);
}

// The Stop of the match's time bar stops the script whose statement the match
// is: it ends there as stopped, with no error for the image the match did
// not make, and takes its stop back.
TEST(ScriptSearchBuiltins, AStopOfTheMatchEndsTheScriptAsStopped) {
  class StoppedBar : public TimeBarDisplay {
  public:
    void update(float, const char*) override { gAbort = true; }
    bool stopped() const override { return gAbort; }
  };
  const TimeBarMaker previous = SetTimeBarMaker([](const QString&) { return std::make_unique<StoppedBar>(); });
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image t(9, 9); t = 1; image a(64, 48); a = sin(icol);\n"
      "image cc = FindPattern(a, t, 1); Result(\"after the match\");\n");
  SetTimeBarMaker(previous);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_TRUE(r.log.contains("Aborting Script...")) << r.log.toStdString();
  EXPECT_FALSE(r.log.contains("after the match"));
  EXPECT_FALSE(gAbort);
}

TEST(ScriptPeakFileBuiltins, ReadPeakListGivesThreeColumns) {
  TemporaryScriptFolder folder;
  QFile file(folder.filePath("twelve.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("X\tY\tIntensity\n");
  for (int i = 0; i < 12; ++i) file.write(QString("%1\t%2\t%3\n").arg(i).arg(2 * i).arg(10 + i).toUtf8());
  file.close();
  const ScriptRunResult r = RunClean("image p = ReadPeakList(\"twelve.txt\"); number w = p.width(); number h = p.height();");
  EXPECT_EQ(r["w"].re, 3.0f);
  EXPECT_EQ(r["h"].re, 12.0f);
  ExpectScriptOutcome("a peak file that is not there", "image p = ReadPeakList(\"missing.txt\");",
                      "!Error: The file missing.txt was not found");
}

// A search above the image's maximum finds an empty list, which SaveImage
// and ExportImage refuse by saying so, in every file kind, writing nothing.
TEST(ScriptPeakFileBuiltins, AnEmptyPeakListIsSaidToBeEmptyAndNotWritten) {
  TemporaryScriptFolder folder;
  for (const char* save : {"number ok = SaveImage(p, \"out.txt\", 1);", "number ok = SaveImage(p, \"out.tif\", 5);",
                           "number ok = SaveImage(p, \"out.mrc\", 7);", "number ok = ExportImage(p, \"out.raw\");"}) {
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(
        std::string("image a(16, 16, 1); image p = FindPeaks(a, 5); number w = p.width(); number h = p.height();\n") +
        save);
    EXPECT_EQ(r["w"].re, 3.0f) << save;
    EXPECT_EQ(r["h"].re, 0.0f) << save;
    ASSERT_EQ(r.messages.size(), 1) << save << ": " << r.messages.join(" | ").toStdString();
    EXPECT_TRUE(r.messages[0].startsWith("The peak list p is empty: nothing is written to " + folder.path() + "/out."))
        << r.messages[0].toStdString();
    EXPECT_EQ(r["ok"].re, 0.0f) << save;
    EXPECT_TRUE(QDir(folder.path()).entryList({"out.*"}).isEmpty()) << save;
  }
}

TEST(ScriptFitBuiltins, SingleFitWithoutAWindowOnlyLogs) {
  const ScriptRunResult r = RunClean(
      "image a(48, 48); a = 100 * exp(-((icol - 20.3) * (icol - 20.3) + (irow - 24.6) * (irow - 24.6)) / 6.25) + 5;\n"
      "FitSinglePeak(a, 20.9, 24.9, 2, 10, 12, 40); number has = HasPeakList(a);\n");
  EXPECT_EQ(r["has"].re, 0.0f);
  const QString log = r.log;
  ASSERT_TRUE(log.contains("IX\tIY\tX\tY\tAmp\tSigma\tBaseline\tChiSq\n")) << log.toStdString();
  const QStringList row = log.mid(log.indexOf("ChiSq\n") + 6).section('\n', 0, 0).split('\t');
  ASSERT_EQ(row.size(), 8) << log.toStdString();
  EXPECT_EQ(row[0], "20");
  EXPECT_EQ(row[1], "24");
  EXPECT_NEAR(row[2].toDouble(), 20.3, 0.02);
  EXPECT_NEAR(row[3].toDouble(), 24.6, 0.02);
  EXPECT_NEAR(row[4].toDouble(), 100.0, 1.0);
  // Sigma is the w of exp(-r^2/w^2) ...
  EXPECT_NEAR(row[5].toDouble(), 2.5, 0.05);
  // Without a window nothing says how many peaks were put on it.
  EXPECT_FALSE(log.contains("Fitted 1 Peaks"));
  // ... so a Gaussian of standard deviation 2.5 reads sqrt(2) x 2.5, as the
  // help of the fits says.
  const ScriptRunResult normal = RunClean(
      "image a(48, 48); a = 100 * exp(-((icol - 20.3) * (icol - 20.3) + (irow - 24.6) * (irow - 24.6)) / (2 * 6.25)) + 5;\n"
      "FitSinglePeak(a, 20.9, 24.9, 2, 10, 16, 60);\n");
  const QString fitted = normal.log;
  const QStringList columns = fitted.mid(fitted.indexOf("ChiSq\n") + 6).section('\n', 0, 0).split('\t');
  ASSERT_EQ(columns.size(), 8) << fitted.toStdString();
  EXPECT_NEAR(columns[5].toDouble(), 2.5 * std::sqrt(2.0), 0.05);
}

// Every builtin refuses a vector, a string, an image variable without an
// image and an image of the wrong shape with a message, never a crash.
TEST(ScriptPeakBuiltins, WrongArgumentsEndInAMessage) {
  const char* calls[] = {
      "FitLattice(%s)",          "HasLattice(%s)",           "GetLattice(%s)",
      "findpeaksalonglattice(%s)", "findfittedpeaksalonglattice(%s, m, 0.5)", "GetPeakList(%s)",
      "SetPeakList(%s, rows)",   "AddPeakList(%s, rows)",    "RemoveClosePeaks(%s, 2)",
      "MergePeakLists(%s)",      "SavePeaks(%s, \"p.txt\")",  "FindMaxima(%s)",
      "FindMinima(%s)",          "FindPattern(%s)",          "RemoveRamp(%s)",
      "FitRamp(%s)",             "RemoveBackground(%s)",     "FitGaussians(%s)",
      "FitCones(%s)",            "FitDonuts(%s)",            "FitDoublePeaks(%s)",
      "FitSinglePeak(%s, 5, 5)", "FitSingleCone(%s, 5, 5)",  "FindAveragePeak(%s)",
      "FindAveragePeakMotif(%s)", "FindAverageMotif(%s)",    "FittedPeaks(%s, m)",
  };
  const char* setup = "image m(8, 8); image rows(3, 2); vector v(3); string s = \"text\"; image empty;\n";
  for (const char* call : calls)
    for (const char* argument : {"v", "s", "empty"}) {
      char text[256];
      std::snprintf(text, sizeof text, call, argument);
      ScriptHarness harness;
      const ScriptRunResult r = harness.Run(std::string(setup) + text + ";\n");
      EXPECT_EQ(r.messages.size(), 1) << text;
    }
  // Peak-list images narrower than three columns, fit tables narrower than
  // eight, sizes below one.
  const char* mismatched[] = {
      "image a(16, 16); image narrow(2, 4); SetPeakList(a, narrow);",
      "image a(16, 16); image narrow(2, 4); a.addpeaklist(narrow);",
      "image a(16, 16); image narrow(6, 4); image f = FittedPeaks(a, narrow);",
      "image a(16, 16); FitSinglePeak(a, 8, 8, 0, 10, 0);",
      "image a(64, 64); FitSinglePeak(a, 2, 30);",
      "image a(64, 64); FitSinglePeak(a, 20);",
  };
  for (const char* text : mismatched) {
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(text);
    EXPECT_EQ(r.messages.size(), 1) << text;
  }
}

}  // namespace
