#include "simulation/ui/specimen/RefinementCrystalView.h"

#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/specimen/CCrystal.h"

namespace {

CCrystal* MakeRefinementView(TSpecimen* specimen, TStructureRefinement* refinement) {
  auto* view = new CCrystal(specimen, refinement);
  view->SetActiveElements();
  return view;
}

void DestroyRefinementView(CCrystal* view) { delete view; }

void MarkRefinementViewArea(CCrystal* view, float xmin, float ymin, float xmax, float ymax) {
  view->MarkAtomsInArea(xmin, ymin, xmax, ymax);
}

int MakeRefinementViewList(CCrystal* view, RefinementList* list, uint8_t flags) {
  return view->MakeOneAtomGroups(list, flags);
}

void RedisplayRefinementView(CCrystal* view) { view->RedisplayShiftedAtoms(); }

void UseSpecimenSymmetry(CCrystal* view, TSpecimen* specimen) {
  if (!specimen) return;
  view->SetSymmops(specimen->mSpaceGroup, specimen->mSecondSetting, &specimen->mCellVectors);
  view->SwitchSymmetryView(true);
}

}  // namespace

void InstallRefinementCrystalView() {
  RefinementCrystalViewHooks hooks;
  hooks.make = &MakeRefinementView;
  hooks.destroy = &DestroyRefinementView;
  hooks.markArea = &MarkRefinementViewArea;
  hooks.makeList = &MakeRefinementViewList;
  hooks.redisplay = &RedisplayRefinementView;
  hooks.useSymmetry = &UseSpecimenSymmetry;
  SetRefinementCrystalViewHooks(hooks);
}
