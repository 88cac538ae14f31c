// The surface plot window: its surface, gradient, tags and menu states, the
// commands that open it, and its Display Limits dialog.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <Q3DSurface>
#include <QSurface3DSeries>
#include <QValue3DAxis>
#include <Q3DTheme>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <vector>

#include "display/view3d/ui/GraphContext.h"
#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "display/ui/GraphWindows.h"
#include "display/view3d/ui/TSurfaceDisplay.h"
#include "display/view3d/ui/TSurfaceSettingsDialog.h"
#include "display/view3d/ui/TSurfaceWindow.h"
#include "gui/QuorinGlobals.h"
#include "gui/TTable.h"
#include "gui/WindowTags.h"
#include "image/ImagePalette.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

QAction* Item(const char* name) { return TestApplication()->FindAction(name); }

TImage* ImageOf(int width, int height, std::vector<float> values, bool complex = false, const char* name = "wave") {
  auto* image = new TImage(width, height, values.data(), 90.0f, complex ? ComplexFloatData : FloatData);
  image->SetName(name);
  return image;
}

QList<TSurfaceWindow*> SurfaceWindows() {
  QList<TSurfaceWindow*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<TSurfaceWindow*>(widget)) windows.append(window);
  return windows;
}

// The one surface window opened since the list was taken (null unless
// exactly one); the list then holds it too.
TSurfaceWindow* Opened(QList<TSurfaceWindow*>& known) {
  TSurfaceWindow* opened = nullptr;
  int count = 0;
  for (TSurfaceWindow* window : SurfaceWindows())
    if (!known.contains(window)) {
      opened = window;
      ++count;
    }
  if (count != 1) return nullptr;
  known.append(opened);
  return opened;
}

// The window system activates a window some time after it is asked to (on
// a busy machine, after more than one round of events; a virtual X server
// without a window manager takes about a second, and three times that when
// three test programs share each core): true once the window is the active
// one, false when ten seconds pass first.
bool WaitUntilActive(QWidget* window) {
  QElapsedTimer timer;
  timer.start();
  while (QApplication::activeWindow() != window && timer.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return QApplication::activeWindow() == window;
}

// The window the user acts on: active and in front. The View As commands
// act on the active window, and a window manager answers a request for
// activation some time later (the window shown last is active until then):
// true once the window is active, false when the window system never made it
// so.
bool MakeFront(TWindow* window) {
  window->show();
  window->activateWindow();
  const bool active = WaitUntilActive(window);
  gFrontWindow = window;
  return active;
}

QSurfaceDataProxy* ProxyOf(TSurfaceWindow* window) { return window->graph()->seriesList().first()->dataProxy(); }

// The toolkit's graph needs OpenGL (under Xvfb: xvfb-run -a with QT_QPA_PLATFORM=xcb).
bool HaveOpenGL() {
  if (!GraphPlatformCanDraw()) return false;
  Q3DSurface probe;
  return GraphCanDraw(probe);
}

#define REQUIRE_OPENGL() \
  if (!HaveOpenGL()) GTEST_SKIP() << "no OpenGL context (run under xvfb-run -a with QT_QPA_PLATFORM=xcb)"

class SurfaceWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    InstallImageWindows();
    InstallGraphWindows();
    InstallSurfaceWindows();
  }
  void TearDown() override {
    for (TSurfaceWindow* window : SurfaceWindows()) delete window;
    // A window takes the windows it owns along: each is asked for only
    // while it lives.
    QList<QPointer<QWidget>> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) shown << widget;
    for (const QPointer<QWidget>& widget : shown)
      if (auto* window = qobject_cast<TWindow*>(widget.data())) {
        window->setModified(false);
        delete window;
      }
    gFrontWindow = nullptr;
  }
  static TSurfaceWindow* Front(TImage* image) {
    auto* window = new TSurfaceWindow(image);
    gFrontWindow = window;
    window->SetMenuItems();
    return window;
  }
};

} // namespace

TEST_F(SurfaceWindowTest, SurfaceReadsAsTheImageWindowShowsIt) {
  REQUIRE_OPENGL();
  TSurfaceWindow* window = new TSurfaceWindow(ImageOf(3, 2, {1, 2, 3, 4, 5, 6}));
  QSurfaceDataProxy* proxy = ProxyOf(window);
  ASSERT_EQ(proxy->rowCount(), 2);
  ASSERT_EQ(proxy->columnCount(), 3);
  // Image row 0 at the back, z = 1.
  EXPECT_EQ(proxy->itemAt(1, 0)->position(), QVector3D(0, 1, 1));
  EXPECT_EQ(proxy->itemAt(0, 2)->position(), QVector3D(2, 6, 0));
  EXPECT_EQ(window->graph()->axisX()->max(), 2.0f);
  EXPECT_EQ(window->graph()->axisZ()->max(), 1.0f);
  EXPECT_EQ(window->GetWindowType(), FourCharCode("srfc"));
  EXPECT_TRUE(window->windowTitle().endsWith(" : Surface Plot of wave")) << window->windowTitle().toStdString();
  // A new image has the grey palette: 257 stops and the axis titles.
  EXPECT_EQ(window->graph()->seriesList().first()->baseGradient().stops().size(), 257);
  EXPECT_EQ(window->graph()->axisY()->title(), "Intensity");

  TSurfaceWindow* complex = new TSurfaceWindow(ImageOf(2, 1, {3, 4, -2, 1}, true));
  EXPECT_FLOAT_EQ(ProxyOf(complex)->itemAt(0, 0)->y(), 3.0f);
  EXPECT_FLOAT_EQ(ProxyOf(complex)->itemAt(0, 1)->y(), -2.0f);
}

// The axis numbers as the plot window draws them: the glyphs are found as the
// pixels that change when the label text takes the colour of its background,
// and their heights are measured as connected blobs.
std::vector<int> LabelGlyphHeights(Q3DSurface* graph, QSize size) {
  Q3DTheme* theme = graph->activeTheme();
  const QColor text = theme->labelTextColor();
  const bool border = theme->isLabelBorderEnabled();
  theme->setLabelBorderEnabled(false);
  const QImage withBorder = graph->renderToImage(0, size).convertToFormat(QImage::Format_RGB32);
  theme->setLabelTextColor(theme->labelBackgroundColor());
  const QImage hidden = graph->renderToImage(0, size).convertToFormat(QImage::Format_RGB32);
  theme->setLabelTextColor(text);
  theme->setLabelBorderEnabled(border);
  const int w = hidden.width(), h = hidden.height();
  std::vector<char> mask(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb a = withBorder.pixel(x, y), b = hidden.pixel(x, y);
      mask[size_t(y) * w + x] = std::abs(qGray(a) - qGray(b)) > 48;
    }
  std::vector<int> heights;
  std::vector<std::pair<int, int>> todo;
  for (int y0 = 0; y0 < h; ++y0)
    for (int x0 = 0; x0 < w; ++x0) {
      if (!mask[size_t(y0) * w + x0]) continue;
      int top = y0, bottom = y0, count = 0;
      todo.assign(1, {x0, y0});
      mask[size_t(y0) * w + x0] = 0;
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        ++count;
        top = std::min(top, y), bottom = std::max(bottom, y);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u < 0 || v < 0 || u >= w || v >= h || !mask[size_t(v) * w + u]) continue;
            mask[size_t(v) * w + u] = 0;
            todo.push_back({u, v});
          }
      }
      if (count >= 3) heights.push_back(bottom - top + 1);
    }
  std::sort(heights.begin(), heights.end());
  return heights;
}

TEST_F(SurfaceWindowTest, AxisNumbersAreLegibleAtTheWindowsSize) {
  REQUIRE_OPENGL();
  std::vector<float> ramp(64 * 64);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % 64) * 0.25f;
  TSurfaceWindow* window = new TSurfaceWindow(ImageOf(64, 64, ramp));
  const std::vector<int> heights = LabelGlyphHeights(window->graph(), window->size());
  // Digits at least 9 px high on the 640 x 480 window: those of the nearer
  // axes (the far ones are smaller by perspective).
  const auto tall = std::count_if(heights.begin(), heights.end(), [](int h) { return h >= 9; });
  std::string all;
  for (int h : heights) all += std::to_string(h) + " ";
  EXPECT_GE(tall, 20) << all;
}

TEST_F(SurfaceWindowTest, PaletteGradientHasOneStopPerColourAndAClosingOne) {
  REQUIRE_OPENGL();
  TImage* image = ImageOf(4, 4, std::vector<float>(16, 1.0f));
  SetBlackBodyPalette(image);
  ASSERT_EQ(image->GetPalette()->count, 256);
  const QGradientStops stops = SurfaceGradientOfPalette(*image->GetPalette()).stops();
  ASSERT_EQ(stops.size(), 257);
  EXPECT_DOUBLE_EQ(stops[1].first, double(float(1.0 / 256)));
  EXPECT_DOUBLE_EQ(stops[255].first, double(255 * float(1.0 / 256)));
  EXPECT_EQ(stops[256].first, 1.0);
  EXPECT_EQ(stops[256].second, stops[255].second);

  TSurfaceWindow* window = Front(image);
  EXPECT_EQ(window->graph()->seriesList().first()->baseGradient().stops().size(), 257);
  EXPECT_EQ(window->graph()->axisX()->title(), "[COLUMN]");
  EXPECT_EQ(window->graph()->axisZ()->title(), "[ROW]");
  // The rainbow command re-colours and the Colour Mode menu ticks it.
  window->handleCommand(FourCharCode("rnbo"));
  window->SetMenuItems();
  window->on_actionColorModeMenuAboutToShow();
  EXPECT_EQ(image->mPaletteType, 6);
  EXPECT_TRUE(Item("actionRainbow_Pseudocolor")->isChecked());
  EXPECT_FALSE(Item("actionBlackbody_Pseudocolor")->isChecked());
}

TEST_F(SurfaceWindowTest, TagsAreUniqueAndFreedOnClose) {
  TImage* first = ImageOf(2, 2, {0, 1, 2, 3});
  TImage* second = ImageOf(2, 2, {0, 1, 2, 3});
  auto* a = new TSurfaceWindow(first);
  // The second asks for the tag the first holds and gets another.
  second->mWindowTag = first->mWindowTag;
  auto* b = new TSurfaceWindow(second);
  const int tagA = a->GetWindowTagNumber(), tagB = b->GetWindowTagNumber();
  EXPECT_NE(tagA, tagB);
  EXPECT_EQ(QString(a->GetWindowTag()), QString("A%1").arg(tagA));
  EXPECT_EQ(second->mWindowTag, tagB);
  EXPECT_TRUE(WindowTagTable()[tagA]);
  delete a;
  EXPECT_FALSE(WindowTagTable()[tagA]);
  EXPECT_TRUE(WindowTagTable()[tagB]);
  b->SetWindowTag(-1);
  EXPECT_TRUE(b->windowTitle().endsWith(" : untitled"));
}

TEST_F(SurfaceWindowTest, MenuStates) {
  for (bool complex : {false, true}) {
    Front(complex ? ImageOf(2, 1, {1, 0, 2, 0}, true) : ImageOf(2, 1, {1, 2}));
    EXPECT_TRUE(Item("actionViewAsSurfacePlot")->isEnabled());
    EXPECT_TRUE(Item("actionViewAsSurfacePlot")->isChecked());
    EXPECT_FALSE(Item("actionCreateSurfacePlot")->isEnabled());
    EXPECT_TRUE(Item("actionCreateTable")->isEnabled());
    EXPECT_EQ(Item("actionCreateArgand_Plot")->isEnabled(), complex);
    EXPECT_EQ(Item("actionViewAsArgand_Plot")->isEnabled(), complex);
    EXPECT_EQ(Item("actionCreateLine_Plot")->text(),
              complex ? "Create Complex Line Plot(s) From Image" : "Create Line Plot(s) From Image");
    EXPECT_EQ(Item("actionViewAsLine_Plot")->text(), complex ? "Complex Line Plot(s)" : "Line Plot(s)");
    EXPECT_EQ(Item("actionObject_Info")->text(), "Edit Display Limits...");
    EXPECT_TRUE(Item("actionObject_Info")->isEnabled());
    EXPECT_TRUE(Item("actionSaveWindow")->isEnabled());
  }
}

TEST_F(SurfaceWindowTest, CommandsOpenSurfaceWindows) {
  QList<TSurfaceWindow*> known;
  // SURF taken by an image window: a copy under the image's own name.
  auto* imageWindow = new TImageWindow(ImageOf(4, 3, std::vector<float>(12, 2.0f), false, "lattice"), nullptr);
  gFrontWindow = imageWindow;
  bool enabled = false, marked = false;
  ASSERT_TRUE(TestApplication()->GetCommandStatus(FourCharCode("SURF"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(TestApplication()->handleCommand(FourCharCode("SURF")));
  TSurfaceWindow* fromImage = Opened(known);
  ASSERT_NE(fromImage, nullptr);
  EXPECT_EQ(fromImage->image()->GetName(), "lattice");
  EXPECT_NE(fromImage->image(), imageWindow->HostedImage());

  // SURF left to the application by a table: "Surface Plot of " + name.
  auto* table = new TTable(ImageOf(3, 2, {1, 2, 3, 4, 5, 6}, false, "wave"), 60, 24, nullptr);
  gFrontWindow = table;
  EXPECT_TRUE(TestApplication()->handleCommand(FourCharCode("SURF")));
  TSurfaceWindow* fromTable = Opened(known);
  ASSERT_NE(fromTable, nullptr);
  EXPECT_EQ(fromTable->image()->GetName(), "Surface Plot of wave");

  // View As Surface Plot replaces the table, then the image window, under their tags.
  const int tableTag = table->GetWindowTagNumber();
  ASSERT_TRUE(MakeFront(table));
  EXPECT_TRUE(TestApplication()->handleCommand(FourCharCode("surf")));
  TSurfaceWindow* viewed = Opened(known);
  ASSERT_NE(viewed, nullptr);
  EXPECT_EQ(viewed->image()->GetName(), "wave");
  EXPECT_EQ(viewed->GetWindowTagNumber(), tableTag);
  ASSERT_TRUE(MakeFront(imageWindow));
  EXPECT_TRUE(TestApplication()->handleCommand(FourCharCode("surf")));
  ASSERT_NE(Opened(known), nullptr);

  // The surface window does not make another from SURF; its Create Table does.
  ASSERT_TRUE(MakeFront(fromImage));
  EXPECT_TRUE(TestApplication()->handleCommand(FourCharCode("SURF")));
  EXPECT_EQ(SurfaceWindows().size(), known.size());
  EXPECT_TRUE(TestApplication()->handleCommand(FourCharCode("TBLE")));
}

// A line trace (one row) in its graph window: its surface plot is a strip
// one row deep with the trace's values, titled after the trace once.
TEST_F(SurfaceWindowTest, SurfacePlotOfATraceIsAStripNamedOnce) {
  QList<TSurfaceWindow*> known = SurfaceWindows();
  std::vector<float> trace(361);
  for (size_t i = 0; i < trace.size(); ++i) trace[i] = std::sin(float(i) * 0.05f);
  TImage* image = ImageOf(361, 1, trace, false, "trace");
  image->SetDisplayType(kDisplayLinePlot);
  image->Display(nullptr, nullptr);
  TWindow* graph = qobject_cast<TWindow*>(image->GetWindow());
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->GetWindowType(), FourCharCode("igrf"));
  gFrontWindow = graph;
  EXPECT_TRUE(TestApplication()->handleCommand(FourCharCode("SURF")));
  TSurfaceWindow* plot = Opened(known);
  ASSERT_NE(plot, nullptr);
  EXPECT_TRUE(plot->windowTitle().endsWith(" : Surface Plot of trace")) << plot->windowTitle().toStdString();
  if (!plot->graph()) return;  // no OpenGL: the data are not built
  QSurfaceDataProxy* proxy = ProxyOf(plot);
  ASSERT_EQ(proxy->rowCount(), 2);
  ASSERT_EQ(proxy->columnCount(), 361);
  for (int c : {0, 100, 360}) {
    EXPECT_EQ(proxy->itemAt(0, c)->position(), QVector3D(float(c), trace[size_t(c)], 0)) << c;
    EXPECT_EQ(proxy->itemAt(1, c)->position(), QVector3D(float(c), trace[size_t(c)], 1)) << c;
  }
  EXPECT_EQ(plot->graph()->axisZ()->max(), 1.0f);
  // A column is a strip across.
  TSurfaceWindow* column = new TSurfaceWindow(ImageOf(1, 3, {1, 2, 3}));
  ASSERT_EQ(ProxyOf(column)->columnCount(), 2);
  EXPECT_EQ(ProxyOf(column)->itemAt(2, 1)->position(), QVector3D(1, 1, 2));
  EXPECT_EQ(column->graph()->axisX()->max(), 1.0f);
}

TEST_F(SurfaceWindowTest, LargeImagesAreThinned) {
  REQUIRE_OPENGL();
  const int n = 4096;
  TSurfaceWindow* window = new TSurfaceWindow(ImageOf(n, n, std::vector<float>(size_t(n) * n, 1.0f)));
  EXPECT_EQ(ProxyOf(window)->rowCount(), 1024);
  EXPECT_EQ(ProxyOf(window)->columnCount(), 1024);
  EXPECT_EQ(window->graph()->axisX()->max(), float(n - 1));
}

TEST_F(SurfaceWindowTest, DisplayLimitsDialog) {
  REQUIRE_OPENGL();
  const int width = 256, height = 128;
  std::vector<float> values(size_t(width) * height, 0.0f);
  values[5] = -1.5f;
  values[700] = 3.25f;
  TSurfaceWindow* window = Front(ImageOf(width, height, values));
  window->handleCommand(FourCharCode("Info"));
  TSurfaceSettingsDialog* dialog = window->settingsDialog();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Display Limits");
  EXPECT_EQ(dialog->rangeLabel("xrange")->text(), "(0 - 255)");
  EXPECT_EQ(dialog->rangeLabel("zrange")->text(), "(0 - 127)");
  EXPECT_EQ(dialog->rangeLabel("yrange")->text(), "(-1.50 - 3.25)");
  EXPECT_EQ(dialog->field("xMax")->text(), "255");

  QValue3DAxis* values3d = window->graph()->axisY();
  dialog->field("yMin")->setText("10");
  dialog->field("yMax")->setText("100");
  dialog->reject();
  EXPECT_NE(values3d->max(), 100.0f);
  EXPECT_EQ(dialog->field("yMax")->text(), "100");  // the edits stay

  struct Refused {
    const char* field;
    const char* text;
  } refused[] = {{"yMin", "abc"}, {"zMax", ""}, {"xMin", "300"}};
  for (const Refused& r : refused) {
    dialog->show();
    const QString kept = dialog->field(r.field)->text();
    dialog->field(r.field)->setText(r.text);
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible()) << r.field << " " << r.text;
    EXPECT_NE(values3d->min(), 10.0f) << r.field;
    dialog->field(r.field)->setText(kept);
  }
  dialog->accept();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FLOAT_EQ(values3d->min(), 10.0f);
  EXPECT_FLOAT_EQ(values3d->max(), 100.0f);
  EXPECT_FLOAT_EQ(window->graph()->axisX()->max(), 255.0f);
  // The same dialog again.
  window->setDisplayLimits();
  EXPECT_EQ(window->settingsDialog(), dialog);
}

TEST_F(SurfaceWindowTest, PlainSurfaceDisplayTakesPaletteCommandsWhileActive) {
  TImage* image = ImageOf(3, 2, {1, 2, 3, 4, 5, 6}, false, "");
  auto display = std::make_unique<TSurfaceDisplay>(image);
  EXPECT_EQ(display->windowTitle(), "Surface Plot of untitled");
  EXPECT_EQ(display->geometry(), QRect(200, 200, 640, 480));
  display->show();
  display->activateWindow();
  if (!WaitUntilActive(display.get())) GTEST_SKIP() << "the platform does not activate windows";
  bool taken = false;
  display->DoCommand(FourCharCode("rnbo"), &taken);
  EXPECT_TRUE(taken);
  EXPECT_EQ(image->mPaletteType, 6);
  if (display->graph()) EXPECT_EQ(display->graph()->seriesList().first()->baseGradient().stops().size(), 257);
  // Not the active window: the command is not its own.
  auto* other = new TSurfaceWindow(ImageOf(2, 1, {1, 2}));
  if (!MakeFront(other)) GTEST_SKIP() << "the platform did not activate the other window";
  EXPECT_FALSE(display->handleCommand(FourCharCode("Info")));
  bool handled = true;
  display->DoCommand(FourCharCode("blbd"), &handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(image->mPaletteType, 6);
}

#undef REQUIRE_OPENGL
