// A structure refinement's final structure opens in a new structure display
// window in front, holding the document of the refined structure.

#include <gtest/gtest.h>

#include <QApplication>

#include "analysis/refinement/TRefinementSimulation.h"
#include "gui/QuorinGlobals.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

TEST(RefinedStructureDisplay, TheFinalStructureOpensInAWindowOfItsOwn) {
  EnsureStructureDisplayInstalled();
  TStructureRefinement refinement(DisplayFixture("result_cell.at"));
  ASSERT_TRUE(refinement.mSpecimen);
  refinement.mSpecimen->mAtoms[0].x = 0.125;
  refinement.showFinalStructure();
  auto* window = qobject_cast<TDisplayWindow*>(gDisplayWindow);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->GetDataObject(), nullptr);
  EXPECT_TRUE(window->GetDataObject()->mFilePath.isEmpty());
  EXPECT_EQ(window->GetDataObject()->mSpecimen->mNumAtoms, refinement.mSpecimen->mNumAtoms);
  EXPECT_TRUE(window->isVisible());
  CloseAllDisplayWindows();
}
