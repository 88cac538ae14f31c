// The image window's Analyze Displacements from Lattice: the dialog (a
// stand-in answers it), the peaks inside the selection, which is consumed,
// the window of arrows over a copy of the image, and the runs that open no
// window; and the dialog itself, what it shows and writes back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "image/ui/analysis/TDisplacementAnalysisDialog.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "core/drawing/TLine.h"
#include "image/TLineArray.h"
#include "image/TSelection.h"
#include "image/TPeak.h"
#include "image/TSelection.h"
#include "image/peaks/Displacements.h"
#include "image/peaks/TLattice.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace displacement_window_test {

int gDialogsAsked = 0;
bool gDialogAnswer = true;
Lattice2D gDialogLattice;

bool StandInDisplacementDialog(Lattice2D* lattice, void*) {
  ++gDialogsAsked;
  gDialogLattice = *lattice;
  return gDialogAnswer;
}

class ImageWindowDisplacementsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    previous = GetDisplacementDialogRunner();
    SetDisplacementDialogRunner(StandInDisplacementDialog);
    gDialogsAsked = 0;
    gDialogAnswer = true;
    gCreateDisplacementVectors = true;
    gSaveDisplacements = false;
    gDoAveragePlanes = false;
    gDisplacementPlotType = 0;
    gTolerance = 0.3f;
    gDisplacementUpperLimit = 10.0f;
    gDisplacementLowerLimit = 0.0f;
  }
  void TearDown() override {
    SetDisplacementDialogRunner(previous);
    CloseAllImageWindows();
  }
  // A window of a 100 × 80 image with peaks 0.5 pixels right of the points
  // of the lattice origin (10, 10), u (10, 0), v (0, 10), and that lattice.
  TImageWindow* WindowWithPeaks() {
    TImageWindow* window = DisplayInWindow(IndexImage(100, 80, "sample"));
    auto* list = new TPeakList();
    for (int h = 0; h < 8; ++h)
      for (int k = 0; k < 6; ++k) {
        TPeak peak(10.5 + 10 * h, 10 + 10 * k, 1.0f);
        list->AddPeak(peak);
      }
    window->AddObject(list);
    FPoint o{10, 10}, u{10, 0}, v{0, 10};
    auto* lattice = new TLattice(o, u, v);
    lattice->image = window->GetImage();
    window->AddObject(lattice);
    return window;
  }
  static int ArrowsIn(TImageWindow* window) {
    auto* arrows = dynamic_cast<TLineArray*>(window->GetDisplayList()->GetObjectOfType(FourCharCode("tobj"), 0));
    return arrows ? arrows->Lines().NumberOfObjectsOfType(FourCharCode("arow")) : -1;
  }
  DisplacementDialogRunner previous = nullptr;
};

TEST_F(ImageWindowDisplacementsTest, ArrowsOverACopyOfTheImageFromThePeaksInTheSelection) {
  TImageWindow* window = WindowWithPeaks();
  bool enabled = false;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCodeOf("adsp"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  window->SetSelection(RectSelection(window, 0, 0, 40.2, 80));
  const int before = int(ImageWindows().size());
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("adsp"))));
  EXPECT_EQ(gDialogsAsked, 1);
  EXPECT_EQ(gDialogLattice.ux, 10.0);
  EXPECT_EQ(gDialogLattice.ox, 10.0);
  EXPECT_EQ(window->GetSelection(), nullptr);
  ASSERT_EQ(int(ImageWindows().size()), before + 1);
  TImageWindow* arrows = nullptr;
  for (TImageWindow* w : ImageWindows())
    if (w != window) arrows = w;
  ASSERT_TRUE(arrows);
  EXPECT_EQ(arrows->windowTitle(), "Displacement Vectors for sample");
  EXPECT_NE(arrows->GetImage(), window->GetImage());
  EXPECT_EQ(arrows->GetImage()->Width(), 100);
  // The peaks in columns 10.5 .. 30.5 (x ≤ 40): 3 × 6 arrows of 0.5 × 10 pixels.
  EXPECT_EQ(ArrowsIn(arrows), 18);
  auto* list = dynamic_cast<TLineArray*>(arrows->GetDisplayList()->GetObjectOfType(FourCharCode("tobj"), 0));
  auto* first = dynamic_cast<TLine*>(list->Lines().GetListObject(0));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->mEnd2.x - first->mEnd1.x, 5.0);
}

TEST_F(ImageWindowDisplacementsTest, CancelAndRunsWithoutVectorsOpenNoWindow) {
  TImageWindow* window = WindowWithPeaks();
  const int before = int(ImageWindows().size());
  gDialogAnswer = false;
  window->handleCommand(int(FourCharCode("adsp")));
  EXPECT_EQ(int(ImageWindows().size()), before);
  gDialogAnswer = true;
  gCreateDisplacementVectors = false;
  window->SetSelection(RectSelection(window, 0, 0, 50, 50));
  window->handleCommand(int(FourCharCode("adsp")));
  EXPECT_EQ(gDialogsAsked, 2);
  EXPECT_EQ(int(ImageWindows().size()), before);
  EXPECT_EQ(window->GetSelection(), nullptr);
  // The extremes of the list were recorded for the dialog.
  EXPECT_NEAR(gDisplacementMax, 0.5f, 1e-6);
}

TEST_F(ImageWindowDisplacementsTest, TheDialogShowsAndWritesBackTheSettings) {
  Lattice2D lattice{10.004, 0, 0, 10, 5, 5};
  gTolerance = 0.3f;
  gDisplacementPlotType = 1;  // chosen before, while averaging was on
  gDoAveragePlanes = false;
  TDisplacementAnalysisDialog dialog(&lattice, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Analyze Displacements");
  auto* ux = dialog.findChild<QLineEdit*>("ux");
  ASSERT_TRUE(ux);
  EXPECT_EQ(ux->text(), "10.00");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("maxDeviation")->text(), "0.30");
  EXPECT_FALSE(dialog.findChild<QRadioButton*>("plotAverageDeviation")->isEnabled());
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("plotAverageDeviation")->isChecked());
  {
    auto* box = dialog.findChild<QGroupBox*>("averageAlongPlane");
    box->setChecked(true);
    Q_EMIT box->clicked(true);
  }
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("plotAverageDeviation")->isEnabled());
  dialog.findChild<QRadioButton*>("averageAlongB")->setChecked(true);
  dialog.findChild<QLineEdit*>("vy")->setText("12.5");
  dialog.findChild<QLineEdit*>("maxDeviation")->setText("0.25");
  dialog.findChild<QGroupBox*>("saveDisplacements")->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(lattice.ux, 10.004);  // unchanged text: the value stays unrounded
  EXPECT_EQ(lattice.vy, 12.5);
  EXPECT_FLOAT_EQ(gTolerance, 0.25f);
  EXPECT_TRUE(gDoAveragePlanes);
  EXPECT_EQ(gAveragePlane, 1);
  EXPECT_EQ(gDisplacementPlotType, 1);
  EXPECT_TRUE(gSaveDisplacements);
  gSaveDisplacements = false;
  gDoAveragePlanes = false;
  gDisplacementPlotType = 0;
  gAveragePlane = 0;
  gTolerance = 0.3f;
}

} // namespace displacement_window_test
