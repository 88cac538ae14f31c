// The linker's wrappers of the allocation functions (--wrap=NAME sends the
// program's calls of NAME to __wrap_NAME, and __real_NAME to the real one),
// failing the allocations a FailingAllocations chose.

#include "tests/support/FailingAllocations.h"

#include <cstddef>
#include <new>

namespace {

// Plain values, so that reading them allocates nothing and needs no
// initialisation on any thread.
thread_local bool tCounting = false;
thread_local bool tFailed = false;
thread_local long tCount = 0;
thread_local long tChosen = 0;
thread_local FailingAllocations::Mode tMode = FailingAllocations::kOnlyThat;

// Counts an allocation; true when it is to fail.
bool Fails() {
  if (!tCounting) return false;
  ++tCount;
  const bool fails = tChosen > 0 && (tMode == FailingAllocations::kThatAndLater ? tCount >= tChosen : tCount == tChosen);
  tFailed = tFailed || fails;
  return fails;
}

}  // namespace

FailingAllocations::FailingAllocations(long chosen, Mode mode) {
  tCount = 0;
  tChosen = chosen;
  tMode = mode;
  tFailed = false;
  tCounting = true;
}

FailingAllocations::~FailingAllocations() { tCounting = false; }

long FailingAllocations::count() const { return tCount; }

bool FailingAllocations::failed() const { return tFailed; }

extern "C" {

void* __real_malloc(size_t bytes);
void* __real_calloc(size_t count, size_t bytes);
void* __real_realloc(void* block, size_t bytes);
void* __real_aligned_alloc(size_t alignment, size_t bytes);
int __real_posix_memalign(void** block, size_t alignment, size_t bytes);

void* __wrap_malloc(size_t bytes) { return Fails() ? nullptr : __real_malloc(bytes); }
void* __wrap_calloc(size_t count, size_t bytes) { return Fails() ? nullptr : __real_calloc(count, bytes); }
// A failed realloc leaves the block as it was.
void* __wrap_realloc(void* block, size_t bytes) { return Fails() ? nullptr : __real_realloc(block, bytes); }
void* __wrap_aligned_alloc(size_t alignment, size_t bytes) {
  return Fails() ? nullptr : __real_aligned_alloc(alignment, bytes);
}
int __wrap_posix_memalign(void** block, size_t alignment, size_t bytes) {
  return Fails() ? 12 /* ENOMEM */ : __real_posix_memalign(block, alignment, bytes);
}

// The operators new and new[] by their mangled names: plain, aligned, and
// each of them not throwing.
void* __real__Znwm(size_t bytes);
void* __real__Znam(size_t bytes);
void* __real__ZnwmRKSt9nothrow_t(size_t bytes, const std::nothrow_t& tag);
void* __real__ZnamRKSt9nothrow_t(size_t bytes, const std::nothrow_t& tag);
void* __real__ZnwmSt11align_val_t(size_t bytes, std::align_val_t alignment);
void* __real__ZnamSt11align_val_t(size_t bytes, std::align_val_t alignment);
void* __real__ZnwmSt11align_val_tRKSt9nothrow_t(size_t bytes, std::align_val_t alignment, const std::nothrow_t& tag);
void* __real__ZnamSt11align_val_tRKSt9nothrow_t(size_t bytes, std::align_val_t alignment, const std::nothrow_t& tag);

void* __wrap__Znwm(size_t bytes) {
  if (Fails()) throw std::bad_alloc();
  return __real__Znwm(bytes);
}
void* __wrap__Znam(size_t bytes) {
  if (Fails()) throw std::bad_alloc();
  return __real__Znam(bytes);
}
void* __wrap__ZnwmRKSt9nothrow_t(size_t bytes, const std::nothrow_t& tag) {
  return Fails() ? nullptr : __real__ZnwmRKSt9nothrow_t(bytes, tag);
}
void* __wrap__ZnamRKSt9nothrow_t(size_t bytes, const std::nothrow_t& tag) {
  return Fails() ? nullptr : __real__ZnamRKSt9nothrow_t(bytes, tag);
}
void* __wrap__ZnwmSt11align_val_t(size_t bytes, std::align_val_t alignment) {
  if (Fails()) throw std::bad_alloc();
  return __real__ZnwmSt11align_val_t(bytes, alignment);
}
void* __wrap__ZnamSt11align_val_t(size_t bytes, std::align_val_t alignment) {
  if (Fails()) throw std::bad_alloc();
  return __real__ZnamSt11align_val_t(bytes, alignment);
}
void* __wrap__ZnwmSt11align_val_tRKSt9nothrow_t(size_t bytes, std::align_val_t alignment, const std::nothrow_t& tag) {
  return Fails() ? nullptr : __real__ZnwmSt11align_val_tRKSt9nothrow_t(bytes, alignment, tag);
}
void* __wrap__ZnamSt11align_val_tRKSt9nothrow_t(size_t bytes, std::align_val_t alignment, const std::nothrow_t& tag) {
  return Fails() ? nullptr : __real__ZnamSt11align_val_tRKSt9nothrow_t(bytes, alignment, tag);
}

}  // extern "C"
