// The lattice tools: solving a* and b* from two marked spots, the refusals,
// the aperture, the values shown, the three-spot lattice's angle limit and
// the plane groups it offers, and replacing a lattice.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include "analysis/ui/crystallography/LatticeTools.h"
#include "analysis/ui/crystallography/TLatticeImageWidget.h"
#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"
#include "tests/analysis/ui/crystallography/LatticeTestImages.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

namespace lattice_tools_test {

// A form with the controls the tools address, over a view.
class Form : public TLatticeToolHost {
public:
  Form() {
    for (const char* name : {"aStar", "bStar", "gammaStar", "a", "b", "gamma", "aStarLabel", "bStarLabel", "aLabel",
                             "bLabel", "radiusValue"})
      (new QLabel(&widget))->setObjectName(QString::fromLatin1(name));
    for (const char* name : {"g1h", "g1k", "g2h", "g2k", "g3h", "g3k"})
      (new QLineEdit(&widget))->setObjectName(QString::fromLatin1(name));
    for (const char* name : {"findLattice", "deleteLattice", "quantifyPattern", "showLattice", "resetLattice", "g1",
                             "g2", "radius", "showAnnotations", "reset"}) {
      auto* b = new QPushButton(&widget);
      b->setObjectName(QString::fromLatin1(name));
      b->setCheckable(true);
    }
    auto* box = new QComboBox(&widget);
    box->setObjectName(QStringLiteral("symmetry"));
    for (int i = 1; i <= 22; ++i) box->addItem(QString::number(i));
  }
  int CurrentLatticeTool() const override { return tools ? tools->currentTool : 0; }
  void setCurrentTool(int t) override {
    if (tools) tools->setCurrentTool(t);
  }
  void notifyLatticeDefined() override {}
  void setCrispRadius() override {}
  QWidget* LatticeForm() override { return &widget; }
  QString text(const char* name) { return widget.findChild<QLabel*>(QString::fromLatin1(name))->text(); }
  void setIndices(std::initializer_list<int> values) {
    const char* names[6] = {"g1h", "g1k", "g2h", "g2k", "g3h", "g3k"};
    int i = 0;
    for (int v : values) widget.findChild<QLineEdit*>(QString::fromLatin1(names[i++]))->setText(QString::number(v));
  }
  bool entryEnabled(int entry) {
    auto* box = widget.findChild<QComboBox*>(QStringLiteral("symmetry"));
    return qobject_cast<QStandardItemModel*>(box->model())->item(entry - 1)->isEnabled();
  }

  QWidget widget;
  TLatticeTools* tools = nullptr;
};

class LatticeToolsTest : public LatticeGlobalsTest {
protected:
  // A two-spot view over a transform with its record's spots at the
  // centre + p1 and + p2 (transform pixels).
  std::unique_ptr<TLatticeTools> TwoSpots(LatticeWindowKind kind, TLatticeImageWidget& view, Form& form,
                                          TImage* transform, FPoint p1, FPoint p2) {
    view.SetImage(transform, false);
    view.window = &form;
    auto tools = std::make_unique<TLatticeTools>(kind, &form.widget, &view);
    form.tools = tools.get();
    tools->transform = transform;
    tools->reciprocalCalibration = transform->mCalibrationX;
    tools->reciprocalUnit = transform->mCalibrationUnit == 5 ? 4 : transform->mCalibrationUnit;
    view.crispRecord = new TCRISPRecord;
    const double c = transform->mWidth / 2.0;
    view.crispRecord->spot1Position = {c + p1.x, c + p1.y};
    view.crispRecord->spot2Position = {c + p2.x, c + p2.y};
    view.crispRecord->spot1Marked = view.crispRecord->spot2Marked = true;
    return tools;
  }
};

TEST_F(LatticeToolsTest, TwoSpotsSolveTheReciprocalVectors) {
  auto transform = SpotTransform(512, {{10, 0}, {0, 12}});
  struct Case {
    int h1, k1, h2, k2;
    FPoint p1, p2;
  };
  // (1, 1) and (1, 2): D = 1, a* = 2·p1 − p2, b* = p2 − p1.
  for (const Case& c : {Case{1, 0, 0, 1, {10, 0}, {0, 12}}, Case{1, 1, 1, 2, {10, 12}, {10, 24}}}) {
    SCOPED_TRACE(testing::Message() << c.h1 << c.k1 << c.h2 << c.k2);
    Form form;
    TFourierImageWidget view;
    auto tools = TwoSpots(LatticeWindowKind::FourierAnalysis, view, form, transform.get(), c.p1, c.p2);
    form.setIndices({c.h1, c.k1, c.h2, c.k2});
    CapturingMessageSink sink;
    tools->doRefineLattice();
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("|").toStdString();
    ASSERT_NE(view.lattice, nullptr);
    EXPECT_EQ(tools->lattice, view.lattice);
    EXPECT_NEAR(view.lattice->u.x, 10.0, 0.05);
    EXPECT_NEAR(view.lattice->u.y, 0.0, 0.05);
    EXPECT_NEAR(view.lattice->v.x, 0.0, 0.05);
    EXPECT_NEAR(view.lattice->v.y, 12.0, 0.05);
    EXPECT_TRUE(sink.log().contains("rms-deviation for lattice = "));
    EXPECT_FALSE(form.widget.findChild<QPushButton*>("findLattice")->isEnabled());
    EXPECT_TRUE(form.widget.findChild<QPushButton*>("quantifyPattern")->isEnabled());
    EXPECT_TRUE(view.drawLattice);
    EXPECT_EQ(gPeakForm, kFourierPeak);
  }
}

TEST_F(LatticeToolsTest, CoLinearAndZeroIndicesAreRefused) {
  auto transform = SpotTransform(128, {{10, 0}});
  for (auto [h2, k2] : {std::pair{2, 0}, {-1, 0}, {0, 0}}) {
    Form form;
    TFourierImageWidget view;
    auto tools = TwoSpots(LatticeWindowKind::FourierAnalysis, view, form, transform.get(), {10, 0}, {20, 0});
    form.setIndices({1, 0, h2, k2});
    CapturingMessageSink sink;
    tools->doRefineLattice();
    EXPECT_EQ(sink.messages(), QStringList{"Indices indicate co-linear vectors. Check the indices!"}) << h2 << k2;
    EXPECT_EQ(view.lattice, nullptr);
  }
  // A zero first pair as well, and no record at all.
  Form form;
  TFourierImageWidget view;
  auto tools = TwoSpots(LatticeWindowKind::FourierAnalysis, view, form, transform.get(), {10, 0}, {20, 0});
  form.setIndices({0, 0, 1, 0});
  CapturingMessageSink sink;
  tools->doRefineLattice();
  view.RemoveCRISPAnnotations();
  tools->doRefineLattice();
  EXPECT_EQ(sink.messages(), QStringList({"Indices indicate co-linear vectors. Check the indices!",
                                          "You haven't marked 2 independent diffraction spots yet"}));
}

TEST_F(LatticeToolsTest, TheApertureIsTheRadiusCircleOrHalfTheTransform) {
  auto transform = SpotTransform(512, {{50, 0}, {0, 50}});
  for (bool circle : {false, true}) {
    Form form;
    TFourierImageWidget view;
    auto tools = TwoSpots(LatticeWindowKind::FourierAnalysis, view, form, transform.get(), {50, 0}, {0, 50});
    view.crispRecord->spot1Indices = {1, 0};
    view.crispRecord->spot2Indices = {0, 1};
    if (circle) {
      auto* ring = new TAnnotationCircle(256, 256, 100, nullptr);
      view.AddObject(ring);
      view.crispRecord->radiusCircle = ring;
    }
    gDiffractionAperture = 7.0f;
    ASSERT_TRUE(tools->DefineCRISPLattice());
    EXPECT_EQ(gDiffractionAperture, circle ? 100.0f : 256.0f);
  }
}

TEST_F(LatticeToolsTest, TheFourierWindowShowsCalibratedValues) {
  auto transform = SpotTransform(512, {{50, 0}, {0, 50}}, 0.01f, 4);
  Form form;
  TFourierImageWidget view;
  auto tools = TwoSpots(LatticeWindowKind::FourierAnalysis, view, form, transform.get(), {50, 0}, {0, 50});
  form.setIndices({1, 0, 0, 1});
  tools->doRefineLattice();
  ASSERT_NE(view.lattice, nullptr);
  EXPECT_EQ(form.text("aStar"), "0.5000");
  EXPECT_EQ(form.text("bStar"), "0.5000");
  EXPECT_EQ(form.text("a"), "2.0000");
  EXPECT_EQ(form.text("b"), "2.0000");
  EXPECT_EQ(form.text("gammaStar"), "90.000");
  EXPECT_EQ(form.text("gamma"), "90.000");
  EXPECT_EQ(form.text("aStarLabel"), "1/A");
  EXPECT_EQ(form.text("aLabel"), "A");
  // The found peaks are shown once, in the view's display list.
  ASSERT_NE(view.GetDisplayList(), nullptr);
  EXPECT_NE(view.GetDisplayList()->GetObjectOfType(FourCharCode("pkLs"), 0), nullptr);
  EXPECT_EQ(view.GetDisplayList()->GetObjectOfType(FourCharCode("pkLs"), 1), nullptr);

  tools->doDeleteLattice();
  EXPECT_EQ(view.lattice, nullptr);
  EXPECT_EQ(form.text("aStar"), "-");
  EXPECT_TRUE(form.widget.findChild<QPushButton*>("findLattice")->isEnabled());
  EXPECT_FALSE(form.widget.findChild<QPushButton*>("quantifyPattern")->isEnabled());
}

TEST_F(LatticeToolsTest, DefiningTwiceLeavesOneLattice) {
  auto transform = SpotTransform(512, {{50, 0}, {0, 50}});
  Form form;
  TFourierImageWidget view;
  auto tools = TwoSpots(LatticeWindowKind::FourierAnalysis, view, form, transform.get(), {50, 0}, {0, 50});
  view.crispRecord->spot1Indices = {1, 0};
  view.crispRecord->spot2Indices = {0, 1};
  ASSERT_TRUE(tools->DefineCRISPLattice());
  const TLattice* first = view.lattice;
  view.crispRecord->spot1Position = {206.0, 256.0};
  view.crispRecord->spot1Indices = {-1, 0};
  ASSERT_TRUE(tools->DefineCRISPLattice());
  EXPECT_NE(view.lattice, first);
  EXPECT_EQ(tools->lattice, view.lattice);
  EXPECT_NEAR(view.lattice->u.x, 50.0, 0.05);  // the view deleted the first (AddressSanitizer watches)
}

// Three spots on a 256-pixel pattern: (1, 0), (0, 1) and (1, 1) about the
// centre, a* of length la along x and b* of length lb at the angle.
void MarkThreeSpots(TLatticeImageWidget& view, double la, double lb, double angle) {
  const double c = 128.0, r = angle * M_PI / 180.0;
  const double bx = lb * std::cos(r), by = lb * std::sin(r);
  view.eddRecord = new TEDDRecord;
  view.eddRecord->spot1Position = {c + la, c};
  view.eddRecord->spot1Indices = {1, 0};
  view.eddRecord->spot2Position = {c + bx, c + by};
  view.eddRecord->spot2Indices = {0, 1};
  view.eddRecord->spot3Position = {c + la + bx, c + by};
  view.eddRecord->spot3Indices = {1, 1};
  view.eddRecord->spot1Marked = view.eddRecord->spot2Marked = view.eddRecord->spot3Marked = true;
}

TEST_F(LatticeToolsTest, ThreeSpotsRefuseObtuseAnglesAndOfferTheFittingGroups) {
  TImage pattern(256, 256, nullptr, 90.0f, FloatData);
  struct Case {
    double la, lb, angle;
    bool accepted;
    std::vector<int> enabled, disabled;
  };
  std::vector<int> square, rest, hexagonal, oblique;
  for (int i = 2; i <= 17; ++i) square.push_back(i);
  for (int i = 18; i <= 22; ++i) hexagonal.push_back(i);
  for (int i = 3; i <= 17; ++i) oblique.push_back(i);
  std::vector<int> withHexagonal = {2, 18, 19, 20, 21, 22};
  for (const Case& c : {Case{20, 20, 120, false, {}, {}}, Case{20, 20, 92, true, square, hexagonal},
                        Case{20, 20.5, 89, true, square, hexagonal}, Case{20, 20, 61, true, withHexagonal, oblique}}) {
    SCOPED_TRACE(testing::Message() << c.angle << " degrees");
    Form form;
    TDiffractionImageWidget view;
    view.SetImage(&pattern, false);
    view.window = &form;
    TLatticeTools tools(LatticeWindowKind::Quantification, &form.widget, &view);
    tools.transform = &pattern;
    MarkThreeSpots(view, c.la, c.lb, c.angle);
    CapturingMessageSink sink;
    EXPECT_EQ(tools.DefineEDDLattice(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(sink.messages(), QStringList{"Please use a reciprocal lattice with an angle <= 90 degrees"});
      EXPECT_EQ(view.lattice, nullptr);
      continue;
    }
    ASSERT_NE(view.lattice, nullptr);
    EXPECT_FLOAT_EQ(gDiffractionAperture, 0.9f * 128.0f);
    for (int e : c.enabled) EXPECT_TRUE(form.entryEnabled(e)) << e;
    for (int e : c.disabled) EXPECT_FALSE(form.entryEnabled(e)) << e;
  }
}

TEST_F(LatticeToolsTest, ChoosingAToolChecksItsButtonAndAgainReleasesIt) {
  auto transform = SpotTransform(128, {{10, 0}});
  Form form;
  TFourierImageWidget view;
  auto tools = TwoSpots(LatticeWindowKind::FourierAnalysis, view, form, transform.get(), {10, 0}, {0, 10});
  auto* g1 = form.widget.findChild<QPushButton*>("g1");
  auto* g2 = form.widget.findChild<QPushButton*>("g2");
  // A press toggles the button, then chooses its tool.
  auto press = [&](QPushButton* button, int tool) {
    button->toggle();
    tools->setCurrentTool(tool);
  };
  press(g1, 1);
  EXPECT_TRUE(g1->isChecked());
  press(g2, 2);
  EXPECT_FALSE(g1->isChecked());
  EXPECT_TRUE(g2->isChecked());
  EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
  press(g2, 2); // the user's second press on G2
  EXPECT_EQ(tools->currentTool, 0);
  EXPECT_FALSE(g2->isChecked());
  EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);

  // The window moving on to a tool by itself checks its button; the user's
  // press on it then arms it, and a second press releases it.
  for (auto [button, tool] : {std::pair{g1, 1}, std::pair{g2, 2}}) {
    SCOPED_TRACE(tool);
    tools->setCurrentTool(tool);
    EXPECT_TRUE(button->isChecked());
    press(button, tool);
    EXPECT_EQ(tools->currentTool, tool);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
    press(button, tool);
    EXPECT_EQ(tools->currentTool, 0);
    EXPECT_FALSE(button->isChecked());
  }
}

} // namespace lattice_tools_test
