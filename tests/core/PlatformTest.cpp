// What the kernel reports of the process is read as it stands: the
// file-creation mask as set (without setting it), the address space grown
// by a fresh mapping and left below a limit; a file mapping's pages dropped.

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "core/Platform.h"
#include "tests/support/ProcessStatus.h"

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

// A read file mapping's pages dropped leave the process's resident memory
// and read back the file's bytes; the address space left is what the limit
// leaves beside what is in use, and unbounded without a limit.
TEST(Platform, MappedPagesAreDroppedAndTheAddressSpaceLeftFollowsTheLimit) {
#if !defined(__linux__)
  GTEST_SKIP() << "the kernel does not report them";
#else
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  constexpr size_t kBytes = size_t(32) << 20;
  std::vector<char> bytes(kBytes);
  for (size_t i = 0; i < kBytes; ++i) bytes[i] = char(i * 7 / 4096);
  ASSERT_EQ(file.write(bytes.data(), qint64(kBytes)), qint64(kBytes));
  ASSERT_TRUE(file.flush());
  void* mapped = ::mmap(nullptr, kBytes, PROT_READ, MAP_PRIVATE, file.handle(), 0);
  ASSERT_NE(mapped, MAP_FAILED);
  const char* p = static_cast<const char*>(mapped);
  long sum = 0;
  for (size_t i = 0; i < kBytes; i += 4096) sum += p[i];
  const long resident = StatusKilobytes("VmRSS:");
  DropMappedFilePages(mapped, kBytes);
  const long dropped = StatusKilobytes("VmRSS:");
  EXPECT_GT(resident - dropped, long(kBytes / 1024) * 3 / 4);
  EXPECT_EQ(std::memcmp(p, bytes.data(), kBytes), 0);
  ::munmap(mapped, kBytes);
  EXPECT_NE(sum, 0);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  if (saved.rlim_cur == RLIM_INFINITY) EXPECT_EQ(AddressSpaceLeftBytes(), INT64_MAX);
  rlimit limit = saved;
  limit.rlim_cur = rlim_t(AddressSpaceInUseBytes() + (int64_t(1) << 30));
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const int64_t left = AddressSpaceLeftBytes();
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_NEAR(double(left), double(int64_t(1) << 30), double(32 << 20));
#endif
}
