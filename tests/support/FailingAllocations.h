#pragma once
// Allocations made to fail on purpose, for the tests of what the program
// does when memory runs out part of the way through a step. A test program
// linked with quorin_failing_allocations has the project's own calls of
// malloc, calloc, realloc, aligned_alloc, posix_memalign and the operators
// new and new[] wrapped by the linker (tests/CMakeLists.txt): while a
// FailingAllocations is in force, they are counted on its thread, and the
// chosen ones give null or throw std::bad_alloc as the real ones do when
// memory is gone. What the libraries the program uses allocate for
// themselves (Qt, the compiled part of the C++ library) is not counted and
// never fails, and neither are the allocations of other threads.

class FailingAllocations {
public:
  enum Mode {
    kOnlyThat,     // the chosen allocation fails, the ones after it succeed
    kThatAndLater  // the chosen one and every one after it fail
  };
  // Counts this thread's allocations from the next one (1) on and makes
  // the `chosen`-th fail (0: none fails, the allocations are only counted).
  explicit FailingAllocations(long chosen, Mode mode = kOnlyThat);
  // Allocations succeed again, uncounted.
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  // The allocations counted so far.
  long count() const;
  // Whether an allocation was made to fail.
  bool failed() const;
};
