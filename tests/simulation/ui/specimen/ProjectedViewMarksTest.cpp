// The scan marks of the crystal view: drawing a rectangle, a line and a
// point with the palette's tools stores them in fractions of the projected
// cell (also of an oblique cell) and tells the listeners once per drag; the
// pointer drags a mark; the preset marks replace each other; the atom tools,
// the zoom, and silicon seen along [110].

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/specimen/CCrystalWidget.h"
#include "tests/simulation/ui/specimen/SpecimenViewTestSupport.h"

namespace {

class MarkTools : public TCurrentToolHolder {
public:
  MarkTools() : previous(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~MarkTools() override { SetCurrentToolHolder(previous); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool = kPointerTool;

private:
  TCurrentToolHolder* previous;
};

class MarkMessages : public TListener {
public:
  std::vector<unsigned long long> ids;
  bool ListenToMessage(TMessage& message) override {
    ids.push_back(message.id);
    return true;
  }
};

void Drag(QWidget& widget, QPointF from, QPointF to) {
  QMouseEvent press(QEvent::MouseButtonPress, from, widget.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  const QPointF mid = (from + to) / 2.0;
  QMouseEvent move1(QEvent::MouseMove, mid, widget.mapToGlobal(mid), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move1);
  QMouseEvent move2(QEvent::MouseMove, to, widget.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move2);
  QMouseEvent release(QEvent::MouseButtonRelease, to, widget.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
}

struct MarkCase {
  const char* name;
  double gamma;  // degrees
};

class ProjectedViewMarks : public ::testing::TestWithParam<MarkCase> {};

}  // namespace

TEST_P(ProjectedViewMarks, DrawnMarksAreStoredInCellFractionsAndToldOnce) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(PlainCrystal(5.4, 5.4, 3.0, GetParam().gamma, {{"Si", 0.1, 0.2, 0.3}}));
  CCrystal view(s.specimen.get(), nullptr);
  CCrystalWidget widget;
  widget.resize(320, 320);
  widget.setCrystal(&view);
  TVector zone{0, 0, 1, 0};
  widget.setZone(zone);
  ASSERT_GT(view.mScale * 5.4, 100.0);  // the cell spans more than 100 pixels
  MarkMessages messages;
  widget.AddListener(&messages);
  MarkTools tools;

  // Pixels round the press points: a fraction is good to about a pixel.
  const double tolerance = 1.5 / (view.mScale * 5.4);
  auto expectAt = [&](CellFraction got, double u, double v) {
    EXPECT_NEAR(got.u, u, tolerance);
    EXPECT_NEAR(got.v, v, tolerance);
  };
  // Cell fractions and drawing-area points map onto each other.
  const CellFraction back = widget.fractionAt(widget.areaPointOf({0.3, 0.8}));
  EXPECT_NEAR(back.u, 0.3, 1e-9);
  EXPECT_NEAR(back.v, 0.8, 1e-9);

  tools.tool = kRectSelectionTool;
  Drag(widget, widget.areaPointOf({0.7, 0.8}), widget.areaPointOf({0.2, 0.3}));
  ASSERT_TRUE(widget.hasSelectionRect());
  expectAt(widget.selectionRectLow(), 0.2, 0.3);
  expectAt(widget.selectionRectHigh(), 0.7, 0.8);

  tools.tool = kLineTool;
  Drag(widget, widget.areaPointOf({0.1, 0.5}), widget.areaPointOf({0.9, 0.25}));
  EXPECT_FALSE(widget.hasSelectionRect());
  ASSERT_TRUE(widget.hasSelectionLine());
  expectAt(widget.selectionLineStart(), 0.1, 0.5);
  expectAt(widget.selectionLineEnd(), 0.9, 0.25);

  tools.tool = kStemInputTool;
  Drag(widget, widget.areaPointOf({0.4, 0.4}), widget.areaPointOf({0.25, 0.75}));
  EXPECT_FALSE(widget.hasSelectionLine());
  ASSERT_TRUE(widget.hasSelectionPoint());
  expectAt(widget.selectionPoint(), 0.25, 0.75);

  // An area is followed by 'RfAc', on which a refinement marks its atoms.
  EXPECT_EQ(messages.ids, (std::vector<unsigned long long>{MessageId("CSel"), MessageId("SRct"), MessageId("RfAc"), MessageId("SLin"),
                                                           MessageId("SPnt")}));

  // The pointer drags the point by the fractions the mouse moved.
  tools.tool = kPointerTool;
  Drag(widget, widget.areaPointOf({0.5, 0.5}), widget.areaPointOf({0.6, 0.4}));
  expectAt(widget.selectionPoint(), 0.35, 0.65);
  EXPECT_EQ(messages.ids.back(), MessageId("SPnt"));

  // A view that only shows the cell: the mark tools draw nothing and tell
  // nobody; the mark it has stays.
  widget.marksAllowed = false;
  const size_t told = messages.ids.size();
  tools.tool = kRectSelectionTool;
  Drag(widget, widget.areaPointOf({0.7, 0.8}), widget.areaPointOf({0.2, 0.3}));
  EXPECT_FALSE(widget.hasSelectionRect());
  EXPECT_TRUE(widget.hasSelectionPoint());
  EXPECT_EQ(messages.ids.size(), told);
}

INSTANTIATE_TEST_SUITE_P(Cells, ProjectedViewMarks,
                         ::testing::Values(MarkCase{"Rectangular", 90.0}, MarkCase{"Hexagonal", 120.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectedViewPresetMarks, EachPresetReplacesTheOtherMarks) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(Silicon());
  CCrystalWidget widget;
  widget.setSelectionPoint();
  widget.setSelectionRect();
  EXPECT_FALSE(widget.hasSelectionPoint());
  ASSERT_TRUE(widget.hasSelectionRect());
  EXPECT_EQ(widget.selectionRectLow().u, 0.0);
  EXPECT_EQ(widget.selectionRectLow().v, 0.0);
  EXPECT_EQ(widget.selectionRectHigh().u, 1.0);
  EXPECT_EQ(widget.selectionRectHigh().v, 1.0);
  widget.setSelectionLine();
  EXPECT_FALSE(widget.hasSelectionRect());
  EXPECT_EQ(widget.selectionLineStart().v, 0.5);
  EXPECT_EQ(widget.selectionLineEnd().u, 1.0);
  widget.setSelectionPoint();
  EXPECT_FALSE(widget.hasSelectionLine());
  EXPECT_EQ(widget.selectionPoint().u, 0.5);
  widget.selectCrystal();
  EXPECT_TRUE(widget.hasSelectionRect());
  EXPECT_FALSE(widget.hasSelectionPoint());
}

namespace {

void Click(QWidget& widget, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
}

// Two Si atoms in a cell seen along c, in a widget with a refinement.
struct RefinedView {
  SpecimenCase s = MakeSpecimen(PlainCrystal(5.4, 5.4, 3.0, 90.0, {{"Si", 0.25, 0.25, 0.5}, {"Si", 0.7, 0.6, 0.5}}));
  TStructureRefinement refinement;
  std::unique_ptr<CCrystal> view;
  CCrystalWidget widget;
  MarkTools tools;
  RefinedView() {
    EnsureCrystalResources();
    view = std::make_unique<CCrystal>(s.specimen.get(), &refinement);
    widget.resize(320, 320);
    widget.setCrystal(view.get());
    TVector zone{0, 0, 1, 0};
    widget.setZone(zone);
    view->SetActiveElements();
  }
  int chosen() const {
    int n = 0;
    for (int u = 0; u < view->mNumUnitCellAtoms; ++u) n += view->mUnitCellAtoms[u].refinementGroup >= 0;
    return n;
  }
};

int gQuestions = 0;
bool gAnswer = false;

}  // namespace

TEST(ProjectedViewAtomTools, TheAddAtomToolAsksOnceBeforeStartingANewList) {
  RefinedView v;
  const auto question = std::exchange(CCrystalWidget::sQuestion, [](const QString& text) {
    ++gQuestions;
    EXPECT_TRUE(text.startsWith(QStringLiteral("This will delete the defined list")));
    return gAnswer;
  });
  gQuestions = 0;
  // A list from before: one group of one atom.
  RefinementGroup g;
  g.numInGroup = 1, g.atomIndex = {0}, g.refinementFlag = {7};
  v.refinement.mRefinementList.groups = {g};
  v.refinement.mRefinementList.numGroups = 1;
  v.tools.tool = kAddAtomTool;
  const QPoint atom = AreaPoint(*v.view, 0.7, 0.6, 0.5);

  gAnswer = false;
  Click(v.widget, atom);
  EXPECT_EQ(gQuestions, 1);
  EXPECT_EQ(v.refinement.mRefinementList.numGroups, 1) << "Cancel changes nothing";
  EXPECT_EQ(v.chosen(), 0);

  gAnswer = true;
  Click(v.widget, atom);
  EXPECT_EQ(gQuestions, 2);
  EXPECT_EQ(v.refinement.mRefinementList.numGroups, 0) << "OK empties the list";
  EXPECT_EQ(v.chosen(), 1);

  Click(v.widget, AreaPoint(*v.view, 0.25, 0.25, 0.5));
  EXPECT_EQ(gQuestions, 2) << "no list any more: no question";
  EXPECT_EQ(v.chosen(), 2);
  CCrystalWidget::sQuestion = question;
}

TEST(ProjectedViewAtomTools, AnAreaIsToldThenMarksAtomsAndAPointSnapsToAnAtom) {
  RefinedView v;
  MarkMessages messages;
  v.widget.AddListener(&messages);
  v.tools.tool = kRectSelectionTool;
  Drag(v.widget, QPointF(AreaPoint(*v.view, 0.1, 0.1, 0.5)), QPointF(AreaPoint(*v.view, 0.4, 0.4, 0.5)));
  EXPECT_EQ(messages.ids, (std::vector<unsigned long long>{MessageId("CSel"), MessageId("SRct"), MessageId("RfAc")}));

  messages.ids.clear();
  v.tools.tool = kStemInputTool;  // the point mark
  const QPoint atom = AreaPoint(*v.view, 0.7, 0.6, 0.5);
  Drag(v.widget, QPointF(atom + QPoint(20, 0)), QPointF(atom + QPoint(3, -2)));
  ASSERT_EQ(messages.ids.size(), 1u);
  EXPECT_EQ(messages.ids[0], FourCharCode("SPnt"));
  EXPECT_NEAR(v.widget.selectionPoint().u, 0.7, 0.01) << "on the atom's centre";
  EXPECT_NEAR(v.widget.selectionPoint().v, 0.6, 0.01);

  // Released away from every atom the point stays where it was let go.
  const QPoint empty = AreaPoint(*v.view, 0.5, 0.9, 0.5);
  Drag(v.widget, QPointF(empty), QPointF(empty));
  EXPECT_NEAR(v.widget.selectionPoint().u, 0.5, 0.01);
  EXPECT_NEAR(v.widget.selectionPoint().v, 0.9, 0.01);
  v.widget.RemoveListener(&messages);
}

TEST_P(ProjectedViewMarks, ReleasedMarksEndWithinTheCell) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(PlainCrystal(5.4, 5.4, 3.0, GetParam().gamma, {{"Si", 0.1, 0.2, 0.3}}));
  CCrystal view(s.specimen.get(), nullptr);
  CCrystalWidget widget;
  widget.resize(400, 400);
  widget.setCrystal(&view);
  TVector zone{0, 0, 1, 0};
  widget.setZone(zone);
  view.ChangeMagnification(0.6f);
  MarkTools tools;

  // An area dragged past the cell ends on its edges (a parallelogram for
  // an oblique cell: the left limit leans with the a-b angle).
  tools.tool = kRectSelectionTool;
  Drag(widget, widget.areaPointOf({0.3, 0.4}), widget.areaPointOf({1.4, -0.3}));
  ASSERT_TRUE(widget.hasSelectionRect());
  EXPECT_DOUBLE_EQ(widget.selectionRectHigh().u, 1.0);
  EXPECT_DOUBLE_EQ(widget.selectionRectLow().v, 0.0);
  EXPECT_NEAR(widget.selectionRectLow().u, 0.3, 0.02);
  const QPointF corner = widget.areaPointOf(widget.selectionRectLow());
  const QPointF above = widget.areaPointOf({widget.selectionRectLow().u, widget.selectionRectHigh().v});
  if (GetParam().gamma == 90.0) {
    EXPECT_NEAR(corner.x(), above.x(), 1e-6) << "an upright rectangle";
  } else {
    // For γ = 120° the side leans by tan 30° per pixel.
    EXPECT_NEAR(std::fabs(corner.x() - above.x()) / std::fabs(corner.y() - above.y()), std::tan(M_PI / 6), 1e-3);
  }

  // A line from outside to outside ends on the left and right edges; one
  // that starts inside keeps its start.
  tools.tool = kLineTool;
  Drag(widget, widget.areaPointOf({-0.5, 0.5}), widget.areaPointOf({1.5, 0.3}));
  ASSERT_TRUE(widget.hasSelectionLine());
  EXPECT_NEAR(widget.selectionLineStart().u, 0.0, 1e-9);
  EXPECT_NEAR(widget.selectionLineEnd().u, 1.0, 1e-9);
  EXPECT_NEAR(widget.selectionLineStart().v, 0.45, 0.02);
  Drag(widget, widget.areaPointOf({0.4, 0.5}), widget.areaPointOf({1.5, 0.5}));
  EXPECT_NEAR(widget.selectionLineStart().u, 0.4, 0.02);
  EXPECT_NEAR(widget.selectionLineEnd().u, 1.0, 1e-9);

  // A point let go outside sits on the nearest place of the cell.
  tools.tool = kStemInputTool;
  Drag(widget, widget.areaPointOf({1.3, 0.5}), widget.areaPointOf({1.3, 0.5}));
  EXPECT_DOUBLE_EQ(widget.selectionPoint().u, 1.0);
  EXPECT_NEAR(widget.selectionPoint().v, 0.5, 0.02);
}

TEST(ProjectedViewZoom, ClicksMagnifyByTheirStepAndTheWheelIgnoresTinySteps) {
  RefinedView v;
  v.tools.tool = kZoomTool;
  struct Case {
    Qt::KeyboardModifiers modifiers;
    double factor;
  };
  for (const Case c : {Case{Qt::NoModifier, 1.1}, Case{Qt::ShiftModifier, 2.0}, Case{Qt::AltModifier, 1.0}}) {
    const double before = v.view->mMagnification;
    const QPointF at(160, 160);
    QMouseEvent press(QEvent::MouseButtonPress, at, v.widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, c.modifiers);
    QApplication::sendEvent(&v.widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, v.widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, c.modifiers);
    QApplication::sendEvent(&v.widget, &release);
    EXPECT_NEAR(v.view->mMagnification / before, c.factor, 1e-5) << int(c.modifiers);
  }
  v.widget.mZoomEnabled = true;
  struct Step {
    int delta;
    bool accepted;
    double factor;
  };
  // 1.2^(10/240) differs from 1 by less than 1 %.
  for (const Step st : {Step{10, false, 1.0}, Step{240, true, 1.2}}) {
    const double before = v.view->mMagnification;
    QWheelEvent wheel(QPointF(160, 160), QPointF(160, 160), QPoint(), QPoint(0, st.delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    wheel.setAccepted(false);
    QApplication::sendEvent(&v.widget, &wheel);
    EXPECT_EQ(wheel.isAccepted(), st.accepted) << st.delta;
    EXPECT_NEAR(v.view->mMagnification / before, st.factor, 1e-5) << st.delta;
  }
}

// Silicon seen along [110]: the specimen's cell has its dumbbells (1.36 Å
// apart) in the plane of the screen.
TEST(ProjectedViewSilicon110, AnAreaIsAnnouncedFittedAndAPointSnapsToTheNearerAtomOfADumbbell) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(Silicon(), TVector{1, 1, 0, 0});
  CCrystal view(s.specimen.get(), nullptr);
  CCrystalWidget widget;
  widget.resize(400, 400);
  widget.setCrystal(&view);
  TVector zone{0, 0, 1, 0};
  widget.setZone(zone);
  view.ChangeMagnification(0.6f);
  MarkMessages messages;
  widget.AddListener(&messages);
  MarkTools tools;

  tools.tool = kRectSelectionTool;
  Drag(widget, widget.areaPointOf({0.4, 0.3}), widget.areaPointOf({1.3, 1.2}));
  EXPECT_EQ(messages.ids, (std::vector<unsigned long long>{MessageId("CSel"), MessageId("SRct"), MessageId("RfAc")}));
  ASSERT_TRUE(widget.hasSelectionRect());
  EXPECT_DOUBLE_EQ(widget.selectionRectHigh().u, 1.0);
  EXPECT_DOUBLE_EQ(widget.selectionRectHigh().v, 1.0);
  EXPECT_EQ(tools.tool, kPointerTool) << "a finished area hands back the pointer";

  // The two atoms of a dumbbell, on screen.
  ASSERT_GE(view.mNumUnitCellAtoms, 2);
  std::vector<QPointF> atoms;
  for (int u = 0; u < view.mNumUnitCellAtoms; ++u) {
    const TAtom& a = view.mUnitCellAtoms[u];
    atoms.push_back(QPointF(AreaPoint(view, a.x, a.y, a.z)));
  }
  // The first atom's partner: the nearest other atom.
  const QPointF first = atoms[0];
  QPointF partner;
  double apart = 1e300;
  for (size_t i = 1; i < atoms.size(); ++i) {
    const double d = std::hypot(atoms[i].x() - first.x(), atoms[i].y() - first.y());
    if (d > 0.5 && d < apart) apart = d, partner = atoms[i];
  }
  ASSERT_GT(std::hypot(partner.x() - first.x(), partner.y() - first.y()), 12.0) << "the dumbbell is resolved";

  messages.ids.clear();
  tools.tool = kStemInputTool;
  const QPointF release = first + (partner - first) * 0.2;
  Drag(widget, release, release);
  EXPECT_EQ(messages.ids, (std::vector<unsigned long long>{MessageId("SPnt")}));
  const QPointF snapped = widget.areaPointOf(widget.selectionPoint());
  EXPECT_NEAR(snapped.x(), first.x(), 1.5);
  EXPECT_NEAR(snapped.y(), first.y(), 1.5);
  widget.RemoveListener(&messages);
}
