// The Fourier analysis window from a crystal image to the plane-group
// residuals: marking and refining the lattice in the view, the reflection
// table, the residual list, choosing a setting, the measured metric of
// rectangular settings after the square ones, an oblique lattice, and a
// close request during the check.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <map>

#include "analysis/crystallography/PlaneGroupSymmetry.h"
#include "analysis/crystallography/TDiffractionPeaks.h"
#include "analysis/ui/crystallography/TCrystallographicFourierAnalysisWindow.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"
#include "tests/analysis/ui/crystallography/LatticeTestImages.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/InterfaceEvents.h"

namespace fourier_analysis_window_test {

class FourierAnalysisWindowTest : public LatticeGlobalsTest {
protected:

  // Opens the window on the image, marks the spots (h1, k1) and (h2, k2)
  // of the lattice (u, v) with the view's tools, and refines the lattice.
  TCrystallographicFourierAnalysisWindow* OpenAndRefine(std::unique_ptr<TImage> image, CrystalLattice l, int h1,
                                                        int k1, int h2, int k2) {
    auto* window = new TCrystallographicFourierAnalysisWindow(image.release(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    TLatticeImageWidget* view = window->View();
    window->setCurrentTool(1);
    MarkTwoSpots(window, view, l, h1, k1, h2, k2);
    EXPECT_TRUE(Button(window, "findLattice")->isEnabled());
    window->doRefineLattice();
    EXPECT_NE(view->lattice, nullptr);
    return window;
  }
  static QPushButton* Button(QWidget* window, const char* name) {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  static QString Label(QWidget* window, const char* name) {
    return window->findChild<QLabel*>(QString::fromLatin1(name))->text();
  }
};

TEST_F(FourierAnalysisWindowTest, FromAMarkedLatticeToTheChosenPlaneGroup) {
  CapturingMessageSink sink;
  // The p2gg crystal with one reflection left out, which its symmetry
  // then asks for.
  const CrystalLattice l = PlaneGroupLattice(8);
  auto* window = OpenAndRefine(PlaneGroupImage(8, 128, nullptr, {{1, 2}}), l, 2, 0, 0, 2);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("|").toStdString();
  EXPECT_EQ(window->windowTitle().left(28), "Fourier Spectrum Analysis - ");
  ASSERT_TRUE(Button(window, "quantifyPattern")->isEnabled());

  window->doQuantifyPattern();
  auto* table = window->findChild<QTableWidget*>("fourierCoefficientsTable");
  ASSERT_GT(table->rowCount(), 20);
  const int N = window->reflectionSet->reflections->width, M = window->reflectionSet->reflections->height;
  std::map<std::pair<int, int>, QString> spacing;
  double previous = 1e9;
  for (int row = 0; row < table->rowCount(); ++row) {
    int h = 0, k = 0;
    ASSERT_EQ(std::sscanf(table->item(row, 0)->text().toLatin1().constData(), "[%d,%d]", &h, &k), 2);
    EXPECT_FALSE(h == 0 && k == 0);
    EXPECT_TRUE(h != -N / 2 && h != N / 2 - 1 && k != -M / 2 && k != M / 2 - 1);
    EXPECT_GT(window->amplitudes[size_t(row)], 0.0001f);
    // The column can be read: every amplitude to two significant digits.
    const double amplitude = window->amplitudes[size_t(row)];
    EXPECT_NEAR(table->item(row, 1)->text().toDouble(), amplitude, 0.05 * amplitude) << "row " << row;
    const double d = table->item(row, 3)->text().toDouble();
    EXPECT_LE(d, previous + 1e-9) << "row " << row;
    previous = d;
    spacing[{h, k}] = table->item(row, 3)->text();
  }
  int mates = 0;
  for (const auto& [hk, d] : spacing) {
    auto mate = spacing.find({-hk.first, -hk.second});
    if (mate == spacing.end()) continue;
    EXPECT_EQ(mate->second, d) << hk.first << "," << hk.second;
    ++mates;
  }
  EXPECT_GT(mates, 10);
  EXPECT_FALSE(spacing.count({1, 2}));
  EXPECT_TRUE(Button(window, "testSymmetries")->isEnabled());
  ASSERT_NE(window->View()->peakList, nullptr);
  EXPECT_EQ(window->View()->peakList->NumberOfPeaks(), table->rowCount());

  window->CalculateResiduals();
  auto* list = window->findChild<QListWidget*>("planeGroup");
  ASSERT_EQ(list->count(), 22);
  EXPECT_EQ(list->item(0)->text(), "p1       0.00     0.00");
  for (int row = 1; row < 22; ++row) {
    const QString text = list->item(row)->text();
    EXPECT_EQ(text.left(9), QString::fromLatin1(gPlaneGroupSymbols[row]).leftJustified(9)) << row;
    EXPECT_NE(text.at(9), ' ') << row;  // the second column starts under its heading
    EXPECT_EQ(text.mid(9, 9).trimmed().isEmpty(), false) << row;
    EXPECT_NE(text.at(18), ' ') << row;
  }
  // A rectangular metric (8 by 11): no square or hexagonal setting.
  for (int row = 13; row < 22; ++row) EXPECT_EQ(list->item(row)->text().mid(9), "-        -") << row;
  EXPECT_LT(window->phaseResiduals[12], 15.0f);  // p2gg fits
  EXPECT_GT(window->phaseResiduals[9], 2.0f * window->phaseResiduals[12]);  // p2mm does not
  EXPECT_FALSE(Button(window, "testSymmetries")->isEnabled());

  window->planeGroupClicked(list->item(11));
  EXPECT_EQ(window->currentPlaneGroup, 12);
  // The left-out reflection is listed again, with its class's amplitude.
  ASSERT_NE(window->presentPeaks->GetPeak(1, 2), nullptr);
  EXPECT_GT(window->presentPeaks->GetPeak(1, 2)->value, 0.0f);
  // Picking a listed reflection marks its class; a member the list lacks
  // is added to the cyan list at its lattice position.
  TLatticeImageWidget* view = window->View();
  TPeakList none;
  view->UpdateMissingPeakAnnotations(&none);
  const int row = [&] {
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->item(r, 0)->text() == "[  2,  1]") return r;
    return -1;
  }();
  ASSERT_GE(row, 0);
  window->setCurrentTool(0);  // the radius tool followed the two spots
  auto pick = [view](double x, double y) {
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(std::lround(view->ObjectToScreenX(x))), int(std::lround(view->ObjectToScreenY(y)))));
  };
  const double px = view->peakList->GetPeak(2, 1)->x, py = view->peakList->GetPeak(2, 1)->y;
  pick(px, py);
  EXPECT_EQ(view->selectedPeakIndex, row);  // the view's reflection n is table row n
  ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(table->selectionModel()->selectedRows().front().row(), row);
  // Beside every reflection: the selection goes.
  pick(window->transform->mWidth / 2.0 + 0.5 * l.ux, window->transform->mHeight / 2.0 + 0.5 * l.vy);
  EXPECT_EQ(view->selectedPeakIndex, -1);
  view->peakList->RemovePeak(view->peakList->GetPeak(-2, 1));
  pick(px, py);
  EXPECT_TRUE(view->peakList->GetPeak(2, 1)->selected);
  ASSERT_NE(view->missingPeakList->GetPeak(-2, 1), nullptr);
  EXPECT_TRUE(view->missingPeakList->GetPeak(-2, 1)->selected);
  EXPECT_FLOAT_EQ(view->missingPeakList->markerColor.blue, 1.0f);
  EXPECT_FLOAT_EQ(view->missingPeakList->markerColor.red, 0.0f);
  EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Info: [2,1] g = "));
  // A refused setting cannot be chosen.
  window->planeGroupClicked(list->item(15));
  EXPECT_EQ(window->currentPlaneGroup, 12);

  // The phase residuals alone, and the amplitude residuals alone, in the
  // tabbed lists of the two slots no button reaches.
  const float p2gg = window->phaseResiduals[12];
  window->CalculatePhaseResiduals();
  EXPECT_EQ(list->item(0)->text(), "p1\t0.00");
  EXPECT_EQ(list->item(15)->text(), "p4mg\t - ");
  EXPECT_EQ(list->item(11)->text(), QString::asprintf("p2gg\t%.2f", double(p2gg)));
  EXPECT_TRUE(sink.log().contains(QString::asprintf("p2gg : min phase residual = %.2f at (", double(p2gg))));
  window->CalculateAmplitudeResiduals();
  EXPECT_EQ(list->item(0)->text(), "p1  \t0.000");
  EXPECT_EQ(list->item(21)->text(), "p6mm\t - ");
  delete window;
}

TEST_F(FourierAnalysisWindowTest, ARectangularSettingAfterTheSquareOnesShowsTheMeasuredLengths) {
  CapturingMessageSink sink;
  // 50 by 51 cycles: 2 % off square.
  const CrystalLattice l{50, 0, 0, 51};
  auto* window = OpenAndRefine(PlaneGroupImage(8, 512, &l, {}, 4), l, 2, 0, 0, 2);
  window->doQuantifyPattern();
  const float measuredA = window->reflectionSet->cellA, measuredB = window->reflectionSet->cellB;
  ASSERT_GT(std::fabs(measuredA - measuredB), 0.01f * measuredA);
  window->CalculateResiduals();
  EXPECT_GT(window->amplitudeResiduals[14], -1.0f);  // the square settings were searched
  // The set keeps its measured metric.
  EXPECT_EQ(window->reflectionSet->cellA, measuredA);
  EXPECT_EQ(window->reflectionSet->cellB, measuredB);
  auto* list = window->findChild<QListWidget*>("planeGroup");
  window->planeGroupClicked(list->item(8));  // p2mm
  ASSERT_EQ(window->currentPlaneGroup, 9);
  EXPECT_NE(Label(window, "a"), Label(window, "b"));
  EXPECT_EQ(Label(window, "a"), QString::asprintf("%.4f", double(measuredA)));
  EXPECT_EQ(Label(window, "b"), QString::asprintf("%.4f", double(measuredB)));
  window->planeGroupClicked(list->item(14));  // p4mm averages
  EXPECT_EQ(Label(window, "a"), Label(window, "b"));
  delete window;
}

TEST_F(FourierAnalysisWindowTest, AnObliqueLatticeRunsTheCheckAndACloseWaitsForIt) {
  CapturingMessageSink sink;
  const CrystalLattice l = PlaneGroupLattice(2);  // p2 on (8, 1), (2, 9)
  QPointer<TCrystallographicFourierAnalysisWindow> window =
      OpenAndRefine(PlaneGroupImage(2, 128), l, 1, 0, 0, 1);
  window->doQuantifyPattern();
  bool closedDuringTheCheck = false;
  const InterfaceEvents events;
  QTimer::singleShot(0, window, [&] {
    window->close();
    closedDuringTheCheck = window && window->ResidualsRunning();
  });
  window->CalculateResiduals();
  EXPECT_TRUE(closedDuringTheCheck);
  // The close waits for the check to return to the event loop.
  EXPECT_FALSE(window.isNull());
  QTest::qWait(200);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

} // namespace fourier_analysis_window_test
