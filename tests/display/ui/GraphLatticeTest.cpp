// A lattice over a graph window through the conversions the graph library
// installs: vertical lines at the lattice positions across the plot, the
// origin's y on the middle of the range, a hit on a far line, and a picture
// of it kept in $QUORIN_SCREENSHOT_DIR.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/drawing/Colors.h"
#include "display/ui/GraphWindows.h"
#include "display/ui/TGraphWindow.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/peaks/TLattice.h"
#include "tests/support/RecordingPaintDevice.h"

namespace {

class GraphLatticeTest : public ::testing::Test {
protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_graph";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    InstallGraphWindows();
  }
  void TearDown() override {
    SetLineTraceGraphMaker(nullptr);
    for (int mode : {kDisplayLinePlot, kDisplayArgandPlot, kDisplayComplexLinePlot, kDisplayPolarPlot})
      RegisterImageWindowMaker(mode, {});
  }
};

} // namespace

TEST_F(GraphLatticeTest, TheLatticeIsVerticalLinesAcrossThePlot) {
  std::vector<float> values(101);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(std::sin(double(i) * 0.3) + 1.5);
  TGraphWindow graph("profile", values);
  graph.resize(500, 300);
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  graph.GetWorldWindow(&xMin, &xMax, &yMin, &yMax);
  // A click a quarter across the plot makes a lattice there, one eighth of
  // the way to the far end.
  double wx = 0, wy = 0;
  graph.GetWindowPositionFromGraphXY(xMin + 0.25 * (xMax - xMin), (yMin + yMax) / 2, wx, wy);
  TImage data(4, 1, values.data(), 90.0f, FloatData);
  data.mWindow = &graph;
  QPoint click{int(wx), int(wy)};
  auto* lattice = new TLattice(click, &data);
  ASSERT_TRUE(lattice->OnGraph());
  EXPECT_NEAR(lattice->u.x, (xMax - lattice->origin.x) * 0.125, 1e-3);
  EXPECT_EQ(lattice->numLatticeVectorsV, 0);
  lattice->u.x = lattice->handleU.x = 10.0;
  lattice->origin.x = lattice->handleOrigin.x = 25.0;
  graph.AddObject(lattice);

  RecordingPaintDevice device(500, 300);
  QPainter painter(&device);
  lattice->Draw(painter);
  painter.end();
  std::vector<double> xs;
  for (const auto& item : device.OfKind(RecordingPaintDevice::kLine)) {
    if (item.pen.widthF() > 2.0 || item.line.x1() != item.line.x2()) continue;
    xs.push_back(item.line.x1());
  }
  std::sort(xs.begin(), xs.end());
  std::vector<double> expected;
  for (double x = 5; x <= xMax; x += 10) {
    if (x < xMin) continue;
    double ex = 0, ey = 0;
    graph.GetWindowPositionFromGraphXY(x, 0, ex, ey);
    expected.push_back(double(int(ex)));
  }
  ASSERT_EQ(xs.size(), expected.size());
  for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], expected[i], 1.0) << i;
  EXPECT_NEAR(lattice->origin.y, (yMin + yMax) / 2, 1e-5);

  // A line far from the handles is hit within 4 pixels, between lines not.
  double lx = 0, ly = 0;
  graph.GetWindowPositionFromGraphXY(85, 1, lx, ly);
  QPoint onLine(int(lx) + 3, int(ly));
  EXPECT_TRUE(lattice->InObject(onLine));
  graph.GetWindowPositionFromGraphXY(90, 1, lx, ly);
  QPoint between{int(lx), int(ly)};
  EXPECT_FALSE(lattice->InObject(between));

  const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!keep.isEmpty()) graph.grab().save(keep + "/graph_lattice.png");
  data.mWindow = nullptr;
}
