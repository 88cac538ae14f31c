#pragma once
// Stored beam amplitudes: the amplitude and phase of a few chosen reflections
// after every slice of a multislice run (their Pendellösung oscillation with
// thickness), and the ".aout" file that keeps the record of the last run.
//
// ".aout", little-endian, B beams and S slices:
//   0  40 bytes  zero
//  40  float ×3  specimen cell a, b, repeat c (Å)
//  52  int16 ×2  grid nx, ny
//  56  float     voltage (kV)
//  60  int16     B
//  62  int16     S
//  64  float     slice thickness (Å)
//  68  float     g-max (1/Å)
//  72  int16 ×B  h of each beam, then k, then l
//  72 + 6B       S·B float pairs (amplitude, phase / π), slice-major
//  72 + 6B + 8SB S floats: the thickness added by each slice

#include <QString>

#include <cstdint>
#include <functional>

class TArray;
struct TStoredBeam;

struct TAmplitudeDataRecord {
  int16_t numThicknesses = 0;    // S
  int16_t numBeams = 0;          // B
  float sliceThickness = 0.0f;   // Å
  TArray* amplitudes = nullptr;  // S·B (amplitude, phase / π) pairs; borrowed
  TStoredBeam* beams = nullptr;  // numBeams entries (h, k, l, 0); owned
  TArray* thicknesses = nullptr; // S thicknesses reached after each slice (Å); owned

  TAmplitudeDataRecord() = default;
  TAmplitudeDataRecord(const TAmplitudeDataRecord&) = delete;
  // Copies counts, slice thickness, beams and thicknesses; not the
  // amplitudes (a holder that outlives the source copies them itself).
  TAmplitudeDataRecord& operator=(const TAmplitudeDataRecord& source);
  ~TAmplitudeDataRecord();
};

inline constexpr int kAmplitudeFileHeaderBytes = 72;

// Bytes of an ".aout" of B beams and S slices.
inline int64_t AmplitudeFileBytes(int beams, int slices) {
  return kAmplitudeFileHeaderBytes + 6 * int64_t(beams) + 8 * int64_t(slices) * beams + 4 * int64_t(slices);
}

// Reads an ".aout" into the record; the amplitudes go to a new array that
// the caller owns (record.amplitudes points to it). False, after "Error
// reading the file ...", when the file is short or its counts do not fit it.
bool ReadStoredAmplitudes(const QString& path, TAmplitudeDataRecord& record, TArray** amplitudes);

// Opens the amplitude window on a record read from ".aout" with its title;
// the window copies what it keeps. Installed by the simulation windows;
// without it the plot is only described in the log.
using AmplitudeWindowHook = std::function<void(const TAmplitudeDataRecord& record, const QString& title)>;
AmplitudeWindowHook SetAmplitudeWindowHook(AmplitudeWindowHook hook);
