#pragma once
// Small helpers shared by the multislice tests: pi, complex amplitudes read
// from a reciprocal-space array, the largest difference of two images, and
// stored reference results.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/numeric/TArray.h"
#include "tests/support/TestPaths.h"

namespace multislice_test {

inline constexpr double kPi = std::numbers::pi;
using cplx = std::complex<double>;

// The amplitude of reflection (h, k) of a reciprocal-space array.
inline cplx at(const TArray& a, int h, int k) { return {*a.GetRealHK(h, k), *a.GetImagHK(h, k)}; }

// The largest absolute difference of two images' values; 1e9 when their
// sizes differ.
inline double maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 1e9;
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(double(a[i]) - double(b[i])));
  return d;
}

// The float values in bytes [offset, end) of a little-endian file.
inline std::vector<float> floatsOf(const QByteArray& bytes, qsizetype offset = 0) {
  std::vector<float> values(size_t(std::max<qsizetype>(0, bytes.size() - offset)) / sizeof(float));
  if (!values.empty()) std::memcpy(values.data(), bytes.constData() + offset, values.size() * sizeof(float));
  return values;
}

// The stored reference result tests/simulation/fixtures/<name>; with
// QUORIN_WRITE_GOLDEN set it is first replaced by `produced` (look at why
// it changed before committing it). Empty when it cannot be read.
inline QByteArray storedReference(const QString& name, const QByteArray& produced) {
  const QString path = SourceTreePath("tests/simulation/fixtures/" + name);
  QFile file(path);
  if (qEnvironmentVariableIsSet("QUORIN_WRITE_GOLDEN") && file.open(QIODevice::WriteOnly)) {
    file.write(produced);
    file.close();
  }
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace multislice_test
