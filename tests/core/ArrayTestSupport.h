#pragma once
// Small builders and readers of TArray values for the array tests.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/numeric/TArray.h"

// A w x h real array holding the values row by row.
inline TArray realArray(int w, int h, std::initializer_list<float> values) {
  TArray a(w, h, RealArraySpace);
  int i = 0;
  for (float v : values) a.data[i++] = v;
  return a;
}

// A w x h complex array holding (re, im) pairs row by row.
inline TArray complexArray(int w, int h, std::initializer_list<Cmplx> values) {
  TArray a(w, h, ComplexArraySpace);
  int i = 0;
  for (const Cmplx& z : values) a.ComplexData()[i++] = z;
  return a;
}

// A w x h real array whose element i is i.
inline TArray rampArray(int w, int h) {
  TArray a(w, h, RealArraySpace);
  for (int i = 0; i < w * h; ++i) a.data[i] = float(i);
  return a;
}

using Floats = std::vector<float>;

// Every float of the buffer.
inline Floats floatsOf(const TArray& a) { return Floats(a.data, a.data + a.FloatCount()); }

// The bytes held by all arrays alive now.
inline int64_t allocatedArrayBytes() { return TArray::sizeOfAllocatedArrays.load(); }
