#include "core/progress/FreshMemory.h"

#include "core/numeric/HugePages.h"
#include "core/progress/ParallelParts.h"

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kSmallestBlock = size_t(8) << 20;
// Parts of at least 4 MB: fewer pages are not worth a thread.
constexpr size_t kPagesPerPart = (size_t(4) << 20) / kPage;

}  // namespace

void EnterFreshBlock(void* begin, size_t bytes) {
  if (!begin || bytes < kSmallestBlock) return;
  AdviseHugePages(begin, bytes);
  auto* bytesOf = static_cast<volatile unsigned char*>(begin);
  RunInParts(bytes / kPage, kPagesPerPart, [&](size_t firstPage, size_t endPage) {
    for (size_t page = firstPage; page < endPage; ++page) bytesOf[page * kPage] = 0;
  });
}
