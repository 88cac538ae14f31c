// The lattice views: marking spots and the crisp radius with the tools, the
// tool that follows each mark, Alt clicks, the fit to the largest
// reciprocal length, the three-spot twin, and the index labels.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include "analysis/ui/crystallography/TLatticeImageWidget.h"
#include "app/TQuorinApplication.h"
#include "core/drawing/AnnotationTexts.h"
#include "core/drawing/ObjectLists.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"
#include "image/ui/dialogs/ComboBoxEntries.h"
#include "tests/analysis/ui/crystallography/LatticeTestImages.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingPaintDevice.h"

namespace lattice_image_widget_test {

// The window side of a view: the tool, what the view asked for, and a form
// with the buttons it enables.
class Host : public TLatticeToolHost {
public:
  Host() {
    for (const char* name : {"resetLattice", "reset", "findLattice", "showAnnotations"}) {
      auto* b = new QPushButton(&form);
      b->setObjectName(QString::fromLatin1(name));
      b->setCheckable(true);
      b->setEnabled(false);
    }
  }
  int CurrentLatticeTool() const override { return tool; }
  void setCurrentTool(int t) override { tool = t; }
  void notifyLatticeDefined() override { ++latticeNotices; }
  void setCrispRadius() override { ++radiusNotices; }
  QWidget* LatticeForm() override { return &form; }
  QPushButton* button(const char* name) { return form.findChild<QPushButton*>(QString::fromLatin1(name)); }

  QWidget form;
  int tool = 0;
  int latticeNotices = 0;
  int radiusNotices = 0;
};

class LatticeImageWidgetTest : public LatticeGlobalsTest {
protected:

  // A 512-pixel transform with spots at ±(50, 0) and ±(0, 40) about (256, 256).
  void Show(TLatticeImageWidget& view, Host& host) {
    mTransform = SpotTransform(512, {{50, 0}, {0, 40}});
    view.resize(512, 512);
    view.SetImage(mTransform.get(), false);
    view.window = &host;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  static void Click(TLatticeImageWidget& view, double x, double y, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    const QPoint at(int(std::lround(view.ObjectToScreenX(x))), int(std::lround(view.ObjectToScreenY(y))));
    QTest::mouseClick(&view, Qt::LeftButton, keys, at);
  }
  static int Objects(TLatticeImageWidget& view) {
    return view.GetDisplayList() ? view.GetDisplayList()->count : 0;
  }

  std::unique_ptr<TImage> mTransform;
};

TEST_F(LatticeImageWidgetTest, AnEmptyRegionUnmarksTheSpotAndSaysSo) {
  Host host;
  TFourierImageWidget view;
  Show(view, host);
  CapturingMessageSink sink;
  host.tool = 1;
  Click(view, 306, 256);
  ASSERT_NE(view.crispRecord, nullptr);
  EXPECT_TRUE(view.crispRecord->spot1Marked);
  EXPECT_NEAR(view.crispRecord->spot1Position.x, 306.0, 0.5);
  EXPECT_NE(view.crispRecord->spot1Marker, nullptr);
  EXPECT_TRUE(host.button("resetLattice")->isEnabled());
  EXPECT_EQ(host.tool, 2);  // spot 2 is next

  host.tool = 1;
  Click(view, 120, 130);
  EXPECT_TRUE(sink.log().contains("Could not decode a peak at the clicked position"));
  EXPECT_FALSE(view.crispRecord->spot1Marked);
  EXPECT_EQ(view.crispRecord->spot1Marker, nullptr);
  EXPECT_EQ(Objects(view), 0);
  EXPECT_EQ(host.tool, 1);
}

TEST_F(LatticeImageWidgetTest, TheToolAfterBothSpotsDependsOnTheRadiusCircle) {
  for (LatticeViewKind kind : {LatticeViewKind::Fourier, LatticeViewKind::Crisp, LatticeViewKind::PhaseAlign}) {
    for (bool circleFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(kind) << (circleFirst ? " with a circle" : " without a circle"));
      Host host;
      TLatticeImageWidget view(kind, nullptr);
      Show(view, host);
      if (circleFirst) {
        host.tool = 3;
        Click(view, 256, 356);
        EXPECT_EQ(host.radiusNotices, 1);
        EXPECT_NEAR(view.crispRecord->crispRadius, 100.0f, 1.0f);
        EXPECT_EQ(host.tool, 0);
      }
      host.tool = 2;  // spot 2 first: whichever spot is last decides
      Click(view, 256, 296);
      EXPECT_EQ(host.tool, 1);
      Click(view, 306, 256);
      EXPECT_EQ(host.latticeNotices, 1);
      EXPECT_EQ(host.tool, circleFirst ? 0 : 3);
    }
  }
}

TEST_F(LatticeImageWidgetTest, ARadiusClickOnTheCentreGivesRadiusZero) {
  Host host;
  TFourierImageWidget view;
  Show(view, host);
  host.tool = 3;
  Click(view, 256, 256);
  ASSERT_NE(view.crispRecord, nullptr);
  EXPECT_EQ(view.crispRecord->crispRadius, 0.0f);
  ASSERT_NE(view.crispRecord->radiusCircle, nullptr);
  EXPECT_EQ(view.crispRecord->radiusCircle->GetObjectRect()->width(), 1);
  // A second radius replaces the circle.
  host.tool = 3;
  Click(view, 256, 306);
  EXPECT_EQ(Objects(view), 1);
}

TEST_F(LatticeImageWidgetTest, AltOrControlClicksMarkNothingInTheFourierView) {
  for (Qt::KeyboardModifier key : {Qt::AltModifier, Qt::ControlModifier}) {
    Host host;
    TFourierImageWidget view;
    Show(view, host);
    host.tool = 1;
    Click(view, 306, 256, key);
    EXPECT_TRUE(view.crispRecord == nullptr || !view.crispRecord->spot1Marked);
    EXPECT_EQ(host.tool, 1);
  }
  // The image-processing view takes them.
  Host host;
  TCrispImageWidget view;
  Show(view, host);
  host.tool = 1;
  Click(view, 306, 256, Qt::AltModifier);
  ASSERT_NE(view.crispRecord, nullptr);
  EXPECT_TRUE(view.crispRecord->spot1Marked);
}

TEST_F(LatticeImageWidgetTest, TheFourierViewFitsTheLargestReciprocalLength) {
  Host host;
  TFourierImageWidget view;
  Show(view, host);
  mTransform->mCalibrationX = 0.05f;
  mTransform->mCalibrationUnit = 5;  // 1/nm
  const double fit = view.FittingMagnification(-1.0);
  EXPECT_NEAR(fit, 1.0, 1e-9);
  EXPECT_NEAR(view.FittingMagnification(2.0) / fit, 0.64, 1e-6);
  view.maxGVector = 2.0;
  view.resize(500, 500);
  view.resize(512, 512);
  QApplication::processEvents();
  EXPECT_NEAR(view.GetMagnification(), 0.64, 1e-6);
  // Without a reciprocal calibration the whole transform is fitted.
  mTransform->mCalibrationUnit = 0;
  EXPECT_NEAR(view.FittingMagnification(2.0), 1.0, 1e-9);
}

TEST_F(LatticeImageWidgetTest, TheDiffractionViewEnablesFindLatticeWithThreeSpots) {
  const double spots[4][2] = {{0, 0}, {306, 256}, {256, 296}, {206, 256}};
  for (bool all : {true, false}) {
    SCOPED_TRACE(all ? "spots 1, 2 and 3" : "spots 1 and 3");
    Host host;
    TDiffractionImageWidget view;
    Show(view, host);
    for (int spot : all ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 3}) {
      host.tool = spot;
      Click(view, spots[spot][0], spots[spot][1]);
    }
    ASSERT_NE(view.eddRecord, nullptr);
    EXPECT_EQ(host.button("findLattice")->isEnabled(), all);
    EXPECT_EQ(host.tool, 0);
    EXPECT_FALSE(view.eddRecord->spot2Marked && !all);
    // Ids above 5 are ignored.
    host.tool = 6;
    Click(view, spots[1][0], spots[1][1]);
    EXPECT_EQ(host.tool, 6);
  }
}

TEST_F(LatticeImageWidgetTest, IndexLabelsOnlyForTheListedReflectionsAndWithBothFlags) {
  Host host;
  TFourierImageWidget view;
  Show(view, host);
  TPeakList present, missing;
  TPeak listed(306, 256, 5.0f);
  listed.h = 1;
  present.AddPeak(listed);
  TPeak absent(256, 296, 0.0f);
  absent.k = 1;
  missing.AddPeak(absent);
  view.UpdatePeakAnnotations(&present);
  view.UpdateMissingPeakAnnotations(&missing);
  auto labels = [&view] {
    RecordingPaintDevice device(512, 512);
    view.render(&device);
    std::vector<QString> texts;
    for (const auto& item : device.OfKind(RecordingPaintDevice::kText))
      if (item.text.startsWith('[')) texts.push_back(item.text);
    return texts;
  };
  for (auto [peaks, indices] : {std::pair{false, true}, {true, false}, {false, false}}) {
    view.setPeaksDisplay(peaks);
    view.showIndicies(indices);
    EXPECT_TRUE(labels().empty()) << peaks << indices;
  }
  view.setPeaksDisplay(true);
  view.showIndicies(true);
  EXPECT_EQ(labels(), std::vector<QString>{"[1,0]"});
}

TEST(ComboBoxEntries, SingleEntriesCountFromOne) {
  TestApplication();
  QComboBox box;
  box.addItems({"p1", "p2", "pm"});
  auto enabled = [&box](int row) {
    return bool(qobject_cast<QStandardItemModel*>(box.model())->item(row)->flags() & Qt::ItemIsEnabled);
  };
  for (int outside : {0, 4}) {
    DisableMenuItem(&box, outside);
    SetMenuItemText(&box, outside, "x");
  }
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(enabled(row));
  EXPECT_EQ(box.itemText(0), "p1");
  EXPECT_EQ(box.itemText(2), "pm");

  DisableMenuItem(&box, 1);
  EXPECT_FALSE(enabled(0));
  EXPECT_TRUE(enabled(1));
  // The user's keys pass over a disabled entry.
  box.setCurrentIndex(1);
  box.show();
  QTest::keyClick(&box, Qt::Key_Up);
  EXPECT_EQ(box.currentIndex(), 1);
  setEnabled(&box, 1, true);
  EXPECT_TRUE(enabled(0));
  SetMenuItemText(&box, 3, "p11m");
  EXPECT_EQ(box.itemText(2), "p11m");
}

} // namespace lattice_image_widget_test
