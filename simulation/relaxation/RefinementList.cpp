#include "simulation/relaxation/TStructureRefinement.h"

int gTagID = 1;

void DeleteRefinementList(RefinementList* list) {
  if (!list) return;
  list->groups.clear();
  list->groups.shrink_to_fit();
  list->numGroups = 0;
}
