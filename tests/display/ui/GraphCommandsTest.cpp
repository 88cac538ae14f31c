// The analysis commands of graph windows: the Fourier transform and its
// inverse, the statistics written to the log, Pad, Fit Lattice's
// refinements, Find Peaks and the tolerance of the lattice filters.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <cmath>
#include <functional>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "display/ui/GraphWindows.h"
#include "image/ImageWindowHooks.h"
#include "image/TPeak.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/peaks/TLattice.h"
#include "tests/display/ui/GraphTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

using namespace graphtest;

namespace {

class GraphCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureGraphApplication();
    InstallGraphWindows();
  }
  void TearDown() override {
    CloseAllGraphs();
    SetLineTraceGraphMaker(nullptr);
    for (int mode : {kDisplayLinePlot, kDisplayArgandPlot, kDisplayComplexLinePlot, kDisplayPolarPlot})
      RegisterImageWindowMaker(mode, {});
  }
};

TGraphWindow* Newest() { return TGraphWindow::qGraphWindowList.last(); }

// Runs the action on the modal dialog that the next command opens.
void OnNextDialog(std::function<void(QDialog*)> action) {
  QTimer::singleShot(0, [action] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) action(dialog);
  });
}

} // namespace

TEST_F(GraphCommandsTest, FourierTransformAndItsInverseGiveTheGraphBack) {
  std::vector<float> values(16);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(std::sin(0.7 * double(i)) + 0.1 * double(i));
  TGraphWindow* window = FrontGraph({values});
  window->doFFT();
  TGraphWindow* transform = Newest();
  ASSERT_NE(transform, window);
  EXPECT_TRUE(transform->GetImage()->IsComplex());
  EXPECT_FALSE(transform->GetImage()->mRealSpace);
  EXPECT_EQ(transform->GetImage()->GetName(), QString("Fourier Transform of rows"));
  gFrontWindow = transform;
  transform->doInverseFFT();
  TGraphWindow* back = Newest();
  ASSERT_NE(back, transform);
  ASSERT_EQ(back->NumberOfPoints(0), 16);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(back->YValues(0)[i], values[size_t(i)], 1e-4) << i;
  // Not in front: the command does nothing.
  gFrontWindow = nullptr;
  const int windows = int(TGraphWindow::qGraphWindowList.size());
  window->doFFT();
  EXPECT_EQ(int(TGraphWindow::qGraphWindowList.size()), windows);
}

TEST_F(GraphCommandsTest, AllStatisticsOfAConstantGraph) {
  TGraphWindow* window = FrontGraph({std::vector<float>(100, 2.0f)});
  CapturingMessageSink sink;
  window->doReportAllStatistics();
  EXPECT_TRUE(sink.log().contains("Sum = 200.00\n")) << sink.log().toStdString();
  EXPECT_TRUE(sink.log().contains("Stdv = 0.00\n"));
  EXPECT_TRUE(sink.log().contains("Mean = 2.000000\n"));
}

TEST_F(GraphCommandsTest, PadProposesTwiceTheWidthAndRefusesASmallerSize) {
  TGraphWindow* window = FrontGraph({Ramp(50)});
  QString proposed;
  OnNextDialog([&proposed](QDialog* dialog) {
    proposed = dialog->findChild<QLineEdit*>("width")->text() + " x " +
               dialog->findChild<QLineEdit*>("height")->text();
    dialog->findChild<QLineEdit*>("width")->setText("40");
    dialog->accept();
  });
  CapturingMessageSink sink;
  const int windows = int(TGraphWindow::qGraphWindowList.size());
  window->doPad();
  EXPECT_EQ(proposed, QString("100 x 1"));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], QString("New Dimensions must be greater than the original image dimension"));
  EXPECT_EQ(int(TGraphWindow::qGraphWindowList.size()), windows);
}

TEST_F(GraphCommandsTest, FitLatticeRefinesAtMostTenTimes) {
  int calls = 0;
  EXPECT_EQ(TGraphWindow::RefineUntilSettled([&calls] { return float(++calls); }), 10);
  EXPECT_EQ(calls, 10);
  // A residual that settles ends the refinements.
  calls = 0;
  EXPECT_EQ(TGraphWindow::RefineUntilSettled([&calls] { return ++calls < 3 ? float(calls) : 3.0f; }), 4);
}

TEST_F(GraphCommandsTest, FindPeaksReplacesTheOldListAndTheTolerancePromptShowsItsDefault) {
  std::vector<float> values(64, 0.0f);
  for (int i = 4; i < 64; i += 8) values[size_t(i)] = 10.0f;
  TGraphWindow* window = FrontGraph({values});
  PeakCriteriaDialogs accept;
  accept.image = [](TImage*, PeakCriteraRecord*, TObjectWindow*) { return true; };
  const PeakCriteriaDialogs before = SetPeakCriteriaDialogs(accept);
  window->doFindPeaks();
  TPeakList* first = window->GetPeakList();
  ASSERT_NE(first, nullptr);
  window->doFindPeaks();
  ASSERT_NE(window->GetPeakList(), nullptr);
  EXPECT_NE(window->GetPeakList(), first);
  EXPECT_EQ(window->GetDisplayList()->NumberOfObjectsOfType(FourCharCode("pkLs")), 1);
  SetPeakCriteriaDialogs(before);

  window->doAddLattice();
  ASSERT_NE(window->GetLattice(), nullptr);
  QStringList shown;
  for (const char* entered : {static_cast<const char*>("0.3"), static_cast<const char*>(nullptr)}) {
    OnNextDialog([&shown, entered](QDialog* dialog) {
      auto* field = dialog->findChild<QLineEdit*>();
      shown << (field ? field->text() : QString());
      if (entered) {
        field->setText(entered);
        dialog->accept();
      } else {
        dialog->reject();
      }
    });
    window->doKeepPeaksAtLattice();
  }
  EXPECT_EQ(shown, QStringList({"0.15", "0.15"}));
}

TEST_F(GraphCommandsTest, OversamplingNeedsAFactorOfOneOrMoreAndCancelDoesNothing) {
  TGraphWindow* window = FrontGraph({Ramp(8)});
  const int windows = int(TGraphWindow::qGraphWindowList.size());
  QString proposed;
  OnNextDialog([&proposed](QDialog* dialog) {
    proposed = dialog->findChild<QLineEdit*>()->text();
    dialog->reject();
  });
  window->doOversample();
  EXPECT_EQ(proposed, QString("2"));
  EXPECT_EQ(int(TGraphWindow::qGraphWindowList.size()), windows);

  CapturingMessageSink sink;
  OnNextDialog([](QDialog* dialog) {
    dialog->findChild<QLineEdit*>()->setText("0");
    dialog->accept();
  });
  window->doOversample();
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(int(TGraphWindow::qGraphWindowList.size()), windows);

  OnNextDialog([](QDialog* dialog) {
    dialog->findChild<QLineEdit*>()->setText("3");
    dialog->accept();
  });
  window->doOversample();
  ASSERT_EQ(int(TGraphWindow::qGraphWindowList.size()), windows + 1);
  EXPECT_EQ(Newest()->GetImage()->GetName(), QString("Oversampled (x3) rows"));
  EXPECT_EQ(Newest()->NumberOfPoints(0), 24);
}
