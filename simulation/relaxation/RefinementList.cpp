#include "simulation/relaxation/TStructureRefinement.h"

#include <algorithm>

#include "core/numeric/Random.h"

int gTagID = 1;

void DeleteRefinementList(RefinementList* list) {
  if (!list) return;
  list->groups.clear();
  list->groups.shrink_to_fit();
  list->numGroups = 0;
}

float RandomProbability() {
  // A draw that rounds up to 1 as a float is kept below it.
  return std::min(float(ran1()), 0.99999994f);
}
