// The allocator's free pages go back to the system when asked: blocks
// freed below one still held stay resident until then.

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>
#include <vector>

#include "core/Platform.h"
#include "tests/support/ProcessStatus.h"

TEST(FreePages, SmallBlocksFreedBelowOneHeldGoBack) {
#if !defined(__GLIBC__) || defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "the allocator is not the C library's";
#else
  constexpr int kBlocks = 300000;
  constexpr size_t kBytes = 200;
  std::vector<char*> blocks(kBlocks);
  for (char*& block : blocks) {
    block = new char[kBytes];
    std::memset(block, 1, kBytes);
  }
  // Held above them, so that their memory is not the top of the heap,
  // which the allocator hands back by itself.
  char* held = new char[kBytes];
  std::memset(held, 1, kBytes);
  for (char* block : blocks) delete[] block;
  const long freed = StatusKilobytes("VmRSS:");
  ReturnFreePagesToSystem();
  const long returned = StatusKilobytes("VmRSS:");
  delete[] held;
  ASSERT_GT(freed, 0);
  // About 60 MB were freed in blocks of 200 bytes.
  EXPECT_GT(freed - returned, 30000) << "resident " << freed << " kB after the frees, " << returned << " kB after";
#endif
}
