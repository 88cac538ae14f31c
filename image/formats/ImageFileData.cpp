#include "image/formats/ImageFileData.h"

#include <QFile>

#include <algorithm>
#include <limits>

#include "core/numeric/TArray.h"
#include "core/numeric/OutOfMemory.h"

int BytesPerPixel(ImageDataType type) {
  switch (static_cast<int>(type)) {
  case 1: case 2: return 1;
  case 3: case 4: return 2;
  case 5: case 6: case 7: case 13: case 14: return 4;
  case 8: case 9: return 8;
  case 10: return 16;
  default: return 1;
  }
}

void DecodedImage::Allocate(int32_t w, int32_t h, bool isComplex) {
  width = w;
  height = h;
  complex = isComplex;
  pixels.assign(size_t(w) * size_t(h) * (isComplex ? 2 : 1), 0.0f);
}

// ---------------------------------------------------------------- FileBytes

struct FileBytes::Mapping {
  QFile file;
  uchar* map = nullptr;
  ~Mapping() {
    if (map) file.unmap(map);
  }
};

FileBytes::FileBytes(std::vector<uint8_t> bytes) : mOwned(std::move(bytes)) {
  mData = mOwned.data();
  mSize = int64_t(mOwned.size());
}

FileBytes::FileBytes() = default;
FileBytes::~FileBytes() = default;

bool FileBytes::Open(const QString& path) {
  mMapping.reset();
  mOwned.clear();
  mData = nullptr;
  mSize = 0;
  auto m = std::make_unique<Mapping>();
  m->file.setFileName(path);
  if (!m->file.open(QIODevice::ReadOnly)) {
    mError = m->file.errorString();
    return false;
  }
  const int64_t size = m->file.size();
  if (size == 0) {
    mMapping = std::move(m);
    return true;
  }
  m->map = m->file.map(0, size);
  if (m->map) {
    mData = m->map;
    mSize = size;
    mMapping = std::move(m);
    return true;
  }
  // Not mappable (a pipe, a special file system): read it whole.
  try {
    mOwned.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    mError = OutOfMemoryText(QStringLiteral("reading the file"), size);
    return false;
  }
  if (m->file.read(reinterpret_cast<char*>(mOwned.data()), size) != size) {
    mError = m->file.errorString();
    mOwned.clear();
    return false;
  }
  mData = mOwned.data();
  mSize = size;
  return true;
}

bool FileBytes::Read(int64_t offset, void* dst, int64_t length) const {
  if (!Contains(offset, length)) return false;
  if (length > 0) std::memcpy(dst, mData + offset, size_t(length));
  return true;
}

// ---------------------------------------------------------------- ByteCursor

bool ByteCursor::Seek(int64_t position) {
  if (!mOk || position < 0 || position > mBytes.Size()) return mOk = false;
  mPos = position;
  return true;
}

bool ByteCursor::Skip(int64_t n) {
  if (!mOk || n < 0 || n > Remaining()) return mOk = false;
  mPos += n;
  return true;
}

bool ByteCursor::Bytes(void* dst, int64_t n) {
  if (!mOk || !mBytes.Read(mPos, dst, n)) return mOk = false;
  mPos += n;
  return true;
}

bool ByteCursor::take(void* dst, int n) {
  uint8_t tmp[8];
  if (!Bytes(tmp, n)) return false;
  if (mBigEndian == HostIsLittleEndian()) std::reverse(tmp, tmp + n);
  std::memcpy(dst, tmp, size_t(n));
  return true;
}

bool ByteCursor::U16(uint16_t& v) { return take(&v, 2); }
bool ByteCursor::I16(int16_t& v) { return take(&v, 2); }
bool ByteCursor::U32(uint32_t& v) { return take(&v, 4); }
bool ByteCursor::I32(int32_t& v) { return take(&v, 4); }
bool ByteCursor::U64(uint64_t& v) { return take(&v, 8); }
bool ByteCursor::I64(int64_t& v) { return take(&v, 8); }
bool ByteCursor::F32(float& v) { return take(&v, 4); }
bool ByteCursor::F64(double& v) { return take(&v, 8); }

// ---------------------------------------------------------------- conversions

namespace {
void reverseWords(char* p, int64_t words, int width) {
  for (int64_t i = 0; i < words; ++i, p += width) std::reverse(p, p + width);
}

template <typename T>
void convert(const void* src, int64_t n, float* dst) {
  const auto* s = static_cast<const unsigned char*>(src);
  for (int64_t i = 0; i < n; ++i) {
    T v;
    std::memcpy(&v, s + i * int64_t(sizeof(T)), sizeof(T));
    dst[i] = static_cast<float>(v);
  }
}
} // namespace

void SwapBytes(char* buffer, long count, ImageDataType type) {
  switch (static_cast<int>(type)) {
  case 3: case 4: reverseWords(buffer, count, 2); break;
  case 14: reverseWords(buffer, 2 * int64_t(count), 2); break;
  case 5: case 6: case 7: case 13: reverseWords(buffer, count, 4); break;
  case 8: reverseWords(buffer, count, 8); break;
  case 9: reverseWords(buffer, 2 * int64_t(count), 4); break;
  case 10: reverseWords(buffer, 2 * int64_t(count), 8); break;
  default: break;
  }
}

bool ConvertToFloat(const void* src, int64_t count, ImageDataType type, float* dst) {
  switch (static_cast<int>(type)) {
  case 14: convert<int16_t>(src, 2 * count, dst); return true;
  case 13: {
    // 32-bit colour (B, G, R, A bytes on little-endian hosts) to grey.
    const auto* s = static_cast<const uint8_t*>(src);
    for (int64_t i = 0; i < count; ++i) {
      uint32_t c;
      std::memcpy(&c, s + 4 * i, 4);
      const double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      dst[i] = float(0.3 * r + 0.59 * g + 0.11 * b);
    }
    return true;
  }
  default: return ConvertRawElements(src, type, count, dst);
  }
}

void ReverseRows(float* pixels, int64_t rowLength, int64_t height) {
  for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels + top * rowLength, pixels + (top + 1) * rowLength, pixels + bottom * rowLength);
}

bool CheckedMul(int64_t a, int64_t b, int64_t& out) {
  if (a < 0 || b < 0) return false;
  if (a != 0 && b > std::numeric_limits<int64_t>::max() / a) return false;
  out = a * b;
  return true;
}

bool CheckedMul(int64_t a, int64_t b, int64_t c, int64_t& out) {
  int64_t ab;
  return CheckedMul(a, b, ab) && CheckedMul(ab, c, out);
}

bool PixelCountFits(int64_t width, int64_t height) {
  int64_t n;
  return width >= 1 && height >= 1 && CheckedMul(width, height, n) && n <= kMaxImagePixels;
}

int64_t ImportMemoryLimitBytes() { return MemoryCanBeHadBytes(); }

int64_t DecodedPagesBytes(int64_t width, int64_t height, int64_t pages, bool complex) {
  int64_t pixels, perPage, all;
  if (!CheckedMul(width, height, 2 * (complex ? 8 : 4), pixels) || pixels > std::numeric_limits<int64_t>::max() - kImageOverheadBytes)
    return std::numeric_limits<int64_t>::max();
  perPage = pixels + kImageOverheadBytes;
  return CheckedMul(perPage, pages, all) ? all : std::numeric_limits<int64_t>::max();
}

bool DecodedPagesFit(int64_t width, int64_t height, int64_t pages, bool complex) {
  return DecodedPagesBytes(width, height, pages, complex) <= ImportMemoryLimitBytes();
}

QString OutOfMemoryMessage(const QString& fileName) {
  return OutOfMemoryText(QStringLiteral("reading ") + fileName, 0);
}

QString ArraySizeProblem(int64_t elements, int64_t bytes) {
  if (elements > kMaxImagePixels)
    return QStringLiteral("%1 elements are more than an array holds (at most %2)").arg(elements).arg(kMaxImagePixels);
  // The rest of the program and its windows keep the other half.
  const int64_t limit = ImportMemoryLimitBytes() / 2;
  if (bytes > limit)
    return QStringLiteral("%1 MB are more than half the memory there is (%2 MB)").arg(bytes / 1048576).arg(limit / 1048576);
  return {};
}
