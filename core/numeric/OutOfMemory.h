#pragma once
// The one box of a step refused for want of memory: "Out of Memory while "
// and the step, with the size the failed allocation asked for when it is
// known.
// The array buffers throw AllocationFailure, which carries that size; any
// other std::bad_alloc leaves it unknown.

#include <QString>

#include <cstdint>
#include <exception>
#include <new>

class AllocationFailure : public std::bad_alloc {
public:
  explicit AllocationFailure(int64_t bytes) : mBytes(bytes) {}
  int64_t Bytes() const { return mBytes; }
  const char* what() const noexcept override { return "allocation failed"; }

private:
  int64_t mBytes;
};

// A size as the memory messages give it: "2.41 GB", "512.0 MB", "12.0 KB"
// (MB below a gigabyte, KB below a megabyte, binary units).
QString MemorySizeText(int64_t bytes);

// "Out of Memory while <step>: 2.41 GB asked for" (MB below a gigabyte,
// binary units), the step a phrase such as "calculating the projected
// potential"; bytes 0 leaves the size out, an empty step gives "Out of
// Memory" alone.
QString OutOfMemoryText(const QString& step, int64_t bytes);

// A run refused before it starts: empty when `bytes` fit in the `room` that
// can be had (0: not known); otherwise "Unable to allocate sufficient
// memory: the <run> needs 5.00 GB, 1.50 GB can be had", the run a phrase
// such as "frozen-phonon run".
QString MemoryRefusal(const QString& run, int64_t bytes, int64_t room);

// The size an AllocationFailure asked for; 0 for any other failure.
int64_t FailedAllocationBytes(std::exception_ptr failure = std::current_exception());

// Puts the box for the failure given, by default the exception being
// handled (called inside a catch block): the size comes from an
// AllocationFailure.
void PutOutOfMemory(const QString& step, std::exception_ptr failure = std::current_exception());
