#pragma once
// What the image file readers produce before any image object exists: the
// decoded pages of a file as plain float pixels with their calibration, and
// the bounded view of the file's bytes that every reader parses from.
//
// A reader never trusts a file. Every read goes through FileBytes, which
// checks the offset and length against the file's size, so a truncated or
// hostile file yields an error naming the item that could not be read
// ("Error reading ...") and no pixels. The readers keep all their state in
// the objects of one read, so two files can be read on two threads at once.

#include <QString>
#include <QStringList>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/numeric/TArray.h"

// The pixel type that only MRC stacks use: a complex value made of two signed
// 16-bit integers (MRC mode 3).
inline constexpr ImageDataType ComplexInt16Data = static_cast<ImageDataType>(14);

// Bytes per value of an ImageDataType (1 for unknown types).
int BytesPerPixel(ImageDataType type);

// Source-format codes recorded in an image (which reader made it).
enum ImageSourceFormat : int32_t {
  NoSourceFormat = 0,
  TiffSourceFormat = 1,
  DM3SourceFormat = 2,
  DM4SourceFormat = 3,
  EBNSourceFormat = 4,
  MRCSourceFormat = 5,
  HDFSourceFormat = 6,
  SERSourceFormat = 7
};


static_assert(sizeof(PaletteColor) == 12);

// The mark of an image that is a Fourier transform in FFT order (zero
// frequency at pixel 0, 0), written where a file holds a transform as
// stored: an MRC label, the TIFF ImageDescription. The readers make such an
// image a transform again, shown centred.
inline constexpr const char* kFFTOrderLabel = "Storage: FFT order";

// One decoded page of an image file.
struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  bool complex = false;
  // Row 0 first, x fastest; interleaved (real, imaginary) when complex.
  std::vector<float> pixels;
  ImageDataType fileType = FloatData; // the pixel type stored in the file
  bool calibrated = false;            // the file gave a calibration
  float samplingX = 1.0f;             // units per pixel
  float samplingY = 1.0f;
  int32_t unitCode = 0; // the image's calibration-unit code (CalibrationUnit of TImage)
  float originX = 0.0f; // calibration origin of a one-row spectrum
  // The pixels are a Fourier transform in FFT order (DM packed complex data,
  // TIFF files calibrated in reciprocal units, TIFF and MRC files with
  // kFFTOrderLabel).
  bool reciprocalSpace = false;
  bool spectrum = false; // a one-row spectrum (DM, SER)
  // Which result of the file the page belongs to (0, 1, ...): a file may
  // hold several images or series (DM files with an image and a profile).
  int32_t record = 0;
  QString info;          // the image's info text
  // The image's title in the file's metadata (a detector's name); empty
  // for none, and the image is named after its file.
  QString title;

  float Real(int x, int y) const { return complex ? pixels[2 * (size_t(y) * width + x)] : pixels[size_t(y) * width + x]; }
  float Imag(int x, int y) const { return complex ? pixels[2 * (size_t(y) * width + x) + 1] : 0.0f; }
  // Allocates the pixel buffer (zero) for width x height.
  void Allocate(int32_t w, int32_t h, bool isComplex);
};

// A series left in its file: the pixel type and byte order of the data, the
// image size and the position of every image, all checked against the file.
struct FileBackedPages {
  bool active = false;
  ImageDataType type = FloatData;
  bool swap = false;
  int32_t width = 0, height = 0;
  std::vector<int64_t> offsets;
  bool rowsReversed = false; // the file stores each image's last row first
  int32_t record = 0;        // the result of the file it belongs to
};

// The result of reading one image file.
struct DecodedImageFile {
  bool ok = false;
  QString error; // the user's message when !ok ("Error reading ...")
  QString log;   // lines for the log window, each ending in "\n"
  std::vector<DecodedImage> images;
  // Several pages make an image stack (or, for MRC on request, a volume);
  // in a file of several results, the pages of each result.
  bool stack = false;
  std::vector<PaletteColor> palette;
  int32_t sourceFormat = NoSourceFormat;
  // Spacing of the pages along the stack axis (MRC cell z), its unit code.
  float zSampling = 1.0f;
  int32_t zUnitCode = 0;
  // Sampling in Angstrom per pixel that a DM file suggests for a focal-series
  // reconstruction (0 when the file gave no length unit). Reading a file
  // changes no global setting; the caller decides whether to take it.
  float suggestedReconstructionSampling = 0.0f;
  // TIFF only: the file is compressed and must go to the toolkit's reader.
  bool compressed = false;
  // A series too large for memory (DM, SER): images holds image 0 alone.
  FileBackedPages fileBacked;

  void Fail(const QString& message) {
    ok = false;
    error = message;
    images.clear();
  }
};

// Read-only, bounds-checked view of a whole file (memory-mapped when the
// platform allows, else read) or of a buffer in memory.
class FileBytes {
public:
  FileBytes();
  explicit FileBytes(std::vector<uint8_t> bytes);
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Opens the file; false (with the reason in errorText) when it cannot be read.
  bool Open(const QString& path);
  QString ErrorText() const { return mError; }

  int64_t Size() const { return mSize; }
  const uint8_t* Data() const { return mData; }
  // True when [offset, offset + length) lies inside the file.
  bool Contains(int64_t offset, int64_t length) const {
    return offset >= 0 && length >= 0 && offset <= mSize && length <= mSize - offset;
  }
  // Copies length bytes at offset; false (nothing copied) when out of range.
  bool Read(int64_t offset, void* dst, int64_t length) const;
  const uint8_t* At(int64_t offset, int64_t length) const { return Contains(offset, length) ? mData + offset : nullptr; }

private:
  struct Mapping;
  std::unique_ptr<Mapping> mMapping;
  std::vector<uint8_t> mOwned;
  const uint8_t* mData = nullptr;
  int64_t mSize = 0;
  QString mError;
};

// Sequential reader over FileBytes in one byte order. A read past the end
// sets the failure flag, leaves the position and the output unchanged and
// every later read fails too, so a parser can check once per item.
class ByteCursor {
public:
  ByteCursor(const FileBytes& bytes, bool bigEndian, int64_t position = 0)
      : mBytes(bytes), mBigEndian(bigEndian), mPos(position) {}

  bool Ok() const { return mOk; }
  int64_t Position() const { return mPos; }
  int64_t Remaining() const { return mBytes.Size() - mPos; }
  bool Seek(int64_t position);
  bool Skip(int64_t n);
  void SetBigEndian(bool big) { mBigEndian = big; }
  bool BigEndian() const { return mBigEndian; }

  bool Bytes(void* dst, int64_t n);
  bool U8(uint8_t& v) { return Bytes(&v, 1); }
  bool U16(uint16_t& v);
  bool I16(int16_t& v);
  bool U32(uint32_t& v);
  bool I32(int32_t& v);
  bool U64(uint64_t& v);
  bool I64(int64_t& v);
  bool F32(float& v);
  bool F64(double& v);

private:
  bool take(void* dst, int n);
  const FileBytes& mBytes;
  bool mBigEndian;
  int64_t mPos;
  bool mOk = true;
};

// True on hosts that store numbers least significant byte first.
constexpr bool HostIsLittleEndian() { return std::endian::native == std::endian::little; }

// Reverses the byte order of count values of the given type in place:
// 2-byte values for types 3, 4 and 14 (per component), 4-byte values for 5, 6,
// 7 and 13, 8-byte values for 8, 2 x count 4-byte values for 9 and 2 x count
// 8-byte values for 10; 1-byte types are left as they are.
void SwapBytes(char* buffer, long count, ImageDataType type);

// Converts count values of the given type (host byte order) to float; complex
// types give interleaved pairs (2 x count floats). Returns false for a type
// it does not know (the output is then left untouched).
bool ConvertToFloat(const void* src, int64_t count, ImageDataType type, float* dst);

// Reverses the order of height rows of rowLength floats in place.
void ReverseRows(float* pixels, int64_t rowLength, int64_t height);

// The largest image a reader makes: its pixel count must fit the 32-bit
// counts of the image arrays.
inline constexpr int64_t kMaxImagePixels = INT32_MAX;
// True when a width and a height taken from a file are at least 1 and their
// product (formed in 64 bits before any narrowing) is at most kMaxImagePixels.
bool PixelCountFits(int64_t width, int64_t height);

// Memory that reading a file may commit: what a new block can take now
// (MemoryCanBeHadBytes). Decoders check what they are about to allocate against it, so that
// a file declaring more than the machine can hold is refused before any
// allocation instead of failing (or swapping) half-way.
int64_t ImportMemoryLimitBytes();
// What an image takes besides its pixels (the image object, its array and
// info records); it decides for a stack of many tiny sections.
inline constexpr int64_t kImageOverheadBytes = 8192;
// Bytes that pages decoded pages of width x height pixels take from decoding
// until they are images: the float pixels (pairs when complex), the image's
// own copy of them and the per-image overhead. INT64_MAX when it overflows.
int64_t DecodedPagesBytes(int64_t width, int64_t height, int64_t pages, bool complex);
// True when DecodedPagesBytes of the pages fits ImportMemoryLimitBytes().
bool DecodedPagesFit(int64_t width, int64_t height, int64_t pages, bool complex);
// The refusal of a read that would not fit in memory, naming the file.
QString OutOfMemoryMessage(const QString& fileName);
// Why an array of elements pixels or voxels, taking bytes in all with what
// is made beside it, cannot be made: more elements than the 32-bit counts of
// the arrays hold, or more bytes than half of ImportMemoryLimitBytes() (the
// rest of the program keeps the other half). Empty when it can. Checked
// before anything is allocated.
QString ArraySizeProblem(int64_t elements, int64_t bytes);
// Running total of the memory one read commits, for readers that learn the
// page sizes one page at a time: Take is false (and takes nothing) once the
// total would pass the limit.
class ImportMemoryBudget {
public:
  ImportMemoryBudget() : mLimit(ImportMemoryLimitBytes()) {}
  explicit ImportMemoryBudget(int64_t limit) : mLimit(limit) {}
  bool Take(int64_t bytes) {
    if (bytes < 0 || bytes > mLimit - mUsed) return false;
    mUsed += bytes;
    return true;
  }

private:
  int64_t mLimit;
  int64_t mUsed = 0;
};

// Checked products for sizes taken from files: false when the result would
// not fit in 63 bits or a factor is negative.
bool CheckedMul(int64_t a, int64_t b, int64_t& out);
bool CheckedMul(int64_t a, int64_t b, int64_t c, int64_t& out);
