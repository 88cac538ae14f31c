// The time bar with an injected clock: estimates, redraw pacing and
// cancellation through gAbort.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>

#include <cstdint>

#include "gui/TTimeBar.h"
#include "tests/app/PanelTestSupport.h"

namespace {

struct FakeClock {
  int64_t now = 0;
  TTimeBar::Clock clock() {
    return [this]() { return now; };
  }
};

} // namespace

TEST(TimeBar, RemainingTimeEstimates) {
  const struct {
    int64_t elapsed;
    float fraction;
    const char* text;
  } cases[] = {
      {30000, 0.5f, "Remaining Time:  30sec"},
      {3600000, 0.1f, "Remaining Time:  9h 0min 0sec"},
      {60000, 0.25f, "Remaining Time:  3min 0sec"},
      {1000, 0.75f, "Remaining Time:  0sec"},
  };
  for (const auto& c : cases) {
    FakeClock t;
    TTimeBar bar("Matching templates", nullptr, t.clock());
    t.now = c.elapsed;
    bar.Update(c.fraction);
    EXPECT_EQ(bar.RemainingText(), c.text) << c.elapsed;
    EXPECT_EQ(bar.Percent(), int(100 * c.fraction));
  }
}

TEST(TimeBar, RedrawsAtMostEvery200msAndNotBelowOnePercent) {
  FakeClock t;
  TTimeBar bar("Working", nullptr, t.clock());
  t.now = 1000;
  bar.Update(0.004f); // 0 %: nothing changes
  EXPECT_EQ(bar.Redraws(), 0);
  EXPECT_EQ(bar.Percent(), 0);
  bar.Update(0.2f, "Step two");
  EXPECT_EQ(bar.Redraws(), 1);
  EXPECT_EQ(bar.MessageText(), "Step two");
  t.now += 100;
  bar.Update(0.3f);
  EXPECT_EQ(bar.Redraws(), 1);
  EXPECT_EQ(bar.Percent(), 20);
  t.now += 100;
  bar.Update(0.4f);
  EXPECT_EQ(bar.Redraws(), 2);
  // Time is counted only over the intervals that ended in a redraw: 1.2 s for 40 %.
  EXPECT_EQ(bar.RemainingText(), "Remaining Time:  1sec");
  bar.Update(-1.0f);
  EXPECT_EQ(bar.RemainingText(), "No Time Estimate. Be Patient or Stop Execution");
  EXPECT_EQ(bar.Percent(), 0);
}

TEST(TimeBar, StopAndAbort) {
  FakeClock t;
  gAbort = true; // left over from an earlier calculation
  {
    TTimeBar bar("Fitting", nullptr, t.clock());
    EXPECT_FALSE(gAbort);
    bar.findChild<QPushButton*>("pushButton")->click();
    EXPECT_TRUE(gAbort);
    EXPECT_TRUE(bar.Cancelled());
    t.now = 5000;
    bar.Update(0.5f, "next");
    EXPECT_EQ(bar.MessageText(), "Operation has been Canceled by User");
    EXPECT_TRUE(bar.Cancelled());
  }
  {
    TTimeBar bar("Fitting", nullptr, t.clock());
    EXPECT_FALSE(bar.Cancelled());
    gAbort = true; // set by someone else
    bar.Update(0.5f);
    EXPECT_TRUE(bar.Cancelled());
  }
  gAbort = false;
}

TEST(TimeBar, SecondFormShowsItsTextAndWaitsToBeShown) {
  TTimeBar quiet("Bloch waves", QString(), nullptr);
  EXPECT_FALSE(quiet.isVisible());
  EXPECT_EQ(quiet.RemainingText(), "No Time Estimate. Be Patient or Stop Execution");
  TTimeBar shown("Simulating CBED pattern", nullptr);
  EXPECT_TRUE(shown.isVisible());
  EXPECT_EQ(shown.size(), QSize(420, 85));
  EXPECT_EQ(shown.windowTitle(), "Progress Window");
  QCoreApplication::processEvents();
  SaveScreenshot(&shown, "time_bar");
}
