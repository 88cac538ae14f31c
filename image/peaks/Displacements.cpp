#include "image/peaks/Displacements.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TLineArray.h"
#include "image/TPeakArray.h"
#include "image/peaks/TLattice.h"

float gTolerance = 0.3f;
bool gDoAveragePlanes = false;
int gAveragePlane = 0;
int16_t gAverageXDirection = 0;
int16_t gAverageYDirection = 1;
int16_t gCalculateDerivatives = 0;
bool gSaveDisplacements = false;
bool gCreateDisplacementVectors = true;
bool gUseDisplacementArrows = true;
bool gUseBlankBackground = false;
int gDisplacementPlotType = 0;
float gDisplacementScale = 10.0f;
float gDisplacementLowerLimit = 0.0f;
float gDisplacementUpperLimit = 10.0f;
bool gInvertYCoordinate = false;
int gHeight = 0;
int16_t gMinN = 10000, gMaxN = -10000, gMinM = 10000, gMaxM = -10000;
float gDisplacementMin = 0.0f;
float gDisplacementMax = 10.0f;

namespace {

DisplacementDialogRunner gDisplacementDialog = nullptr;

// The plane of a pair and its entry in the averages.
long planeOf(const LatticePeak& p) { return gAveragePlane == 0 ? long(p.m) - gMinM : long(p.n) - gMinN; }

// Shell sort with gaps count/2, count/4, ... 1 of the entries [first, last)
// of the parallel arrays, by the key of the first; the others move along.
template <class Key, class Swap>
void shellSortRange(long first, long last, Key key, Swap swap) {
  const long count = last - first;
  for (long gap = count / 2; gap > 0; gap /= 2)
    for (long i = first + gap; i < last; ++i)
      for (long j = i - gap; j >= first && key(j) > key(j + gap); j -= gap) swap(j, j + gap);
}

template <class Major, class Minor, class Swap>
void sortByTwoKeys(long count, Major major, Minor minor, Swap swap) {
  shellSortRange(0, count, major, swap);
  for (long start = 0; start < count;) {
    long end = start + 1;
    while (end < count && major(end) == major(start)) ++end;
    shellSortRange(start, end, minor, swap);
    start = end;
  }
}

TLine* displacementLine(int x1, int y1, int x2, int y2) {
  TLine* line = gUseDisplacementArrows ? new TArrow(x1, y1, x2, y2, static_cast<TObjectWindow*>(nullptr), nullptr)
                                       : new TLine(x1, y1, x2, y2, static_cast<TObjectWindow*>(nullptr), nullptr);
  line->mColor = RGBred;
  line->Select(false);
  return line;
}

bool withinDrawingLimits(float vx, float vy) {
  const float d2 = vx * vx + vy * vy;
  return gDisplacementLowerLimit * gDisplacementLowerLimit <= d2 &&
         d2 <= gDisplacementUpperLimit * gDisplacementUpperLimit;
}

} // namespace

void SetDisplacementDialogRunner(DisplacementDialogRunner runner) { gDisplacementDialog = runner; }
DisplacementDialogRunner GetDisplacementDialogRunner() { return gDisplacementDialog; }

Lattice2D Lattice2DFrom(const TLattice& lattice) {
  return Lattice2D{lattice.u.x, lattice.u.y, lattice.v.x, lattice.v.y, lattice.origin.x, lattice.origin.y};
}

void CreateDisplacementList(LatticePeak* peaks, LatticePeak* ideal, LatticePeak* measured, long* count,
                            Lattice2D* lattice) {
  gMinN = gMinM = 10000;
  gMaxN = gMaxM = -10000;
  float longest = -1.0f, shortest = 10000.0f;
  long kept = 0;
  const Lattice2D& L = *lattice;
  const double D = L.ux * L.vy - L.uy * L.vx;
  for (long i = 0; i < *count && D != 0.0; ++i) {
    const double x = peaks[i].x, y = peaks[i].y;
    const float h = float((L.vy * (x - L.ox) - L.vx * (y - L.oy)) / D);
    const float k = float((L.ux * (y - L.oy) - L.uy * (x - L.ox)) / D);
    // Indices beyond the 16-bit range belong to no listed plane.
    if (!(std::fabs(h) < 32000.0f) || !(std::fabs(k) < 32000.0f)) continue;
    const int n = inear(h), m = inear(k);
    if (!(std::fabs(h - float(n)) < gTolerance && std::fabs(k - float(m)) < gTolerance)) continue;
    measured[kept] = LatticePeak{x, y, int16_t(n), int16_t(m)};
    ideal[kept] = LatticePeak{L.ox + n * L.ux + m * L.vx, L.oy + n * L.uy + m * L.vy, int16_t(n), int16_t(m)};
    gMinN = std::min<int16_t>(gMinN, int16_t(n)), gMaxN = std::max<int16_t>(gMaxN, int16_t(n));
    gMinM = std::min<int16_t>(gMinM, int16_t(m)), gMaxM = std::max<int16_t>(gMaxM, int16_t(m));
    const float length = float(std::hypot(x - ideal[kept].x, y - ideal[kept].y));
    longest = std::max(longest, length);
    shortest = std::min(shortest, length);
    ++kept;
  }
  *count = kept;
  gDisplacementMax = longest;
  gDisplacementMin = shortest;
}

void SortDisplacements(LatticePeak* measured, LatticePeak* ideal, long count) {
  sortByTwoKeys(
      count, [&](long i) { return measured[i].m; }, [&](long i) { return measured[i].n; },
      [&](long a, long b) {
        std::swap(measured[a], measured[b]);
        std::swap(ideal[a], ideal[b]);
      });
}

void SortOnIndexM(LatticePeak* first, LatticePeak* second, long count) {
  shellSortRange(0, count, [&](long i) { return first[i].m; }, [&](long a, long b) {
    std::swap(first[a], first[b]);
    std::swap(second[a], second[b]);
  });
}

void SortOnIndexN(LatticePeak* first, LatticePeak* second, long count) {
  shellSortRange(0, count, [&](long i) { return first[i].n; }, [&](long a, long b) {
    std::swap(first[a], first[b]);
    std::swap(second[a], second[b]);
  });
}

void SortStrainOnIndexM(LatticePeak* first, LatticePeak* second, float (*strain)[4], long count) {
  shellSortRange(0, count, [&](long i) { return first[i].m; }, [&](long a, long b) {
    std::swap(first[a], first[b]);
    std::swap(second[a], second[b]);
    for (int c = 0; c < 4; ++c) std::swap(strain[a][c], strain[b][c]);
  });
}

void SortStrainOnIndexN(LatticePeak* first, LatticePeak* second, float (*strain)[4], long count) {
  shellSortRange(0, count, [&](long i) { return first[i].n; }, [&](long a, long b) {
    std::swap(first[a], first[b]);
    std::swap(second[a], second[b]);
    for (int c = 0; c < 4; ++c) std::swap(strain[a][c], strain[b][c]);
  });
}

long PlaneCount() {
  const long planes = gAveragePlane == 0 ? long(gMaxM) - gMinM + 1 : long(gMaxN) - gMinN + 1;
  return std::max(0L, planes);
}

void CreateAverageDisplacementList(LatticePeak* ideal, LatticePeak* measured, AverageList* averages, long count) {
  const long planes = PlaneCount();
  std::fill(averages, averages + planes, AverageList{});
  for (long i = 0; i < count; ++i) {
    const long p = planeOf(ideal[i]);
    if (p < 0 || p >= planes) continue;
    const float dx = float(measured[i].x - ideal[i].x), dy = float(measured[i].y - ideal[i].y);
    if (gAverageXDirection == 1) averages[p].dx += dx;
    if (gAverageYDirection == 1) averages[p].dy += dy;
    ++averages[p].count;
  }
  for (long p = 0; p < planes; ++p)
    if (averages[p].count != 0) {
      averages[p].dx /= averages[p].count;
      averages[p].dy /= averages[p].count;
    }
  if (gCalculateDerivatives || gDisplacementPlotType == 2)
    for (long p = 0; p < planes; ++p) {
      if (averages[p].count == 0) continue;
      if (p + 1 < planes) {
        averages[p].ddx = averages[p + 1].dx - averages[p].dx;
        averages[p].ddy = averages[p + 1].dy - averages[p].dy;
      } else {
        averages[p].ddx = averages[p].ddy = 0.0f;
      }
    }
}

bool WriteDisplacements(const char* path, LatticePeak* measured, LatticePeak* ideal, AverageList* averages,
                        long count) {
  QFile file(QString::fromUtf8(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool averaged = gDoAveragePlanes && averages != nullptr;
  const bool derivatives = averaged && gCalculateDerivatives;
  char line[256];
  if (!averaged) {
    std::snprintf(line, sizeof line, "Lattice(x)\tLattice(y)\tPeak(x)\tPeak(y)\tdx\tdy\tdr\tn\tm\n");
  } else {
    const char* plane = gAveragePlane == 0 ? "along a,n" : "along b,m";
    char columns[128];
    std::snprintf(columns, sizeof columns, "<dx>%s\t<dy>%s%s", plane, plane, derivatives ? "\t<ddx>\t<ddy>" : "");
    std::snprintf(line, sizeof line, "Lattice(x)\tLattice(y)\tPeak(x)\tPeak(y)\tdx\tdy\tdr\tn\tm\t%s\n", columns);
  }
  bool ok = file.write(line) >= 0;
  const double sign = gInvertYCoordinate ? -1.0 : 1.0;
  auto yOf = [](double y) { return gInvertYCoordinate ? double(gHeight) - 1.0 - y : y; };
  const long planes = PlaneCount();
  for (long i = 0; i < count && ok; ++i) {
    const float dx = float(measured[i].x - ideal[i].x), dy = float(measured[i].y - ideal[i].y);
    const float dr = std::sqrt(dx * dx + dy * dy);
    const double idealY = yOf(ideal[i].y), peakY = yOf(measured[i].y);
    const long p = planeOf(ideal[i]);
    const AverageList a = averaged && p >= 0 && p < planes ? averages[p] : AverageList{};
    if (!averaged)
      std::snprintf(line, sizeof line, "%f\t%f\t%f\t%f\t%f\t%f\t%f\t%d\t%d\n", ideal[i].x, idealY, measured[i].x, peakY,
                    double(dx), sign * dy, double(dr), int(measured[i].n), int(measured[i].m));
    else if (!derivatives)
      std::snprintf(line, sizeof line, "%f\t%f\t%f\t%f\t%f\t%f\t%f\t%d\t%d\t%f\t%f\n", ideal[i].x, idealY,
                    measured[i].x, peakY, double(dx), sign * dy, double(dr), int(measured[i].n), int(measured[i].m),
                    double(a.dx), sign * a.dy);
    else
      std::snprintf(line, sizeof line, "%f\t%f\t%f\t%f\t%f\t%f\t%f\t%d\t%d\t%f\t%f\t%f\t%f\n", ideal[i].x, idealY,
                    measured[i].x, peakY, double(dx), sign * dy, double(dr), int(measured[i].n), int(measured[i].m),
                    double(a.dx), sign * a.dy, double(a.ddx), sign * a.ddy);
    ok = file.write(line) >= 0;
  }
  file.close();
  return ok && file.error() == QFileDevice::NoError;
}

bool SaveDisplacements(LatticePeak* measured, LatticePeak* ideal, AverageList* averages, long count) {
  QString path;
  if (!ChooseSaveFile("Save Displacement Lists as:", "displacements.txt", path, FourCharCode("TEXT"),
                      FourCharCode("ttxt")))
    return false;
  if (path.isEmpty()) {
    PutMessage("The displacement lists were not saved: no file was chosen.");
    return false;
  }
  if (!WriteDisplacements(path.toUtf8().constData(), measured, ideal, averages, count)) {
    PutMessage(QString("Error writing the displacement lists to %1").arg(path));
    return false;
  }
  return true;
}

TLineArray* CreateDisplacementVectors(LatticePeak* measured, LatticePeak* ideal, long count) {
  auto* lines = new TLineArray;
  for (long i = 0; i < count; ++i) {
    const int16_t sx = int16_t(inear(ideal[i].x)), sy = int16_t(inear(ideal[i].y));
    const float dx = float(measured[i].x - ideal[i].x), dy = float(measured[i].y - ideal[i].y);
    if (!withinDrawingLimits(dx, dy)) continue;
    lines->AddLine(displacementLine(sx, sy, inear(float(sx) + dx * gDisplacementScale),
                                    inear(float(sy) + dy * gDisplacementScale)));
  }
  return lines;
}

TLineArray* CreateAverageDisplacementVectors(AverageList* averages, LatticePeak* ideal, long count) {
  auto* lines = new TLineArray;
  const long planes = PlaneCount();
  for (long i = 0; i < count; ++i) {
    const long p = planeOf(ideal[i]);
    if (p < 0 || p >= planes) continue;
    const AverageList& a = averages[p];
    const float vx = gDisplacementPlotType == 2 ? a.ddx : a.dx, vy = gDisplacementPlotType == 2 ? a.ddy : a.dy;
    if (!withinDrawingLimits(vx, vy)) continue;
    const int sx = int16_t(inear(ideal[i].x)), sy = int16_t(inear(ideal[i].y));
    lines->AddLine(displacementLine(sx, sy, sx + inear(vx * gDisplacementScale), sy + inear(vy * gDisplacementScale)));
  }
  return lines;
}

DisplacementAnalysis RunDisplacementAnalysis(TPeakArray* peaks, Lattice2D& lattice) {
  DisplacementAnalysis result;
  const long n = peaks ? peaks->count : 0;
  std::vector<LatticePeak> input(size_t(std::max(0L, n)));
  for (long i = 0; i < n; ++i)
    input[size_t(i)] = LatticePeak{double(peaks->x[size_t(i)]), double(peaks->y[size_t(i)]),
                                   int16_t(peaks->h[size_t(i)]), int16_t(peaks->k[size_t(i)])};
  result.ideal.resize(input.size());
  result.measured.resize(input.size());
  result.count = n;
  CreateDisplacementList(input.data(), result.ideal.data(), result.measured.data(), &result.count, &lattice);
  SortDisplacements(result.measured.data(), result.ideal.data(), result.count);
  // The plot types of the plane averages need them even when they are not
  // asked for the file.
  const bool averagesDrawn = gCreateDisplacementVectors && (gDisplacementPlotType == 1 || gDisplacementPlotType == 2);
  if (gDoAveragePlanes || averagesDrawn) {
    result.averages.resize(size_t(std::max(PlaneCount(), 1L)));
    CreateAverageDisplacementList(result.ideal.data(), result.measured.data(), result.averages.data(), result.count);
  }
  AverageList* averages = result.averages.empty() ? nullptr : result.averages.data();
  if (gSaveDisplacements) SaveDisplacements(result.measured.data(), result.ideal.data(), averages, result.count);
  if (gCreateDisplacementVectors)
    result.vectors.reset(gDisplacementPlotType == 0 || !averages
                             ? CreateDisplacementVectors(result.measured.data(), result.ideal.data(), result.count)
                             : CreateAverageDisplacementVectors(averages, result.ideal.data(), result.count));
  return result;
}

void DoListDisplacements(TPeakArray* peaks, TLattice* lattice) {
  if (!peaks || !lattice) return;
  Lattice2D values = Lattice2DFrom(*lattice);
  if (gDisplacementDialog && !gDisplacementDialog(&values, nullptr)) return;
  gHeight = lattice->image && lattice->image->GetArray() ? lattice->image->GetArray()->height : 0;
  RunDisplacementAnalysis(peaks, values);
}

void TestAngularProjection(TImage* image, TImage** polarOut, TImage** histogramOut) {
  TArray* a = image ? image->GetArray() : nullptr;
  if (!a) return;
  const int nx = a->width, ny = a->height, n = nx / 2, b = ny / 8;
  if (n < 1 || b < 1) {
    PutMessage("The image is too small for an angular projection");
    return;
  }
  std::vector<float> polar(size_t(n) * ny, 0.0f), histogram(size_t(b) * n, 0.0f);
  const double pi = Pi;
  for (int i = 0; i < ny; ++i) {
    const double theta = -pi / 2.0 + pi * i / ny;
    for (int j = 0; j < n; ++j)
      polar[size_t(i) * n + j] = a->GetPixelIntensity(float(nx / 2 + j * std::sin(theta)),
                                                      float(ny / 2 + j * std::cos(theta)));
  }
  for (int j = 0; j < n; ++j) {
    float smallest = 1e23f, largest = -1e23f;
    for (int i = 0; i < ny; ++i) {
      smallest = std::min(smallest, polar[size_t(i) * n + j]);
      largest = std::max(largest, polar[size_t(i) * n + j]);
    }
    const float range = largest - smallest;
    float* row = histogram.data() + size_t(j) * b;
    long total = 0;
    for (int i = 0; i < ny; ++i) {
      const float q = range > 0.0f ? polar[size_t(i) * n + j] / range * float(b) : 0.0f;
      // Values at or above the radius's largest fall in the last bin, negative ones in the first.
      const int bin = !(q >= 0.0f) ? 0 : (q >= float(b) ? b - 1 : int(q));
      row[bin] += 1.0f;
      ++total;
    }
    const int reference = inear(float(total) * 0.6f);
    const float background = long(row[0] + (b > 1 ? row[1] : 0.0f)) > reference ? range * 2.0f / float(b) : largest;
    for (int i = 0; i < ny; ++i) {
      float& v = polar[size_t(i) * n + j];
      v = std::max(0.0f, v - background);
    }
  }
  auto* polarImage = new TImage(n, ny, polar.data(), 90.0f, FloatData);
  auto* histogramImage = new TImage(b, n, histogram.data(), 90.0f, FloatData);
  if (polarOut || histogramOut) {
    if (polarOut) *polarOut = polarImage;
    else delete polarImage;
    if (histogramOut) *histogramOut = histogramImage;
    else delete histogramImage;
    return;
  }
  polarImage->Display();
  histogramImage->Display();
}
