// The graph builtins of scripts with the graph windows installed: what the
// plotting calls open and how they name it, and what the additions to a
// graph window leave in it. With QUORIN_SCREENSHOT_DIR set the windows are
// saved as pictures.

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "display/plot/GraphProperties.h"
#include "display/ui/TGraphWindow.h"
#include "display/ui/TOval.h"
#include "core/drawing/ObjectLists.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/InterpreterState.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// y = i² over 8 points as an image, a vector and an array literal, x = 2i,
// and z = (i, i²) as complex data.
const char* kData =
    "image y(8, 1); y = icol * icol; image x(8, 1); x = 2 * icol;\n"
    "vector v(8); vector u(8); number a[8]; number b[8];\n"
    "for (number i = 0; i < 8; i++) { v.set(i, i * i); u.set(i, 2 * i); a[i] = 2 * i; b[i] = i * i; }\n"
    "compleximage z(8, 1); z = complex(icol, icol * icol);\n";

class ScriptGraphTest : public GraphWindowTest {
protected:
  void Run(const std::string& text) {
    const std::string script = std::string(kData) + text;
    ExecuteScript(script.data(), long(script.size()));
    FlushEvents();
  }
  static std::vector<TGraphWindow*> Windows() {
    return {TGraphWindow::qGraphWindowList.begin(), TGraphWindow::qGraphWindowList.end()};
  }
  static std::string Title(TGraphWindow* w) {
    const QString t = w->windowTitle();
    return t.mid(t.indexOf(" : ") + 3).toStdString();
  }
  static QImage Picture(TGraphWindow* w, const char* name) {
    w->resize(600, 400);
    FlushEvents();
    SaveWindowScreenshot(*w, name);
    return w->grab().toImage();
  }
  CapturingMessageSink mSink;
};

// Pixels of a colour (within 40 levels per channel) inside the plot.
int PixelsOf(const QImage& picture, QColor colour) {
  int found = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      found += std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
               std::abs(c.blue() - colour.blue()) < 40;
    }
  return found;
}

struct PlotCase {
  const char* call;
  int windows = 0;  // 0: nothing is drawn
  const char* title = nullptr;
  int displayType = 0;
  int style = -1;  // -1: not checked
  const char* xName = nullptr;
  const char* yName = nullptr;
  bool modulus = false;  // the graph shows the modulus of complex y values
};

TEST_F(ScriptGraphTest, PlottingCallsChooseWhatIsDrawnAndHowItIsNamed) {
  const PlotCase cases[] = {
      {"Plot(v);", 1, "v", kDisplayLinePlot, kGraphLine, "", ""},
      {"Plot(b);", 1, "b", kDisplayLinePlot, kGraphLine, "", ""},
      {"Graph(y);", 1, "y", kDisplayLinePlot, kGraphLine, "", ""},
      {"Graph(x, y);", 1, "y", kDisplayLinePlot, -1, "", ""},
      {"GraphXY(x, y, \"nm\", \"counts\", \"profile\");", 1, "profile", kDisplayLinePlot, -1, "nm", "counts"},
      {"Plot(u, v);", 1, "v", kDisplayLinePlot, -1, "", ""},
      {"Plot(a, b, \"s\");", 1, "b", kDisplayLinePlot, -1, "s", ""},
      {"Plot(u, y);", 1, "y", kDisplayLinePlot, -1, "", ""},
      {"Graph(y, \"nm\");", 1, "y", kDisplayLinePlot, -1, "nm", ""},
      {"Graph(y, \"nm\", \"e\", \"w\");", 1, "w", kDisplayLinePlot, -1, "nm", "e"},
      {"Graph(x, z);", 1, "z", kDisplayLinePlot, -1, "", "", true},
      {"Graph(z, 0);", 1, "z", kDisplayComplexLinePlot, kGraphLine, "", "", true},
      {"Graph(z, 0, \"re\", \"im\", \"wave\");", 1, "wave", kDisplayComplexLinePlot, kGraphLine, "re", "im", true},
      {"Graph(z, 1);", 1, "z", kDisplayArgandPlot, kGraphPoints, nullptr, nullptr},
      {"Plot(v); Plot(v);", 2, "v", kDisplayLinePlot, kGraphLine, "", ""},
      {"Graph(z, 2);", 0},
      {"Graph(y, 0);", 0},
      {"Plot(v, \"u\");", 0},
      {"Plot(a, \"u\");", 0},
      {"Graph(z, \"u\");", 0},
      {"Graph(z, y);", 0},
      {"Plot(3);", 0},
      {"number none[0]; Plot(none);", 0},
      {"vector w; Plot(w);", 0},
  };
  for (const PlotCase& c : cases) {
    Run(c.call);
    ASSERT_TRUE(mSink.messages().isEmpty()) << c.call << ": " << mSink.messages().join("|").toStdString();
    const std::vector<TGraphWindow*> windows = Windows();
    ASSERT_EQ(int(windows.size()), c.windows) << c.call;
    for (TGraphWindow* w : windows) {
      EXPECT_EQ(Title(w), c.title) << c.call;
      EXPECT_EQ(w->GetImage()->mDisplayType, c.displayType) << c.call;
      if (c.style >= 0) {
        EXPECT_EQ(w->Properties(0).mGraphStyle, c.style) << c.call;
      }
      if (c.xName) {
        EXPECT_STREQ(w->XUnit(), c.xName) << c.call;
      }
      if (c.yName) {
        EXPECT_STREQ(w->YUnit(), c.yName) << c.call;
      }
    }
    // Every window holds its own copy of the values: y = i² (the modulus
    // for complex data) at x = i or 2i.
    for (TGraphWindow* w : windows) {
      if (c.displayType == kDisplayArgandPlot) continue;
      ASSERT_EQ(w->NumberOfPoints(0), 8) << c.call;
      for (int i = 0; i < 8; ++i) {
        const float y = c.modulus ? std::hypot(float(i), float(i * i)) : float(i * i);
        EXPECT_FLOAT_EQ(w->YValues(0)[i], y) << c.call << " " << i;
        EXPECT_TRUE(w->XValues(0)[i] == float(i) || w->XValues(0)[i] == float(2 * i)) << c.call << " " << i;
      }
    }
    if (c.windows == 2) {
      EXPECT_NE(windows[0]->GetImage(), windows[1]->GetImage());
    }
    while (!TGraphWindow::qGraphWindowList.isEmpty()) delete TGraphWindow::qGraphWindowList.last();
  }
}

TEST_F(ScriptGraphTest, PlotsLookRight) {
  Run("Plot(v); Graph(x, y); Graph(z, 0); Graph(z, 1);");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  const std::vector<TGraphWindow*> windows = Windows();
  ASSERT_EQ(windows.size(), 4u);
  const char* names[] = {"plot-vector", "graph-x-y", "graph-complex-line", "graph-argand"};
  // The curves are drawn in the graph colour (dark blue).
  for (size_t i = 0; i < windows.size(); ++i)
    EXPECT_GT(PixelsOf(Picture(windows[i], names[i]), QColor(0, 0, 140)), 20) << names[i];
  EXPECT_TRUE(windows[0]->windowTitle().endsWith(" : v"));
  EXPECT_TRUE(windows[1]->windowTitle().endsWith(" : y"));
}

// A graph window's own image added to it shows its graphs twice (the
// program ended there when the window's image was replaced before its rows
// were read); the variable follows the window's new image.
TEST_F(ScriptGraphTest, AGraphAddedToItselfShowsItsGraphsTwice) {
  for (const char* call : {"Show(y); AddGraphToGraph(y, y); number rows = GetHeight(y);",
                           "Plot(v); image g := GetNamedImage(\"v\"); AddGraphToGraph(g, g); number rows = GetHeight(g);"}) {
    const std::map<std::string, float> numbers = RunScriptForNumbers(std::string(kData) + call);
    FlushEvents();
    EXPECT_TRUE(mSink.messages().isEmpty()) << call << ": " << mSink.messages().join("|").toStdString();
    ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 1) << call;
    TGraphWindow* w = TGraphWindow::qGraphWindowList.first();
    ASSERT_EQ(w->NumberOfGraphs(), 2) << call;
    for (int g : {0, 1}) EXPECT_FLOAT_EQ(w->YValues(g)[7], 49.0f) << call << ", graph " << g;
    EXPECT_EQ(numbers.count("rows") ? numbers.at("rows") : 0.0f, 2.0f) << call;
    delete w;
  }
}

TEST_F(ScriptGraphTest, AdditionsStayWithTheWindowOfTheImage) {
  Run("Plot(v); image g := GetNamedImage(\"v\");\n"
      "image w(8, 1); w = 40 - 3 * icol; AddGraphToGraph(g, w);\n"
            "image e(8, 1, 4); AddErrorBars(g, e); image f(8, 1, 2); AddErrorBars(g, f, 1);\n"
      "image colours(3, 2); colours[0, 0] = 0; colours[1, 0] = 0.6; colours[2, 0] = 0;\n"
      "colours[0, 1] = 1; colours[1, 1] = 0.5; colours[2, 1] = 0; SetGraphColors(g, colours);\n"
      "image circles(3, 4); image shade(3, 2);\n"
      "for (number k = 0; k < 4; k++) { circles[0, k] = 1 + 2 * k; circles[1, k] = 20; circles[2, k] = 0.8; }\n"
      "shade[0, 0] = 0; shade[1, 0] = 0; shade[2, 0] = 1; shade[0, 1] = 0; shade[1, 1] = 0; shade[2, 1] = 1;\n"
      "AddCirclesToGraph(g, circles, shade);\n"
      "AddCircleToGraph(g, 3, 40, 1); AddCircleToGraph(g, 5, 40, 1, 0, 1); AddCircleToGraph(g, 7, 40, 1, 0, 1, 0);\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 1);
  TGraphWindow* w = TGraphWindow::qGraphWindowList.first();
  ASSERT_EQ(w->NumberOfGraphs(), 2);
  EXPECT_FLOAT_EQ(w->YValues(1)[7], 19.0f);
  EXPECT_EQ(w->GetImage()->Height(), 2);
  // The variable follows the window's new data image.
  EXPECT_EQ(RunScriptForNumbers("image g := GetNamedImage(\"v\"); number rows = GetHeight(g);")["rows"], 2.0f);

  // The one-row errors without a graph number go to the last graph, the
  // second to the first.
  ASSERT_EQ(w->ErrorBars().size(), 2u);
  EXPECT_EQ(w->ErrorBars()[0].graph, 2);
  EXPECT_FLOAT_EQ(w->ErrorBars()[0].errors->GetArray()->data[0], 4.0f);
  EXPECT_EQ(w->ErrorBars()[1].graph, 1);
  EXPECT_FLOAT_EQ(w->ErrorBars()[1].errors->GetArray()->data[0], 2.0f);

  EXPECT_FLOAT_EQ(w->ColorList()[0].green, 0.6f);
  EXPECT_FLOAT_EQ(w->ColorList()[1].red, 1.0f);

  // Four circles from the table: the two rows the colour table has in blue,
  // the others red; then red, red (a colour needs all three components)
  // and green.
  std::vector<TGraphicsCircle*> circles;
  for (int i = 0; TObject* o = w->GetDisplayList() ? w->GetDisplayList()->GetListObject(i) : nullptr; ++i)
    if (auto* c = dynamic_cast<TGraphicsCircle*>(o)) circles.push_back(c);
  ASSERT_EQ(circles.size(), 7u);
  const float blue[] = {1, 1, 0, 0, 0, 0, 0}, red[] = {0, 0, 1, 1, 1, 1, 0}, green[] = {0, 0, 0, 0, 0, 0, 1};
  for (size_t i = 0; i < circles.size(); ++i) {
    EXPECT_FLOAT_EQ(circles[i]->mColor.blue, blue[i]) << i;
    EXPECT_FLOAT_EQ(circles[i]->mColor.red, red[i]) << i;
    EXPECT_FLOAT_EQ(circles[i]->mColor.green, green[i]) << i;
  }
  EXPECT_FLOAT_EQ(circles[3]->mCenterX, 7.0f);
  EXPECT_FLOAT_EQ(circles[3]->mRadius, 0.8f);

  const QImage picture = Picture(w, "graph-additions");
  EXPECT_GT(PixelsOf(picture, QColor(255, 0, 0)), 10);
  EXPECT_GT(PixelsOf(picture, QColor(0, 0, 255)), 10);
  EXPECT_GT(PixelsOf(picture, QColor(0, 255, 0)), 5);
  EXPECT_GT(PixelsOf(picture, QColor(255, 128, 0)), 20);  // the second graph
}

// A graph window that counts its redraws.
class CountingGraphWindow : public TGraphWindow {
public:
  using TGraphWindow::TGraphWindow;
  void DoUpdate() override {
    ++updates;
    TGraphWindow::DoUpdate();
  }
  int updates = 0;
};

TEST_F(ScriptGraphTest, ATableOfCirclesIsDrawnWithOneRedraw) {
  auto* image = new TImage(8, 1, nullptr, 90.0f, FloatData);
  image->SetName("counted");
  image->SetDisplayType(kDisplayLinePlot);
  auto* w = new CountingGraphWindow(image);
  Run("image g := GetNamedImage(\"counted\"); image c(3, 4); c = icol + 3 * irow; AddCirclesToGraph(g, c);");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  EXPECT_EQ(w->updates, 1);
  std::vector<TGraphicsCircle*> circles;
  for (int i = 0; TObject* o = w->GetDisplayList() ? w->GetDisplayList()->GetListObject(i) : nullptr; ++i)
    if (auto* c = dynamic_cast<TGraphicsCircle*>(o)) circles.push_back(c);
  ASSERT_EQ(circles.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(circles[size_t(k)]->mCenterX, float(3 * k)) << k;
    EXPECT_FLOAT_EQ(circles[size_t(k)]->mCenterY, float(3 * k + 1)) << k;
    EXPECT_FLOAT_EQ(circles[size_t(k)]->mRadius, float(3 * k + 2)) << k;
    EXPECT_FLOAT_EQ(circles[size_t(k)]->mColor.red, 1.0f) << k;
  }
}

// GraphXY returns nothing; the graph it drew is reached by the y image's
// name, as the refusal above tells the user.
TEST_F(ScriptGraphTest, ErrorBarsReachAGraphXYWindowByItsName) {
  Run("image x(8, 1); x = 0.5 * icol; image y2(8, 1); y2 = icol * icol; GraphXY(x, y2);\n"
      "image g := GetNamedImage(\"y2\"); image e(8, 1, 3); AddErrorBars(g, e);\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 1);
  TGraphWindow* w = TGraphWindow::qGraphWindowList.first();
  ASSERT_EQ(w->ErrorBars().size(), 1u);
  EXPECT_FLOAT_EQ(w->ErrorBars()[0].errors->GetArray()->data[5], 3.0f);
}

// The graph a script has just drawn stands in front of the image window it
// was drawn from: GetFrontImage gives the graph's data image, in both forms.
TEST_F(ScriptGraphTest, TheGraphJustDrawnIsTheFrontImage) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(std::string(kData) +
                                        "image shown(16, 16, 5); ShowImage(shown);\n"
                                        "image before = GetFrontImage(); number beforeWidth = GetWidth(before);\n"
                                        "GraphXY(x, y); image front = GetFrontImage();\n"
                                        "image copy; number found = GetFrontImage(copy);\n");
  FlushEvents();
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 1);
  const TImage* graph = TGraphWindow::qGraphWindowList.first()->GetImage();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(ScriptValueText(r["beforewidth"]), "16");
  const TArray& data = *graph->GetArray();
  EXPECT_EQ(r["front"].width, data.width);
  EXPECT_EQ(r["front"].height, data.height);
  EXPECT_EQ(r["front"].pixels,
            std::vector<float>(data.data, data.data + data.width * data.height * (data.isComplex ? 2 : 1)));
  EXPECT_EQ(ScriptValueText(r["found"]), "1");
  EXPECT_EQ(r["copy"].pixels, r["front"].pixels);
}

TEST_F(ScriptGraphTest, TallErrorBarsGoToOneGraphPerRow) {
  Run("image rows(8, 2); rows = icol + 10 * irow; Graph(rows); image g := GetNamedImage(\"rows\");\n"
      "image e(8, 3); e = 1 + irow; AddErrorBars(g, e);\n"
      "number n = 5; AddErrorBars(g, n);\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 1);
  TGraphWindow* w = TGraphWindow::qGraphWindowList.first();
  ASSERT_EQ(w->ErrorBars().size(), 2u);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(w->ErrorBars()[size_t(r)].graph, r + 1);
    EXPECT_EQ(w->ErrorBars()[size_t(r)].errors->Height(), 1);
    EXPECT_FLOAT_EQ(w->ErrorBars()[size_t(r)].errors->GetArray()->data[3], float(r + 1));
  }
  Picture(w, "graph-error-bars");
}

TEST_F(ScriptGraphTest, RefusedArguments) {
  ExpectOneScriptMessage({
      {"image y(8, 1); image e(8, 1); AddErrorBars(y, e);",
       "Error: The Image y is not shown in a graph window; pass the graph's own image, as in "
       "image g := GetNamedImage(\"y\") after GraphXY(x, y)"},
      {"image y(8, 8); ShowImage(y); AddCircleToGraph(y, 1, 2, 3);", "Error: The Image y is not shown in a graph window"},
      {"image y(8, 1); image c(3, 1); AddCirclesToGraph(y, c);", "Error: The Image y is not shown in a graph window"},
      {"image y(8, 1); image c(3, 1); SetGraphColors(y, c);", "Error: The Image y is not shown in a graph window"},
      {"image y(8, 1); image w(8, 1); AddGraphToGraph(y, w);", "Error: The Image y is not shown in a graph window"},
      {"number y = 1; image w(8, 1); AddGraphToGraph(y, w);", "Error: Argument y to AddGraphToGraph is not an image"},
      {"image h(8, 1); Graph(h); image g := GetNamedImage(\"h\"); image c(2, 4); AddCirclesToGraph(g, c);",
       "Error: The Image c needs three columns"},
      {"image k(8, 1); Graph(k); image g := GetNamedImage(\"k\"); image c; SetGraphColors(g, c);",
       "Error: The Image c does not exist"},
      {"image y(8, 1); Graph(y, \"nm\", 4);", "Error: Argument arg to Graph is not a string"},
      {"image x(8, 1); image y(8, 1); number n = 2; GraphXY(x, y, n);", "Error: Argument n to GraphXY is not a string"},
      {"vector u(3); vector v(3); Plot(u, v, \"s\", \"t\", 5);", "Error: Argument arg to Plot is not a string"},
      {"image x; image y(8, 1); Graph(x, y);", "Error: The Image x does not exist"},
      {"vector u; vector v(3); Plot(u, v);", "Error: The Vector u does not exist"},
  });
}

}  // namespace
