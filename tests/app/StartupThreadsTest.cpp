// The share of the threads found at start: the window system keeps its two
// (the event reader and the accessibility bus), the global pool and the
// calculations share the rest near a limit, and with no thread at all the
// windows cannot open.
#include "app/StartupThreads.h"

#include <gtest/gtest.h>

namespace {

struct ShareCase {
  int spare, windowSystem;
  bool limited, refused, sessionBus;
  int pool, calculation;
};

TEST(StartupThreads, ThreadsAreSharedAsTheSystemGivesThem) {
  constexpr int kAsked = 40, kProcessors = 16;
  const ShareCase cases[] = {
      // Offscreen: no thread of the window system's.
      {0, 0, true, false, true, 0, 1},
      {1, 0, true, false, true, 1, 1},
      {2, 0, true, false, true, 1, 2},
      {3, 0, true, false, true, 1, 3},
      {7, 0, true, false, true, 3, 5},
      // On X11: the event reader first, then the accessibility bus.
      {0, 2, true, true, false, 0, 1},
      {1, 2, true, false, false, 0, 1},
      {2, 2, true, false, true, 0, 1},
      {3, 2, true, false, true, 1, 1},
      {6, 2, true, false, true, 2, 3},
      // As many as asked: no limit near, a thread per processor.
      {kAsked, 2, false, false, true, kProcessors, kProcessors},
      {kAsked, 0, false, false, true, kProcessors, kProcessors},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spare << " spare, window system " << c.windowSystem);
    const StartupThreads share = ShareThreads(c.spare, kAsked, c.windowSystem, kProcessors);
    EXPECT_TRUE(share.arranged);
    EXPECT_EQ(share.limited, c.limited);
    EXPECT_EQ(!share.refusal.isEmpty(), c.refused);
    EXPECT_EQ(share.sessionBus, c.sessionBus);
    EXPECT_EQ(share.pool, c.pool);
    EXPECT_EQ(share.calculation, c.calculation);
  }
}

// Under an address-space limit the allocator's arenas, 64 MB of reserved
// address space each, take at most an eighth of it, and never fewer than
// two; without a limit the allocator keeps its own number.
TEST(StartupThreads, AllocatorArenasTakeAnEighthOfAnAddressSpaceLimit) {
  const struct {
    unsigned long long limit;
    int arenas;
  } cases[] = {
      {0, 0},
      {~0ull, 0},
      {256ull << 20, 2},
      {1000000000ull, 2},
      {2000000000ull, 3},
      {2ull << 30, 4},
      {3ull << 30, 6},
      {64ull << 30, 128},
      {1ull << 50, 1024},
  };
  for (const auto& c : cases) EXPECT_EQ(AllocatorArenasWithin(c.limit), c.arenas) << c.limit;
}

} // namespace
