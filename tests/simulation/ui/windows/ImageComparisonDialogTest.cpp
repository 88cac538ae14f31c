// The image comparison region: the dialog opens on gComparisonRect drawn as
// the view's selection, takes a drawn selection only through "Selection"
// (clamped to the image), "Entire Image" gives the whole image, and only OK
// writes gComparisonRect. Its picture is saved to QUORIN_SCREENSHOT_DIR when
// that is set.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <memory>

#include "analysis/refinement/TMicroscopeRefinement.h"
#include "core/drawing/CurrentTool.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "core/numeric/TArray.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "simulation/ui/output/TSetImageComparisonDialog.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

FRect Fractions(double top, double left, double bottom, double right) {
  FRect r;
  r.top = top, r.left = left, r.bottom = bottom, r.right = right;
  return r;
}

void ExpectRect(const FRect& r, const FRect& expected) {
  EXPECT_NEAR(r.top, expected.top, 1e-6);
  EXPECT_NEAR(r.left, expected.left, 1e-6);
  EXPECT_NEAR(r.bottom, expected.bottom, 1e-6);
  EXPECT_NEAR(r.right, expected.right, 1e-6);
}

void SendMouse(QWidget& w, QEvent::Type type, QPoint p) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(p), QPointF(p), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}

// The tool palette's part: the tool the dialog's buttons choose.
class TestPalette : public TCurrentToolHolder {
public:
  TestPalette() : mPrevious(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~TestPalette() override { SetCurrentToolHolder(mPrevious); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool = kPointerTool;

private:
  TCurrentToolHolder* mPrevious;
};

class ImageComparisonDialog : public testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    palette = std::make_unique<TestPalette>();
    saved = gComparisonRect;
    image = std::make_unique<TImage>(512, 512, nullptr, 90.0f, FloatData);
    // A lattice of bright columns, so the picture shows the region over
    // something.
    float* pixels = image->GetArray()->data;
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) pixels[y * 512 + x] = float(std::cos(x * 0.2) * std::cos(y * 0.2));
    refinement.mExperimentalImage = image.get();
  }
  void TearDown() override {
    dialog.reset();
    palette.reset();
    gComparisonRect = saved;
  }

  TSetImageComparisonDialog* Open() {
    dialog = std::make_unique<TSetImageComparisonDialog>(&refinement, nullptr);
    dialog->resize(560, 520);
    dialog->show();
    QApplication::processEvents();
    return dialog.get();
  }
  TImageWidget* View() { return dialog->findChild<TImageWidget*>("experimentalImageWidget"); }
  QPushButton* Button(const char* name) { return dialog->findChild<QPushButton*>(name); }

  FRect saved;
  std::unique_ptr<TestPalette> palette;
  std::unique_ptr<TImage> image;
  TMicroscopeRefinement refinement;
  std::unique_ptr<TSetImageComparisonDialog> dialog;
};

TEST_F(ImageComparisonDialog, OpensOnTheStoredRegionAsTheViewsSelection) {
  gComparisonRect = Fractions(0.25, 0.25, 0.75, 0.75);
  Open();
  EXPECT_EQ(dialog->windowTitle(), "Set Image Comparison Region");
  ASSERT_NE(View(), nullptr);
  ASSERT_NE(View()->GetSelection(), nullptr);
  const FRect& r = View()->GetSelection()->selectionRect;
  EXPECT_EQ(r.left, 128);
  EXPECT_EQ(r.top, 128);
  EXPECT_EQ(r.right, 384);
  EXPECT_EQ(r.bottom, 384);
  EXPECT_FALSE(Button("selection")->isEnabled());
  EXPECT_FALSE(Button("entireImage")->isEnabled());
  EXPECT_EQ(GetCurrentTool(), kPointerTool);
  EXPECT_TRUE(dialog->findChild<QToolButton*>("pointerButton")->isChecked());
  // OK without taking anything keeps the region.
  dialog->accept();
  ExpectRect(gComparisonRect, Fractions(0.25, 0.25, 0.75, 0.75));
}

// A rectangle drawn with the selection tool enables "Selection" (the view's
// 'chsl'), and returns the palette to the pointer; the drawn rectangle then
// reaching past the image is taken clamped to it.
TEST_F(ImageComparisonDialog, ADrawnSelectionIsTakenOnlyThroughSelection) {
  Open();
  dialog->findChild<QToolButton*>("selectionRectButton")->click();
  EXPECT_EQ(GetCurrentTool(), kRectSelectionTool);
  TImageWidget* view = View();
  SendMouse(*view, QEvent::MouseButtonPress, QPoint(40, 40));
  SendMouse(*view, QEvent::MouseMove, QPoint(80, 70));
  SendMouse(*view, QEvent::MouseMove, QPoint(120, 100));
  SendMouse(*view, QEvent::MouseButtonRelease, QPoint(120, 100));
  ASSERT_NE(view->GetSelection(), nullptr);
  EXPECT_TRUE(Button("selection")->isEnabled());
  EXPECT_EQ(GetCurrentTool(), kPointerTool);

  const FRect before = gComparisonRect;
  view->GetSelection()->selectionRect = Fractions(20, -10, 300, 600);
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) dialog->grab().save(QDir(folder).filePath("image_comparison_region.png"));
  Button("selection")->click();
  ExpectRect(dialog->ComparisonRect(), Fractions(20.0 / 512, 0, 300.0 / 512, 1));
  EXPECT_FALSE(Button("selection")->isEnabled());
  EXPECT_TRUE(Button("entireImage")->isEnabled());
  EXPECT_FALSE(view->GetSelection()->IsSelected());
  // Cancel keeps the stored region; OK writes the one taken.
  dialog->reject();
  ExpectRect(gComparisonRect, before);
  Open();
  View()->GetSelection()->selectionRect = Fractions(20, -10, 300, 600);
  Button("selection")->setEnabled(true);
  Button("selection")->click();
  dialog->accept();
  ExpectRect(gComparisonRect, Fractions(20.0 / 512, 0, 300.0 / 512, 1));
}

TEST_F(ImageComparisonDialog, EntireImageStoresTheWholeImage) {
  gComparisonRect = Fractions(0.25, 0.25, 0.75, 0.75);
  Open();
  View()->GetSelection()->selectionRect = Fractions(10, 10, 20, 20);
  Button("selection")->setEnabled(true);
  Button("selection")->click();
  Button("entireImage")->click();
  const FRect& r = View()->GetSelection()->selectionRect;
  EXPECT_EQ(r.right, 512);
  EXPECT_EQ(r.bottom, 512);
  EXPECT_FALSE(Button("entireImage")->isEnabled());
  dialog->accept();
  ExpectRect(gComparisonRect, Fractions(0, 0, 1, 1));
}

}  // namespace
