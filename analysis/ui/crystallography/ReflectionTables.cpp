#include "analysis/ui/crystallography/ReflectionTables.h"

#include <QByteArray>
#include <QTableView>

#include <cmath>

#include "analysis/crystallography/TDiffractionPeaks.h"
#include "core/numeric/TArray.h"

namespace {

using Positions = std::vector<std::pair<int, int>>;

// The half plane of a store of W x K halves: k = 0 from h = 1, the rows
// above from h = 1 - W, all up to W - 2 and K - 2.
template <typename Visit> void ScanHalfPlane(int W, int K, Visit visit) {
  for (int k = 0; k <= K - 2; ++k)
    for (int h = k == 0 ? 1 : 1 - W; h <= W - 2; ++h) visit(h, k);
}

template <typename Visit> void ScanFullPlane(int W, int K, Visit visit) {
  for (int k = 1 - K; k <= K - 2; ++k)
    for (int h = 1 - W; h <= W - 2; ++h)
      if (h != 0 || k != 0) visit(h, k);
}

void SetIndexLabels(TTable& table, int rows, std::initializer_list<const char*> columns) {
  int c = 1;
  for (const char* label : columns) table.SetColLabel(c++, label);
  for (int r = 1; r <= rows; ++r) table.SetRowLabel(r, QByteArray::number(r).constData());
}

// The lookup list L and the marking list E of a setting's grouping of the
// spots of a pattern.
void SettingPartners(int setting, bool fullPlane, int h, int k, Positions& L, Positions& E) {
  L.clear(), E.clear();
  if (fullPlane) {
    if (setting == 18) L = E = {{k, -h - k}, {-h - k, h}};
    else if (setting == 19 || setting == 20) L = E = {{k, -h - k}, {-h - k, h}, {k, h}};
    return;
  }
  if (setting <= 2) return;
  if (setting <= 13) L = {{-h, k}}, E = {{-h, k}, {-h, -k}, {h, -k}};
  else if (setting == 14) L = {{-k, h}}, E = {{-h, -k}, {-k, h}, {k, -h}};
  else if (setting <= 17) L = {{-k, h}, {-h, k}}, E = {{-k, h}, {-h, k}, {-h, -k}, {k, -h}, {h, -k}};
  else if (setting == 18 || setting == 21)
    L = {{k, -h - k}, {-h - k, h}}, E = {{k, -h - k}, {-h - k, h}, {-h, -k}, {-k, h + k}, {h + k, -h}};
  else
    L = {{k, -h - k}, {-h - k, h}, {k, h}},
    E = {{k, -h - k}, {-h - k, h}, {k, h}, {-h, -k}, {-k, h + k}, {h + k, -h}, {-k, -h}};
}

}  // namespace

// ---- the Fourier components of a crystal image ---------------------------------------------------

TableReflections TCrystalDiffractionDataTable::List(const TDiffractionPeaks& peaks, int planeGroup) {
  TableReflections list;
  const TArray* store = peaks.reflections;
  if (!store || store->Height() < 4) return list;
  const int W = store->Width() / 2, K = store->Height() / 2;
  const PlaneReciprocalMetric metric =
      MetricOfClass(PlaneGroupLatticeClass(planeGroup, 17), peaks.recipA, peaks.recipB, peaks.gammaStar);
  SymmetryGroupMap groups(2 * W, 2 * K);
  ScanHalfPlane(W, K, [&](int h, int k) {
    const float amplitude = *store->GetRealHK(h, k);
    if (!(amplitude > 0.0f)) return;
    TableReflection e;
    e.h = int16_t(h), e.k = int16_t(k);
    e.dStar = metric.DStar(h, k);
    e.amplitude = amplitude;
    e.phase = float(double(*store->GetImagHK(h, k)) * 180.0 / M_PI);
    e.symmetryGroup = groups.NumberOf(h, k, planeGroup);
    list.push_back(e);
  });
  SortOnG(list);
  return list;
}

TCrystalDiffractionDataTable::TCrystalDiffractionDataTable(const char* title, TDiffractionPeaks* peaks,
                                                           short planeGroup)
    : TCrystalDiffractionDataTable(title, peaks ? List(*peaks, planeGroup) : TableReflections{}, planeGroup) {}

TCrystalDiffractionDataTable::TCrystalDiffractionDataTable(const char* title, TableReflections list, short planeGroup)
    : TTable(5, int(list.size()), 60, 20, nullptr), mList(std::move(list)), mPlaneGroup(planeGroup) {
  const int rows = int(mList.size());
  SetIndexLabels(*this, rows, {"[h,k]", "d-star", "d", "Amplitude", "Phase"});
  for (int r = 0; r < rows; ++r) {
    const TableReflection& e = mList[size_t(r)];
    setText(r, 0, QString::asprintf("[%3d,%3d]", e.h, e.k));
    setText(r, 1, QString::asprintf("%.3f", double(e.dStar)));
    setText(r, 2, QString::asprintf("%.3f", 1.0 / double(e.dStar)));
    setText(r, 3, QString::asprintf("%.2f", double(e.amplitude)));
    setText(r, 4, QString::asprintf("%.2f", double(e.phase)));
  }
  SetTitle(QString::fromLatin1(title ? title : ""));
  resize(std::min(5 * 60 + 20, 800) + 16, std::min(rows * 20 + 20, 700) + 16);
  show();
  setModified(false);
}

bool TCrystalDiffractionDataTable::SaveContent(const QString& path) {
  QByteArray out = "col/row\t[h,k]\td-star\td\tAmplitude\tPhase\n";
  int row = 0;
  for (const TableReflection& e : mList)
    out += QString::asprintf("%d\t[%3d,%3d]\t%.3f\t%.3f\t%.2f\t%.2f\n", ++row, e.h, e.k, double(e.dStar),
                             1.0 / double(e.dStar), double(e.amplitude), double(e.phase))
               .toLatin1();
  return WriteTableText(path, out);
}

// ---- the spots of a symmetrised pattern ----------------------------------------------------------

TableReflections TDiffractionDataTable::List(const TDiffractionPeaks& peaks, int setting, bool useFriedelSymmetry) {
  TableReflections list;
  const TArray* store = peaks.reflections;
  if (!store) return list;
  const int W = store->Width() / 2, K = store->Height() / 2;
  const PlaneReciprocalMetric metric =
      MetricOfClass(PlaneGroupLatticeClass(setting, 22), peaks.recipA, peaks.recipB, peaks.gammaStar);
  const bool fullPlane = !useFriedelSymmetry && (setting == 1 || (setting >= 18 && setting <= 20));
  SymmetryGroupMap groups(2 * W, 2 * K);
  Positions L, E;
  auto visit = [&](int h, int k) {
    const float value = *store->GetRealHK(h, k);
    if (!(value > 0.0f)) return;
    TableReflection e;
    e.h = int16_t(h), e.k = int16_t(k);
    e.dStar = metric.DStar(h, k);
    e.amplitude = std::sqrt(value);
    e.phase = -9999.0f;
    SettingPartners(setting, fullPlane, h, k, L, E);
    int16_t number = groups.At(h, k);
    if (number != 0) {
      for (auto [ph, pk] : E) groups.Set(ph, pk, number);
    } else {
      for (auto [ph, pk] : L)
        if (groups.At(ph, pk) != 0) number = groups.At(ph, pk);
      if (number != 0) {
        groups.Set(h, k, number);
        if (!fullPlane) groups.Set(-h, -k, number);
      } else {
        number = groups.NewNumber();
        groups.Set(h, k, number);
        for (auto [ph, pk] : E) groups.Set(ph, pk, number);
      }
    }
    e.symmetryGroup = number;
    list.push_back(e);
  };
  if (fullPlane) ScanFullPlane(W, K, visit);
  else ScanHalfPlane(W, K, visit);
  SortOnG(list);
  return list;
}

TDiffractionDataTable::TDiffractionDataTable(const char* title, TDiffractionPeaks* peaks, short setting,
                                             bool useFriedelSymmetry)
    : TDiffractionDataTable(title, peaks ? List(*peaks, setting, useFriedelSymmetry) : TableReflections{}, setting) {}

TDiffractionDataTable::TDiffractionDataTable(const char* title, TableReflections list, short setting)
    : TTable(6, int(list.size()), 66, 20, nullptr), mList(std::move(list)), mSetting(setting) {
  const int rows = int(mList.size());
  SetIndexLabels(*this, rows, {"[h,k]", "d-star", "Amplitude", "Phase", "Include", "Use Phase"});
  for (int r = 0; r < rows; ++r) {
    const TableReflection& e = mList[size_t(r)];
    setText(r, 0, QString::asprintf("[%3d,%3d]", e.h, e.k));
    setText(r, 1, QString::asprintf("%.3f", double(e.dStar)));
    setText(r, 2, QString::asprintf("%.2f", double(e.amplitude)));
    setText(r, 3, e.phase == -9999.0f ? QStringLiteral("-") : QString::asprintf("%.2f", double(e.phase)));
    setText(r, 4, e.include ? QStringLiteral("/") : QStringLiteral("-"));
    setText(r, 5, e.usePhase ? QStringLiteral("/") : QStringLiteral("-"));
  }
  SetTitle(QString::fromLatin1(title ? title : ""));
  resize(3 * 66 + 50, height());
  show();
  setModified(false);
}

bool TDiffractionDataTable::SaveContent(const QString& path) {
  QByteArray out = "h\tk\tu\t     Amp\tPhase\tInclude\tUse Phase\n";
  for (const TableReflection& e : mList) {
    out += QString::asprintf("%d\t%d\t%.2f\t%10g\t", e.h, e.k, double(e.dStar), double(e.amplitude)).toLatin1();
    out += e.phase <= -9000.0f ? QByteArray("  0\t") : QString::asprintf("%.2f\t", double(e.phase)).toLatin1();
    out += e.include ? "  Yes\t" : "   No\t";
    out += e.usePhase ? "  Yes\n" : "   No\n";
  }
  return WriteTableText(path, out);
}
