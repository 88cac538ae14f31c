// The histograms of a 3-D peak list: what each settings dialog proposes,
// the counts and bin centres shown, and how a cancel ends the command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <vector>

#include "image/Peak3DTools.h"
#include "image/PeakListHooks.h"
#include "image/TPeak3D.h"
#include "image/ui/dialogs/PeakHistograms.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct Asked {
  QString title, minValue, maxValue, numBins;
};

struct Shown {
  QString title;
  std::vector<float> x, counts;
};

// Answers the settings dialogs in turn: each answer is a bin count to type
// before OK, or an empty text for Cancel.
class PeakHistogramsTest : public ::testing::Test {
protected:
  void SetUp() override {
    DialogTestApplication();
    previous = GetPeakListHooks();
    PeakListHooks hooks = previous;
    hooks.showGraph = [this](const QString& title, const std::vector<float>& x, const std::vector<float>& y) {
      shown.push_back({title, x, y});
    };
    SetPeakListHooks(hooks);
  }
  void TearDown() override { SetPeakListHooks(previous); }

  void Run(TListArray<TPeak3D>* peaks, std::vector<QString> answers) {
    QObject guard;  // its end stops the answering
    std::function<void()> answer = [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog) {
        auto text = [dialog](const char* name) { return dialog->findChild<QLineEdit*>(name)->text(); };
        asked.push_back({dialog->windowTitle(), text("minValue"), text("maxValue"), text("numBins")});
        const QString bins = answers.empty() ? QString() : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        if (bins.isEmpty()) {
          dialog->reject();
        } else {
          dialog->findChild<QLineEdit*>("numBins")->setText(bins);
          dialog->accept();
        }
      }
      QTimer::singleShot(5, &guard, answer);
    };
    QTimer::singleShot(5, &guard, answer);
    CreateHistogram(peaks);
  }

  static TListArray<TPeak3D>* Peaks(const std::vector<std::pair<float, float>>& valuesAndPhases) {
    auto* list = new TListArray<TPeak3D>;
    for (auto [value, phase] : valuesAndPhases) {
      auto* p = new TPeak3D(1, 2, 3);
      p->value = value, p->phase = phase;
      list->AddObject(p);
    }
    return list;
  }

  PeakListHooks previous;
  std::vector<Asked> asked;
  std::vector<Shown> shown;
  CapturingMessageSink sink;
};

TEST_F(PeakHistogramsTest, ModulusThenPhaseWithTheProposedRangeAndTheChosenBinCount) {
  std::unique_ptr<TListArray<TPeak3D>> peaks(Peaks({{1.0f, -0.5f}, {3.0f, 0.5f}, {2.2f, 0.1f}}));
  Run(peaks.get(), {"5", "3"});
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, "Create Histogram of Modulus");
  EXPECT_EQ(asked[0].minValue, "0.8");
  EXPECT_EQ(asked[0].maxValue, "3.2");
  EXPECT_EQ(asked[0].numBins, "3") << "min(peaks, 10)";
  EXPECT_EQ(asked[1].title, "Create Histogram of Phase");
  EXPECT_EQ(asked[1].minValue, "-0.6");
  EXPECT_EQ(asked[1].numBins, "5") << "the count chosen for the modulus";
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Histogram of Modulus");
  EXPECT_EQ(shown[1].title, "Histogram of Phase");
  // 5 bins over 0.8..3.2 are 0.6 wide: 1 in the first, 2.2 in the third, 3
  // in the fourth; the abscissae are the bins' centres.
  EXPECT_EQ(shown[0].counts, (std::vector<float>{1, 0, 1, 1, 0, 0}));
  ASSERT_EQ(shown[0].x.size(), 6u);
  EXPECT_NEAR(shown[0].x[0], 1.1f, 1e-5f);
  EXPECT_NEAR(shown[0].x[3], 2.9f, 1e-5f);
  EXPECT_EQ(shown[1].counts, (std::vector<float>{1, 2, 0, 0}));
}

TEST_F(PeakHistogramsTest, CancelAndEmptyRangesSkip) {
  // A cancel of the modulus dialog ends the command; no phase is asked.
  std::unique_ptr<TListArray<TPeak3D>> peaks(Peaks({{1.0f, -0.5f}, {3.0f, 0.5f}}));
  Run(peaks.get(), {""});
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(shown.empty());
  // Equal moduli: only the phase is asked, with min(peaks, 10) bins.
  asked.clear();
  std::unique_ptr<TListArray<TPeak3D>> flat(Peaks({{2.0f, -0.5f}, {2.0f, 0.5f}}));
  Run(flat.get(), {"4"});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Create Histogram of Phase");
  EXPECT_EQ(asked[0].numBins, "2");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Histogram of Phase");
  // Moduli of one kind of peak, apart by rounding only: a range the dialog
  // takes, 5 % of the value on each side, holding them all.
  asked.clear();
  shown.clear();
  std::unique_ptr<TListArray<TPeak3D>> alike(Peaks({{0.3016780f, 0.0f}, {0.3016781f, 0.0f}, {0.3016782f, 0.0f}}));
  Run(alike.get(), {"4"});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].minValue, "0.286594");
  EXPECT_EQ(asked[0].maxValue, "0.316762");
  ASSERT_EQ(shown.size(), 1u) << "the proposal is accepted";
  EXPECT_EQ(shown[0].counts, (std::vector<float>{0, 3, 0, 0, 0}));
  // An empty list and no list ask nothing.
  asked.clear();
  TListArray<TPeak3D> none;
  Run(&none, {});
  Run(nullptr, {});
  EXPECT_TRUE(asked.empty());
}

} // namespace
