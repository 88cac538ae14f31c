#pragma once
// Runs a check in a child process with bounded resources, for the tests of
// hostile files and full disks: a fault (an escaping exception, a crash, an
// allocation beyond the bound, a hang) then fails the test instead of taking
// the test program down.
//
// The child is a fresh run of the test program (gtest's "threadsafe" death
// tests), limited to kChildAddressSpace bytes of address space (not under
// AddressSanitizer, which reserves terabytes) and killed after 5 s. It
// exits 0 when the check returned true; what it printed to standard error
// is shown on failure.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizerBuild = true;
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif

inline constexpr int64_t kChildAddressSpace = int64_t(2) << 30;

// Limits the calling (child) process: address space and run time.
inline void LimitChildProcess() {
  if (!kAddressSanitizerBuild) {
    rlimit r{};
    r.rlim_cur = r.rlim_max = rlim_t(kChildAddressSpace);
    setrlimit(RLIMIT_AS, &r);
  }
  alarm(5);
}

// The most memory the process has held, in KB: a child without a memory
// bound shows through it a read that allocates far more than it keeps.
inline long ResidentPeakKB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The check's result as the child's exit code.
#define EXPECT_IN_BOUNDED_CHILD(check)                                                  \
  do {                                                                                  \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                     \
    EXPECT_EXIT(                                                                        \
        {                                                                               \
          LimitChildProcess();                                                          \
          const bool passed_ = (check)();                                               \
          std::fflush(stderr);                                                          \
          _exit(passed_ ? 0 : 1);                                                       \
        },                                                                              \
        ::testing::ExitedWithCode(0), "");                                              \
  } while (0)
