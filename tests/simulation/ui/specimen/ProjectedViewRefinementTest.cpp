// The choice of atoms to refine on a projected view and its refinement
// lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simulation/ui/specimen/RefinementCrystalView.h"
#include "tests/simulation/ui/specimen/SpecimenViewTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// Eight Fe atoms on a line along a in a 16 A cell (no atom on a face, so
// each unit-cell atom has one view atom), all elements active.
struct RowView {
  SpecimenCase s;
  TStructureRefinement refinement;
  std::unique_ptr<CCrystal> view;
  explicit RowView(std::vector<BasisSite> sites = {}) {
    if (sites.empty())
      for (int i = 0; i < 8; ++i) sites.push_back({"Fe", 0.05 + 0.1 * i, 0.5, 0.5});
    s = MakeSpecimen(PlainCrystal(16, 16, 16, 90, sites));
    TDrawingArea* none = nullptr;
    TRect rect(0, 0, 512, 512);
    view = std::make_unique<CCrystal>(none, rect, s.specimen.get(), &refinement);
    view->SetActiveElements();
  }
  QPoint at(double x, double y = 0.5) { return AreaPoint(*view, x, y, 0.5); }
  // The unit-cell atom at fractional x.
  int unitCellAtomAt(double x) {
    for (int u = 0; u < view->mNumUnitCellAtoms; ++u)
      if (std::fabs(view->mUnitCellAtoms[u].x - x) < 1e-6) return u;
    return -1;
  }
};

}  // namespace

TEST(ProjectedViewRefinement, SinglesAndAGroupGiveOneGroupEach) {
  EnsureCrystalResources();
  RowView row;
  CCrystal& view = *row.view;
  for (double x : {0.05, 0.15, 0.25}) view.AddAtomToBeRefined(row.at(x));
  const QPoint from = row.at(0.35) - QPoint(3, 3), to = row.at(0.65) + QPoint(3, 3);
  TRect rect(from.x(), to.y() < from.y() ? to.y() : from.y(), to.x(), to.y() < from.y() ? from.y() : to.y());
  view.AddGroupedAtomsToBeRefined(rect);
  EXPECT_EQ(view.mNextGroup, 2);
  RefinementList list;
  view.CreateRefinementList(&list);
  ASSERT_EQ(list.numGroups, 4);
  for (int g = 0; g < 3; ++g) {
    ASSERT_EQ(list.groups[size_t(g)].numInGroup, 1);
    EXPECT_EQ(list.groups[size_t(g)].refinementFlag[0], 7);
  }
  // The singles in the view order of their atoms (all at one depth here:
  // the order they were made in), then the group of four.
  EXPECT_EQ(list.groups[0].atomIndex[0], row.unitCellAtomAt(0.05));
  EXPECT_EQ(list.groups[2].atomIndex[0], row.unitCellAtomAt(0.25));
  EXPECT_EQ(list.groups[3].numInGroup, 4);
  EXPECT_EQ(list.groups[3].atomIndex,
            (std::vector<int32_t>{row.unitCellAtomAt(0.35), row.unitCellAtomAt(0.45), row.unitCellAtomAt(0.55),
                                  row.unitCellAtomAt(0.65)}));

  // Back from the list: singles alone (group 0), the group numbered 1.
  view.DeselectAllAtomsToBeRefined();
  EXPECT_EQ(row.refinement.mRefinementList.numGroups, 0);
  view.UseRefinementList(&list);
  EXPECT_EQ(view.mUnitCellAtoms[row.unitCellAtomAt(0.15)].refinementGroup, 0);
  EXPECT_EQ(view.mUnitCellAtoms[row.unitCellAtomAt(0.45)].refinementGroup, 1);
  EXPECT_EQ(view.mNextGroup, 2);
}

TEST(ProjectedViewRefinement, ListGroupSizesComeBackAsChoices) {
  EnsureCrystalResources();
  RowView row;
  RefinementList list;
  const std::vector<std::vector<int>> groups = {{0, 1}, {2}, {}, {3, 4, 5}};
  list.numGroups = int(groups.size());
  for (const auto& members : groups) {
    RefinementGroup g;
    g.numInGroup = int(members.size());
    g.atomIndex.assign(members.begin(), members.end());
    g.refinementFlag.assign(members.size(), 3);
    list.groups.push_back(g);
  }
  row.view->UseRefinementList(&list);
  EXPECT_EQ(row.view->mNextGroup, 4);
  const int expected[6] = {1, 1, 0, 3, 3, 3};  // the empty group took number 2
  for (int u = 0; u < 6; ++u) {
    EXPECT_EQ(row.view->mUnitCellAtoms[u].refinementGroup, expected[u]) << u;
    EXPECT_EQ(row.view->mUnitCellAtoms[u].drawingState, kDrawPicked);
    EXPECT_EQ(row.view->mUnitCellAtoms[u].refinementFlags, 3);
  }
  // The headless forms give the same list back.
  RefinementList again;
  row.view->CreateNonGUIRefinementList(&again);
  ASSERT_EQ(again.numGroups, 3 + 1);  // the single, then user groups 1..3 (2 empty)
  EXPECT_EQ(again.groups[0].atomIndex, std::vector<int32_t>{2});
  EXPECT_EQ(again.groups[1].atomIndex, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(again.groups[2].numInGroup, 0);
  EXPECT_EQ(again.groups[3].atomIndex, (std::vector<int32_t>{3, 4, 5}));
}

TEST(ProjectedViewRefinement, CloseAtomsJoinTheGroupOfAnAtomChosenAlone) {
  EnsureCrystalResources();
  // Atoms at 0, 0.4, 0.6 and 2 A from the first along a (16 A cell).
  RowView row({{"Fe", 0.3, 0.5, 0.5}, {"Fe", 0.3 + 0.4 / 16, 0.5, 0.5}, {"Fe", 0.3 + 0.6 / 16, 0.5, 0.5},
               {"Fe", 0.3 + 2.0 / 16, 0.5, 0.5}});
  row.refinement.mRelaxationParams.groupCloseAtoms = true;
  row.refinement.mRelaxationParams.groupAtomsWithin = 0.5f;
  CCrystal& view = *row.view;
  view.mAtomSize = 0.05f;  // balls that do not overlap
  view.UpdateViewAtoms();
  // A chosen atom pulls the atoms after it in the view order: choose the
  // earlier of the close pair.
  const int a = row.unitCellAtomAt(0.3), b = row.unitCellAtomAt(0.3 + 0.4 / 16);
  int first = -1;
  for (int i : view.mDrawOrder)
    if (first < 0 && (view.mViewAtoms[i].atomIndex == a || view.mViewAtoms[i].atomIndex == b))
      first = view.mViewAtoms[i].atomIndex;
  const TAtom& chosen = view.mUnitCellAtoms[first];
  view.AddAtomToBeRefined(row.at(0.3 + 2.0 / 16));
  view.AddAtomToBeRefined(AreaPoint(view, chosen.x, chosen.y, chosen.z));
  RefinementList list;
  view.CreateRefinementList(&list);
  int total = 0;
  for (const RefinementGroup& g : list.groups) total += g.numInGroup;
  EXPECT_EQ(total, 3);
  bool pairFound = false;
  for (const RefinementGroup& g : list.groups)
    pairFound = pairFound || g.atomIndex == std::vector<int32_t>{std::min(a, b), std::max(a, b)};
  EXPECT_TRUE(pairFound);
}

TEST(ProjectedViewRefinement, TagsTakingOutAndRefusals) {
  EnsureCrystalResources();
  RowView row;
  CCrystal& view = *row.view;
  const char* labels[4] = {"7", "12", "Fe", "3a"};
  for (int i = 0; i < 4; ++i) std::strcpy(view.mAtoms[i].tag, labels[i]);
  EXPECT_TRUE(view.hasTagGroups());
  EXPECT_EQ(view.mMinTag, 7);
  EXPECT_EQ(gTagID, 7);
  EXPECT_FALSE(view.hasTagGroup(3));
  EXPECT_TRUE(view.hasTagGroup(12));

  // An atom taken out stays out of the list.
  view.AddAtomToBeRefined(row.at(0.05));
  view.RemoveAtomToBeRefined(row.at(0.05));
  view.AddAtomToBeRefined(row.at(0.15));
  RefinementList list;
  view.CreateRefinementList(&list);
  ASSERT_EQ(list.numGroups, 1);
  EXPECT_EQ(list.groups[0].atomIndex[0], row.unitCellAtomAt(0.15));
  EXPECT_EQ(view.mUnitCellAtoms[row.unitCellAtomAt(0.05)].drawingState, kDrawMarked);

  CapturingMessageSink sink;
  // An element that is not active.
  row.refinement.mActiveElementNumber = {8};
  row.refinement.mNumActiveElements = 1;
  view.AddAtomToBeRefined(row.at(0.25));
  // Group numbers stop below the numbers of atoms chosen alone.
  row.refinement.mActiveElementNumber = {26};
  view.mNextGroup = 99;
  TRect all(0, 0, 512, 512);
  view.AddGroupedAtomsToBeRefined(all);
  EXPECT_EQ(view.mNextGroup, 100);
  view.AddGroupedAtomsToBeRefined(all);
  EXPECT_EQ(view.mNextGroup, 100);
  // An atom chosen alone that no view atom stands for is left out and named.
  view.DeselectAllAtomsToBeRefined();
  view.mUnitCellAtoms[3].drawingState = kDrawPicked;
  view.mUnitCellAtoms[3].refinementGroup = 0;
  for (int i = 0; i < view.mNumViewAtoms; ++i)
    if (view.mViewAtoms[i].atomIndex == 3) view.mViewAtoms[i].atomIndex = 2;
  view.CreateRefinementList(&list);
  EXPECT_EQ(list.numGroups, 0);
  const QStringList messages = sink.messages();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[0], "Atom type is not an active element");
  EXPECT_TRUE(messages[1].contains("99 groups"));
  EXPECT_TRUE(sink.log().contains("Atom 3 (Fe") && sink.log().contains("left out")) << sink.log().toStdString();

  CCrystal alone(row.s.specimen.get(), nullptr);
  CapturingMessageSink refusals;
  alone.AddAtomToBeRefined(QPoint(1, 1));
  alone.DeselectAllAtomsToBeRefined();
  alone.CreateRefinementList(&list);
  EXPECT_EQ(refusals.messages(), (QStringList{"The StrucureRefinement Instance not Set",
                                              "The StructureRefinement Instance not Set",
                                              "The StructureRefinement Instance not Set"}));
}

namespace {

// A refinement record given its crystal view by the installed hooks: Fe at
// (0.25, 0.25), (0.75, 0.25) and (0.25, 0.75), O at (0.25, 0.375); only Fe
// active.
struct AreaChoiceView {
  SpecimenCase s;
  TStructureRefinement refinement;
  AreaChoiceView() {
    InstallRefinementCrystalView();
    s = MakeSpecimen(PlainCrystal(
        8, 8, 8, 90, {{"Fe", 0.25, 0.25, 0.5}, {"Fe", 0.75, 0.25, 0.5}, {"O", 0.25, 0.375, 0.5}, {"Fe", 0.25, 0.75, 0.5}}));
    refinement.MakeCrystalView(s.specimen.get());
    refinement.mNumActiveElements = 1;
    refinement.mActiveElementNumber = {26};
    refinement.mRefinementFlags = kRefineX | kRefineDebyeWaller;
  }
  CCrystal& view() { return *refinement.mCrystalView; }
  int atomAt(double x, double y) {
    for (int u = 0; u < view().mNumUnitCellAtoms; ++u)
      if (std::fabs(view().mUnitCellAtoms[u].x - x) < 1e-6 && std::fabs(view().mUnitCellAtoms[u].y - y) < 1e-6)
        return u;
    return -1;
  }
};

}  // namespace

TEST(ProjectedViewRefinement, RecordAreasMarkActiveAtomsAndTheListFollowsTheMarks) {
  EnsureCrystalResources();
  CapturingMessageSink sink;
  AreaChoiceView c;
  ASSERT_TRUE(c.refinement.mCrystalView);
  EXPECT_EQ(c.refinement.setRefinementList(), 0);
  EXPECT_EQ(c.refinement.mRefinementList.numGroups, 0);

  // The bounds belong to the area; the O inside it is not active.
  c.refinement.setRefinementArea(0.0f, 0.0f, 0.25f, 0.5f);
  EXPECT_FALSE(c.refinement.mRefineAllAtoms);
  EXPECT_EQ(c.refinement.mRefinementList.numGroups, 0) << "marking does not rebuild the list";
  // A disjoint second area adds its atom to the first.
  c.refinement.addRefinementArea(0.1f, 0.6f, 0.4f, 0.9f);
  ASSERT_EQ(c.refinement.setRefinementList(), 2);
  const RefinementList& list = c.refinement.mRefinementList;
  std::vector<int32_t> atoms;
  for (const RefinementGroup& g : list.groups) {
    ASSERT_EQ(g.numInGroup, 1);
    EXPECT_EQ(g.refinementFlag, std::vector<uint8_t>{kRefineX | kRefineDebyeWaller});
    atoms.push_back(g.atomIndex[0]);
  }
  std::vector<int32_t> expected = {c.atomAt(0.25, 0.25), c.atomAt(0.25, 0.75)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(atoms, expected);
  EXPECT_EQ(c.view().mUnitCellAtoms[atoms[1]].refinementGroup, 1);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
}

TEST(ProjectedViewRefinement, ARecordWithoutAViewSaysSoAndChangesNothing) {
  CapturingMessageSink sink;
  TStructureRefinement refinement;
  refinement.setRefinementArea(0, 0, 1, 1);
  EXPECT_TRUE(refinement.mRefineAllAtoms);
  EXPECT_EQ(refinement.setRefinementList(), 0);
  EXPECT_EQ(sink.messages().size(), 2);
}
