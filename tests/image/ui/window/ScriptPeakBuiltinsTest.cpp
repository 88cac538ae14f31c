// Scripts working with the peak lists and lattices of real image windows
// (offscreen): the maximum search and its thresholds and region, the lattice
// fit against Gaussian fits of a synthetic lattice image, the peak
// searches along the lattice, the fit outputs, the peak-list builtins and
// members, and the peak files.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "gui/TTable.h"
#include "gui/TWindow.h"
#include "image/PeakFiles.h"
#include "image/TImage.h"
#include "image/TOvalSelection.h"
#include "image/TPeak.h"
#include "image/peaks/TLattice.h"
#include "image/ui/window/TImageWindow.h"
#include "core/files/ScriptFolder.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/script/PeakLatticeImage.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class ScriptPeakBuiltinsTest : public GraphWindowTest {
protected:
  struct Outcome {
    std::map<std::string, float> numbers;
    std::map<std::string, std::vector<float>> images;  // width, height, then the pixels
  };

  // Variables by their names, which the language keeps in lower case.
  Outcome Run(const std::string& text) {
    Outcome out;
    SetScriptRunObserver([&out](const std::vector<const TVariable*>& variables) {
      for (const TVariable* v : variables) {
        if (v->IsNumber()) out.numbers[v->name] = v->GetNumber();
        if (v->type == IMAGE && v->Image() && v->Image()->GetArray()) {
          const TArray* a = v->Image()->GetArray();
          std::vector<float> values = {float(a->width), float(a->height)};
          values.insert(values.end(), a->data, a->data + int64_t(a->width) * a->height);
          out.images[v->name] = values;
        }
      }
    });
    ExecuteScript(text.data(), long(text.size()));
    SetScriptRunObserver(nullptr);
    return out;
  }

  TImageWindow* Show(TImage* image) {
    TImageWindow* window = DisplayInWindow(image);
    mTag = window ? window->GetWindowTag() : "";
    return window;
  }

  // A zero image with single bright pixels.
  static TImage* Pixels(int w, int h, const std::vector<std::array<float, 3>>& points) {
    auto* image = new TImage(w, h, nullptr, 90.0f, FloatData);
    for (const auto& p : points) image->GetArray()->data[int(p[1]) * w + int(p[0])] = p[2];
    image->SetName("pixels");
    return image;
  }

  static TImage* LatticeImage(const PeakLatticeImage& fixture) {
    auto* image = new TImage(fixture.width, fixture.height, fixture.pixels.data(), 90.0f, FloatData);
    image->SetName("lattice");
    return image;
  }

  static TPeakList* Peaks(const std::vector<std::array<double, 2>>& at) {
    auto* list = new TPeakList();
    for (const auto& p : at) {
      TPeak peak(p[0], p[1], 1.0f);
      list->AddPeak(peak);
    }
    return list;
  }

  std::string mTag;
  CapturingMessageSink mSink;
};

// The thresholds of the one-argument maximum search: 1.01 times the largest
// value in an image window, the largest value itself without one.
TEST_F(ScriptPeakBuiltinsTest, MaximumSearchThresholdsFollowTheWindow) {
  TImageWindow* window = Show(Pixels(24, 8, {{{3, 3, 100.0f}}, {{10, 3, 81.0f}}, {{17, 3, 80.5f}}}));
  ASSERT_TRUE(window);
  auto out = Run("FindMaxima(" + mTag + "); image p = GetPeakList(" + mTag + "); number inWindow = p.height();\n"
                 "image c = " + mTag + " + 0; image q = FindMaxima(c); number alone = q.height();\n"
                 "number cHas = HasPeakList(c);\n");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  // 80.8 in the window leaves 80.5 out; 80 without one takes it.
  EXPECT_EQ(out.numbers["inwindow"], 2.0f);
  EXPECT_EQ(out.numbers["alone"], 3.0f);
  EXPECT_EQ(out.numbers["chas"], 0.0f);
  ASSERT_TRUE(window->GetPeakList());
  EXPECT_EQ(window->GetPeakList()->NumberOfPeaks(), 2);
}

TEST_F(ScriptPeakBuiltinsTest, MinimumDistanceIsTruncatedAndSelectionsLimitTheSearch) {
  // Two maxima 4.47 pixels apart: a distance of 4.9 counts as 4 and keeps
  // both, 5 keeps the stronger one.
  auto out = Run("image a(20, 20); a[3, 3] = 100; a[7, 5] = 90;\n"
                 "image k = FindMaxima(a, 50, 4.9); number four = k.height();\n"
                 "image m = FindMaxima(a, 50, 5); number five = m.height();\n");
  EXPECT_EQ(out.numbers["four"], 2.0f);
  EXPECT_EQ(out.numbers["five"], 1.0f);

  // A rectangular selection keeps the search inside it; an oval one also
  // drops the peaks in the rectangle's corners.
  TImageWindow* window = Show(Pixels(40, 40, {{{5, 5, 100.0f}}, {{20, 20, 100.0f}}, {{30, 30, 100.0f}},
                                              {{12, 12, 100.0f}}}));
  window->SetSelection(RectSelection(window, 10, 10, 15, 15));
  Run("FindMaxima(" + mTag + ", 50);");
  ASSERT_TRUE(window->GetPeakList());
  EXPECT_EQ(window->GetPeakList()->NumberOfPeaks(), 2);
  TRect oval(10, 10, 25, 25);
  auto* ovalSelection = new TOvalSelection(oval, window);
  window->SetSelection(ovalSelection);
  // As the window's oval tool leaves it when the drag ends.
  ovalSelection->GetScreenRect(ovalSelection->displayRect);
  ovalSelection->SetDefined(true, false);
  Run("FindMaxima(" + mTag + ", 50);");
  ASSERT_TRUE(window->GetPeakList());
  EXPECT_EQ(window->GetPeakList()->NumberOfPeaks(), 1);
  EXPECT_NEAR(window->GetPeakList()->GetPeak(0)->x, 20.0, 1e-6);
}

// The spots of the synthetic lattice are found, fitted and give back the
// generating lattice.
TEST_F(ScriptPeakBuiltinsTest, FitsOfTheLatticeImageRecoverTheGenerator) {
  const PeakLatticeImage fixture = LoadPeakLatticeImage();
  ASSERT_EQ(fixture.width, 96);
  TImageWindow* window = Show(LatticeImage(fixture));
  ASSERT_TRUE(window);
  // The search without a window counts the spots whose peak pixel lies at
  // least the edge distance from every edge.
  const int edge = 6;
  int inside = 0;
  for (const auto& s : fixture.spots) {
    const int x = inear(s.x), y = inear(s.y);
    if (x >= edge && y >= edge && x < fixture.width - edge && y < fixture.height - edge) ++inside;
  }
  auto out = Run("image c = " + mTag + " + 0; image q = FindMaxima(c, 40, 6, 0, 6); number found = q.height();\n"
                 "FindMaxima(" + mTag + ", 40, 6, 0, 6);\n"
                 "FitGaussians(" + mTag + ", 1, 10, 12, 50);\n");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  EXPECT_EQ(out.numbers["found"], float(inside));

  TPeakList* fitted = window->GetPeakList();
  ASSERT_TRUE(fitted);
  TTable* table = gCurrentFrontTableWindow;
  ASSERT_TRUE(table);
  ASSERT_EQ(table->NumberOfRows(), fitted->NumberOfPeaks());
  ASSERT_GT(fitted->NumberOfPeaks(), inside / 2);
  const float* rows = table->GetDataArray()->data;
  const int columns = table->NumberOfColumns();
  ASSERT_EQ(columns, 8);
  for (int r = 0; r < fitted->NumberOfPeaks(); ++r) {
    const TPeak* peak = fitted->GetPeak(r);
    const PeakLatticeImage::Spot* nearest = nullptr;
    for (const auto& s : fixture.spots)
      if (!nearest || std::hypot(s.x - peak->x, s.y - peak->y) < std::hypot(nearest->x - peak->x, nearest->y - peak->y))
        nearest = &s;
    EXPECT_NEAR(peak->x, nearest->x, 0.05) << r;
    EXPECT_NEAR(peak->y, nearest->y, 0.05) << r;
    EXPECT_NEAR(rows[r * columns + 2], peak->x, 1e-3) << r;
    EXPECT_NEAR(rows[r * columns + 4], nearest->amplitude, 0.02 * nearest->amplitude) << r;
    EXPECT_NEAR(rows[r * columns + 5], fixture.spotWidth, 0.02 * fixture.spotWidth) << r;
  }
  // Selecting a row of the table selects that peak.
  for (int r = 1; r <= table->NumberOfRows(); r += 5) {
    table->SelectRow(r);
    EXPECT_EQ(fitted->selectedIndex, r - 1);
  }
  table->setModified(false);
  table->close();

  // Without a lattice there is nothing to fit: no value, and a message that
  // says why (a 0 would read as a perfect fit).
  {
    CapturingMessageSink noLattice;
    out = Run("number rms = -1; rms = FitLattice(" + mTag + ");\n");
    ASSERT_EQ(noLattice.messages().size(), 1);
    EXPECT_TRUE(noLattice.messages()[0].contains("has no lattice; draw one with the lattice tool first"))
        << noLattice.messages()[0].toStdString();
    EXPECT_EQ(out.numbers["rms"], -1.0f);
  }

  // A lattice a little off the generator is refined against the fits.
  auto* lattice = new TLattice();
  lattice->origin = FPoint{fixture.origin[0] + 0.3, fixture.origin[1] - 0.2};
  lattice->u = FPoint{fixture.u[0] - 0.2, fixture.u[1] + 0.1};
  lattice->v = FPoint{fixture.v[0] + 0.1, fixture.v[1] + 0.2};
  window->AddObject(lattice);
  out = Run("number rms = FitLattice(" + mTag + "); number has = HasLattice(" + mTag + ");\n"
            "image L = GetLattice(" + mTag + "); image M = " + mTag + ".getlattice();\n");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  EXPECT_EQ(out.numbers["has"], 1.0f);
  EXPECT_GT(out.numbers["rms"], 0.0f);
  EXPECT_LT(out.numbers["rms"], 0.05f);
  const std::vector<float>& L = out.images["l"];
  ASSERT_EQ(L.size(), 8u);
  EXPECT_EQ(L[0], 2.0f);
  EXPECT_EQ(L[1], 3.0f);
  const double expected[6] = {fixture.origin[0], fixture.origin[1], fixture.u[0], fixture.u[1], fixture.v[0],
                              fixture.v[1]};
  // The origin may move to another lattice point; the vectors may not.
  for (int i = 2; i < 6; ++i) EXPECT_NEAR(L[2 + i], expected[i], 0.02) << i;
  // The member's image is the transpose: columns origin, u, v.
  const std::vector<float>& M = out.images["m"];
  ASSERT_EQ(M.size(), 8u);
  EXPECT_EQ(M[0], 3.0f);
  EXPECT_EQ(M[2 + 1], L[2 + 2]);
  EXPECT_EQ(M[2 + 3 + 2], L[2 + 5]);

  // Along the lattice: radius 2 by default finds the spots' peak pixels
  // (the rounded spot centres), radius 0 takes the pixel at each lattice
  // point itself (truncated), here 0.3 and 0.7 pixel off.
  struct Along {
    const char* call;
    double lowest, highest;
  } searches[] = {{"findpeaksalonglattice(%s);", 0.0, 0.5}, {"findpeaksalonglattice(%s, 0);", 0.7, 0.8}};
  for (const Along& search : searches) {
    char text[100];
    std::snprintf(text, sizeof text, search.call, mTag.c_str());
    Run(text);
    TPeakList* along = window->GetPeakList();
    ASSERT_TRUE(along);
    EXPECT_GT(along->NumberOfPeaks(), inside / 2);
    EXPECT_EQ(window->GetDisplayList()->NumberOfObjectsOfType(FourCharCode("pkLs")), 1);
    for (int i = 0; i < along->NumberOfPeaks(); ++i) {
      const TPeak* p = along->GetPeak(i);
      const double px = lattice->origin.x + p->h * lattice->u.x + p->k * lattice->v.x;
      const double py = lattice->origin.y + p->h * lattice->u.y + p->k * lattice->v.y;
      EXPECT_GE(std::hypot(p->x - px, p->y - py), search.lowest) << search.call << i;
      EXPECT_LE(std::hypot(p->x - px, p->y - py), search.highest) << search.call << i;
    }
  }
}

TEST_F(ScriptPeakBuiltinsTest, FitOutputsToTheLogAndToTheScriptFolder) {
  const PeakLatticeImage fixture = LoadPeakLatticeImage();
  TImageWindow* window = Show(LatticeImage(fixture));
  QTemporaryDir folder;
  const QString before = gTheScriptFilePath;
  gTheScriptFilePath = folder.path();
  Run("FindMaxima(" + mTag + ", 40, 6, 0, 8); FitGaussians(" + mTag + ", 2, 10, 12, 50);\n");
  const QString log = mSink.log();
  ASSERT_TRUE(log.contains("IX\tIY\tX\tY\tAmp\tSigma\tBaseline\tChiSq\n")) << log.toStdString();
  const int lines = log.mid(log.indexOf("ChiSq\n") + 6).count('\n');
  EXPECT_EQ(lines, window->GetPeakList()->NumberOfPeaks());

  Run("FitGaussians(" + mTag + ", 3, 10, 12, 50);\n");
  const QString file = folder.filePath("FittedGaussians.txt");
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_TRUE(mSink.log().contains("Wrote " + file));
  // numpy reads the file: one row per fitted peak, the labels as header.
  const QString check = folder.filePath("check.py");
  QFile script(check);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("import numpy, sys\n"
               "t = numpy.genfromtxt(sys.argv[1], delimiter='\\t', skip_header=1)[:, 1:]\n"
               "print(t.shape[0], t.shape[1])\n");
  script.close();
  const std::string command = "/usr/bin/python3 " + check.toStdString() + " " + file.toStdString() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char text[256] = {};
  const size_t got = fread(text, 1, sizeof text - 1, pipe);
  pclose(pipe);
  if (QString::fromUtf8(text, int(got)).contains("No module named")) GTEST_SKIP() << "numpy is missing";
  EXPECT_EQ(QString::fromUtf8(text, int(got)).trimmed(),
            QString("%1 8").arg(window->GetPeakList()->NumberOfPeaks()));
  gTheScriptFilePath = before;
}

TEST_F(ScriptPeakBuiltinsTest, SingleFitStartsAtTheTruncatedPixelAndFailuresKeepTheList) {
  const PeakLatticeImage fixture = LoadPeakLatticeImage();
  TImageWindow* window = Show(LatticeImage(fixture));
  // The spot nearest to (30, 30), started from a point 0.9 pixel off.
  const PeakLatticeImage::Spot* spot = nullptr;
  for (const auto& s : fixture.spots)
    if (!spot || std::hypot(s.x - 30, s.y - 30) < std::hypot(spot->x - 30, spot->y - 30)) spot = &s;
  const int ix = int(std::floor(spot->x)), iy = int(std::floor(spot->y));
  Run("FindMaxima(" + mTag + ", 40);");
  ASSERT_GT(window->GetPeakList()->NumberOfPeaks(), 10);
  char call[200];
  std::snprintf(call, sizeof call, "FitSinglePeak(%s, %.1f, %.1f, 2, 10, 12, 50);", mTag.c_str(), ix + 0.9, iy + 0.9);
  Run(call);
  ASSERT_EQ(window->GetPeakList()->NumberOfPeaks(), 1);
  EXPECT_NEAR(window->GetPeakList()->GetPeak(0)->x, spot->x, 0.05);
  EXPECT_TRUE(mSink.log().contains(QString("%1\t%2\t").arg(ix).arg(iy))) << mSink.log().toStdString();
  EXPECT_TRUE(mSink.log().contains("Fitted 1 Peaks to Gaussians"));

  // On a flat part of the image nothing fits: the list stays.
  Run("FindMaxima(" + mTag + ", 40);");
  const int before = window->GetPeakList()->NumberOfPeaks();
  auto* flat = new TImage(64, 64, nullptr, 90.0f, FloatData);
  TImageWindow* flatWindow = DisplayInWindow(flat);
  const std::string flatTag = flatWindow->GetWindowTag();
  flatWindow->AddObject(Peaks({{{5, 5}}, {{9, 9}}}));
  Run("FitSinglePeak(" + flatTag + ", 30, 30);");
  ASSERT_TRUE(flatWindow->GetPeakList());
  EXPECT_EQ(flatWindow->GetPeakList()->NumberOfPeaks(), 2);
  EXPECT_EQ(window->GetPeakList()->NumberOfPeaks(), before);
  // A start whose window leaves the image is refused.
  Run("FitSinglePeak(" + mTag + ", 3, 50);");
  ASSERT_FALSE(mSink.messages().isEmpty());
  EXPECT_TRUE(mSink.messages().last().contains("too near the image's edge")) << mSink.messages().last().toStdString();
}

TEST_F(ScriptPeakBuiltinsTest, PeakListsRoundTripAndThinOut) {
  // Rows come back row for row, through the builtins and the members of a
  // shown image; the members see the window of the image they are called on.
  auto out = Run("image a(32, 32); Display(a); image rows(3, 3);\n"
                 "rows[0, 0] = 1; rows[1, 0] = 2; rows[2, 0] = 7;\n"
                 "rows[0, 1] = 3; rows[1, 1] = 4; rows[2, 1] = 8;\n"
                 "rows[0, 2] = 5; rows[1, 2] = 6; rows[2, 2] = 9;\n"
                 "SetPeakList(a, rows); image back = GetPeakList(a);\n"
                 "image member = a.getpeaklist(); number has = a.haspeaklist(); number lat = a.haslattice();\n"
                 "image b(32, 32); Display(b); b.addpeaklist(member); image again = b.getpeaklist();\n"
                 "image c(8, 8); number chas = c.haspeaklist(); image none = c.getpeaklist();\n");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  const std::vector<float> expected = {3, 3, 1, 2, 7, 3, 4, 8, 5, 6, 9};
  EXPECT_EQ(out.images["back"], expected);
  EXPECT_EQ(out.images["member"], expected);
  EXPECT_EQ(out.images["again"], expected);
  EXPECT_EQ(out.numbers["has"], 1.0f);
  EXPECT_EQ(out.numbers["lat"], 0.0f);
  EXPECT_EQ(out.numbers["chas"], 0.0f);
  EXPECT_EQ(out.images.count("none"), 0u);

  // haslattice follows the window, here through the window's tag.
  TImageWindow* window = Show(Pixels(32, 32, {}));
  out = Run("number lat = " + mTag + ".haslattice();");
  EXPECT_EQ(out.numbers["lat"], 0.0f);
  window->AddObject(new TLattice());
  out = Run("number lat = " + mTag + ".haslattice();");
  EXPECT_EQ(out.numbers["lat"], 1.0f);

  // x = 0, 2, 4: d = 2 keeps only the oldest peak, 1.9 keeps all three.
  struct Case {
    const char* distance;
    int kept;
  } cases[] = {{"2", 1}, {"1.9", 3}};
  for (const Case& c : cases) {
    window->DeleteDisplayObject(window->GetPeakList());
    window->AddObject(Peaks({{{0, 0}}, {{2, 0}}, {{4, 0}}}));
    Run("RemoveClosePeaks(" + std::string(window->GetWindowTag()) + ", " + c.distance + ");");
    ASSERT_TRUE(window->GetPeakList());
    EXPECT_EQ(window->GetPeakList()->NumberOfPeaks(), c.kept) << c.distance;
  }
  EXPECT_EQ(window->GetPeakList()->NumberOfPeaks(), 3);
  EXPECT_EQ(window->GetPeakList()->GetPeak(0)->x, 0.0);
}

// SavePeaks then ReadPeakList gives the rows GetPeakList gives, in that
// order (the file holds them so too), for lists built by the script and
// lists found on the window; the window's own read keeps the list's order.
TEST_F(ScriptPeakBuiltinsTest, ASavedPeakListReadsBackInItsOwnOrder) {
  QTemporaryDir folder;
  const QString before = gTheScriptFilePath;
  gTheScriptFilePath = folder.path();
  TImageWindow* window = Show(Pixels(64, 64, {}));
  window->AddObject(Peaks({{{1.5, 2.5}}, {{10, 20}}, {{30.25, 40}}, {{7, 3}}}));
  auto out = Run("SavePeaks(" + mTag + ", \"found.txt\"); image got = GetPeakList(" + mTag + ");"
                 " image back = ReadPeakList(\"found.txt\");\n"
                 "image a(32, 32); Display(a); image rows(3, 3);\n"
                 "rows[0, 0] = 1; rows[1, 0] = 2; rows[2, 0] = 7; rows[0, 1] = 3; rows[1, 1] = 4; rows[2, 1] = 8;\n"
                 "rows[0, 2] = 5; rows[1, 2] = 6; rows[2, 2] = 9;\n"
                 "SetPeakList(a, rows); SavePeaks(a, \"set.txt\"); image set = GetPeakList(a);"
                 " image setback = ReadPeakList(\"set.txt\");\n");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  ASSERT_EQ(out.images["got"].size(), 2u + 12u);
  EXPECT_EQ(out.images["back"], out.images["got"]);
  EXPECT_EQ(out.images["setback"], out.images["set"]);
  ASSERT_EQ(out.images["set"].size(), 2u + 9u);
  // The file lists the peaks as GetPeakList's rows do, each line ended.
  QFile file(folder.filePath("found.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_EQ(lines.size(), 6);  // heading, four peaks, nothing after the last line feed
  EXPECT_TRUE(lines.last().isEmpty());
  for (int i = 0; i < 4; ++i) {
    const QList<QByteArray> fields = lines[i + 1].split('\t');
    ASSERT_EQ(fields.size(), 3) << lines[i + 1].toStdString();
    EXPECT_FLOAT_EQ(fields[0].toFloat(), out.images["got"][size_t(2 + 3 * i)]) << i;
    EXPECT_FLOAT_EQ(fields[1].toFloat(), out.images["got"][size_t(3 + 3 * i)]) << i;
  }
  gTheScriptFilePath = before;
}

// A file name with "/" is a path whose folder becomes the script folder:
// the next plain name is saved there.
TEST_F(ScriptPeakBuiltinsTest, SavedPeakFilesReadBackAndAPathMakesItsFolderTheScriptFolder) {
  TImageWindow* window = Show(Pixels(64, 64, {}));
  window->AddObject(Peaks({{{1.5, 2.5}}, {{10, 20}}, {{30.25, 40}}}));
  QTemporaryDir folder;
  const QString before = gTheScriptFilePath;
  gTheScriptFilePath = folder.path();
  QDir(folder.path()).mkdir("sub");
  const QString sub = folder.filePath("sub");
  Run("SavePeaks(" + mTag + ", \"" + sub.toStdString() + "/p1.txt\", 1);\n"
      "SavePeaks(" + mTag + ", \"" + sub.toStdString() + "/p2.at\", 2);\n"
      "SavePeaks(" + mTag + ", \"p3.smp\", 3);\n");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  EXPECT_EQ(gTheScriptFilePath, sub);
  EXPECT_TRUE(QFile::exists(sub + "/p3.smp"));
  EXPECT_FALSE(QFile::exists(folder.filePath("p3.smp")));
  // The text file reads back through ReadPeakList and numpy; the binary one
  // holds three floats per peak.
  auto out = Run("image r = ReadPeakList(\"" + sub.toStdString() + "/p1.txt\"); number n = r.height();"
                 " number w = r.width();");
  EXPECT_EQ(out.numbers["n"], 3.0f);
  EXPECT_EQ(out.numbers["w"], 3.0f);
  const QString check = folder.filePath("check.py");
  QFile script(check);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("import numpy, sys\n"
               "t = numpy.loadtxt(sys.argv[1], skiprows=1)\n"
               "b = numpy.fromfile(sys.argv[2], dtype='<f4')\n"
               "print(t.shape[0], sorted(t[:, 0].tolist()), b.size)\n");
  script.close();
  const std::string command = "/usr/bin/python3 " + check.toStdString() + " " + sub.toStdString() + "/p1.txt " +
                              sub.toStdString() + "/p3.smp 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char text[512] = {};
  const size_t got = fread(text, 1, sizeof text - 1, pipe);
  pclose(pipe);
  const QString printed = QString::fromUtf8(text, int(got)).trimmed();
  if (printed.contains("No module named")) GTEST_SKIP() << "numpy is missing";
  EXPECT_EQ(printed, "3 [1.5, 10.0, 30.25] 9") << printed.toStdString();
  // The structure file holds one atom per peak.
  QFile at(sub + "/p2.at");
  ASSERT_TRUE(at.open(QIODevice::ReadOnly));
  const QByteArray structure = at.readAll();
  TQuorixDataRec record;
  EXPECT_TRUE(ReadStructureText(structure.constData(), record, StructureTextReader::Document));
  EXPECT_EQ(record.numAtoms, 3);
  gTheScriptFilePath = before;
}

}  // namespace
