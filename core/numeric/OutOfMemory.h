#pragma once
// The one box of a step refused for want of memory: "Out of Memory while "
// and the step, with the size the failed allocation asked for when it is
// known.
// The array buffers throw AllocationFailure, which carries that size; any
// other std::bad_alloc leaves it unknown.

#include <QString>

#include <cstdint>
#include <new>

class AllocationFailure : public std::bad_alloc {
public:
  explicit AllocationFailure(int64_t bytes) : mBytes(bytes) {}
  int64_t Bytes() const { return mBytes; }
  const char* what() const noexcept override { return "allocation failed"; }

private:
  int64_t mBytes;
};

// "Out of Memory while <step>: 2.41 GB asked for" (MB below a gigabyte,
// binary units), the step a phrase such as "calculating the projected
// potential"; bytes 0 leaves the size out.
QString OutOfMemoryText(const QString& step, int64_t bytes);

// Puts the box for the exception being handled: called inside a catch block,
// it takes the size from an AllocationFailure.
void PutOutOfMemory(const QString& step);
