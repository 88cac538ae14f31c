#include "core/numeric/TArray.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <numbers>

#include "core/Platform.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"

// A constant initializer: other files' globals made from it are made after it.
const double Pi = std::numbers::pi;
const double Tau = 2.0 * Pi;
const double PiHalf = Pi / 2.0;

std::atomic<int64_t> TArray::sizeOfAllocatedArrays{0};

// ---- counted buffers ------------------------------------------------------

namespace {

// Below an address-space limit the arrays leave this much unused: FFTW takes
// the working memory of a transform as it runs (its buffers) with an
// allocator that ends the program when it fails, so near the limit an
// array is refused, which the program answers, before FFTW's buffer is.
constexpr int64_t kAddressSpaceKeptForFFTW = int64_t(8) * int64_t(kFFTWWorkingMemoryBytes);
// The bytes of the arrays below the step allocated since the machine's
// memory was last looked at: the allocator hands out pages it does not
// have, and the kernel ends the program when they are written, however
// small the arrays that take them.
std::atomic<int64_t> allocatedSinceTheLastLook{0};

// The machine's part of what a new block can take: what it can still give
// less `kept`; INT64_MAX when it does not say.
int64_t machineRoom(int64_t kept) {
  const uint64_t left = MachineMemoryLeftBytes();
  if (left == 0) return std::numeric_limits<int64_t>::max();
  return std::max<int64_t>(0, int64_t(std::min<uint64_t>(left, uint64_t(INT64_MAX))) - kept);
}

// The address space's part: what is left below the limit less FFTW's room;
// INT64_MAX without a limit.
int64_t addressSpaceRoom() {
  const int64_t left = AddressSpaceLeftBytes();
  if (left == std::numeric_limits<int64_t>::max()) return left;
  return std::max<int64_t>(0, left - kAddressSpaceKeptForFFTW);
}

// The machine's part for a block of `bytes`, the allocator's free pages
// (freed arrays of every thread) given back first when it does not fit.
int64_t machineRoomFor(int64_t bytes, int64_t kept = kMachineMemoryKeptBytes) {
  const int64_t room = machineRoom(kept);
  if (bytes <= room) return room;
  ReturnFreePagesToSystem();
  return machineRoom(kept);
}

// Refuses an array of `bytes` that would take the program past either
// bound: at a look, past what the machine can still give less the memory
// kept; below an address-space limit, into FFTW's room. Under a limit the
// check and the allocation are made one thread at a time, so that two
// arrays cannot share the room one of them fits.
float* allocateWithinTheMemoryLeft(int64_t bytes) {
  int64_t room = std::numeric_limits<int64_t>::max();
  if (bytes >= kMachineMemoryStepBytes ||
      allocatedSinceTheLastLook.fetch_add(bytes, std::memory_order_relaxed) + bytes >= kMachineMemoryStepBytes) {
    // Until a look finds room the sum stays past the step, so that every
    // array of every thread looks (and is refused) meanwhile.
    room = machineRoomFor(bytes);
    if (bytes > room) throw AllocationFailure(bytes, std::min(room, addressSpaceRoom()));
    allocatedSinceTheLastLook.store(0, std::memory_order_relaxed);
  }
  const auto allocate = [bytes] { return static_cast<float*>(fftwf_malloc(size_t(bytes))); };
  if (AddressSpaceLeftBytes() == std::numeric_limits<int64_t>::max()) return allocate();
  static std::mutex oneAtATime;
  const std::lock_guard<std::mutex> lock(oneAtATime);
  if (const int64_t left = addressSpaceRoom(); bytes > left) throw AllocationFailure(bytes, std::min(room, left));
  return allocate();
}

}  // namespace

int64_t MemoryCanBeHadBytes(int64_t bytes, int64_t kept) {
  return std::min(machineRoomFor(bytes, kept), addressSpaceRoom());
}

float* AllocateArrayBuffer(int64_t floats) {
  if (floats <= 0) return nullptr;
  const int64_t bytes = floats > std::numeric_limits<int64_t>::max() / int64_t(sizeof(float))
                            ? std::numeric_limits<int64_t>::max()
                            : floats * int64_t(sizeof(float));
  if (uint64_t(floats) > std::numeric_limits<size_t>::max() / sizeof(float)) throw AllocationFailure(bytes);
  float* p = allocateWithinTheMemoryLeft(bytes);
  if (p == nullptr) throw AllocationFailure(bytes);
  TArray::sizeOfAllocatedArrays.fetch_add(bytes, std::memory_order_relaxed);
  return p;
}

void FreeArrayBuffer(float* p, int64_t floats) {
  if (p == nullptr) return;
  fftwf_free(p);
  TArray::sizeOfAllocatedArrays.fetch_sub(floats * int64_t(sizeof(float)), std::memory_order_relaxed);
}

ArrayWorkBuffer::ArrayWorkBuffer(int64_t floats) : mData(AllocateArrayBuffer(floats)), mFloats(floats) {}
ArrayWorkBuffer::~ArrayWorkBuffer() { FreeArrayBuffer(mData, mFloats); }

namespace {

// The element count of w x h, refused (with the bytes asked for) beyond what
// an array counts.
int checkedCount(int w, int h, bool complex) {
  const int64_t n = int64_t(w) * int64_t(h);
  if (w < 0 || h < 0 || n > std::numeric_limits<int32_t>::max())
    throw AllocationFailure(std::max<int64_t>(n, 0) * int64_t(sizeof(float)) * (complex ? 2 : 1));
  return int(n);
}

// Value i of a raw buffer; raw file data need not be aligned for its type.
template <typename Source>
inline float valueAt(const void* src, int64_t i) {
  Source v;
  std::memcpy(&v, static_cast<const unsigned char*>(src) + i * int64_t(sizeof(Source)), sizeof(Source));
  return float(v);
}

// w x h elements of parts values each (1 real, 2 complex); in column order the
// source holds element (x, y) at position x*h + y.
template <typename Source>
void convertElements(float* out, const void* src, int64_t w, int64_t h, int parts, bool columnMajor) {
  if (!columnMajor) {
    const int64_t n = w * h * parts;
    for (int64_t i = 0; i < n; ++i) out[i] = valueAt<Source>(src, i);
    return;
  }
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x)
      for (int part = 0; part < parts; ++part)
        out[(y * w + x) * parts + part] = valueAt<Source>(src, (x * h + y) * parts + part);
}

// Grey of 32-bit colour pixels whose bytes in memory are alpha, red, green, blue.
void convertColour(float* out, const void* src, int64_t w, int64_t h, bool columnMajor) {
  const auto* bytes = static_cast<const unsigned char*>(src);
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      const int64_t i = y * w + x;
      const unsigned char* pixel = bytes + 4 * (columnMajor ? x * h + y : i);
      out[i] = float(pixel[3] * 0.11 + (pixel[1] * 0.3 + pixel[2] * 0.59));
    }
}

// Converts raw elements of the given type into out; false for types it does not convert.
bool convertRawElements(float* out, const void* src, ImageDataType type, int64_t w, int64_t h, bool columnMajor,
                        bool allowColour) {
  switch (type) {
    case Int8Data: convertElements<int8_t>(out, src, w, h, 1, columnMajor); return true;
    case UInt8Data: convertElements<uint8_t>(out, src, w, h, 1, columnMajor); return true;
    case Int16Data: convertElements<int16_t>(out, src, w, h, 1, columnMajor); return true;
    case UInt16Data: convertElements<uint16_t>(out, src, w, h, 1, columnMajor); return true;
    case Int32Data: convertElements<int32_t>(out, src, w, h, 1, columnMajor); return true;
    case UInt32Data: convertElements<uint32_t>(out, src, w, h, 1, columnMajor); return true;
    case FloatData: convertElements<float>(out, src, w, h, 1, columnMajor); return true;
    case DoubleData: convertElements<double>(out, src, w, h, 1, columnMajor); return true;
    case ComplexFloatData: convertElements<float>(out, src, w, h, 2, columnMajor); return true;
    case ComplexDoubleData: convertElements<double>(out, src, w, h, 2, columnMajor); return true;
    case ColorData:
      if (!allowColour) return false;
      convertColour(out, src, w, h, columnMajor);
      return true;
  }
  return false;
}

bool isComplexType(ImageDataType type) { return type == ComplexFloatData || type == ComplexDoubleData; }

} // namespace

bool ConvertRawElements(const void* src, ImageDataType type, int64_t count, float* out) {
  return convertRawElements(out, src, type, count, 1, false, false);
}

// ---- construction ---------------------------------------------------------

void TArray::allocate(int w, int h, bool complex) {
  count = checkedCount(w, h, complex);
  width = w;
  height = h;
  isComplex = complex;
  data = AllocateArrayBuffer(FloatCount());
}

void TArray::replaceBuffer(float* newData, bool complex) {
  FreeArrayBuffer(data, FloatCount());
  data = newData;
  isComplex = complex;
}

TArray::TArray(int w, int h, ArraySpace space, UnsetValues) { allocate(w, h, space == ComplexArraySpace); }

TArray::TArray(int w, int h, ArraySpace space, const float* src) {
  allocate(w, h, space == ComplexArraySpace);
  if (data == nullptr) return;
  if (src) std::memcpy(data, src, size_t(FloatCount()) * sizeof(float));
  else std::memset(data, 0, size_t(FloatCount()) * sizeof(float));
}

TArray::TArray(int n, ArraySpace space, const float* src) : TArray(n, 1, space, src) {}

TArray::TArray(int w, int h, const void* src, ImageDataType type) {
  allocate(w, h, isComplexType(type));
  if (data == nullptr) return;
  std::memset(data, 0, size_t(FloatCount()) * sizeof(float));
  if (src) convertRawElements(data, src, type, w, h, false, false);
}

TArray::TArray(const std::vector<double>& v) {
  allocate(int(v.size()), 1, false);
  for (int i = 0; i < count; ++i) data[i] = float(v[size_t(i)]);
}

TArray::TArray(const std::vector<std::complex<double>>& v) {
  allocate(int(v.size()), 1, true);
  for (int i = 0; i < count; ++i) {
    data[2 * i] = float(v[size_t(i)].real());
    data[2 * i + 1] = float(v[size_t(i)].imag());
  }
}

TArray::TArray(const std::vector<std::vector<double>>& v) {
  const int w = v.empty() ? 0 : int(v[0].size());
  allocate(w, int(v.size()), false);
  for (int y = 0; y < height; ++y) {
    const auto& row = v[size_t(y)];
    for (int x = 0; x < width; ++x) data[y * width + x] = size_t(x) < row.size() ? float(row[size_t(x)]) : 0.0f;
  }
}

TArray::TArray(const std::vector<std::vector<std::complex<double>>>& v) {
  const int w = v.empty() ? 0 : int(v[0].size());
  allocate(w, int(v.size()), true);
  for (int y = 0; y < height; ++y) {
    const auto& row = v[size_t(y)];
    for (int x = 0; x < width; ++x) {
      const std::complex<double> z = size_t(x) < row.size() ? row[size_t(x)] : std::complex<double>();
      data[2 * (y * width + x)] = float(z.real());
      data[2 * (y * width + x) + 1] = float(z.imag());
    }
  }
}

TArray::TArray(const TArray& src, const TRect* r) {
  if (r == nullptr) {
    allocate(src.width, src.height, src.isComplex);
    if (data) std::memcpy(data, src.data, size_t(FloatCount()) * sizeof(float));
    storageMode = src.storageMode;
    cachedMean = src.cachedMean;
    cachedMin = src.cachedMin;
    cachedMax = src.cachedMax;
    cachedStdv = src.cachedStdv;
    return;
  }
  allocate(r->right - r->left, r->bottom - r->top, src.isComplex);
  // A rectangle without a row or a column has no buffer to copy into.
  if (data)
    for (int y = 0; y < height; ++y) copyRow(src, r->top + y, r->left, width, y);
}

TArray::TArray(const TArray* src, const TRect* r) : TArray(*src, r) {}

TArray::TArray(const TArray& re, const TArray& im) {
  allocate(re.width, re.height, true);
  storageMode = re.storageMode;
  for (int i = 0; i < count; ++i) {
    data[2 * i] = re.data[i];
    data[2 * i + 1] = im.data[i];
  }
}

TArray::~TArray() { FreeArrayBuffer(data, FloatCount()); }

void TArray::copyRow(const TArray& src, int srcRow, int left, int columns, int dstRow) {
  const int floatsPerElement = isComplex ? 2 : 1;
  std::memcpy(data + int64_t(dstRow) * width * floatsPerElement,
              src.data + (int64_t(srcRow) * src.width + left) * floatsPerElement,
              size_t(columns) * floatsPerElement * sizeof(float));
}

void TArray::InvalidateStatistics() {
  cachedMean = cachedStdv = kStatisticNotComputed;
  cachedMin = cachedMax = float(kStatisticNotComputed);
}

// ---- raw data and kind conversions ----------------------------------------

void TArray::SetData(const void* src, ImageDataType type, bool columnMajor) {
  if (isComplexType(type)) MakeComplex();
  else MakeReal();
  if (src == nullptr || data == nullptr) return;
  convertRawElements(data, src, type, width, height, columnMajor, true);
}

void TArray::SetData(const float* src, int w, int h) {
  if (w != 0 && (w != width || h != height)) {
    const bool complex = isComplex;
    FreeArrayBuffer(data, FloatCount());
    data = nullptr;
    allocate(w, h, complex);
  }
  if (data && src) std::memcpy(data, src, size_t(FloatCount()) * sizeof(float));
}

void TArray::MakeComplex() {
  if (isComplex) return;
  float* complexData = AllocateArrayBuffer(2 * int64_t(count));
  for (int i = 0; i < count; ++i) {
    complexData[2 * i] = data[i];
    complexData[2 * i + 1] = 0.0f;
  }
  replaceBuffer(complexData, true);
}

void TArray::MakeReal() {
  if (!isComplex) return;
  float* realData = AllocateArrayBuffer(count);
  for (int i = 0; i < count; ++i) realData[i] = data[2 * i];
  replaceBuffer(realData, false);
}

void TArray::ConvertToFloat() {
  if (!isComplex) return;
  for (int i = 0; i < count; ++i) data[i] = data[2 * i];
  isComplex = false;
  // The buffer keeps its size; only the counted part shrinks.
  sizeOfAllocatedArrays.fetch_sub(int64_t(count) * int64_t(sizeof(float)), std::memory_order_relaxed);
}

void TArray::inverse() {
  for (int i = 0; i < count; ++i)
    if (data[i] != 0.0f) data[i] = 1.0f / data[i];
}

bool TArray::AssertArray(TArray** p) {
  if (*p == nullptr) return false;
  if ((*p)->data != nullptr) return true;
  delete *p;  // the destructor keeps the byte counter right
  *p = nullptr;
  return false;
}

void TArray::MemAssert(bool ok, long n) {
  if (ok) return;
  PutMessage(QString::asprintf("Memory Failure: Failed to allocate %ld bytes", n * 4));
}
