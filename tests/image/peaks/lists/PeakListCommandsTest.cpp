// The commands of the peak-list and peak-array context menus: raw maxima,
// parabolic vertices, Gaussian fits whose table rows and list peaks select
// each other, the menu entries, the lattice prompt, the peak table, the
// histogram of peak heights, and the peak annotations.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cmath>
#include <memory>

#include "core/drawing/Colors.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "image/PeakAnnotations.h"
#include "image/PeakListHooks.h"
#include "image/PeakListMenus.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/TLattice.h"
#include "tests/image/peaks/lists/PeakTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace peakListCommandsTest {

struct CapturedTable {
  std::unique_ptr<TArray> table;
  PeakTableLayout layout;
  TPeakList* linked = nullptr;
  int shown = 0;
};

struct Hooks {
  CapturedTable captured;
  QString promptTitle;
  float offered = 0.0f;
  std::vector<float> hx, hy;
  PeakListHooks before;
  Hooks() {
    PeakListHooks h;
    h.showTable = [this](TArray* t, const PeakTableLayout& s, TPeakList* l) {
      captured.table.reset(t);
      captured.layout = s;
      captured.linked = l;
      ++captured.shown;
    };
    h.promptReal = [this](const char* title, const char*, float& value, QWidget*) {
      promptTitle = title;
      offered = value;
      return true;
    };
    h.showGraph = [this](const QString&, const std::vector<float>& x, const std::vector<float>& y) {
      hx = x;
      hy = y;
    };
    before = SetPeakListHooks(h);
  }
  ~Hooks() { SetPeakListHooks(before); }
};

TPeakList* ListOf(std::initializer_list<std::array<double, 3>> peaks) {
  auto* list = new TPeakList;
  for (const auto& p : peaks) {
    TPeak peak(p[0], p[1], float(p[2]));
    list->AddPeak(peak);
  }
  return list;
}

TEST(PeakListCommands, RawPeaksAndParabolicVertices) {
  EnsurePeakTestApplication();
  auto image = PeakTestImage(20, 20, [](int x, int y) {
    if (x == 6 && y == 9) return 50.0;
    if ((x == 4 && y == 7) || (x == 6 && y == 7)) return 40.0;  // a tie: upper row, left wins
    return 1.0;
  });
  PeakTestWindow window(image.get());
  TPeakList* list = ListOf({{{5.4, 7.6, 0.0}}, {{5.0, 6.0, 0.0}}, {{0.4, 3.0, 0.0}}});
  window.Add(list);
  list->setRawPeaks();
  // Index 0 is the last added: (0.4, 3) rounds to column 0 and stays.
  EXPECT_EQ(list->GetPeak(0)->x, 0.4);
  EXPECT_EQ(list->GetPeak(1)->x, 4.0);
  EXPECT_EQ(list->GetPeak(1)->y, 7.0);
  EXPECT_EQ(list->GetPeak(2)->x, 6.0);
  EXPECT_EQ(list->GetPeak(2)->y, 9.0);
  EXPECT_EQ(list->GetPeak(2)->value, 50.0f);

  // L = 1, M = 3, R = 2: dx = 1/6, the value grows by 0.25/6.
  auto row = PeakTestImage(9, 9, [](int x, int y) {
    if (y != 4) return 0.0;
    return x == 3 ? 1.0 : x == 4 ? 3.0 : x == 5 ? 2.0 : 0.0;
  });
  PeakTestWindow rowWindow(row.get());
  TPeakList* one = ListOf({{{4.0, 4.0, 3.0}}});
  rowWindow.Add(one);
  one->fitParabolicPeaks();
  EXPECT_NEAR(one->GetPeak(0)->x, 4.0 + 1.0 / 6.0, 1e-6);
  EXPECT_NEAR(one->GetPeak(0)->value, 3.0 + 0.25 / 6.0, 1e-6);

  // A flat neighbourhood would send the vertex to infinity: the list and
  // the array keep their peaks.
  auto flat = PeakTestImage(9, 9, [](int, int) { return 2.0; });
  PeakTestWindow flatWindow(flat.get());
  TPeakList* level = ListOf({{{4.2, 4.0, 2.0}}});
  flatWindow.Add(level);
  level->fitParabolicPeaks();
  EXPECT_EQ(level->GetPeak(0)->x, 4.2);
  auto* array = new TPeakArray(1);
  array->x[0] = 4.0f, array->y[0] = 4.0f;
  flatWindow.Add(array);
  array->fitParabolicPeaks();
  EXPECT_TRUE(std::isfinite(array->x[0]));
  EXPECT_EQ(array->x[0], 4.0f);
}

// Gaussian peaks of width 3 on a background of 5.
std::unique_ptr<TImage> GaussianField(const std::vector<std::array<double, 2>>& centres) {
  return PeakTestImage(128, 96, [&](int x, int y) {
    double v = 5.0;
    for (const auto& c : centres) v += 100.0 * std::exp(-((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1])) / 9.0);
    return v;
  });
}

void ExpectRowsAreListPeaks(const CapturedTable& c, TPeakList* list) {
  ASSERT_TRUE(c.table);
  ASSERT_EQ(c.linked, list);
  ASSERT_EQ(c.table->height, list->NumberOfPeaks());
  for (int r = 0; r < c.table->height; ++r) {
    EXPECT_NEAR(c.table->data[r * c.table->width + 2], list->GetPeak(r)->x, 1e-4) << r;
    EXPECT_NEAR(c.table->data[r * c.table->width + 3], list->GetPeak(r)->y, 1e-4) << r;
  }
}

TEST(PeakListCommands, GaussianFitTablesDescribeTheListPeakOfTheirRow) {
  EnsurePeakTestApplication();
  CapturingMessageSink sink;
  Hooks hooks;
  auto image = GaussianField({{{30.3, 30.6}}, {{70.8, 40.2}}, {{50.4, 70.1}}});
  PeakTestWindow window(image.get());
  TPeakList* list = ListOf({{{30, 31, 0}}, {{71, 40, 0}}, {{50, 70, 0}}});
  window.Add(list);
  list->fitGaussianPeaksShowTable();
  ExpectRowsAreListPeaks(hooks.captured, list);
  EXPECT_EQ(hooks.captured.layout.kind, PeakTableLayout::RefinedPeaks);
  EXPECT_EQ(hooks.captured.layout.imageName, "Fitted Gaussians");

  // One peak that cannot be fitted (too near the edge): the list is rebuilt.
  TPeakList* dropped = ListOf({{{30, 31, 0}}, {{71, 40, 0}}, {{3, 3, 0}}});
  PeakTestWindow other(image.get());
  other.Add(dropped);
  dropped->fitGaussianPeaksShowTable();
  EXPECT_EQ(dropped->NumberOfPeaks(), 2);
  ExpectRowsAreListPeaks(hooks.captured, dropped);

  // Elliptical fits likewise.
  TPeakList* elliptical = ListOf({{{30, 31, 0}}, {{71, 40, 0}}, {{50, 70, 0}}});
  PeakTestWindow third(image.get());
  third.Add(elliptical);
  elliptical->fitEllipticalPeaks(false, true);
  ExpectRowsAreListPeaks(hooks.captured, elliptical);
}

TEST(PeakListCommands, OnAGraphTheGaussiansOfTheProfileAreFitted) {
  EnsurePeakTestApplication();
  CapturingMessageSink sink;
  Hooks hooks;
  auto profile = PeakTestImage(120, 1, [](int x, int) {
    return 2.0 + 50.0 * std::exp(-(x - 30.4) * (x - 30.4) / 9.0) + 80.0 * std::exp(-(x - 70.7) * (x - 70.7) / 9.0);
  });
  PeakTestWindow graph(profile.get(), 1.0f, {}, FourCharCode("igrf"));
  TPeakList* list = ListOf({{{30, 0, 50}}, {{71, 0, 80}}});
  graph.Add(list);
  list->fitGaussianPeaksShowTable();
  ASSERT_EQ(list->NumberOfPeaks(), 2);
  EXPECT_NEAR(list->GetPeak(0)->x, 70.7, 0.01);
  EXPECT_NEAR(list->GetPeak(1)->x, 30.4, 0.01);
  ExpectRowsAreListPeaks(hooks.captured, list);
}

TEST(PeakListCommands, MenusLatticePromptTableAndHistogram) {
  EnsurePeakTestApplication();
  Hooks hooks;
  auto real = PeakTestImage(64, 64, [](int, int) { return 1.0; });
  std::vector<float> cx(size_t(2 * 64 * 64), 1.0f);
  TImage complex(64, 64, cx.data(), 1.0f, ComplexFloatData);
  auto entries = [](TPeakList* list) {
    QMenu menu;
    BuildPeakListMenu(menu, list);
    QStringList texts;
    for (QAction* a : menu.actions()) texts << a->text();
    return texts;
  };
  PeakTestWindow realWindow(real.get()), complexWindow(&complex);
  TPeakList* a = ListOf({{{10, 10, 1}}});
  TPeakList* b = ListOf({{{10, 10, 1}}});
  realWindow.Add(a);
  complexWindow.Add(b);
  EXPECT_FALSE(entries(a).contains("Fit to Complex Elliptical Gaussians"));
  EXPECT_TRUE(entries(b).contains("Fit to Complex Elliptical Gaussians"));
  EXPECT_TRUE(entries(b).contains("Fit to Complex Elliptical Gaussians / Table"));

  // The lattice filter offers 15.000001 (just above 15).
  TVector origin, u, v;
  u.x = 10;
  v.y = 10;
  realWindow.Add(new TLattice(origin, u, v));
  RunPeakListMenuEntry(a, "Remove Peaks NOT at Lattice Points...");
  EXPECT_EQ(hooks.promptTitle, "Keep Peaks at lattice points");
  EXPECT_EQ(hooks.offered, 15.000001f);
  EXPECT_NE(hooks.offered, 15.0f);
  EXPECT_EQ(a->NumberOfPeaks(), 1);

  // On a graph window the table has "X" and "Height".
  auto data = PeakTestImage(64, 1, [](int x, int) { return double(x); });
  PeakTestWindow graph(data.get(), 1.0f, {}, FourCharCode("igrf"));
  TPeakList* g = ListOf({{{3, 0, 7}}, {{9, 0, 8}}});
  graph.Add(g);
  g->showPeaksInTable();
  ASSERT_TRUE(hooks.captured.table);
  EXPECT_EQ(hooks.captured.table->width, 2);
  EXPECT_EQ(hooks.captured.layout.columnLabels, QStringList({"X", "Height"}));
  EXPECT_EQ(hooks.captured.layout.title, "Peak List");
  EXPECT_EQ(hooks.captured.linked, g);
  a->showPeaksInTable();
  EXPECT_EQ(hooks.captured.layout.columnLabels, QStringList({"X", "Y", "Height"}));

  // 12 peaks of height 10: 2 bins over 9..11.
  TPeakList twelve;
  for (int i = 0; i < 12; ++i) {
    TPeak p(i, i, 10.0f);
    twelve.AddPeak(p);
  }
  twelve.createHistogram();
  EXPECT_EQ(hooks.hx, std::vector<float>({9.5f, 10.5f}));
  EXPECT_EQ(hooks.hy, std::vector<float>({0.0f, 12.0f}));
  std::vector<float> x, y;
  for (int n : {1, 4, 7, 9}) {
    std::vector<float> values(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) values[size_t(i)] = float(i);
    ASSERT_TRUE(PeakHistogram(values, x, y)) << n;
    EXPECT_EQ(x.size(), 2u) << n;
    float total = 0;
    for (float c : y) total += c;
    EXPECT_EQ(total, float(n));
  }
  ASSERT_TRUE(PeakHistogram({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, x, y));
  EXPECT_FLOAT_EQ(x[0], 2.25f);  // bin centres: 0 + (i + 0.5) · 9 / 2
  EXPECT_FLOAT_EQ(x[1], 6.75f);
}

TEST(PeakAnnotations, ColoursByMarkBoxesAndClicks) {
  EnsurePeakTestApplication();
  CapturingMessageSink sink;
  auto image = PeakTestImage(64, 64, [](int, int) { return 1.0; });
  PeakTestWindow window(image.get());
  TPeakList list;
  const int marks[] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    TPeak p(10.5 + 20 * i, 20.4, 1.0f);
    p.mark = marks[i];
    list.AddPeak(p);
  }
  TPeakAnnotations boxes(&window, &list, 3);
  ASSERT_EQ(boxes.count, 3);
  // Index order: marks 2, 1, 0.
  auto same = [](const TRGBColor& a, const TRGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  };
  EXPECT_TRUE(same(boxes.boxes[0]->mColor, RGBred));
  EXPECT_TRUE(same(boxes.boxes[1]->mColor, RGBgreen));
  EXPECT_TRUE(same(boxes.boxes[2]->mColor, RGByellow));
  const FRect& r = boxes.boxes[2]->mObjectRect;
  EXPECT_EQ(r.left, 8);
  EXPECT_EQ(r.top, 17);
  EXPECT_EQ(r.right, 14);
  EXPECT_EQ(r.bottom, 23);
  // A click writes the position the peak had when the boxes were made.
  list.GetPeak(2)->x = 40.0;
  boxes.mousePressed(11, 20);
  EXPECT_TRUE(sink.log().contains("Peak at 10.50, 20.40"));
  // Boxes cannot be dragged.
  boxes.boxes[0]->Shift(5, 5);
  EXPECT_EQ(boxes.boxes[0]->mObjectRect.left, 48);
  TPeakList empty;
  TPeakAnnotations none(&window, &empty, 3);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(none.boxes.empty());
}

}  // namespace peakListCommandsTest
