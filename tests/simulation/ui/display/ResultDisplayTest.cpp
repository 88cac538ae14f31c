// Calculated results in the structure display window: the layout rules, a
// small copper-oxide cell run through the engine from the window's Calculate
// commands (single results, stacks per thickness, titles, log lines,
// failures), the pixels shown against the result files read with numpy, and
// results going to their own document's window.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "simulation/ui/display/DisplayWindowResults.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/output/SimulationObjectInfo.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

using display_test::C;

// The copper-oxide cell (4 x 4 x 2 Å, [001]) in a temporary folder with the
// thickness and focus lines given (start,end,step), opened in a display
// window of the size.
class ResultWindow {
public:
  ResultWindow(const char* thicknesses, const char* foci, int width = 900, int height = 700,
               const char* name = "result_cell", const char* cell = nullptr) {
    gAbort = false;
    QFile base(DisplayFixture("result_cell.at"));
    EXPECT_TRUE(base.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(base.readAll());
    text.replace("2.000000,6.000000,2.000000", thicknesses);
    text.replace("-300.000000,100.000000,100.000000", foci);
    if (cell) text.replace("4.000000 4.000000 2.000000 90.000000 90.000000 90.000000", cell);
    path = dir.filePath(QString::fromLatin1(name) + ".at");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toLatin1());
    file.close();
    window = OpenInDisplayWindow(path);
    if (window) window->resize(width, height);
  }
  ~ResultWindow() { CloseAllDisplayWindows(); }

  TSimulation& simulation() { return *window->GetSimulation(); }
  void run(const char (&code)[5]) { window->handleCommand(int(C(code))); }
  // The shown objects from the back (first shown) to the front.
  std::vector<TImage*> shownImages() const {
    std::vector<TImage*> images;
    TDisplayObjectList* list = window->GetDisplayList();
    for (int i = 0; list && list->GetListObject(i); ++i)
      if (list->GetListObject(i)->IsImage()) images.push_back(static_cast<TImage*>(list->GetListObject(i)));
    return images;
  }

  QTemporaryDir dir;
  QString path;
  TDisplayWindow* window = nullptr;
};

QRect ShownRect(TImage* image) { return image->mRect; }
int CentreY(TImage* image) { return (image->mRect.top() + image->mRect.bottom()) / 2; }

TEST(ResultDisplay, SizesFollowTheWindowAndTheCellShape) {
  struct Case {
    float target;
    int windowWidth, nx, ny;
    int width, height;
    float magnification;
  } cases[] = {
      {300.0f, 900, 256, 256, 300, 300, 300.0f / 256.0f},  // square cell, room to spare
      {300.0f, 300, 512, 256, 260, 130, 260.0f / 512.0f},  // twice as wide: the window's width less 40
      {140.0f, 900, 64, 64, 140, 140, 140.0f / 64.0f},
      {300.0f, 900, 100, 300, 100, 300, 1.0f},
      {300.0f, 341, 3, 1, 301, 100, 301.0f / 3.0f},  // rounds halves away from zero: 100.33 -> 100
  };
  for (const Case& c : cases) {
    const ResultDisplaySize size = ResultDisplaySizeFor(c.target, c.windowWidth, c.nx, c.ny);
    EXPECT_EQ(size.width, c.width) << c.windowWidth << " " << c.nx << "x" << c.ny;
    EXPECT_EQ(size.height, c.height) << c.windowWidth << " " << c.nx << "x" << c.ny;
    EXPECT_FLOAT_EQ(size.magnification, c.magnification) << c.windowWidth << " " << c.nx << "x" << c.ny;
  }
  EXPECT_EQ(ResultStackRowHeight(700, 3), 140);
  EXPECT_EQ(ResultStackRowHeight(700, 1), 280);
  EXPECT_EQ(ResultStackRowHeight(2000, 1), 300);
  EXPECT_EQ(ResultStackRowHeight(699, 4), 111);  // 111.84 truncated
}

TEST(ResultDisplay, ThreeThicknessesOfFiveFociAreThreeStacksOneAboveTheOther) {
  ResultWindow run("2.000000,6.000000,2.000000", "-300.000000,100.000000,100.000000");
  ASSERT_TRUE(run.window);
  ASSERT_EQ(run.simulation().fNumThickness, 3);
  ASSERT_EQ(run.simulation().fNumFocus, 5);
  CapturingMessageSink sink;
  run.run("calc");
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  const std::vector<TImage*> stacks = run.shownImages();
  ASSERT_EQ(stacks.size(), 3u);
  const int centres[] = {175, 350, 525};
  for (int t = 0; t < 3; ++t) {
    TImage* section = stacks[size_t(t)];
    EXPECT_EQ(section->GetType(), C("sect"));
    ASSERT_NE(section->mImage3D, nullptr);
    EXPECT_EQ(section->mImage3D->depth, 5);
    EXPECT_EQ(ShownRect(section).height(), 141) << t;  // QRect: bottom - top + 1 of a 140-pixel object
    EXPECT_EQ(CentreY(section), centres[t]);
    EXPECT_EQ((section->mRect.left() + section->mRect.right()) / 2, 449);
    EXPECT_EQ(section->GetName(),
              QString("result_cell Images T%1A 1-5").arg(2 * (t + 1)));
    EXPECT_EQ(section->mCalibrationUnit, int(kAngstrom));
    EXPECT_NEAR(section->mPhysicalWidth, 4.0f, 1e-5f);
    EXPECT_NEAR(section->mPhysicalHeight, 4.0f, 1e-5f);
    EXPECT_EQ(section->mSurveyMode, int(kSurveyEntireImage));
  }
  for (int t = 1; t <= 3; ++t)
    EXPECT_TRUE(sink.log().contains(
        QString("Displaying Stack of 1x1 Unit Cells of 5 Calculated Images at Thickness #%1\n").arg(t)))
        << sink.log().toStdString();
  EXPECT_TRUE(run.window->automaticErase());
}

TEST(ResultDisplay, FourThicknessesOfOneFocusAreFourOneSectionStacks) {
  ResultWindow run("2.000000,8.000000,2.000000", "-300.000000,-300.000000,100.000000");
  ASSERT_TRUE(run.window);
  ASSERT_EQ(run.simulation().fNumThickness, 4);
  ASSERT_EQ(run.simulation().fNumFocus, 1);
  run.run("calc");
  const std::vector<TImage*> stacks = run.shownImages();
  ASSERT_EQ(stacks.size(), 4u);
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(stacks[size_t(t)]->mImage3D ? stacks[size_t(t)]->mImage3D->depth : 0, 1);
    EXPECT_EQ(CentreY(stacks[size_t(t)]), 700 * (t + 1) / 5);
  }
}

TEST(ResultDisplay, SingleResultsAreSimulatedImagesWithTheirInformation) {
  ResultWindow run("2.000000,2.000000,2.000000", "-300.000000,-300.000000,100.000000");
  ASSERT_TRUE(run.window);
  ASSERT_EQ(run.simulation().fNumThickness, 1);
  CapturingMessageSink sink;
  run.run("clpp");
  std::vector<TImage*> shown = run.shownImages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->GetType(), C("simg"));
  EXPECT_EQ(shown[0]->GetName(), "result_cell Potential");
  EXPECT_EQ(ShownRect(shown[0]).width(), 301);
  EXPECT_EQ((shown[0]->mRect.left() + shown[0]->mRect.right()) / 2, 449);
  EXPECT_EQ((shown[0]->mRect.top() + shown[0]->mRect.bottom()) / 2, 349);
  EXPECT_TRUE(sink.log().contains("\nDisplaying 1x1 Unit Cells of Calculated Projected Potential\n"));

  run.run("clxw");
  shown = run.shownImages();
  ASSERT_EQ(shown.size(), 1u);  // automatic erase replaced the potential
  EXPECT_EQ(shown[0]->GetName(), "result_cell ExitWave-Complex T2A");
  EXPECT_TRUE(shown[0]->IsComplex());
  EXPECT_EQ(shown[0]->mComplexDisplayMode, int(kModulus));
  auto* wave = dynamic_cast<TExitWaveInfo*>(shown[0]->GetInfo());
  ASSERT_NE(wave, nullptr);
  EXPECT_STREQ(wave->text, "XWF Complex T2A");
  EXPECT_EQ(wave->kind, int(kExitWaveInfo));
  EXPECT_FLOAT_EQ(wave->mThickness, 2.0f);

  run.run("clim");
  shown = run.shownImages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->GetName(), "result_cell Image T2A F-300A");
  auto* image = dynamic_cast<TImageInfo*>(shown[0]->GetInfo());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->mNumber, 1);
  EXPECT_STREQ(image->text, "Image # 1 F = -300A T = 2A");
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
}

TEST(ResultDisplay, AMonoclinicCellIsCalibratedByItsProjectedEdges) {
  // a = 5, b = 6 Å, beta = 100 degrees seen along [001]: the zone cell takes
  // the crystal's b (6 Å, at right angles to c) as its first edge and a as
  // its second, whose projection numpy gives as 5 sin(100 deg) = 4.924039 Å.
  ResultWindow run("2.000000,2.000000,2.000000", "-300.000000,-300.000000,100.000000", 900, 700, "monoclinic",
                   "5.000000 6.000000 2.000000 90.000000 100.000000 90.000000");
  ASSERT_TRUE(run.window);
  run.run("clpp");
  const std::vector<TImage*> shown = run.shownImages();
  ASSERT_EQ(shown.size(), 1u);
  TImage* potential = shown[0];
  EXPECT_EQ(potential->GetName(), "monoclinic Potential");
  EXPECT_NEAR(potential->mPhysicalWidth, 6.0f, 1e-4f);
  EXPECT_NEAR(potential->mPhysicalHeight, 4.924039f, 1e-4f);
  EXPECT_NEAR(potential->mCalibrationX, potential->mCalibrationY, 1e-4f);  // equal sampling
  EXPECT_NEAR(potential->mCalibrationY * float(potential->mHeight), 4.924039f, 0.05f);
  EXPECT_STREQ(potential->mUnitStringX, "A");
  EXPECT_FLOAT_EQ(potential->mGamma, 90.0f);
}

TEST(ResultDisplay, ShownPixelsEqualTheResultFilesReadWithNumpy) {
  ResultWindow run("2.000000,6.000000,2.000000", "-300.000000,100.000000,100.000000");
  ASSERT_TRUE(run.window);
  run.run("clpp");
  run.run("clxw");
  std::vector<TImage*> shown = run.shownImages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->GetName(), "result_cell ExitWaves 1-3");
  EXPECT_TRUE(shown[0]->IsComplex());
  const std::vector<float> waves = NumpyFlippedRecords(run.simulation().ResultFilePath(".mout"), run.dir);
  if (waves.empty()) GTEST_SKIP() << "numpy is missing";
  ExpectSectionsEqualRecords(shown[0], waves, 0);

  run.run("clim");
  shown = run.shownImages();
  ASSERT_EQ(shown.size(), 3u);
  const std::vector<float> images = NumpyFlippedRecords(run.simulation().ResultFilePath(".iout"), run.dir);
  ASSERT_FALSE(images.empty());
  for (int t = 0; t < 3; ++t) ExpectSectionsEqualRecords(shown[size_t(t)], images, 5 * t);
}

TEST(ResultDisplay, AMissingImageStopsTheSeriesWithItsNumberAndKeepsAutomaticErase) {
  ResultWindow run("2.000000,6.000000,2.000000", "-300.000000,100.000000,100.000000");
  ASSERT_TRUE(run.window);
  run.run("calc");
  // Cut the image file after image 7: image 8 (thickness 2, focus 3) is missing.
  const QString images = run.simulation().ResultFilePath(".iout");
  const qint64 pixels = qint64(run.simulation().fNx) * run.simulation().fNy;
  ASSERT_TRUE(QFile::resize(images, 80 + 7 * pixels * 4));
  CapturingMessageSink sink;
  run.window->setAutomaticErase(true);
  run.window->DisplayImages();
  EXPECT_EQ(sink.messages(), QStringList{"Unable to load the Image # 8"});
  const std::vector<TImage*> shown = run.shownImages();
  ASSERT_EQ(shown.size(), 1u);  // the first thickness stays, the broken one is dropped
  EXPECT_EQ(shown[0]->GetName(), "result_cell Images T2A 1-5");
  EXPECT_TRUE(run.window->automaticErase());

  // Automatic erase off is kept too, and nothing is erased.
  run.window->setAutomaticErase(false);
  run.window->DisplayImages();
  EXPECT_FALSE(run.window->automaticErase());
  EXPECT_EQ(run.shownImages().size(), 2u);
}

TEST(ResultDisplay, ResultsGoToTheirOwnDocumentsWindowWhicheverIsInFront) {
  ResultWindow first("2.000000,2.000000,2.000000", "-300.000000,-300.000000,100.000000");
  ResultWindow second("2.000000,2.000000,2.000000", "-300.000000,-300.000000,100.000000", 900, 700, "other_cell");
  ASSERT_TRUE(first.window && second.window);
  ASSERT_EQ(FrontDisplayWindow(), second.window);
  bool handled = false;
  first.simulation().DoCommand(C("calc"), &handled);
  ASSERT_TRUE(handled);
  const std::vector<TImage*> shown = first.shownImages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->GetName(), "result_cell Image T2A F-300A");
  EXPECT_TRUE(second.shownImages().empty());
  EXPECT_EQ(ShownObjectCount(second.window), 1);  // still only its specimen
}

TEST(ResultDisplay, DisplayModeSlotsSwitchTheSelectedComplexResult) {
  ResultWindow run("2.000000,2.000000,2.000000", "-300.000000,-300.000000,100.000000");
  ASSERT_TRUE(run.window);
  run.run("clpp");
  run.run("clxw");
  TImage* wave = run.shownImages().at(0);
  ASSERT_TRUE(wave->IsSelected());
  const struct {
    void (TDisplayWindow::*slot)();
    unsigned int code;
    int mode;
  } modes[] = {{&TDisplayWindow::displayImagePhase, C("phas"), kPhase},
               {&TDisplayWindow::displayImageModulusSquare, C("mdsq"), kIntensity},
               {&TDisplayWindow::displayImageRealPart, C("real"), kRealPart},
               {&TDisplayWindow::displayImageImaginaryPart, C("imag"), kImaginaryPart},
               {&TDisplayWindow::displayImageModulus, C("modu"), kModulus}};
  for (const auto& m : modes) {
    (run.window->*m.slot)();
    EXPECT_EQ(wave->mComplexDisplayMode, m.mode);
    bool enabled = false, ticked = false;
    EXPECT_TRUE(run.window->GetCommandStatus(m.code, &enabled, &ticked));
    EXPECT_TRUE(enabled && ticked) << m.mode;
  }
  // The View menu's codes reach the same slots.
  run.window->handleCommand(int(C("real")));
  EXPECT_EQ(wave->mComplexDisplayMode, int(kRealPart));
  // Without a selected image they do nothing.
  run.window->DeselectAllObjects();
  run.window->displayImagePhase();
  EXPECT_EQ(wave->mComplexDisplayMode, int(kRealPart));
}

}  // namespace
