#include <gtest/gtest.h>

#include "crystal/SlabMembership.h"

namespace {

struct SlabCase {
  const char* what;
  double z;  // fractional
  int slabs;
  int slab;
  double height;  // Å
};

// A 10 Å cell: four slabs of 2.5 Å unless said otherwise.
TEST(SlabMembership, AtomHeightsFallIntoOneSlabEach) {
  const SlabCase cases[] = {
      {"origin", 0.0, 4, 0, 0.0},
      {"on a lower face", 0.25, 4, 1, 0.0},
      {"just inside the tolerance below a face", (2.5 - 5e-5) / 10.0, 4, 1, -5e-5},
      {"just outside the tolerance below a face", (2.5 - 2e-4) / 10.0, 4, 0, 2.5 - 2e-4},
      {"just below the top face joins slab 0", (10.0 - 5e-5) / 10.0, 4, 0, -5e-5},
      {"below the top face outside the tolerance", (10.0 - 2e-4) / 10.0, 4, 3, 2.5 - 2e-4},
      {"negative height folds into the cell", -0.1, 4, 3, 1.5},
      {"height above the cell folds", 1.3, 4, 1, 0.5},
      {"one slab takes everything", 0.5, 1, 0, 5.0},
      {"one slab, below the top face", (10.0 - 5e-5) / 10.0, 1, 0, -5e-5},
  };
  for (const SlabCase& c : cases) {
    const SlabPlace place = SlabOfHeight(c.z, 10.0, c.slabs);
    EXPECT_EQ(place.slab, c.slab) << c.what;
    EXPECT_NEAR(place.height, c.height, 1e-9) << c.what;
  }
}

TEST(SlabMembership, EveryHeightLandsInsideItsSlab) {
  const double c = 7.3;
  const int slabs = 5;
  const double t = c / slabs;
  for (int i = -2000; i <= 12000; ++i) {
    const double z = i / 10000.0;
    const SlabPlace place = SlabOfHeight(z, c, slabs);
    ASSERT_GE(place.slab, 0) << z;
    ASSERT_LT(place.slab, slabs) << z;
    ASSERT_GE(place.height, -kSlabFaceTolerance - 1e-12) << z;
    ASSERT_LT(place.height, t - kSlabFaceTolerance) << z;
  }
}

}  // namespace
