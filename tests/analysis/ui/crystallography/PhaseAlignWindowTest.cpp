// The phase alignment window of a stack: reached from the stack image's
// context menu (square images only), the lattice marked on the first
// image's power spectrum, the choice of reflections, and the aligned copy
// in a stack window of its own; the stack's window may close meanwhile.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <memory>

#include "analysis/ui/crystallography/CrystallographicWindows.h"
#include "analysis/ui/crystallography/TPhaseAlignImageStackWindow.h"
#include "image/StackStepping.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/ui/window/ImageContextMenu.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/analysis/ui/crystallography/LatticeTestImages.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace phase_align_window_test {

constexpr double kTwoPi = 6.28318530717958647692;

// n x m images of a lattice with reciprocal basis (8, 0), (0, 8) cycles per
// 128 pixels, image i moved by i·(dx, dy).
TImageStack* LatticeStack(int count, int width, int height, double dx, double dy) {
  auto* stack = new TImageStack;
  const struct {
    int h, k;
    double a, phase;
  } waves[] = {{1, 0, 1.5, 0.4}, {0, 1, 1.5, -1.0}, {1, 1, 0.8, 2.0}, {-1, 1, 0.7, 0.3}, {2, 0, 0.6, -2.5}};
  for (int i = 0; i < count; ++i) {
    std::vector<float> pixels(size_t(width * height), 0.0f);
    for (const auto& w : waves)
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          pixels[size_t(y * width + x)] += float(
              w.a * std::cos(kTwoPi * (w.h * 8.0 * (x - i * dx) + w.k * 8.0 * (y - i * dy)) / 128.0 + w.phase));
    stack->AddImage(new TImage(width, height, pixels.data(), 90.0f, FloatData));
  }
  return stack;
}

class PhaseAlignWindowTest : public LatticeGlobalsTest {
protected:
  void SetUp() override {
    LatticeGlobalsTest::SetUp();
    PrepareImageWindowTest();
    InstallCrystallographicWindows();
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TPhaseAlignImageStackWindow*>(w)) delete w;
    CloseAllImageWindows();
    SetCrystallographicWindowOpeners({});
    LatticeGlobalsTest::TearDown();
  }
  static TImageWindow* Shown(TImageStack* stack, const char* name) {
    EXPECT_TRUE(DisplayNewStack(stack, name));
    for (TImageWindow* w : ImageWindows())
      if (w->GetImage() && w->GetImage()->mImageStack == stack) return w;
    return nullptr;
  }
  static QAction* PhaseEntry(QMenu& menu) {
    for (QAction* a : menu.actions())
      if (a->text() == "Align Using Fourier Peak Phases...") return a;
    return nullptr;
  }
  static TPhaseAlignImageStackWindow* OpenWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TPhaseAlignImageStackWindow*>(w)) return p;
    return nullptr;
  }
};

TEST_F(PhaseAlignWindowTest, TheContextMenuOffersItForSquareImagesOnly) {
  TImageWindow* oblong = Shown(LatticeStack(2, 128, 96, 0, 0), "oblong");
  ASSERT_NE(oblong, nullptr);
  std::unique_ptr<QMenu> menu(BuildImageContextMenu(oblong->GetImage(), oblong));
  ASSERT_NE(PhaseEntry(*menu), nullptr);
  EXPECT_FALSE(PhaseEntry(*menu)->isEnabled());

  TImageWindow* square = Shown(LatticeStack(2, 128, 128, 0, 0), "series");
  std::unique_ptr<QMenu> squareMenu(BuildImageContextMenu(square->GetImage(), square));
  ASSERT_TRUE(PhaseEntry(*squareMenu)->isEnabled());
  PhaseEntry(*squareMenu)->trigger();
  TPhaseAlignImageStackWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Phase Align Processing Window - series");
  EXPECT_EQ(window->AlignmentType(), 0);
  EXPECT_FALSE(window->findChild<QPushButton*>("align")->isEnabled());
}

TEST_F(PhaseAlignWindowTest, AMarkedLatticeAlignsACopyThatOutlivesTheStacksWindow) {
  TImageWindow* source = Shown(LatticeStack(5, 128, 128, 0.4, -0.9), "series");
  ASSERT_NE(source, nullptr);
  auto* window = new TPhaseAlignImageStackWindow(source->GetImage()->mImageStack, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  MarkAndRefine(window, CrystalLattice{8, 0, 0, 8}, 1, 0, 0, 1);
  auto* align = window->findChild<QPushButton*>("align");
  ASSERT_TRUE(align->isEnabled());
  window->findChild<QRadioButton*>("useAllPeaks")->click();
  EXPECT_EQ(window->AlignmentType(), 2);
  // The stack's window goes: the window works on its own copy.
  source->setModified(false);
  delete source;
  FlushEvents();

  CapturingMessageSink sink;
  const int before = int(ImageWindows().size());
  align->click();
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("|").toStdString();
  ASSERT_EQ(int(ImageWindows().size()), before + 1);
  TImageStack* aligned = ImageWindows().back()->GetImage()->mImageStack;
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(aligned->mName, "Aligned Image Stack from - series");
  EXPECT_EQ(aligned->NumberOfImages(), 5);
  for (int i = 1; i < 5; ++i) {
    double x = 0, y = 0;
    const QString key = QString::asprintf("Shifting Image %d by (", i);
    const int at = sink.log().indexOf(key);
    ASSERT_GE(at, 0) << i;
    ASSERT_EQ(std::sscanf(sink.log().mid(at + key.size()).toLatin1().constData(), "%lf, %lf", &x, &y), 2);
    EXPECT_NEAR(x, 0.4 * i, 0.05) << i;
    EXPECT_NEAR(y, -0.9 * i, 0.05) << i;
  }
}

} // namespace phase_align_window_test
