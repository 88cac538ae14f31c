#pragma once
// Shared by the STEM tests: the fixtures written by make_stem_references.py
// and the microscopes of their cases.

#include <QFile>
#include <QString>
#include <QStringList>

#include <complex>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "tests/support/TestPaths.h"

namespace stem_test {

using cplx = std::complex<double>;

// The float32 values of fixtures/<name>; empty when it cannot be read.
inline std::vector<float> Fixture(const QString& name) {
  QFile file(SourceTreePath("tests/simulation/stem/fixtures/" + name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  std::vector<float> values(size_t(bytes.size()) / sizeof(float));
  std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
  return values;
}

// The scalars of fixtures/references.txt by name.
inline std::map<std::string, double> References() {
  std::map<std::string, double> values;
  QFile file(SourceTreePath("tests/simulation/stem/fixtures/references.txt"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
  while (!file.atEnd()) {
    const QStringList parts = QString::fromLatin1(file.readLine()).simplified().split(' ');
    if (parts.size() == 2 && !parts[0].startsWith('#')) values[parts[0].toStdString()] = parts[1].toDouble();
  }
  return values;
}

// The largest |a − b| of a complex array and complex fixture values, over
// the largest |b|; 1e9 when the sizes differ.
inline double RelativeDifference(const TArray& a, const std::vector<float>& b) {
  if (!a.IsComplex() || int64_t(b.size()) != a.FloatCount()) return 1e9;
  double d = 0.0, peak = 0.0;
  for (int i = 0; i < a.Count(); ++i) {
    const cplx x(a.data[2 * i], a.data[2 * i + 1]), y(b[2 * size_t(i)], b[2 * size_t(i) + 1]);
    d = std::max(d, std::abs(x - y));
    peak = std::max(peak, std::abs(y));
  }
  return d / peak;
}

inline double SumOfIntensities(const TArray& a) {
  double s = 0.0;
  for (int64_t i = 0; i < a.FloatCount(); ++i) s += double(a.data[i]) * a.data[i];
  return s;
}

// 200 kV with every aberration 0, focus and Cs included.
inline TMicroscope RoundFreeLens() {
  TMicroscope m;
  m.SetVoltage(200.0f);
  m.focus = 0.0f;
  m.cs = 0.0f;
  m.cs5 = 0.0f;
  return m;
}

// Every aberration of the microscope, azimuths included (the ALL case of
// make_stem_references.py).
inline TMicroscope AberratedLens() {
  TMicroscope m = RoundFreeLens();
  m.focus = -30.0f;
  m.cs = 2.0e4f;
  m.cs5 = 5.0e6f;
  m.astig2 = 20.0f, m.astig2Angle = 30.0f;
  m.coma = 300.0f, m.comaAngle = 70.0f;
  m.astig3 = 200.0f, m.astig3Angle = 110.0f;
  m.star3 = 5.0e4f, m.star3Angle = 15.0f;
  m.astig4 = 4.0e4f, m.astig4Angle = 40.0f;
  m.coma4 = 5.0e5f, m.coma4Angle = 55.0f;
  m.threeLobe = 4.0e5f, m.threeLobeAngle = 80.0f;
  m.astig5 = 6.0e5f, m.astig5Angle = 100.0f;
  m.star5 = 1.0e7f, m.star5Angle = 20.0f;
  m.rosette = 8.0e6f, m.rosetteAngle = 65.0f;
  m.astig6 = 1.0e7f, m.astig6Angle = 130.0f;
  return m;
}

}  // namespace stem_test
