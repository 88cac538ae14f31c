#include "simulation/ui/windows/THKLTable.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"

THKLTable::THKLTable(const char* title, TDiffractionPattern* pattern, short planeGroup) : TTable(nullptr) {
  fill(QString::fromLatin1(title), *pattern, planeGroup);
  show();
  resize(width() + 20, height() + 20);
}

THKLTable::THKLTable(const char* title, TArray* reflections, TSimulation* simulation, short planeGroup)
    : TTable(nullptr) {
  TDiffractionPattern pattern(reflections, simulation, 1.0f);
  fill(QString::fromLatin1(title), pattern, planeGroup);
}

void THKLTable::fill(const QString& title, TDiffractionPattern& pattern, int planeGroup) {
  const double n = double(pattern.mWidth) * double(pattern.mHeight);
  const PlaneReciprocalMetric metric{pattern.mAStar, pattern.mBStar, pattern.mCosGammaStar};
  SymmetryGroupMap groups(pattern.mWidth / 2 * 2, pattern.mHeight / 2 * 2);
  mList.clear();
  for (int64_t i = 0; i < pattern.ReflectionCount(); ++i) {
    const DiffractionSpotRecord& r = pattern.Reflections()[i];
    const double modulus = std::hypot(double(r.mValue.re), double(r.mValue.im));
    if (!(modulus > 1.0)) continue;
    TableReflection e;
    const int h = int(std::lround(r.mIndex2D.x)), k = int(std::lround(r.mIndex2D.y));
    e.h = int16_t(std::lround(r.mIndex3D.x));
    e.k = int16_t(std::lround(r.mIndex3D.y));
    e.l = int16_t(std::lround(r.mIndex3D.z));
    e.dStar = metric.DStar(h, k);
    const double a = modulus / n;
    e.amplitude = float(pattern.mStructureFactorMode ? a : a * a);
    e.phase = float(std::atan2(double(r.mValue.im), double(r.mValue.re)) * 180.0 / M_PI);
    e.symmetryGroup = groups.NumberOf(h, k, planeGroup);
    mList.push_back(e);
  }
  SortOnG(mList);

  const int rows = int(mList.size());
  createTableContent(rows, 5);
  SetColWidth(100);
  SetRowHeight(20);
  const char* labels[] = {"[h,k,l]", "d-star", "d"};
  for (int c = 0; c < 3; ++c) SetColLabel(c + 1, labels[c]);
  // The pattern names what its value and phase columns hold.
  SetColLabel(4, pattern.TableAmplitudeLabel().toLatin1().constData());
  SetColLabel(5, pattern.TablePhaseLabel().toLatin1().constData());
  for (int row = 0; row < rows; ++row) {
    const TableReflection& e = mList[size_t(row)];
    SetRowLabel(row + 1, QByteArray::number(row + 1).constData());
    setText(row, 0, QString::asprintf("%3d %3d %3d", e.h, e.k, e.l));
    setText(row, 1, QString::asprintf("%.3f", double(e.dStar)));
    setText(row, 2, QString::asprintf("%.3f", 1.0 / double(e.dStar)));
    setText(row, 3, QString::asprintf("%.2f", double(e.amplitude)));
    setText(row, 4, QString::asprintf("%d", inear(e.phase)));
  }
  SetTitle(title);
  resize(std::min(6 * 100, 800) + 16, std::min((rows + 1) * 20, 700) + 16);
  setModified(false);
}

bool THKLTable::SaveContent(const QString& path) {
  // The value as its cell shows it: weak reflections keep their size, and
  // the unnormalised direct beam does not overflow a whole number.
  QByteArray out = "col/row\t[h,k,l]\td-star\td\tAmplitude\tPhase\n";
  int row = 0;
  for (const TableReflection& e : mList)
    out += QString::asprintf("%d\t%3d %3d %3d\t%.3f\t%.3f\t%.2f\t%d\n", ++row, e.h, e.k, e.l, double(e.dStar),
                             1.0 / double(e.dStar), double(e.amplitude), inear(e.phase))
               .toLatin1();
  return WriteTableText(path, out);
}

void InstallReflectionTables() {
  SetReflectionTableMaker([](const QString& title, TDiffractionPattern* pattern) {
    new THKLTable(title.toLatin1().constData(), pattern, 1);
  });
}
