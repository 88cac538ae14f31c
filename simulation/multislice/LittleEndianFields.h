#pragma once
// Reading the 16-bit integers and 32-bit floats of the result and
// stored-amplitude files, which keep them little-endian at any byte offset.
// For source files only: a source names what it uses with
// using-declarations in its own anonymous namespace.

#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace little_endian_fields {

inline int16_t int16At(const char* at) { return qFromLittleEndian<qint16>(at); }

inline float floatAt(const char* at) {
  const quint32 bits = qFromLittleEndian<quint32>(at);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

}  // namespace little_endian_fields
