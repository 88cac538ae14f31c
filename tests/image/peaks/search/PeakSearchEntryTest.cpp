// The doors to the peak search with the criteria dialogs answered by the
// test: the record they are shown, cancelling, fractional rectangles, and
// complex images searched as their display mode shows them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/numeric/Rectangles.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/PeakSearchEntry.h"

namespace {

// Installs an image dialog that records the record it was shown and answers
// with accept after applying set.
struct FakeDialog {
  PeakCriteraRecord shown;
  int calls = 0;
  PeakCriteriaDialogs previous;
  FakeDialog(bool accept, std::function<void(PeakCriteraRecord&)> set) {
    PeakCriteriaDialogs dialogs;
    dialogs.image = [this, accept, set](TImage*, PeakCriteraRecord* c, TObjectWindow*) {
      ++calls;
      shown = *c;
      if (accept) set(*c);
      return accept;
    };
    previous = SetPeakCriteriaDialogs(dialogs);
  }
  ~FakeDialog() { SetPeakCriteriaDialogs(previous); }
};

}  // namespace

TEST(PeakSearchEntryTest, FreshRecordCancelAndFractionalRectangle) {
  std::vector<float> v(40 * 30, 1.0f);
  for (int x : {10, 11, 20, 21}) v[size_t(15) * 40 + x] = (x == 11 || x == 21) ? 8.0f : 9.0f;
  v[15 * 40 + 10] = 9.0f;
  v[5 * 40 + 10] = 9.0f;
  v[5 * 40 + 11] = 1.0f;
  TImage image(40, 30, v.data(), 90.0f, FloatData);
  {
    FakeDialog cancel(false, nullptr);
    EXPECT_EQ(FindPeaksInImage(&image, nullptr), nullptr);
    EXPECT_EQ(cancel.calls, 1);
    EXPECT_FLOAT_EQ(cancel.shown.estimatedMin, 1.0f);
    EXPECT_FLOAT_EQ(cancel.shown.estimatedMax, 9.0f);
    EXPECT_FLOAT_EQ(cancel.shown.upperThreshold, 9.0f * 1.0001f);
    EXPECT_FLOAT_EQ(cancel.shown.lowerThreshold, (9.0f * 1.0001f - 1.0f) * 0.8f + 1.0f);
    EXPECT_EQ(cancel.shown.cmRadius, 0);
    EXPECT_EQ(cancel.shown.image, nullptr);
  }
  FakeDialog accept(true, [](PeakCriteraRecord& c) {
    c.lowerThreshold = 5;
    c.upperThreshold = 10;
  });
  // 10.5 .. 20.5 becomes 11 .. 21 (right and bottom exclusive).
  FRect r;
  r.left = 10.5;
  r.right = 20.5;
  r.top = 0.4;
  r.bottom = 29.5;
  std::unique_ptr<TPeakList> list(FindPeaksInImage(&image, &r));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count, 2);
  EXPECT_EQ(list->GetPeak(0)->x, 20.0);
  EXPECT_EQ(list->GetPeak(1)->x, 11.0);
  // Accepted thresholds above every pixel: an empty list, not "cancelled".
  FakeDialog tooHigh(true, [](PeakCriteraRecord& c) {
    c.lowerThreshold = 50;
    c.upperThreshold = 60;
  });
  std::unique_ptr<TPeakList> none(FindPeaksInImage(&image, nullptr));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->count, 0);
  // Without dialogs nothing can be asked and nothing is found.
  PeakCriteriaDialogs noDialogs;
  PeakCriteriaDialogs installed = SetPeakCriteriaDialogs(noDialogs);
  EXPECT_EQ(FindPeaksInImage(&image, nullptr), nullptr);
  SetPeakCriteriaDialogs(installed);
}

TEST(PeakSearchEntryTest, ComplexImageShownAsPhaseGivesThePhasePeaksAndStaysAsItWas) {
  const int w = 32, h = 24;
  std::vector<float> v(size_t(2) * w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Modulus peaks at (8, 8), phase peaks at (20, 14).
      const double modulus = 1.0 + 5.0 * std::exp(-((x - 8.0) * (x - 8.0) + (y - 8.0) * (y - 8.0)) / 4.0);
      const double phase = 2.0 * std::exp(-((x - 20.0) * (x - 20.0) + (y - 14.0) * (y - 14.0)) / 4.0);
      v[2 * (size_t(y) * w + x)] = float(modulus * std::cos(phase));
      v[2 * (size_t(y) * w + x) + 1] = float(modulus * std::sin(phase));
    }
  TImage image(w, h, ComplexFloatData, v.data(), 90.0f);
  image.mComplexDisplayMode = kPhase;
  FakeDialog accept(true, [](PeakCriteraRecord&) {});
  std::unique_ptr<TPeakList> list(FindPeaksInImage(&image, nullptr));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count, 1);
  EXPECT_EQ(list->GetPeak(0)->x, 20.0);
  EXPECT_EQ(list->GetPeak(0)->y, 14.0);
  EXPECT_NEAR(accept.shown.estimatedMax, 2.0, 1e-5);
  EXPECT_TRUE(image.IsComplex());
  EXPECT_EQ(std::vector<float>(image.GetArray()->data, image.GetArray()->data + v.size()), v);
}
