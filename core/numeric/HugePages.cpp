#include "core/numeric/HugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void AdviseHugePages(const void* begin, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  if (!begin || bytes < 4 * kHugePage) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(kHugePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), size_t(end - first), MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

void ReturnFreePagesToSystem() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
