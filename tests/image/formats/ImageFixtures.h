#pragma once
// The fixtures of the image-reader tests (tests/image/fixtures, written by
// make_fixtures.py) and the pixel pattern they hold.

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cmath>
#include <cstdint>
#include <vector>
#include "image/TImage.h"
#include "tests/support/TestPaths.h"

inline QString FixturePath(const char* name) {
  return SourceTreePath(QStringLiteral("tests/image/fixtures/") + QLatin1String(name));
}

// Every byte of a file; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value at (x, y) of a real image.
inline float PixelAt(const TImage* image, int x, int y) {
  return image->GetArray()->data[size_t(y) * image->Width() + x];
}

inline std::vector<uint8_t> FixtureBytes(const char* name) {
  QFile f(FixturePath(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  return std::vector<uint8_t>(b.begin(), b.end());
}

constexpr int kFixtureWidth = 6;
constexpr int kFixtureHeight = 5;

// The value the fixture generator stores at (x, y) of image k for a pixel
// type ("u8", "i8", "u16", "i16", "i32", "u32", "f32"), computed as the
// generator does and converted to float as a reader must.
inline float FixturePattern(const std::string& kind, int x, int y, int k = 0) {
  const int64_t b = x + 10 * y + 100 * k;
  if (kind == "u8") return float(uint8_t(b));
  if (kind == "i8") return float(int8_t(b - 120));
  if (kind == "u16") return float(uint16_t(b * 250));
  if (kind == "i16") return float(int16_t(b * 130 - 16000));
  if (kind == "i32") return float(int32_t(b * 1000003 - 100000000));
  if (kind == "u32") return float(uint32_t(b * 17000000));
  if (kind == "f32") return float(b * 0.25 - 3.5);
  if (kind == "c64re") return float(b * 0.5);
  if (kind == "c64im") return float(-b * 0.125);
  return NAN;
}
