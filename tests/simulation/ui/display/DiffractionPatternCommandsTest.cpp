// Calculate > Ring Pattern, Kinematical SAD Pattern and Kinematical CBED
// Pattern from a silicon document in its display window: the options
// dialog of the kind, the pattern shown in the window when accepted and
// deleted when cancelled, and a shown pattern opened in a diffraction window
// of its own.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <vector>

#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "crystal/ui/TDiffractionWindow.h"
#include "image/TImage.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/TSimulation.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

using display_test::C;

class DiffractionPatternCommands : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
  void TearDown() override { CloseAllDisplayWindows(); }
};

// The patterns the window shows.
QList<TRecipLattice*> ShownPatterns(TDisplayWindow* window) {
  QList<TRecipLattice*> patterns;
  TDisplayObjectList* list = window->GetDisplayList();
  for (int i = 0; list && i < ShownObjectCount(window); ++i)
    if (auto* p = dynamic_cast<TRecipLattice*>(list->GetListObject(i))) patterns << p;
  return patterns;
}

// Runs the code, answering its dialog: the title seen, the zone typed
// (when given) and OK or Cancel.
QString RunPatternCommand(TDisplayWindow* window, unsigned int code, bool accept, const char* zone = nullptr) {
  QString title;
  AnswerNextModal([&](QWidget* modal) {
    title = modal->windowTitle();
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog) return;
    if (zone) {
      const QStringList uvw = QString(zone).split(' ');
      const char* names[3] = {"zoneU", "zoneV", "zoneW"};
      for (int i = 0; i < 3; ++i)
        if (auto* field = dialog->findChild<QLineEdit*>(names[i])) field->setText(uvw[i]);
    }
    accept ? dialog->accept() : dialog->reject();
  });
  EXPECT_TRUE(window->handleCommand(int(code)));
  return title;
}

}  // namespace

TEST_F(DiffractionPatternCommands, SADPatternShowsInTheWindowAndOpensInADiffractionWindow) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  bool enabled = false;
  ASSERT_TRUE(window->GetCommandStatus(C("sadp"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  const QString name = window->GetDataObject()->mSimulation->fName;
  EXPECT_EQ(RunPatternCommand(window, C("sadp"), true, "1 1 0"),
            "Calculate Selected Area Diffraction Pattern for " + name);
  const QList<TRecipLattice*> shown = ShownPatterns(window);
  ASSERT_EQ(shown.size(), 1);
  TRecipLattice* pattern = shown.first();
  EXPECT_EQ(QString(pattern->mName), "Kinematical SAD Pattern " + name);
  EXPECT_EQ(pattern->mPatternType, SADPattern);
  EXPECT_EQ(pattern->mZoneAxis, (TVector{1, 1, 0, 0}));
  window->grab();
  // Every drawn spot lies in the [110] zone.
  int drawn = 0;
  for (int64_t i = 0; i < pattern->NumReflections(); ++i) {
    const TReflection& r = pattern->mReflections[i];
    if (!r.mVisible) continue;
    ++drawn;
    EXPECT_EQ(r.mH + r.mK, 0) << r.mH << " " << r.mK << " " << r.mL;
  }
  EXPECT_GT(drawn, 8);

  // Show Object In Separate Window opens a copy in a diffraction window.
  window->SetCurrentObject(pattern);
  ASSERT_TRUE(window->GetCommandStatus(C("ObjW"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  const QList<TWindow*> before = qWindowList;
  ASSERT_TRUE(window->handleCommand(int(C("ObjW"))));
  TDiffractionWindow* opened = nullptr;
  for (TWindow* w : qWindowList)
    if (!before.contains(w)) opened = dynamic_cast<TDiffractionWindow*>(w);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetWindowType(), FourCharCode("DfrW"));
  EXPECT_NE(opened->GetLattice(), pattern);
  EXPECT_EQ(opened->windowTitle(), QString(pattern->mName));
  delete opened;
  // The activation changes of the closed window settle before a menu opens.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();

  // The pattern's own menu in the display window: "Show Diffraction Object
  // in new Window" opens another copy.
  QStringList entries;
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, &entries] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    timer->stop();
    timer->deleteLater();
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) entries << action->text();
    for (QAction* action : menu->actions())
      if (action->text() == "Show Diffraction Object in new Window") menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  timer->start(10);
  const QPoint centre = pattern->mCenter;
  QContextMenuEvent event(QContextMenuEvent::Mouse, centre, window->mapToGlobal(centre));
  QApplication::sendEvent(window, &event);
  EXPECT_EQ(entries, (QStringList{"Edit Pattern Settings", "Show Diffraction Object in new Window"}));
  TDiffractionWindow* second = nullptr;
  for (TWindow* w : qWindowList)
    if (!before.contains(w)) second = dynamic_cast<TDiffractionWindow*>(w);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetLattice()->mZoneAxis, pattern->mZoneAxis);
  delete second;
}

TEST_F(DiffractionPatternCommands, RingRadiiAreTheCameraLengthTimesTheSiliconG) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  RunPatternCommand(window, C("ring"), true);
  ASSERT_EQ(ShownPatterns(window).size(), 1);
  TRecipLattice* rings = ShownPatterns(window).first();
  window->grab();
  const double a = rings->mCrystal->mA;
  int drawn = 0;
  for (int64_t i = 0; i < rings->NumReflections(); ++i) {
    const TReflection& r = rings->mReflections[i];
    if (!r.mVisible || r.mG2 == 0.0f) continue;
    ++drawn;
    const double g = std::sqrt(double(r.mH * r.mH + r.mK * r.mK + r.mL * r.mL)) / a;
    EXPECT_NEAR(r.mScreenRadius, rings->mCameraLength * g, 0.5);  // drawn in whole pixels
  }
  EXPECT_GE(drawn, 5);
  SaveScreenshot(window, "display_window_ring_pattern_si");
}

TEST_F(DiffractionPatternCommands, KinematicalCBEDOfSilicon111DrawsHOLZLinesAndCancelDeletes) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  // Cancelled: nothing is shown (the pattern is freed; the sanitizer run checks it).
  RunPatternCommand(window, C("kcbd"), false);
  RunPatternCommand(window, C("sadp"), false);
  RunPatternCommand(window, C("ring"), false);
  EXPECT_TRUE(ShownPatterns(window).isEmpty());

  RunPatternCommand(window, C("kcbd"), true, "1 1 1");
  ASSERT_EQ(ShownPatterns(window).size(), 1);
  TRecipLattice* cbed = ShownPatterns(window).first();
  EXPECT_EQ(cbed->mPatternType, KinematicalCBEDPattern);
  EXPECT_EQ(cbed->mZoneAxis, (TVector{1, 1, 1, 0}));
  EXPECT_TRUE(cbed->mDrawHOLZLines);
  window->grab();
  EXPECT_FALSE(cbed->mHOLZLines.isEmpty());
  SaveScreenshot(window, "display_window_kinematical_cbed_si_111");
}

// A frozen-phonon image shown after a SAD pattern replaces the pattern, its
// spots and labels: outside the image only the window's background is left.
TEST_F(DiffractionPatternCommands, ACalculatedImageReplacesTheShownPatternWithItsLabels) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  RunPatternCommand(window, C("sadp"), true, "1 1 0");
  ASSERT_EQ(ShownPatterns(window).size(), 1);
  const QColor background = window->grab().toImage().pixelColor(3, 3);

  std::vector<float> pixels(64 * 64, 1.0f);
  auto* image = new TImage(64, 64, pixels.data(), 90.0f, FloatData);
  window->ShowCalculatedImage(image);
  EXPECT_TRUE(ShownPatterns(window).isEmpty());
  const QImage shown = window->grab().toImage();
  const QRect kept = image->GetObjectRect()->adjusted(-3, -3, 3, 3);
  int left = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (!kept.contains(x, y) && shown.pixelColor(x, y) != background) ++left;
  EXPECT_EQ(left, 0) << "pixels of the pattern left outside the image";

  // A second image of the same calculation stands beside the first.
  auto* second = new TImage(64, 64, pixels.data(), 90.0f, FloatData);
  window->ShowCalculatedImage(second);
  EXPECT_EQ(ShownObjectCount(window), 2);
}

// With automatic erase on, the first image of a new run replaces what the
// runs before it showed (seven CBED patterns were drawn one over the other);
// the images of one run stand beside each other; with it off they pile up.
// Each run's first image comes where the first run's came.
// The run is Calculate > CBED Pattern... with a calculation that shows its
// images as a CBED run does.
TEST_F(DiffractionPatternCommands, ANewRunReplacesTheEarlierRunsImagesWhenAutomaticEraseIsOn) {
  struct Case {
    bool erase;
    int imagesPerRun;
    int runs;
    QStringList shown;  // the images' names, from the back
  };
  const Case cases[] = {
      {true, 1, 3, {"run 3 image 1"}},
      {true, 2, 3, {"run 3 image 1", "run 3 image 2"}},
      {false, 1, 3, {"run 1 image 1", "run 2 image 1", "run 3 image 1"}},
      {false, 2, 2, {"run 1 image 1", "run 1 image 2", "run 2 image 1", "run 2 image 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.erase ? "erase on, " : "erase off, ") << c.imagesPerRun << " per run");
    TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
    ASSERT_NE(window, nullptr);
    window->setAutomaticErase(c.erase);
    int run = 0;
    std::vector<QRect> firstPlaces;
    const CBEDCalculation previous = SetCBEDCalculation([&](TSimulation& simulation) {
      ++run;
      for (int i = 1; i <= c.imagesPerRun; ++i) {
        std::vector<float> pixels(64 * 64, float(i));
        auto* image = new TImage(64, 64, pixels.data(), 90.0f, FloatData);
        image->SetName(QString("run %1 image %2").arg(run).arg(i));
        ShowSimulationImage(simulation, image);
        if (i == 1) firstPlaces.push_back(*image->GetObjectRect());
      }
      return true;
    });
    for (int i = 0; i < c.runs; ++i) EXPECT_TRUE(window->handleCommand(int(C("cbed"))));
    SetCBEDCalculation(previous);
    EXPECT_EQ(run, c.runs);
    EXPECT_EQ(ShownImageNames(window), c.shown);
    EXPECT_EQ(window->automaticErase(), c.erase);
    if (c.erase)
      for (const QRect& place : firstPlaces) EXPECT_EQ(place, firstPlaces.front());
    CloseAllDisplayWindows();
  }
}
