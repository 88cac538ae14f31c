// The two options windows of graphs: every change reaches the owner's
// records at once and repaints it, Change all decides which graphs a style
// reaches, typed text that is not a number changes nothing, and the window
// goes with its graph window.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>
#include <QtTest/QTest>

#include "display/ui/TGraphOptionsWindow.h"
#include "display/ui/TSimpleGraphOptionsWindow.h"
#include "tests/display/ui/GraphTestSupport.h"

using namespace graphtest;

namespace {

// Counts the repaints a widget is asked for.
class RepaintCounter : public QObject {
public:
  explicit RepaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint) ++count;
    return false;
  }
};

class GraphOptionsWindowsTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureGraphApplication(); }
  void TearDown() override { CloseAllGraphs(); }

  template <typename T> static T* Child(QWidget* w, const char* name) { return w->findChild<T*>(name); }
  static void Type(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
  }
};

} // namespace

TEST_F(GraphOptionsWindowsTest, ChangesReachTheOwnerAtOnce) {
  TGraphWindow* window = FrontGraph({{1, 2, 3}, {3, 2, 1}});
  window->SetLimits(0, 2, 0, 4);
  auto* options = new TGraphOptionsWindow(window);
  EXPECT_EQ(options->windowTitle(), QString("Graph Window Style"));
  ASSERT_TRUE(Child<QCheckBox>(options, "changeAll")->isChecked());
  EXPECT_EQ(Child<QComboBox>(options, "switchGraph")->count(), 2);
  EXPECT_EQ(Child<QLineEdit>(options, "xMax")->text(), QString("2"));

  RepaintCounter repaints(window);
  // A style reaches every graph with Change all.
  Child<QRadioButton>(options, "drawPoints")->click();
  EXPECT_EQ(window->Properties(0).mGraphStyle, kGraphPoints);
  EXPECT_EQ(window->Properties(1).mGraphStyle, kGraphPoints);
  QCoreApplication::processEvents();
  EXPECT_GT(repaints.count, 0);

  // Limits: numbers on the right side of the other limit only.
  float l[4];
  Type(Child<QLineEdit>(options, "xMin"), "5");
  Type(Child<QLineEdit>(options, "xMin"), "abc");
  window->GetLimits(&l[0], &l[1], &l[2], &l[3]);
  EXPECT_FLOAT_EQ(l[0], 0.0f);
  Type(Child<QLineEdit>(options, "xMin"), "-1");
  Type(Child<QLineEdit>(options, "yMax"), "9.5");
  window->GetLimits(&l[0], &l[1], &l[2], &l[3]);
  EXPECT_FLOAT_EQ(l[0], -1.0f);
  EXPECT_FLOAT_EQ(l[3], 9.5f);

  // Marker size: not a number, 0 or less is ignored.
  Type(Child<QLineEdit>(options, "markerSize"), "x");
  EXPECT_EQ(window->Properties(1).mMarkerSize, 4);
  Type(Child<QLineEdit>(options, "markerSize"), "7");
  EXPECT_EQ(window->Properties(1).mMarkerSize, 7);

  // Opacity, columns and column width concern the active graph only.
  Type(Child<QLineEdit>(options, "opacityValue"), "50");
  EXPECT_FLOAT_EQ(window->Properties(0).mColor.alpha, 0.5f);
  EXPECT_FLOAT_EQ(window->Properties(1).mColor.alpha, 1.0f);
  EXPECT_EQ(Child<QSlider>(options, "opacitySlider")->value(), 49);
  Child<QRadioButton>(options, "drawFilled")->click();
  Child<QRadioButton>(options, "barChart")->click();
  EXPECT_TRUE(window->Properties(0).mDrawColumns);
  EXPECT_FALSE(window->Properties(1).mDrawColumns);
  Type(Child<QLineEdit>(options, "columnWidth"), "250");
  EXPECT_FLOAT_EQ(window->Properties(0).mColumnWidth, 1.0f);
  Type(Child<QLineEdit>(options, "columnWidth"), "0");
  EXPECT_FLOAT_EQ(window->Properties(0).mColumnWidth, 0.01f);
  Type(Child<QLineEdit>(options, "columnWidth"), "wide");
  EXPECT_FLOAT_EQ(window->Properties(0).mColumnWidth, 0.01f);

  // Another graph chosen in the box becomes the owner's active graph.
  Child<QComboBox>(options, "switchGraph")->setCurrentIndex(1);
  EXPECT_EQ(window->ActiveGraph(), 1);
  EXPECT_EQ(options->ActiveGraph(), 1);

  // The options window goes with its graph window.
  QPointer<TGraphOptionsWindow> kept(options);
  delete window;
  EXPECT_TRUE(kept.isNull());
}

TEST_F(GraphOptionsWindowsTest, OneGraphDisablesChangeAllAndTheChooser) {
  TGraphWindow* window = FrontGraph({{1, 2, 3}});
  TGraphOptionsWindow options(window);
  EXPECT_FALSE(Child<QCheckBox>(&options, "changeAll")->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>(&options, "changeAll")->isChecked());
  EXPECT_FALSE(Child<QComboBox>(&options, "switchGraph")->isEnabled());
}

TEST_F(GraphOptionsWindowsTest, SimpleOptionsWindowSetsRecordDefaultsAndEveryGraph) {
  TGraphWindow* window = FrontGraph({{1, 2, 3}, {3, 2, 1}});
  GraphProperties record;
  record.mGraphStyle = kGraphFilled;
  TSimpleGraphOptionsWindow* options = window->ShowSimpleOptionsWindow(&record, QPoint(10, 10));
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(window->ShowSimpleOptionsWindow(&record, QPoint(50, 50)), options);
  for (const char* name : {"graphStyleLine", "graphStylePoint", "graphStylePointLine"})
    EXPECT_FALSE(Child<QRadioButton>(options, name)->isChecked()) << name;
  struct Case {
    const char* button;
    int pointStyle;
  };
  for (const Case& c : {Case{"graphStyleCrosses", 1}, Case{"graphStyleCircles", 2}, Case{"graphStyleSquares", 0}}) {
    Child<QRadioButton>(options, c.button)->click();
    EXPECT_EQ(record.mPointStyle, c.pointStyle) << c.button;
    EXPECT_EQ(window->DefaultProperties().mPointStyle, c.pointStyle) << c.button;
    EXPECT_EQ(window->Properties(1).mPointStyle, c.pointStyle) << c.button;
  }
  Child<QRadioButton>(options, "graphStylePointLine")->click();
  EXPECT_EQ(window->Properties(0).mGraphStyle, kGraphPointsLine);
  auto* size = Child<QLineEdit>(options, "graphStylePointSize");
  Type(size, "12");
  EXPECT_EQ(record.mMarkerSize, 12);
  EXPECT_EQ(window->Properties(1).mMarkerSize, 12);
  Type(size, "x");
  EXPECT_EQ(record.mMarkerSize, 12);
  const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!keep.isEmpty()) {
    options->grab().save(keep + "/graph_simple_options.png");
    window->grab().save(keep + "/graph_simple_options_owner.png");
  }
  delete window;
}
