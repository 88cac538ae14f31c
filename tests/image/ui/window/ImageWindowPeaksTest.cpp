// Find Peaks on an image window (criteria answered by a stand-in dialog):
// a complex image is searched as it is shown and stays as it was, a polygon
// selection trims the result to its shape, a new result replaces the old
// list even when empty; and the removal of the peaks outside or inside the
// selection, which stays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPolygonSelection.h"
#include "image/TSelection.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace {

// Answers the criteria question with the given thresholds.
class StandInCriteria {
public:
  StandInCriteria(float lower, float upper) {
    PeakCriteriaDialogs dialogs;
    dialogs.image = [lower, upper](TImage*, PeakCriteraRecord* c, TObjectWindow*) {
      c->lowerThreshold = lower;
      c->upperThreshold = upper;
      c->cmRadius = 0;
      c->minDistance = 0;
      c->edgeDistance = 0;
      return true;
    };
    previous = SetPeakCriteriaDialogs(dialogs);
  }
  ~StandInCriteria() { SetPeakCriteriaDialogs(previous); }

private:
  PeakCriteriaDialogs previous;
};

// A 64 x 64 image of single bright pixels at the points given.
TImage* SpotImage(const std::vector<std::pair<int, int>>& spots) {
  std::vector<float> pixels(64 * 64, 0.0f);
  for (auto [x, y] : spots) pixels[size_t(y) * 64 + size_t(x)] = 10.0f;
  auto* image = new TImage(64, 64, pixels.data(), 90.0f, FloatData);
  image->SetName("spots");
  return image;
}

std::vector<std::pair<int, int>> Positions(const TPeakList* list) {
  std::vector<std::pair<int, int>> found;
  for (int i = list ? list->count - 1 : -1; i >= 0; --i)
    found.emplace_back(int(std::lround(list->GetPeak(i)->x)), int(std::lround(list->GetPeak(i)->y)));
  std::sort(found.begin(), found.end());
  return found;
}

class ImageWindowPeaksTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { CloseAllImageWindows(); }
  bool Enabled(TImageWindow* window, const char* code) {
    bool on = false;
    return window->GetCommandStatus(FourCharCodeOf(code), &on, nullptr) && on;
  }
};

TEST_F(ImageWindowPeaksTest, FindPeaksReplacesTheListAndAPolygonTrimsIt) {
  TImageWindow* window = DisplayInWindow(SpotImage({{10, 10}, {50, 10}, {30, 40}, {12, 50}}));
  ASSERT_TRUE(Enabled(window, "FPks"));
  EXPECT_FALSE(Enabled(window, "KPSe"));
  StandInCriteria criteria(5.0f, 20.0f);
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("FPks"))));
  ASSERT_NE(window->GetPeakList(), nullptr);
  EXPECT_EQ(Positions(window->GetPeakList()),
            (std::vector<std::pair<int, int>>{{10, 10}, {12, 50}, {30, 40}, {50, 10}}));

  // A triangle around (10, 10), (50, 10) and (30, 40) only.
  QFlags<Qt::KeyboardModifier> none;
  auto screen = [&](double x, double y) {
    QPointF p(x, y);
    window->ObjectToScreen(p);
    return p.toPoint();
  };
  auto* triangle = new TPolygonSelection(screen(2, 4), none, window);
  QPoint b = screen(60, 4), c = screen(30, 47);
  triangle->DoMouseDown(b);
  triangle->DoMouseDown(c);
  triangle->SetDefined(true, false);
  window->SetSelection(triangle);
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("FPks"))));
  EXPECT_EQ(Positions(window->GetPeakList()), (std::vector<std::pair<int, int>>{{10, 10}, {30, 40}, {50, 10}}));
  EXPECT_EQ(window->GetDisplayList()->NumberOfObjectsOfType(FourCharCode("pkLs")), 1);

  // Nothing above the thresholds: the old list goes, an empty one shows.
  window->SetSelection(nullptr);
  StandInCriteria tooHigh(50.0f, 60.0f);
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("FPks"))));
  ASSERT_NE(window->GetPeakList(), nullptr);
  EXPECT_EQ(window->GetPeakList()->count, 0);
  EXPECT_EQ(window->GetDisplayList()->NumberOfObjectsOfType(FourCharCode("pkLs")), 1);
}

TEST_F(ImageWindowPeaksTest, AComplexImageIsSearchedAsShownAndStaysAsItWas) {
  // Modulus 1 everywhere; the phase peaks at (20, 30).
  std::vector<float> pairs(size_t(2) * 64 * 64);
  for (int i = 0; i < 64 * 64; ++i) {
    const float phase = (i == 30 * 64 + 20) ? 3.0f : 0.1f;
    pairs[size_t(2 * i)] = std::cos(phase);
    pairs[size_t(2 * i + 1)] = std::sin(phase);
  }
  auto* wave = new TImage(64, 64, pairs.data(), 90.0f, ComplexFloatData);
  wave->mComplexDisplayMode = kPhase;
  TImageWindow* window = DisplayInWindow(wave);
  const std::vector<float> before(wave->GetArray()->data, wave->GetArray()->data + 2 * 64 * 64);
  StandInCriteria criteria(2.0f, 4.0f);
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("FPks"))));
  EXPECT_EQ(Positions(window->GetPeakList()), (std::vector<std::pair<int, int>>{{20, 30}}));
  EXPECT_TRUE(window->GetImage()->IsComplex());
  EXPECT_EQ(std::vector<float>(window->GetImage()->GetArray()->data, window->GetImage()->GetArray()->data + 2 * 64 * 64),
            before);
}

TEST_F(ImageWindowPeaksTest, RemovingPeaksOutsideOrInsideTheSelectionKeepsIt) {
  struct Case {
    const char* code;
    std::vector<std::pair<int, int>> kept;
  } cases[] = {
      {"KPSe", {{30, 40}}},                       // "Remove Peaks Outside Selection"
      {"RPSe", {{10, 10}, {12, 50}, {50, 10}}},   // "Remove Peaks Inside Selection"
  };
  for (const Case& c : cases) {
    TImageWindow* window = DisplayInWindow(SpotImage({{10, 10}, {50, 10}, {30, 40}, {12, 50}}));
    StandInCriteria criteria(5.0f, 20.0f);
    ASSERT_TRUE(window->handleCommand(int(FourCharCode("FPks"))));
    EXPECT_FALSE(Enabled(window, c.code)) << "no selection";
    TSelection* selection = RectSelection(window, 20, 30, 20, 20);
    window->SetSelection(selection);
    ASSERT_TRUE(Enabled(window, c.code));
    ASSERT_TRUE(window->handleCommand(int(FourCharCodeOf(c.code))));
    EXPECT_EQ(Positions(window->GetPeakList()), c.kept) << c.code;
    EXPECT_EQ(window->GetSelection(), selection);
    CloseAllImageWindows();
  }
}

} // namespace
