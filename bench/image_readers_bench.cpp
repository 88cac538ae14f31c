// Decoding speed of the image file readers on files held in memory: a stack
// of float MRC sections in both byte orders and a 16-bit TIFF page.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/formats/MRCFile.h"
#include "image/formats/TiffReader.h"

namespace {

std::vector<uint8_t> mrcFile(int n, int sections, bool bigEndian) {
  TMRCFileHeader h;
  h.SetInt(TMRCFileHeader::NX, n);
  h.SetInt(TMRCFileHeader::NY, n);
  h.SetInt(TMRCFileHeader::NZ, sections);
  h.SetInt(TMRCFileHeader::MODE, 2);
  std::vector<uint8_t> b(h.bytes, h.bytes + 1024);
  if (bigEndian) {
    for (int w = 0; w < 56; ++w) std::reverse(b.begin() + 4 * w, b.begin() + 4 * w + 4);
    b[212] = b[213] = 0x11;
  }
  const size_t values = size_t(n) * n * sections;
  b.resize(1024 + 4 * values);
  for (size_t i = 0; i < values; ++i) {
    float v = float(i % 1013);
    std::memcpy(b.data() + 1024 + 4 * i, &v, 4);
    if (bigEndian) std::reverse(b.begin() + 1024 + 4 * ptrdiff_t(i), b.begin() + 1024 + 4 * ptrdiff_t(i) + 4);
  }
  return b;
}

void BM_DecodeMRCStack(benchmark::State& state) {
  const int n = int(state.range(0));
  const FileBytes bytes(mrcFile(n, 8, state.range(1) != 0));
  for (auto _ : state) {
    DecodedImageFile f = DecodeMRCFile(bytes, "bench.mrc");
    benchmark::DoNotOptimize(f.images.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.Size());
}
BENCHMARK(BM_DecodeMRCStack)->Args({1024, 0})->Args({1024, 1})->Unit(benchmark::kMillisecond);

// One uncompressed 16-bit page in one strip, little-endian.
std::vector<uint8_t> tiffFile(int n) {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    u16(tag);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(uint16_t(value));
      u16(0);
    } else {
      u32(value);
    }
  };
  const uint32_t data = 8 + 2 + 7 * 12 + 4;
  u16(7);
  entry(256, 4, uint32_t(n));
  entry(257, 4, uint32_t(n));
  entry(258, 3, 16);
  entry(259, 3, 1);
  entry(262, 3, 1);
  entry(273, 4, data);
  entry(279, 4, uint32_t(2 * n * n));
  u32(0);
  for (int i = 0; i < n * n; ++i) u16(uint16_t(i * 7));
  return b;
}

void BM_DecodeTiffPage(benchmark::State& state) {
  const FileBytes bytes(tiffFile(int(state.range(0))));
  for (auto _ : state) {
    DecodedImageFile f = DecodeTiffFile(bytes, "bench.tif");
    benchmark::DoNotOptimize(f.images.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.Size());
}
BENCHMARK(BM_DecodeTiffPage)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
