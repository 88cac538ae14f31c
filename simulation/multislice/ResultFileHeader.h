#pragma once
// The 80-byte header of the simulation result files (".pout", ".mout",
// ".hout", ".iout"), little-endian:
//   0  char[12]  "QUORIXSIM-1" and a zero byte
//  12  int16 ×3  zone axis u, v, w
//  18  int16 ×2  nx, ny
//  22  int16     record-count field (written 1; the count follows from the size)
//  24  uint8     1 complex pixels, 0 real
//  32  float ×4  cell a, b (Å), gamma (degrees), g-max (1/Å)
//  48  uint64    identity of the run that wrote the file (0 in files of
//                 earlier versions and in old files)
//  56  24 bytes  reserved (zero)
// Records follow one after another: nx × ny floats, or float pairs.
// Old files open with "QUORIXSIM" (no "-1"): the same fields up to byte 24,
// no cell, records from byte 32.

#include <QByteArray>

#include <cstdint>

inline constexpr int kResultHeaderBytes = 80;
inline constexpr int kOldResultHeaderBytes = 32;

struct ResultFileHeader {
  enum Kind { kNone, kOld, kCurrent } kind = kNone;
  int16_t zone[3] = {0, 0, 0};
  int16_t nx = 0, ny = 0;
  int16_t count = 1;
  bool complex = false;
  float a = 0, b = 0, gamma = 90, gMax = 0;
  // Each run writes its own, so that a simulation can tell its results
  // from those another simulation of the same structure wrote over them.
  uint64_t runIdentity = 0;

  // Where the records start: 80, 32, or 0 without a magic.
  int recordStart() const { return kind == kCurrent ? kResultHeaderBytes : kind == kOld ? kOldResultHeaderBytes : 0; }
  // Bytes of one record (0 for a size of zero or less).
  int64_t recordBytes() const {
    return nx > 0 && ny > 0 ? int64_t(nx) * int64_t(ny) * (complex ? 8 : 4) : 0;
  }
};

// The 80 bytes of a header (kind is taken as current).
QByteArray EncodeResultHeader(const ResultFileHeader& header);
// Decodes the start of a file. Without a magic the kind is kNone and nothing
// else is set; a magic on fewer bytes than its header needs gives false.
bool DecodeResultHeader(const QByteArray& bytes, ResultFileHeader& header);
