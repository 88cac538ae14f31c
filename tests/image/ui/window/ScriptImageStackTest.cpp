// The ImageStack class with the image windows and the image analysis
// installed: alignment of a shifted series, the stack shown in its window,
// and the stack shared by a script value and its window, either one letting
// go first.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/numeric/SaveFileChooser.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// Image k holds two Gaussian blobs, at (20, 30) and (40, 24) moved by
// (kX[k], kY[k]) pixels: each image is the one before it shifted by
// (3, -2), (5, 1) and (-4, 3).
const int kX[] = {0, 3, 8, 4};
const int kY[] = {0, -2, -1, 2};

std::string ShiftedSeries() {
  std::string text = "imagestack s;\n";
  for (int k = 0; k < 4; ++k) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "s.addimage(ExprSize(64, 64, exp(-((icol - %d) ** 2 + (irow - %d) ** 2) / 8)"
                  " + 0.5 * exp(-((icol - %d) ** 2 + (irow - %d) ** 2) / 30)));\n",
                  20 + kX[k], 30 + kY[k], 40 + kX[k], 24 + kY[k]);
    text += line;
  }
  return text;
}

// The differences of images 1 .. 3 from image 0 after the alignment.
const char* kResiduals =
    "image first = s.getimage(0);\n"
    "number d1 = max(abs(s.getimage(1) - first)); number d2 = max(abs(s.getimage(2) - first));\n"
    "number d3 = max(abs(s.getimage(3) - first));\n";

// The shifts the alignment logged for images 2 .. 4 (counted from 1), in order.
std::vector<std::pair<double, double>> LoggedShifts(const QString& log, const char* method) {
  std::vector<std::pair<double, double>> shifts;
  const QRegularExpression line(QStringLiteral("%1: Shift of image # \\d+ is \\(([-0-9.]+) , ([-0-9.]+)\\)").arg(method));
  for (auto it = line.globalMatch(log); it.hasNext();) {
    const auto m = it.next();
    shifts.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
  }
  return shifts;
}

class ScriptImageStackTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override {
    SetSaveFileChooser(nullptr);
    CloseAllImageWindows();
  }
};

TEST_F(ScriptImageStackTest, AlignmentRecoversTheShiftsOfTheSeries) {
  struct AlignCase {
    const char* call;
    const char* method;
  };
  for (const AlignCase& c : {AlignCase{"s.align(1);", "AlignByPhaseCorrelation"},
                             AlignCase{"s.align(0, 0.5, 0, 200);", "AlignByCrossCorrelation"}}) {
    CapturingMessageSink sink;
    auto n = RunScriptForNumbers(ShiftedSeries() + c.call + "\n" + kResiduals);
    ASSERT_TRUE(sink.messages().isEmpty()) << c.call << sink.messages().join("|").toStdString();
    const auto shifts = LoggedShifts(sink.log(), c.method);
    ASSERT_EQ(shifts.size(), 3u) << c.call << sink.log().toStdString();
    for (int k = 1; k < 4; ++k) {
      // Each image is measured against the one before it, already moved
      // onto image 0: the shift found is its offset from image 0.
      EXPECT_NEAR(shifts[size_t(k - 1)].first, kX[k], 0.05) << c.call << " image " << k;
      EXPECT_NEAR(shifts[size_t(k - 1)].second, kY[k], 0.05) << c.call << " image " << k;
    }
    for (const char* d : {"d1", "d2", "d3"}) EXPECT_LT(n[d], 0.05f) << c.call << " " << d;
  }
}

// The stack shown by its value: members redraw the window, the shown image
// can be deleted (a neighbour takes its place) and replaced, and when the
// script ends the window keeps the stack.
TEST_F(ScriptImageStackTest, TheWindowShowsTheStackAndKeepsItAfterTheRun) {
  CapturingMessageSink sink;
  auto n = RunScriptForNumbers(ShiftedSeries() +
                               "s.display(); s.setname(\"series\"); s.deleteimage(0);\n"
                               "image z = s.getimage(2); s.setimage(z * 2, 0); s.fft();\n"
                               "number count = s.getnumberofimages();\n");
  ASSERT_TRUE(sink.messages().isEmpty()) << sink.messages().join("|").toStdString();
  EXPECT_EQ(n["count"], 3.0f);
  const QList<TImageWindow*> windows = ImageWindows();
  ASSERT_EQ(windows.size(), 1);
  TImage* shown = windows.front()->GetImage();
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->mImageStack, nullptr);
  EXPECT_EQ(shown->mImageStack->NumberOfImages(), 3);
  EXPECT_EQ(shown->mImageStack->mWindow, windows.front());
  EXPECT_TRUE(shown->IsComplex());
  EXPECT_EQ(shown->GetName(), QStringLiteral("series"));
  // Closing the window now deletes the stack with it (checked by the
  // address sanitizer).
}

// The user closes the window while the script runs (here from inside the
// save question): the value keeps the stack, works on, and shows it again.
TEST_F(ScriptImageStackTest, AValueKeepsItsStackWhenTheWindowCloses) {
  int closed = 0;
  SetSaveFileChooser([&closed](const QString&, const QString&, unsigned) {
    for (TImageWindow* window : ImageWindows()) {
      window->setModified(false);
      delete window;
      ++closed;
    }
    return QString();
  });
  CapturingMessageSink sink;
  auto n = RunScriptForNumbers(ShiftedSeries() +
                               "s.display(); s.save(); number count = s.getnumberofimages(); s.sqrt();\n"
                               "image b = s.getimage(3); number v = b[24, 32]; s.display();\n");
  ASSERT_TRUE(sink.messages().isEmpty()) << sink.messages().join("|").toStdString();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(n["count"], 4.0f);
  EXPECT_NEAR(n["v"], 1.0f, 1e-4f);
  const QList<TImageWindow*> windows = ImageWindows();
  ASSERT_EQ(windows.size(), 1);
  ASSERT_NE(windows.front()->GetImage(), nullptr);
  EXPECT_EQ(windows.front()->GetImage()->mImageStack->NumberOfImages(), 4);
}

// A stack value and the window that show its stack share it as a volume's
// value and window do: the value holds the stack, closing the window leaves
// it to the value, releasing the value leaves it to the window. Each case
// shows stacks, may have the user close every window from the script's own
// event processing, and ends; then the windows left are checked and closed.
// Run under AddressSanitizer, neither side may free a stack the other still
// uses, and none may be left over.
TEST_F(ScriptImageStackTest, AStackValueAndItsWindowLetGoInEitherOrder) {
  struct LifetimeCase {
    const char* name;
    std::string script;
    bool closeWindowsDuringRun;
    size_t windowsLeft;
    std::map<std::string, float> numbers;
  };
  const std::string series =
      "imagestack s; number k; for (k = 0; k < 4; k++) s.addimage(ExprSize(8, 6, k + icol));\n";
  const std::string mainOfSeries = "main() {\n" + series;
  const std::vector<LifetimeCase> cases = {
      {"the script ends first", series + "s.display(); number count = s.getnumberofimages();", false, 1,
       {{"count", 4.0f}}},
      {"the window closes first",
       series + "s.display(); doevents(); s.sqrt(); image b = s.getimage(3); number v = b[3, 2];"
                " number count = s.getnumberofimages();",
       true, 0, {{"count", 4.0f}, {"v", std::sqrt(6.0f)}}},
      {"shown again after its window closed",
       series + "s.display(); doevents(); s.addimage(ExprSize(8, 6, 9)); s.display();"
                " number count = s.getnumberofimages();",
       true, 1, {{"count", 5.0f}}},
      // The parameter's copy is shown and outlives the call in its window.
      {"passed by value",
       "present(imagestack t) { t.addimage(ExprSize(8, 6, 1)); t.display(); }\n" + mainOfSeries +
           "present(s); number count = s.getnumberofimages(); }",
       false, 1, {{"count", 4.0f}}},
      {"passed by value, its window closed in the call",
       "present(imagestack t) { t.display(); doevents(); number inside = t.getnumberofimages(); }\n" +
           mainOfSeries + "present(s); number count = s.getnumberofimages(); }",
       true, 0, {{"count", 4.0f}}},
      {"passed by reference",
       "present(imagestack &t) { t.display(); doevents(); t.sqrt(); }\n" + mainOfSeries +
           "present(s); image b = s.getimage(2); number v = b[3, 2]; number count = s.getnumberofimages(); }",
       true, 0, {{"count", 4.0f}, {"v", std::sqrt(5.0f)}}},
      {"a copy and its original both shown",
       series + "imagestack c = s; c.display(); s.display(); c.addimage(ExprSize(8, 6, 1));"
                " number copies = c.getnumberofimages(); number count = s.getnumberofimages();",
       false, 2, {{"copies", 5.0f}, {"count", 4.0f}}},
      {"a copy and its original, their windows closed",
       series + "imagestack c = s; c.display(); s.display(); doevents(); c.addimage(ExprSize(8, 6, 1));"
                " imagestack d = c; number copies = d.getnumberofimages(); number count = s.getnumberofimages();",
       true, 0, {{"copies", 5.0f}, {"count", 4.0f}}},
  };
  for (const LifetimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The windows closed that showed a stack.
    int stacksClosed = 0;
    if (c.closeWindowsDuringRun) QTimer::singleShot(0, [&stacksClosed] {
        for (TImageWindow* window : ImageWindows()) {
          if (TImage* shown = window->GetImage(); shown && shown->mImageStack) ++stacksClosed;
          window->setModified(false);
          delete window;
        }
      });
    CapturingMessageSink sink;
    auto n = RunScriptForNumbers(c.script);
    ASSERT_TRUE(sink.messages().isEmpty()) << sink.messages().join("|").toStdString();
    for (const auto& [name, expected] : c.numbers) EXPECT_NEAR(n[name], expected, 1e-5f) << name;
    if (c.closeWindowsDuringRun) EXPECT_GE(stacksClosed, 1);
    const QList<TImageWindow*> windows = ImageWindows();
    ASSERT_EQ(size_t(windows.size()), c.windowsLeft);
    for (TImageWindow* window : windows) {
      ASSERT_NE(window->GetImage(), nullptr);
      TImageStack* stack = window->GetImage()->mImageStack;
      ASSERT_NE(stack, nullptr);
      // The run's values are gone: the window alone keeps its stack.
      EXPECT_EQ(stack->mWindow, window);
    }
    CloseAllImageWindows();
  }
}

}  // namespace
