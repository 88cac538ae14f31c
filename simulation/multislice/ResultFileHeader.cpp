#include "simulation/multislice/ResultFileHeader.h"

#include <QtEndian>

#include <cstring>

#include "simulation/multislice/LittleEndianFields.h"

namespace {

constexpr char kMagic[] = "QUORIXSIM-1";
constexpr int kMagicLength = 11; // without its zero byte
constexpr int kOldMagicLength = 9;

void putInt16(char* at, int16_t value) { qToLittleEndian<qint16>(value, at); }
void putFloat(char* at, float value) {
  quint32 bits;
  std::memcpy(&bits, &value, 4);
  qToLittleEndian<quint32>(bits, at);
}
using little_endian_fields::floatAt;
using little_endian_fields::int16At;

} // namespace

QByteArray EncodeResultHeader(const ResultFileHeader& header) {
  QByteArray bytes(kResultHeaderBytes, '\0');
  char* p = bytes.data();
  std::memcpy(p, kMagic, kMagicLength + 1);
  for (int i = 0; i < 3; ++i) putInt16(p + 12 + 2 * i, header.zone[i]);
  putInt16(p + 18, header.nx);
  putInt16(p + 20, header.ny);
  putInt16(p + 22, header.count);
  p[24] = header.complex ? 1 : 0;
  putFloat(p + 32, header.a);
  putFloat(p + 36, header.b);
  putFloat(p + 40, header.gamma);
  putFloat(p + 44, header.gMax);
  qToLittleEndian<quint64>(header.runIdentity, p + 48);
  return bytes;
}

bool DecodeResultHeader(const QByteArray& bytes, ResultFileHeader& header) {
  header = ResultFileHeader();
  const char* p = bytes.constData();
  if (bytes.size() >= kMagicLength && std::memcmp(p, kMagic, kMagicLength) == 0)
    header.kind = ResultFileHeader::kCurrent;
  else if (bytes.size() >= kOldMagicLength && std::memcmp(p, kMagic, kOldMagicLength) == 0)
    header.kind = ResultFileHeader::kOld;
  else
    return true;
  if (bytes.size() < header.recordStart()) return false;
  for (int i = 0; i < 3; ++i) header.zone[i] = int16At(p + 12 + 2 * i);
  header.nx = int16At(p + 18);
  header.ny = int16At(p + 20);
  header.count = int16At(p + 22);
  header.complex = p[24] != 0;
  if (header.kind == ResultFileHeader::kCurrent) {
    header.a = floatAt(p + 32);
    header.b = floatAt(p + 36);
    header.gamma = floatAt(p + 40);
    header.gMax = floatAt(p + 44);
    header.runIdentity = qFromLittleEndian<quint64>(p + 48);
  } else {
    header.a = float(header.nx);
    header.b = float(header.ny);
    header.gamma = 90.0f;
  }
  return true;
}
