// The diffraction-pattern quantification window: opened by 'QDfP' on a
// pattern, three spots marked and the lattice refined, the four-pass spot
// search, Test Symmetry, Quantify Pattern, Create Symmetrized DP and the
// centred cut-out, on patterns of Gaussian spots with known intensities.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/ui/crystallography/CrystallographicWindows.h"
#include "analysis/ui/crystallography/ReflectionTables.h"
#include "analysis/ui/crystallography/TAmplitudeResidualTable.h"
#include "analysis/ui/crystallography/TQuantifyDiffractionPatternWindow.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/analysis/ui/crystallography/LatticeTestImages.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace quantify_window_test {

constexpr int kSize = 512;
constexpr double kSpacing = 32.0, kSigma = 2.5;
constexpr double kOriginX = 256.3, kOriginY = 255.7;
constexpr double kTwoPi = 6.28318530717958647692;

// The planted peak height of reflection (h, k): falling with |g|; with
// square symmetry (p4mm) or with the two mirrors only (p2mm: h and k
// treated apart).
double PlantedHeight(int h, int k, bool square) {
  const double g2 = h * h + k * k;
  double a = 900.0 * std::exp(-g2 / 30.0) + 40.0;
  if (!square) a *= 1.0 + 0.8 * (h * h - k * k) / (g2 + 1.0);
  return a;
}

// Gaussian spots on the square lattice about (kOriginX, kOriginY), a direct
// beam of height 1000 at the origin, on a sloped background.
std::unique_ptr<TImage> Pattern(bool square) {
  std::vector<float> pixels(size_t(kSize) * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) pixels[size_t(y) * kSize + x] = float(10.0 + 0.01 * x + 0.005 * y);
  for (int k = -8; k <= 8; ++k)
    for (int h = -8; h <= 8; ++h) {
      const double cx = kOriginX + h * kSpacing, cy = kOriginY + k * kSpacing;
      const double a = h == 0 && k == 0 ? 1000.0 : PlantedHeight(h, k, square);
      for (int y = std::max(0, int(cy) - 12); y <= std::min(kSize - 1, int(cy) + 12); ++y)
        for (int x = std::max(0, int(cx) - 12); x <= std::min(kSize - 1, int(cx) + 12); ++x)
          pixels[size_t(y) * kSize + x] +=
              float(a * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2.0 * kSigma * kSigma)));
    }
  auto image = std::make_unique<TImage>(kSize, kSize, pixels.data(), 90.0f, FloatData);
  image->SetName("pattern");
  return image;
}

class QuantifyWindowTest : public LatticeGlobalsTest {
protected:
  void SetUp() override {
    LatticeGlobalsTest::SetUp();
    // The aperture as the program starts: the one a lattice window of
    // another test left would cut the patterns' outer spots.
    gDiffractionAperture = 1024.0f;
    PrepareImageWindowTest();
    InstallCrystallographicWindows();
    mMethod = gIntensityMeasurementMethod;
    mCriteria = gPeakCriteria;
  }
  void TearDown() override {
    // Deleting one window may take others with it: guarded pointers first.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TQuantifyDiffractionPatternWindow*>(w) || qobject_cast<TTable*>(w)) windows.emplace_back(w);
    for (const QPointer<QWidget>& w : windows) delete w.data();
    CloseAllImageWindows();
    SetCrystallographicWindowOpeners({});
    gIntensityMeasurementMethod = mMethod;
    gPeakCriteria = mCriteria;
    LatticeGlobalsTest::TearDown();
  }
  // Marks (1, 0), (0, 1) and (1, 1) and refines the lattice.
  static void MarkLattice(TQuantifyDiffractionPatternWindow* w) {
    TLatticeImageWidget* view = w->View();
    view->eddRecord = new TEDDRecord;
    view->eddRecord->spot1Position = {kOriginX + kSpacing, kOriginY};
    view->eddRecord->spot2Position = {kOriginX, kOriginY + kSpacing};
    view->eddRecord->spot3Position = {kOriginX + kSpacing, kOriginY + kSpacing};
    view->eddRecord->spot1Marked = view->eddRecord->spot2Marked = view->eddRecord->spot3Marked = true;
    for (auto [name, text] : {std::pair{"g1h", "1"}, {"g1k", "0"}, {"g2h", "0"}, {"g2k", "1"}, {"g3h", "1"}, {"g3k", "1"}})
      w->findChild<QLineEdit*>(name)->setText(text);
    w->doRefineLattice();
    ASSERT_NE(view->lattice, nullptr);
  }
  static TQuantifyDiffractionPatternWindow* Searched(TImage* pattern, int method) {
    auto* w = new TQuantifyDiffractionPatternWindow(pattern, nullptr);
    w->findChild<QComboBox*>("measurementMethod")->setCurrentIndex(method);
    MarkLattice(w);
    w->doFindPeaks();
    return w;
  }
  template <class T> static std::vector<T*> Shown() {
    std::vector<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<T*>(w)) found.push_back(t);
    return found;
  }
  static bool Enabled(QWidget* w, const char* name) { return w->findChild<QWidget*>(name)->isEnabled(); }
  int mMethod = 1, mCriteria = 1;
};

TEST_F(QuantifyWindowTest, OpensFromTheImageWindowWithItsStartValues) {
  TImageWindow* source = DisplayInWindow(Pattern(true).release());
  ASSERT_NE(source, nullptr);
  bool enabled = false;
  ASSERT_TRUE(source->GetCommandStatus(FourCharCode("QDfP"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(source->handleCommand(FourCharCode("QDfP")));
  auto windows = Shown<TQuantifyDiffractionPatternWindow>();
  ASSERT_EQ(windows.size(), 1u);
  TQuantifyDiffractionPatternWindow* w = windows.front();
  EXPECT_EQ(w->windowTitle(), "Quantify Diffraction Pattern - pattern");
  EXPECT_NE(w->workingImage, source->GetImage());
  // The largest pixel is the direct beam's 1000 over the background.
  const float largest = *std::max_element(w->workingImage->GetArray()->data,
                                          w->workingImage->GetArray()->data + kSize * kSize);
  EXPECT_FLOAT_EQ(w->motifOptions.peakSaturation, float(0.99 * double(largest)));
  EXPECT_EQ(w->findChild<QLineEdit*>("threshold")->text(), "0.75");
  EXPECT_FALSE(w->findChild<QCheckBox*>("useAllPeaks")->isChecked());
  EXPECT_EQ(gPeakForm, kGaussianPeak);
  // The controls sit right of the pattern, none of them under it.
  w->layout()->activate();
  const QRect pattern(w->View()->mapTo(w, QPoint(0, 0)), w->View()->size());
  for (QWidget* control : w->findChild<QWidget*>("controls")->findChildren<QWidget*>())
    EXPECT_GE(control->mapTo(w, QPoint(0, 0)).x(), pattern.right()) << control->objectName().toStdString();
  for (const char* name : {"findLattice", "extractCenteredPattern", "deleteLattice", "quantifyGroup", "addPeak"})
    EXPECT_FALSE(Enabled(w, name)) << name;
}

TEST_F(QuantifyWindowTest, SaturationIsJustBelowTheLargestValue) {
  TImage image(64, 64, nullptr, 90.0f, FloatData);
  image.GetArray()->data[100] = 1000.0f;
  TQuantifyDiffractionPatternWindow w(&image, nullptr);
  EXPECT_FLOAT_EQ(w.motifOptions.peakSaturation, 990.0f);
}

TEST_F(QuantifyWindowTest, TheMethodOfOneSearchIsTheNextWindowsDefault) {
  auto pattern = Pattern(true);
  auto* first = new TQuantifyDiffractionPatternWindow(pattern.get(), nullptr);
  first->findChild<QComboBox*>("measurementMethod")->setCurrentIndex(3);
  auto* unsearched = new TQuantifyDiffractionPatternWindow(pattern.get(), nullptr);
  EXPECT_EQ(unsearched->findChild<QComboBox*>("measurementMethod")->currentIndex(), 1);
  MarkLattice(first);
  // "Use All Peaks" drives the option once the group is usable.
  first->findChild<QCheckBox*>("useAllPeaks")->click();
  EXPECT_TRUE(first->motifOptions.useAllSpots);
  first->findChild<QCheckBox*>("useAllPeaks")->click();
  EXPECT_FALSE(first->motifOptions.useAllSpots);
  first->doFindPeaks();
  auto* second = new TQuantifyDiffractionPatternWindow(pattern.get(), nullptr);
  EXPECT_EQ(second->findChild<QComboBox*>("measurementMethod")->currentText(), "Integration");
  EXPECT_EQ(second->motifOptions.intensityMethod, 3u);
}

// The patterns of tests/analysis/data/quantify_patterns.py: 1024 x 1024
// counts with Poisson noise, a quadratic distortion and a sloped
// background, and the planted reflections.
struct PlantedReflection {
  int h, k;
  double x, y, intensity;
};
struct NumpyPattern {
  std::unique_ptr<TImage> image;
  std::vector<PlantedReflection> planted;
};

class QuantifyNumpyPatternTest : public QuantifyWindowTest {
protected:
  static void SetUpTestSuite() {
    sFolder = std::make_unique<QTemporaryDir>();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {SourceTreePath("tests/analysis/data/quantify_patterns.py"), sFolder->path()});
    python.waitForFinished(120000);
    sLog = QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
    sExit = python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1;
  }
  static void TearDownTestSuite() { sFolder.reset(); }
  void SetUp() override {
    QuantifyWindowTest::SetUp();
    if (sExit == 77) GTEST_SKIP() << sLog.toStdString();
    ASSERT_EQ(sExit, 0) << sLog.toStdString();
  }
  static NumpyPattern Load(const char* name) {
    NumpyPattern p;
    QFile raw(QDir(sFolder->path()).filePath(QString("%1.f32").arg(name)));
    EXPECT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_EQ(bytes.size(), qsizetype(sizeof(float)) * 1024 * 1024);
    p.image = std::make_unique<TImage>(1024, 1024, bytes.constData(), 90.0f, FloatData);
    p.image->SetName(name);
    QFile table(QDir(sFolder->path()).filePath(QString("%1.txt").arg(name)));
    EXPECT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&table);
    while (!in.atEnd()) {
      PlantedReflection r{};
      in >> r.h >> r.k >> r.x >> r.y >> r.intensity;
      if (in.status() == QTextStream::Ok) p.planted.push_back(r);
      in.skipWhiteSpace();
    }
    return p;
  }
  // Marks (4, 0), (0, 4) and (-4, -4) where the script put them.
  static TQuantifyDiffractionPatternWindow* Searched(const NumpyPattern& p, int method, bool quadratic,
                                                     bool cubic = false) {
    auto* w = new TQuantifyDiffractionPatternWindow(p.image.get(), nullptr);
    w->findChild<QComboBox*>("measurementMethod")->setCurrentIndex(method);
    w->motifOptions.quadraticLattice = quadratic;
    // The distorted searches compare the normalised correlation over the
    // patch's spread with the threshold, which a pattern in counts never
    // passes: they integrate every spot when all spots are used.
    w->motifOptions.useAllSpots = quadratic;
    w->motifOptions.cubicLattice = cubic;
    auto at = [&](int h, int k) {
      for (const PlantedReflection& r : p.planted)
        if (r.h == h && r.k == k) return SpotCoordinates{r.x, r.y};
      return SpotCoordinates{};
    };
    TLatticeImageWidget* view = w->View();
    view->eddRecord = new TEDDRecord;
    view->eddRecord->spot1Position = at(4, 0);
    view->eddRecord->spot2Position = at(0, 4);
    view->eddRecord->spot3Position = at(-4, -4);
    view->eddRecord->spot1Marked = view->eddRecord->spot2Marked = view->eddRecord->spot3Marked = true;
    w->doRefineLattice();
    EXPECT_NE(view->lattice, nullptr);
    if (view->lattice) w->doFindPeaks();
    return w;
  }
  // The planted reflections whose spot lies inside the aperture circle.
  static std::vector<PlantedReflection> InsideAperture(const NumpyPattern& p) {
    std::vector<PlantedReflection> inside;
    const double aperture = 0.9 * 512.0, ox = 512.4, oy = 511.6;
    for (const PlantedReflection& r : p.planted)
      if (std::hypot(r.x - ox, r.y - oy) < aperture - 20.0) inside.push_back(r);
    return inside;
  }
  static std::unique_ptr<QTemporaryDir> sFolder;
  static QString sLog;
  static int sExit;
};
std::unique_ptr<QTemporaryDir> QuantifyNumpyPatternTest::sFolder;
QString QuantifyNumpyPatternTest::sLog;
int QuantifyNumpyPatternTest::sExit = -1;

TEST_F(QuantifyNumpyPatternTest, IntegrationFindsEveryLatticePointInProportionToItsIntensity) {
  const NumpyPattern p = Load("p4mm");
  const std::vector<PlantedReflection> inside = InsideAperture(p);
  ASSERT_GT(inside.size(), 350u);
  const float tolerance = LatticeFractionalTolerance;
  for (bool quadratic : {false, true}) {
    SCOPED_TRACE(quadratic ? "quadratic lattice" : "plain lattice");
    auto* w = Searched(p, 3, quadratic);
    EXPECT_FLOAT_EQ(LatticeFractionalTolerance, tolerance);
    ASSERT_NE(w->foundSpots, nullptr);
    for (const char* name : {"showPeaks", "deleteSpots", "symmetry", "quantifyPattern", "createPattern",
                             "testSymmetry", "addPeak", "deletePeak"})
      EXPECT_TRUE(Enabled(w, name)) << name;
    ASSERT_NE(w->averagePeakMotif, nullptr);
    std::vector<double> ratios;
    for (const PlantedReflection& r : inside) {
      TPeak* spot = w->foundSpots->GetPeak(r.h, r.k);
      EXPECT_NE(spot, nullptr) << "(" << r.h << ", " << r.k << ") missing";
      if (!spot) continue;
      // The search places a spot on a whole pixel near its maximum.
      EXPECT_NEAR(spot->x, r.x, 2.5) << r.h << ", " << r.k;
      EXPECT_NEAR(spot->y, r.y, 2.5) << r.h << ", " << r.k;
      ratios.push_back(spot->value / r.intensity);
    }
    ASSERT_FALSE(ratios.empty());
    // One scale c puts every value within 3 % of c times its intensity.
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    const double c = (*low + *high) / 2.0;
    EXPECT_LT(*high / c - 1.0, 0.03) << "ratios " << *low << " to " << *high;
    delete w;
  }
}

TEST_F(QuantifyNumpyPatternTest, TestSymmetryTellsTheSquareFromTheRectangularPattern) {
  for (const char* name : {"p4mm", "p2mm"}) {
    SCOPED_TRACE(name);
    const NumpyPattern p = Load(name);
    auto* w = Searched(p, 3, false);
    ASSERT_NE(w->foundSpots, nullptr);
    w->CalculateAmplitudeResidual();
    auto tables = Shown<TAmplitudeResidualTable>();
    ASSERT_EQ(tables.size(), 1u);
    const float* r = tables.front()->GetDataArray()->data;
    EXPECT_LT(r[8], 0.05f);  // p2mm
    if (std::string(name) == "p4mm") {
      // p4mm and its subgroups on the square cell.
      for (int s : {1, 2, 3, 4, 9, 14, 15}) EXPECT_LT(r[s - 1], 0.05f) << s;
    } else {
      for (int s : {14, 15}) EXPECT_GT(r[s - 1], 0.2f) << s;
    }
    delete tables.front();
    delete w;
  }
}

TEST_F(QuantifyWindowTest, SymmetrizedResultsAreTitledByTheSettingsSymbol) {
  auto pattern = Pattern(true);
  auto* w = Searched(pattern.get(), 3);
  ASSERT_NE(w->foundSpots, nullptr);
  auto* symmetry = w->findChild<QComboBox*>("symmetry");
  for (auto [item, symbol] : {std::pair{15, "p4mg"}, {16, "p4gm"}}) {
    symmetry->setCurrentIndex(item);
    EXPECT_EQ(w->planeGroup, item + 1);
    w->SymmetrizeReflections();
    auto tables = Shown<TDiffractionDataTable>();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables.front()->Title(), QString("Symmetrized reflections [%1] for pattern").arg(symbol));
    delete tables.front();
    ASSERT_TRUE(w->CreateNewPattern());
    EXPECT_EQ(w->lastCreatedPattern->GetName(), QString("Symmetrized [%1] Pattern of pattern").arg(symbol));
  }
}

TEST_F(QuantifyWindowTest, TheSymmetrizedPatternSitsOnTheCentreOrOnTheLattice) {
  auto pattern = Pattern(true);
  auto* w = Searched(pattern.get(), 3);
  ASSERT_NE(w->foundSpots, nullptr);
  // Friedel symmetry is used for the pattern whatever the box says.
  w->findChild<QCheckBox*>("useFriedelSymmetry")->setChecked(false);
  auto valueAt = [](TImage* image, double x, double y) {
    return image->GetArray()->data[size_t(std::lround(y)) * kSize + size_t(std::lround(x))];
  };
  for (bool centred : {true, false}) {
    SCOPED_TRACE(centred ? "centred" : "on the lattice");
    w->findChild<QCheckBox*>("centerPattern")->setChecked(centred);
    ASSERT_TRUE(w->CreateNewPattern());
    TImage* made = w->lastCreatedPattern;
    ASSERT_EQ(made->mWidth, kSize);
    EXPECT_TRUE(made->mLogScale);
    const TLattice* l = w->View()->lattice;
    const double ox = centred ? kSize / 2 : l->origin.x, oy = centred ? kSize / 2 : l->origin.y;
    // (1, 0) drawn, the direct beam left out.
    EXPECT_GT(valueAt(made, ox + l->u.x, oy + l->u.y), 10.0f * std::max(valueAt(made, ox, oy), 1e-3f));
    EXPECT_GT(valueAt(made, ox + 2 * l->v.x, oy + 2 * l->v.y), 0.0f);
  }
}

TEST_F(QuantifyWindowTest, CenteredPatternIsCutAboutTheLatticeOrigin) {
  TImage image(512, 512, nullptr, 90.0f, FloatData);
  for (int i = 0; i < 512 * 512; ++i) image.GetArray()->data[i] = float(i % 512);
  image.SetName("flat");
  TQuantifyDiffractionPatternWindow w(&image, nullptr);
  FPoint origin{100.2, 60.7}, u{20, 0}, v{0, 20};
  w.View()->SetLattice(new TLattice(origin, u, v));
  w.lattice = w.View()->lattice;
  TImage* cut = w.ExtractCenteredImage();
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->mWidth, 120);
  EXPECT_EQ(cut->mHeight, 120);
  EXPECT_EQ(cut->GetName(), "Centered flat");
  // Pixel i of the cut-out lies at 100.2 - 60 + i.
  EXPECT_NEAR(cut->GetArray()->data[0], 40.2f, 1e-3f);
  // An origin past the right edge's half-pixel leaves nothing to cut.
  FPoint outside{600.0, 60.7};
  w.View()->SetLattice(new TLattice(outside, u, v));
  w.lattice = w.View()->lattice;
  EXPECT_EQ(w.ExtractCenteredImage(), nullptr);
}

TEST_F(QuantifyWindowTest, ASearchWithoutSpotsSaysSoAndChangesNoControl) {
  auto pattern = Pattern(true);
  auto* w = Searched(pattern.get(), 3);
  ASSERT_NE(w->foundSpots, nullptr);
  TImage* motif = w->averagePeakMotif;
  // The same lattice over a blank copy: the first pass finds nothing.
  std::fill(w->workingImage->GetArray()->data, w->workingImage->GetArray()->data + kSize * kSize, 0.0f);
  CapturingMessageSink sink;
  w->doFindPeaks();
  EXPECT_EQ(sink.messages(), QStringList{"No valid peaks were found"});
  EXPECT_EQ(w->foundSpots, nullptr);
  EXPECT_EQ(w->averagePeakMotif, motif);
  for (const char* name : {"testSymmetry", "quantifyPattern", "createPattern", "deleteSpots"})
    EXPECT_TRUE(Enabled(w, name)) << name;
  // Test Symmetry then works on the reflections of the last extraction:
  // without one it says so.
  w->CalculateAmplitudeResidual();
  EXPECT_EQ(sink.messages().last(), "No Reflections were found");
  w->doDeletePeaks();
  for (const char* name : {"testSymmetry", "quantifyPattern", "createPattern", "deleteSpots", "addPeak"})
    EXPECT_FALSE(Enabled(w, name)) << name;
  EXPECT_TRUE(Enabled(w, "findPeaks"));
}

TEST_F(QuantifyNumpyPatternTest, BothDistortionModelsRunTheQuadraticOnly) {
  const NumpyPattern p = Load("p4mm");
  std::vector<std::vector<float>> found;
  for (bool cubic : {false, true}) {
    CapturingMessageSink sink;
    auto* w = Searched(p, 3, true, cubic);
    ASSERT_NE(w->foundSpots, nullptr);
    std::vector<float> v;
    for (int i = 0; i < w->foundSpots->NumberOfPeaks(); ++i) v.push_back(w->foundSpots->GetPeak(i)->value);
    found.push_back(v);
    EXPECT_FALSE(sink.messages().contains("Warning: Cubic fit failed, using quadratic"));
    delete w;
  }
  EXPECT_EQ(found[0], found[1]);
}

// The second pass searches the plain lattice whatever the distortion model:
// under "XCF" a threshold above 1 (the estimate of a unit-length motif
// cannot reach it) leaves the plain search without spots, and the search
// ends there, even though the distorted searches keep every spot when all
// spots are used.
TEST_F(QuantifyWindowTest, TheSecondPassSearchesThePlainLattice) {
  auto pattern = Pattern(true);
  struct Case {
    bool quadratic, cubic;
    const char* threshold;
    bool spots;
  } cases[] = {
      {false, false, "1.5", false}, {true, false, "1.5", false}, {false, true, "1.5", false},
      {false, false, "0.5", true},  {true, false, "0.5", true},  {false, true, "0.5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.quadratic ? "quadratic" : c.cubic ? "cubic" : "plain") << ", threshold "
                                    << c.threshold);
    auto* w = new TQuantifyDiffractionPatternWindow(pattern.get(), nullptr);
    w->findChild<QComboBox*>("measurementMethod")->setCurrentIndex(0);
    w->motifOptions.quadraticLattice = c.quadratic;
    w->motifOptions.cubicLattice = c.cubic;
    w->motifOptions.useAllSpots = true;
    w->findChild<QLineEdit*>("threshold")->setText(c.threshold);
    MarkLattice(w);
    CapturingMessageSink sink;
    w->doFindPeaks();
    EXPECT_EQ(w->foundSpots != nullptr, c.spots);
    EXPECT_EQ(sink.messages().contains("No valid peaks were found"), !c.spots);
    delete w;
  }
}

TEST_F(QuantifyWindowTest, AFirstRefinementWithoutSolutionEndsTheSearch) {
  // Spots along one row only: the lattice cannot be solved from them.
  std::vector<float> pixels(size_t(kSize) * kSize, 10.0f);
  for (int h = -6; h <= 6; ++h)
    for (int y = 240; y < 272; ++y)
      for (int x = 0; x < kSize; ++x) {
        const double dx = x - (kOriginX + h * kSpacing), dy = y - kOriginY;
        pixels[size_t(y) * kSize + x] += float(500.0 * std::exp(-(dx * dx + dy * dy) / (2 * kSigma * kSigma)));
      }
  TImage row(kSize, kSize, pixels.data(), 90.0f, FloatData);
  TQuantifyDiffractionPatternWindow w(&row, nullptr);
  FPoint origin{kOriginX, kOriginY}, u{kSpacing, 0}, v{0, kSpacing};
  w.View()->SetLattice(new TLattice(origin, u, v));
  w.findChild<QWidget*>("quantifyGroup")->setEnabled(true);
  CapturingMessageSink sink;
  w.doFindPeaks();
  // The first pass found the row; its refinement had no solution.
  EXPECT_TRUE(sink.log().contains("First pass through")) << sink.log().left(300).toStdString();
  EXPECT_TRUE(sink.log().contains("lattice indices  3, 0")) << sink.log().left(300).toStdString();
  EXPECT_EQ(w.foundSpots, nullptr);
  EXPECT_EQ(w.averagePeakMotif, nullptr);
  ASSERT_FALSE(sink.messages().isEmpty());
  EXPECT_EQ(sink.messages().last(), "No valid peaks were found");
  for (const char* name : {"testSymmetry", "quantifyPattern", "createPattern", "deleteSpots", "addPeak"})
    EXPECT_FALSE(Enabled(&w, name)) << name;
}

TEST_F(QuantifyWindowTest, TheAverageSpotShapeIsShownEightTimesEnlarged) {
  auto pattern = Pattern(true);
  auto* w = new TQuantifyDiffractionPatternWindow(pattern.get(), nullptr);
  MarkLattice(w);
  w->findChild<QCheckBox*>("showAveragePeak")->setChecked(true);
  w->doFindPeaks();
  ASSERT_NE(w->averagePeakMotif, nullptr);
  TImageWindow* shown = ImageWindowTitled("Average Peak Shape (800 perc.) of pattern");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetImage()->mWidth, 8 * w->averagePeakMotif->mWidth);
  // Again from the check box, on a copy of the kept shape.
  CloseAllImageWindows();
  w->doShowAveragePeak();
  EXPECT_NE(ImageWindowTitled("Average Peak Shape (800 perc.) of pattern"), nullptr);
  EXPECT_NE(w->averagePeakMotif, nullptr);
}

} // namespace quantify_window_test
