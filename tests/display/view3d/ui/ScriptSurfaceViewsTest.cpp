// Scripts that open the surface plot and iso-surface windows and recolour a
// surface: the real windows, opened by the script builtins through the
// makers and hooks the 3-D windows install.

#include <gtest/gtest.h>

#include <QApplication>
#include <Q3DSurface>
#include <QSurface3DSeries>

#include <cstring>

#include "display/view3d/ui/GraphContext.h"
#include "display/view3d/ui/IsoSurfaceViews.h"
#include "display/view3d/ui/TImage3DSurfaceDisplayWindow.h"
#include "display/view3d/ui/TSurfaceWindow.h"
#include "gui/QuorinGlobals.h"
#include "image/ImagePalette.h"
#include "image/TImage.h"
#include "script/interpreter/InterpreterState.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/NoInterfaceEvents.h"

namespace scriptSurfaceViewsTest {

template <class Window> QList<Window*> OpenWindows() {
  QList<Window*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<Window*>(widget)) windows.append(window);
  return windows;
}

// The runs handle no events of the interface: on the offscreen platform the
// toolkit cannot draw the OpenGL views that earlier windows left open.
bool RunScript(const char* script) {
  const NoInterfaceEvents noEvents;
  return ExecuteScript(script, long(std::strlen(script)));
}

class ScriptSurfaceViewsTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    InstallSurfaceWindows();
    InstallIsoSurfaceWindows();
  }
  void TearDown() override {
    for (TSurfaceWindow* window : OpenWindows<TSurfaceWindow>()) delete window;
    for (TIsoSurfaceWindow* window : OpenWindows<TIsoSurfaceWindow>()) delete window;
    gFrontWindow = nullptr;
  }
  CapturingMessageSink sink;
};

bool GraphsCanDraw() {
  if (!GraphPlatformCanDraw()) return false;
  Q3DSurface probe;
  return GraphCanDraw(probe);
}

QGradientStops StopsOf(TSurfaceWindow* window) { return window->graph()->seriesList().first()->baseGradient().stops(); }


TEST_F(ScriptSurfaceViewsTest, SurfaceOpensOnACopyAndSetPaletteRecoloursIt) {
  if (!GraphsCanDraw()) GTEST_SKIP() << "no OpenGL context (run under xvfb-run -a with QT_QPA_PLATFORM=xcb)";
  ASSERT_TRUE(RunScript("image a = CreateImage(12, 8, icol * irow); Surface(a);\n"
                  "image b = CreateImage(12, 8, icol); SetDisplayType(b, 2); ShowImage(b); SetPalette(b, \"rainbow\");"));
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  const QList<TSurfaceWindow*> windows = OpenWindows<TSurfaceWindow>();
  ASSERT_EQ(windows.size(), 2);
  TSurfaceWindow* copy = windows[0]->windowTitle().endsWith("Surface Plot of a") ? windows[0] : windows[1];
  TSurfaceWindow* shown = copy == windows[0] ? windows[1] : windows[0];
  EXPECT_TRUE(shown->windowTitle().endsWith("Surface Plot of b")) << shown->windowTitle().toStdString();
  // The copy is the window's own after the run freed the script's image.
  ASSERT_NE(copy->image(), nullptr);
  EXPECT_EQ(copy->image()->GetArray()->data[7 * 12 + 11], 77.0f);

  PaletteEntries rainbowEntries = RainbowEntries(), greyEntries = GrayScaleEntries();
  TPalette rainbow(rainbowEntries.data(), 256), grey(greyEntries.data(), 256);
  EXPECT_EQ(StopsOf(shown), SurfaceGradientOfPalette(rainbow).stops());
  EXPECT_EQ(StopsOf(copy), SurfaceGradientOfPalette(grey).stops());
}

TEST_F(ScriptSurfaceViewsTest, IsoSurfaceWindowKeepsItsVolumeAfterTheRun) {
  ASSERT_TRUE(RunScript("image3d v(12, 12, 12); number x; number y; number z;\n"
                  "for (z = 0; z < 12; z++) for (y = 0; y < 12; y++) for (x = 0; x < 12; x++)\n"
                  "  v[x, y, z] = (x - 6) * (x - 6) + (y - 6) * (y - 6) + (z - 6) * (z - 6);\n"
                  "IsoSurface(v, 16, 1);"));
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  const QList<TIsoSurfaceWindow*> windows = OpenWindows<TIsoSurfaceWindow>();
  ASSERT_EQ(windows.size(), 1);
  TIsoSurfaceWindow* window = windows[0];
  EXPECT_EQ(window->windowTitle(), "Iso-Surface of v  - Iso-Surface Value 16");
  EXPECT_TRUE(window->isVisible());
  GL_Widget* view = window->view();
  EXPECT_FLOAT_EQ(view->isoValue(), 16.0f);
  if (!ViewCanDraw(*view)) GTEST_SKIP() << "no OpenGL context (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  // Drawn after the script's volume was freed: from the window's copy.
  EXPECT_FALSE(view->grabFramebuffer().isNull());
  EXPECT_TRUE(view->hasSurface());
  EXPECT_GT(view->surfaceTriangles(), 0u);
}

}  // namespace scriptSurfaceViewsTest
