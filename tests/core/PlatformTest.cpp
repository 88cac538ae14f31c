// What the kernel reports of the process is read as it stands: the
// file-creation mask as set (without setting it), and the address space
// grown by a fresh mapping.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include "core/Platform.h"

TEST(Platform, TheKernelsReportsOfTheProcessAreReadAsTheyStand) {
#if !defined(__linux__)
  GTEST_SKIP() << "the kernel does not report them";
#else
  const mode_t saved = ::umask(0);
  for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(027), mode_t(0777)}) {
    ::umask(mask);
    EXPECT_EQ(ReportedCreationMask(), int(mask)) << std::oct << mask;
  }
  ::umask(saved);

  const int64_t before = AddressSpaceInUseBytes();
  constexpr size_t kMapped = size_t(256) << 20;
  void* block = ::mmap(nullptr, kMapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  const int64_t during = AddressSpaceInUseBytes();
  ::munmap(block, kMapped);
  EXPECT_GT(before, 0);
  // Other threads of the test program may map or unmap a little meanwhile.
  EXPECT_NEAR(double(during - before), double(kMapped), double(32 << 20));
#endif
}
