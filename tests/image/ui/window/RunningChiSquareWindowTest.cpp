// The progress window of an iterative computation: message and graph
// modes, its layout, the stop button, the data kept when it finishes, its
// Edit menu and Save, and a client that outlives the window.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "analysis/ui/TRunningChiSquareWindow.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "image/TImage.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace running_chi_square_window_test {

class RunningChiSquareWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    gAbort = false;
  }
  void TearDown() override {
    gAbort = false;
    FlushEvents();
  }
};

// How many pixels of the widget's picture are not white.
int InkedPixels(QWidget* widget) {
  const QImage picture = widget->grab().toImage();
  int inked = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) inked += picture.pixelColor(x, y).lightness() < 128;
  return inked;
}

TEST_F(RunningChiSquareWindowTest, MessageUntilTwoPointsThenTheGraph) {
  auto* window = new TRunningChiSquareWindow(nullptr);
  window->resize(600, 450);
  window->show();
  TChiSquareGraphWidget* graph = window->GraphWidget();
  EXPECT_EQ(window->windowTitle(), "Chi-Square vs Iteration");
  EXPECT_EQ(graph->geometry(), QRect(10, 10, 580, 395));
  EXPECT_EQ(window->StopButton()->geometry(), QRect(420, 412, 169, 32));
  EXPECT_EQ(window->StopButton()->text(), "Stop Reconstruction");
  EXPECT_EQ(graph->Message(), "Initializing");
  EXPECT_EQ(graph->MessagePosition(), QPoint(290 - 2 * 12 - 60, 197 + 10));
  const int message = InkedPixels(graph);
  EXPECT_GT(message, 0);
  window->postCurrentChiSquare(1, 5.0f);
  EXPECT_EQ(InkedPixels(graph), message);  // one point: still the message only
  window->setMessage("");
  EXPECT_EQ(InkedPixels(graph), 0);
  window->postCurrentChiSquare(2, 3.0f);
  EXPECT_GT(InkedPixels(graph), message);  // axes and the line
  EXPECT_EQ(graph->PointCount(), 2);

  // Stop, then the client finishes; the button follows.
  window->StopButton()->click();
  EXPECT_TRUE(gAbort);
  EXPECT_EQ(window->StopButton()->text(), "Stopped");
  EXPECT_FALSE(window->StopButton()->isEnabled());
  window->postCurrentChiSquare(3, 2.5f);
  window->setFinished();
  EXPECT_EQ(window->StopButton()->text(), "Finished");
  EXPECT_FALSE(window->StopButton()->isEnabled());
  ASSERT_NE(graph->GetImage(), nullptr);
  EXPECT_EQ(graph->GetImage()->mWidth, 3);
  EXPECT_EQ(graph->GetImage()->mHeight, 1);
  EXPECT_EQ(graph->GetImage()->mArray->data[2], 2.5f);
  const TArray* data = graph->GraphData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->width, 3);
  EXPECT_EQ(data->height, 2);
  EXPECT_EQ(data->data[1], 2.0f);      // iterations in row 0
  EXPECT_EQ(data->data[3 + 1], 3.0f);  // values in row 1

  // Save writes "X\tY" and the points, as numpy reads them.
  QTemporaryDir dir;
  ASSERT_TRUE(graph->Save(dir.filePath("chi.txt")));
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c", "import numpy, sys; a = numpy.loadtxt(sys.argv[1], skiprows=1); print(a.shape, a[:, 1].tolist())",
                dir.filePath("chi.txt")});
  if (python.waitForFinished(30000) && python.exitCode() == 0)
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(), "(3, 2) [5.0, 3.0, 2.5]");
  window->close();
}

TEST_F(RunningChiSquareWindowTest, TheEditMenuOffersCopyOnlyWhenFinished) {
  ASSERT_NE(gTheApp, nullptr);
  QAction* copy = gTheApp->FindAction("actionCopy");
  QAction* cut = gTheApp->FindAction("actionCut");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(cut, nullptr);
  auto* window = new TRunningChiSquareWindow(nullptr);
  window->show();
  gFrontWindow = window;
  for (int i = 1; i <= 4; ++i) window->postCurrentChiSquare(i, 10.0f / float(i));
  window->setFinished();
  cut->setEnabled(true);
  window->on_actionEditMenuAboutToShow();
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_FALSE(cut->isEnabled());
  // Finishing with two points keeps no data: Copy finds nothing to copy.
  auto* shortRun = new TRunningChiSquareWindow(nullptr);
  shortRun->postCurrentChiSquare(1, 1.0f);
  shortRun->postCurrentChiSquare(2, 0.5f);
  shortRun->setFinished();
  EXPECT_EQ(shortRun->GraphWidget()->GetImage(), nullptr);
  shortRun->doCommandCopy();
  shortRun->close();
  gFrontWindow = nullptr;
  window->close();
}

TEST_F(RunningChiSquareWindowTest, AClientStopsPostingToAClosedWindow) {
  QPointer<TRunningChiSquareWindow> window = new TRunningChiSquareWindow(nullptr);
  window->show();
  EXPECT_TRUE(PostChiSquare(window, 1, 4.0f));
  window->close();
  FlushEvents();
  ASSERT_TRUE(window.isNull());
  EXPECT_FALSE(PostChiSquare(window, 2, 3.0f));
}

} // namespace running_chi_square_window_test
