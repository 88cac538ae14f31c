// CreateVectorMap, VectorMap and PlotComplexPeaks from scripts: the ranges
// of the arrow spacing, magnification and colour, the arrows of the map
// window, the displacement images refused or passed over, and the Argand
// plot of a complex image's peaks in a graph window.

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/ui/crystallography/CrystallographicWindows.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TLine.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "display/ui/TGraphWindow.h"
#include "image/TImage.h"
#include "image/TLineArray.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/script/ScriptHarness.h"

namespace {

std::vector<TImageWindow*> VectorMaps() {
  std::vector<TImageWindow*> maps;
  for (TImageWindow* window : VisibleTopLevel<TImageWindow>())
    if (window->windowTitle() == "VectorMap") maps.push_back(window);
  return maps;
}

TLineArray* Arrows(TImageWindow* window) {
  TDisplayObjectList* list = window->GetDisplayList();
  for (int i = 0; list && list->GetListObject(i); ++i)
    if (auto* arrows = dynamic_cast<TLineArray*>(list->GetListObject(i))) return arrows;
  return nullptr;
}

// ux grows along x, uy falls along y; both of 256 x 256 pixels.
const char* kField =
    "image ux(256, 256); ux = 0.013 * icol - 1.1; image uy(256, 256); uy = 0.4 - 0.007 * irow;\n"
    "image zero(256, 256); image half(128, 256); vector v(3); image none;\n";

class ScriptVectorMapTest : public GraphWindowTest {
protected:
  void SetUp() override {
    GraphWindowTest::SetUp();
    InstallCrystallographicWindows();
  }
  void TearDown() override {
    for (TImageWindow* map : VectorMaps()) delete map;
    FlushEvents();
    GraphWindowTest::TearDown();
  }

  ScriptRunResult Run(const std::string& text) {
    ScriptHarness harness;
    return harness.Run(std::string(kField) + text);
  }
};

}  // namespace

TEST_F(ScriptVectorMapTest, ArgumentRangesOpenAMapOrSayWhy) {
  struct Case {
    const char* call;
    const char* message;  // "" when a map opens
  };
  const Case cases[] = {
      {"CreateVectorMap(ux, uy, 3);", "The value for the spacing sx of vectors is out of Range (4-64)"},
      {"CreateVectorMap(ux, uy, 4);", ""},
      {"VectorMap(ux, uy, 64);", ""},
      {"CreateVectorMap(ux, uy, 65);", "The value for the spacing sx of vectors is out of Range (4-64)"},
      {"CreateVectorMap(ux, uy, 16, 65);", "The value for the spacing sy of vectors is out of Range (4-64)"},
      // Without its own argument sy takes sx untested against the height.
      {"image wx(256, 32); image wy(256, 32); CreateVectorMap(wx, wy, 16);", ""},
      {"image wx(256, 32); image wy(256, 32); CreateVectorMap(wx, wy, 16, 16);",
       "The value for the spacing sy of vectors is out of Range (4-8)"},
      {"CreateVectorMap(ux, uy, 16, 16, 0.4);", "The value for the Magnification is out of Range (0.45"},
      {"CreateVectorMap(ux, uy, 16, 16, 29);", "The value for the Magnification is out of Range (0.45"},
      {"CreateVectorMap(ux, uy, 16, 16, 10, 1.5);", "The value for the Color component Red is out of Range (0-1)"},
      {"CreateVectorMap(ux, uy, 16, 16, 10, 0, -0.1);", "The value for the Color component Green is out of Range (0-1)"},
      {"CreateVectorMap(ux, uy, 16, 16, 10, 0, 0, 2);", "The value for the Color component Blue is out of Range (0-1)"},
      // A field without displacement refuses every given magnification but
      // draws with the default one.
      {"CreateVectorMap(zero, uy, 16, 16, 10);", "The value for the Magnification is out of Range (inf"},
      {"CreateVectorMap(zero, uy);", ""},
      // Images of different sizes or without an image: nothing happens.
      {"CreateVectorMap(ux, half);", "-"},
      {"CreateVectorMap(ux, none);", "-"},
      {"CreateVectorMap(v, uy);", "Error: First Argument v to CreateVectorMap is not a real image"},
      {"VectorMap(ux, \"uy\");", "Error: Second Argument arg to CreateVectorMap is not a real image"},
      {"compleximage c(256, 256); CreateVectorMap(ux, c);", "Error: Second Argument c to CreateVectorMap is not a real image"},
  };
  for (const Case& c : cases) {
    const ScriptRunResult r = Run(c.call);
    const bool opens = !*c.message;
    EXPECT_EQ(VectorMaps().size(), opens ? 1u : 0u) << c.call;
    for (TImageWindow* map : VectorMaps()) delete map;
    if (opens || std::string(c.message) == "-") {
      EXPECT_TRUE(r.messages.isEmpty()) << c.call << ": " << r.messages.join(" | ").toStdString();
      continue;
    }
    ASSERT_EQ(r.messages.size(), 1) << c.call;
    EXPECT_TRUE(r.messages[0].startsWith(c.message)) << c.call << ": " << r.messages[0].toStdString();
  }
}

TEST_F(ScriptVectorMapTest, ArrowsStandOnTheGridWithTheirRoundedLengths) {
  const ScriptRunResult r = Run("VectorMap(ux, uy, 32, 16, 3, 0, 0.5, 1);");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(VectorMaps().size(), 1u);
  TImageWindow* map = VectorMaps()[0];
  EXPECT_EQ(map->GetImage()->Width(), 256);
  TLineArray* arrows = Arrows(map);
  ASSERT_NE(arrows, nullptr);
  const std::vector<float>& ux = r["ux"].pixels;
  const std::vector<float>& uy = r["uy"].pixels;
  // Columns 32 … 224 and rows 16 … 240: at least half a spacing inside.
  TObjectList& lines = arrows->Lines();
  ASSERT_EQ(lines.count, 7 * 15);
  for (int i = 0; i < lines.count; ++i) {
    auto* line = static_cast<TLine*>(lines.GetListObject(i));
    const int x = int(line->mEnd1.x), y = int(line->mEnd1.y);
    EXPECT_EQ(x % 32, 0);
    EXPECT_EQ(y % 16, 0);
    ASSERT_TRUE(x >= 32 && x <= 224 && y >= 16 && y <= 240) << x << " " << y;
    const size_t at = size_t(y) * 256 + size_t(x);
    EXPECT_EQ(line->mEnd2.x - x, inear(ux[at] * 3.0f)) << x << " " << y;
    EXPECT_EQ(y - line->mEnd2.y, inear(uy[at] * 3.0f)) << x << " " << y;
    EXPECT_EQ(line->mColor.green, 0.5f);
    EXPECT_EQ(line->mColor.blue, 1.0f);
  }
  SaveWindowScreenshot(*map, "script_vector_map");
}

TEST_F(ScriptVectorMapTest, ComplexPeaksBecomePointsOfAnArgandPlot) {
  // Three peaks on the image (the third at its rounded position) and one
  // beyond its right edge, which has no pixel.
  const ScriptRunResult r = Run("compleximage z(16, 16); z = complex(0.1 * icol, -0.2 * irow); ShowImage(z);\n"
                                "image p(3, 4);\n"
                                "p[0, 0] = 2; p[1, 0] = 3; p[0, 1] = 10; p[1, 1] = 5;\n"
                                "p[0, 2] = 7.4; p[1, 2] = 12.6; p[0, 3] = 40; p[1, 3] = 2;\n"
                                "AddPeakList(z, p);\n"
                                "PlotComplexPeaks(z);\n"
                                "image flat(16, 16); ShowImage(flat); AddPeakList(flat, p); PlotComplexPeaks(flat);\n"
                                "compleximage hidden(16, 16); PlotComplexPeaks(hidden); PlotComplexPeaks(v);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 1);
  TGraphWindow* graph = TGraphWindow::qGraphWindowList.first();
  const TImage* plot = graph->HostedImage();
  ASSERT_NE(plot, nullptr);
  ASSERT_EQ(plot->Width(), 3);
  ASSERT_EQ(plot->Height(), 1);
  ASSERT_TRUE(plot->IsComplex());
  EXPECT_EQ(plot->mDisplayType, kDisplayArgandPlot);
  const Cmplx* z = plot->GetArray()->ComplexData();
  const float expected[3][2] = {{0.2f, -0.6f}, {1.0f, -1.0f}, {0.7f, -2.6f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(z[i].re, expected[i][0], 1e-6f) << i;
    EXPECT_NEAR(z[i].im, expected[i][1], 1e-6f) << i;
  }
  graph->resize(500, 400);
  SaveWindowScreenshot(*graph, "script_argand_peaks");
}
