#pragma once
// While one lives, the process's address space is held to what it uses now
// and the given room more (or the limit it had, when that is lower); the
// limit it had comes back after. For runs that must meet a shortage of
// memory.

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include "core/Platform.h"

class AddressSpaceLimit {
public:
  explicit AddressSpaceLimit(int64_t roomBytes) {
    if (getrlimit(RLIMIT_AS, &mKept) != 0) return;
    rlimit lowered = mKept;
    lowered.rlim_cur = rlim_t(AddressSpaceInUseBytes() + roomBytes);
    if (mKept.rlim_cur != RLIM_INFINITY) lowered.rlim_cur = std::min(lowered.rlim_cur, mKept.rlim_cur);
    mSet = setrlimit(RLIMIT_AS, &lowered) == 0;
  }
  ~AddressSpaceLimit() {
    if (mSet) setrlimit(RLIMIT_AS, &mKept);
  }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
  // Whether the limit was set.
  bool Set() const { return mSet; }

private:
  rlimit mKept{};
  bool mSet = false;
};
