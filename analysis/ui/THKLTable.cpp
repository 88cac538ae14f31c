#include "analysis/ui/THKLTable.h"

#include <cmath>

#include "simulation/ui/diffraction/TDiffractionPattern.h"

THKLTable::THKLTable(const char* title, TDiffractionPattern* pattern, short) : TTable(nullptr) {
  fill(QString::fromLatin1(title), *pattern);
  show();
}

THKLTable::THKLTable(const char* title, TArray* reflections, TSimulation* simulation, short) : TTable(nullptr) {
  TDiffractionPattern pattern(reflections, simulation, 1.0f);
  fill(QString::fromLatin1(title), pattern);
}

void THKLTable::fill(const QString& title, TDiffractionPattern& pattern) {
  const double n = double(pattern.mWidth) * double(pattern.mHeight);
  std::vector<const DiffractionSpotRecord*> rows;
  for (int64_t i = 0; i < pattern.ReflectionCount(); ++i) {
    const DiffractionSpotRecord& r = pattern.Reflections()[i];
    const double modulus = std::hypot(double(r.mValue.re), double(r.mValue.im));
    if (modulus > 1.0) rows.push_back(&r);
  }
  // The pattern's list is in order of |g| already.
  createTableContent(int(rows.size()), 5);
  const char* labels[] = {"[h,k,l]", "d-star", "d"};
  for (int c = 0; c < 3; ++c) SetColLabel(c + 1, labels[c]);
  SetColLabel(4, pattern.TableAmplitudeLabel().toLatin1().constData());
  SetColLabel(5, pattern.TablePhaseLabel().toLatin1().constData());
  for (int row = 0; row < int(rows.size()); ++row) {
    const DiffractionSpotRecord& r = *rows[size_t(row)];
    const double g = std::sqrt(double(r.mX) * r.mX + double(r.mY) * r.mY);
    const double a = std::hypot(double(r.mValue.re), double(r.mValue.im)) / n;
    const double value = pattern.mStructureFactorMode ? a : a * a;
    const double phase = std::atan2(double(r.mValue.im), double(r.mValue.re)) * 180.0 / M_PI;
    setText(row, 0,
            QString("[%1,%2,%3]")
                .arg(std::lround(r.mIndex3D.x))
                .arg(std::lround(r.mIndex3D.y))
                .arg(std::lround(r.mIndex3D.z)));
    setText(row, 1, QString::number(g, 'f', 4));
    setText(row, 2, QString::number(g > 0.0 ? 1.0 / g : 0.0, 'f', 4));
    setText(row, 3, QString::number(value, 'g', 6));
    setText(row, 4, QString::number(phase, 'f', 1));
  }
  SetTitle(title);
}

void InstallReflectionTables() {
  SetReflectionTableMaker([](const QString& title, TDiffractionPattern* pattern) {
    new THKLTable(title.toLatin1().constData(), pattern, 1);
  });
}
