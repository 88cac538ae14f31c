#pragma once
// While one lives, the machine the program asks has `leftBytes` left when
// it is made, less what the arrays allocated since hold (and more what the
// arrays freed since gave back), as a machine whose pages those arrays took
// would: a run meets a shortage of the machine's memory without an
// address-space limit and without taking the real machine's memory. What
// the machine answered before comes back after. One at a time.

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/Platform.h"
#include "core/numeric/TArray.h"

class MachineMemoryLeft {
public:
  explicit MachineMemoryLeft(int64_t leftBytes) {
    room() = leftBytes + TArray::sizeOfAllocatedArrays.load();
    mKept = SetMachineMemoryLeftQuery(&answer);
  }
  ~MachineMemoryLeft() { SetMachineMemoryLeftQuery(mKept); }
  MachineMemoryLeft(const MachineMemoryLeft&) = delete;
  MachineMemoryLeft& operator=(const MachineMemoryLeft&) = delete;

private:
  // The arrays' bytes at which the machine would have nothing left.
  static std::atomic<int64_t>& room() {
    static std::atomic<int64_t> bytes{0};
    return bytes;
  }
  // At least a byte: 0 would say the machine does not tell.
  static uint64_t answer() { return uint64_t(std::max<int64_t>(1, room().load() - TArray::sizeOfAllocatedArrays.load())); }

  MachineMemoryLeftQuery mKept = nullptr;
};

// What the program keeps of a machine's memory: the room a test machine of a
// known size leaves, taken from that size. (Makes and ends a machine of its
// own: call it while none lives.)
inline int64_t MachineMemoryKeptBytes() {
  const int64_t size = int64_t(8) << 30;
  const MachineMemoryLeft machine(size);
  return size - MemoryCanBeHadBytes();
}
