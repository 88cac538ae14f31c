// The three storage-order conversions of TArray: centred order to FFT order
// and back, and the exchange that centres the correlation images.
#include <cstring>

#include "core/numeric/ArrayIndexing.h"
#include "core/numeric/TArray.h"

namespace {

// out(x, y) = in((x + shift) mod w, sourceRow(y)), rows copied as two blocks.
template <typename SourceRow>
void remapRows(const float* in, float* out, int w, int h, int floatsPerElement, int shift, SourceRow sourceRow) {
  const size_t elementBytes = size_t(floatsPerElement) * sizeof(float);
  const int head = w - shift;  // elements taken from columns shift .. w-1
  for (int y = 0; y < h; ++y) {
    const float* src = in + int64_t(sourceRow(y)) * w * floatsPerElement;
    float* dst = out + int64_t(y) * w * floatsPerElement;
    std::memcpy(dst, src + int64_t(shift) * floatsPerElement, size_t(head) * elementBytes);
    std::memcpy(dst + int64_t(head) * floatsPerElement, src, size_t(shift) * elementBytes);
  }
}

} // namespace

// new((x - w/2) mod w, (y - h/2) mod h) = old(x, y)
void TArray::ConvertToReciprocalSpaceStorage() {
  if (storageMode == ReciprocalSpaceStorage || count == 0) {
    storageMode = ReciprocalSpaceStorage;
    return;
  }
  const int w = width, h = height, fpe = isComplex ? 2 : 1;
  float* moved = AllocateArrayBuffer(FloatCount());
  remapRows(data, moved, w, h, fpe, w / 2, [h](int y) { return (y + h / 2) % h; });
  replaceBuffer(moved, isComplex);
  storageMode = ReciprocalSpaceStorage;
}

// new(k, j) = old((k - w/2) mod w, (j - h/2) mod h) for every element: the
// exact inverse of ConvertToReciprocalSpaceStorage (numpy's fftshift).
void TArray::ShiftToRealSpaceStorage() {
  if (storageMode == RealSpaceStorage) return;
  storageMode = RealSpaceStorage;
  if (count == 0) return;
  const int w = width, h = height, fpe = isComplex ? 2 : 1;
  float* moved = AllocateArrayBuffer(FloatCount());
  remapRows(data, moved, w, h, fpe, w - w / 2, [h](int y) { return positiveModulo(y - h / 2, h); });
  replaceBuffer(moved, isComplex);
}

// The same exchange, for rows and columns from 1 on; row 0 and column 0 are
// left zero (the display of a transform). An array of a single row or column
// gets the plain cyclic exchange, so it is not lost.
void TArray::ConvertToRealSpaceStorage() {
  if (storageMode == RealSpaceStorage) return;
  ShiftToRealSpaceStorage();
  const int w = width, h = height, fpe = isComplex ? 2 : 1;
  if (count == 0 || w <= 1 || h <= 1) return;
  std::memset(data, 0, size_t(w) * fpe * sizeof(float));
  for (int y = 1; y < h; ++y)
    for (int f = 0; f < fpe; ++f) data[int64_t(y) * w * fpe + f] = 0.0f;
}

// Target 0: new((x - w/2) mod w, (y - h/2) mod h) = old(x, y).
// Target 1: new(x, y) = old((x - w/2) mod w, (y - h/2) mod h): a correlation
// with zero shift at element (0, 0) gets it at (w/2, h/2), both axes kept
// as they run (numpy's fftshift), so that a shift (sx, sy) lies at
// (w/2 + sx, h/2 + sy).
void TArray::ConvertStorage(StorageMode target) {
  if (storageMode == target) return;
  storageMode = target;
  if (count == 0) return;
  const int w = width, h = height, fpe = isComplex ? 2 : 1;
  const int shift = target == RealSpaceStorage ? w / 2 : w - w / 2;
  const int rowShift = target == RealSpaceStorage ? h / 2 : h - h / 2;
  float* moved = AllocateArrayBuffer(FloatCount());
  remapRows(data, moved, w, h, fpe, shift % w, [h, rowShift](int y) { return (y + rowShift) % h; });
  replaceBuffer(moved, isComplex);
}
