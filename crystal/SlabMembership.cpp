#include "crystal/SlabMembership.h"

#include "core/numeric/NumericHelpers.h"

#include <cmath>

SlabPlace SlabOfHeight(double z, double c, int slabs) {
  if (slabs < 1) slabs = 1;
  const double height = one(z) * c;
  const double thickness = c / slabs;
  int slab = int(std::floor((height + kSlabFaceTolerance) / thickness));
  if (slab < 0) slab = 0;
  if (slab >= slabs) return {0, height - c};
  return {slab, height - slab * thickness};
}
