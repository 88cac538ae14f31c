#include "display/view3d/TBigBangObject.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>

#include "core/numeric/Messages.h"
#include "crystal/CrystalStructureRecords.h"
#include "crystal/TCrystal.h"
#include "image/ImagePalette.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak3D.h"

namespace {

int ColourEntry(double value) { return std::clamp(int(value), 0, 255); }

// The slice radius unit: R in Å or nm, 20 R in pixels, 1 in reciprocal units.
float SliceRadius(const TImage3D* volume, float R) {
  switch (volume->calibrationUnit) {
  case kAngstrom:
  case kNanometer:
    return R;
  case kPixels:
    return 20.0f * R;
  default:
    return 1.0f;
  }
}

TListArray<TPeak3D>* CopyOf(TListArray<TPeak3D>* peaks) {
  auto* copy = new TListArray<TPeak3D>();
  if (peaks)
    for (int i = 0; i < int(peaks->count); ++i) copy->AddObject(new TPeak3D(*peaks->GetObject(i)));
  return copy;
}

} // namespace

TRGBColor TBigBangObject::ScaleColour(int entry) {
  static const PaletteEntries blackBody = BlackBodyEntries();
  const PaletteColor& p = blackBody[size_t(255 - std::clamp(entry, 0, 255))];
  return TRGBColor{float(p.red), float(p.green), float(p.blue), 1.0f};
}

TBigBangObject::TBigBangObject(TListArray<TPeak3D>* peaks, float cellA, float cellB, float cellC)
    : a(cellA), b(cellB), c(cellC), mPeaks(CopyOf(peaks)), mVoxelPeaks(CopyOf(peaks)) {
  makeLists(int(mPeaks->count));
}

TBigBangObject::TBigBangObject(int listCount, int voxelsX, int voxelsY, int voxelsZ)
    : nx(voxelsX), ny(voxelsY), nz(voxelsZ), mPeaks(new TListArray<TPeak3D>()) {
  makeLists(std::max(listCount, 0));
}

TBigBangObject::~TBigBangObject() = default;

void TBigBangObject::makeLists(int count) {
  mListCount = count;
  mSlices.clear();
  for (int i = 0; i < count; ++i) mSlices.push_back(std::make_unique<TObjectList>());
}

TBigBangSlice* TBigBangObject::slice(int list, int j) const {
  return static_cast<TBigBangSlice*>(mSlices[size_t(list)]->GetListObject(j));
}

int TBigBangObject::sliceCount(int list) const {
  int n = 0;
  while (mSlices[size_t(list)]->GetListObject(n)) ++n;
  return n;
}

void TBigBangObject::AddSlice(int list, float x, float y, Cmplx& value) {
  if (list < 0 || list >= mListCount) return;
  auto* s = new TBigBangSlice;
  s->x = x;
  s->y = y;
  s->z = -1.0f;
  s->real = value.re;
  s->imaginary = value.im;
  mSlices[size_t(list)]->AddObject(s);
}

void TBigBangObject::AddSlice(int list, float x, float y, float z, float radius, TRGBColor& colour, Cmplx& value) {
  if (list < 0 || list >= mListCount) return;
  auto* s = new TBigBangSlice;
  s->x = x, s->y = y, s->z = z, s->radius = radius, s->colour = colour;
  s->real = value.re;
  s->imaginary = value.im;
  mSlices[size_t(list)]->AddObject(s);
}

void TBigBangObject::SetSlices(TImage3D* volume, float f, float R) {
  if (!volume || !volume->array || !volume->array->data) return;
  const TArray3D& v = *volume->array;
  nx = v.nx, ny = v.ny, nz = v.nz;
  dx = a / float(nx), dy = b / float(ny), dz = c / float(nz);
  const int step = v.isComplex ? 2 : 1;
  auto V = [&](int x, int y, int k) { return v.data[(size_t(x) + size_t(nx) * (size_t(y) + size_t(ny) * size_t(k))) * size_t(step)]; };
  const float radius = SliceRadius(volume, R);
  // A second call starts again from the peaks in voxels.
  mPeaks.reset(CopyOf(mVoxelPeaks.get()));
  makeLists(int(mPeaks->count));
  for (int i = 0; i < mListCount; ++i) {
    const TPeak3D* p = mPeaks->GetObject(i);
    const int ix = int(p->x), iy = int(p->y);
    if (ix < 0 || iy < 0 || ix >= nx || iy >= ny || !(p->z >= 0.0) || p->z > nz - 1) continue;
    const float zf = float(p->z), peak = p->value;
    float columnMin = 1000000.0f;
    for (int k = 0; k < nz; ++k) columnMin = std::min(columnMin, V(ix, iy, k));
    const float range = peak - columnMin, threshold = peak - f * range;
    TRGBColor top = ScaleColour(0);
    Cmplx value{peak, 0.0f};
    AddSlice(i, float(p->x), float(ny) - float(p->y), zf, radius, top, value);
    auto scan = [&](int k) {
      const float A = V(ix, iy, k);
      if (A > peak) return false;
      if (A < threshold) return true;
      // A column whose values all equal the peak value: full radius, entry 0.
      const bool flat = !(f * range > 0.0f);
      const float r = flat ? radius : radius * (1.0f - (peak - A) / (f * range));
      TRGBColor colour = ScaleColour(flat ? 0 : 255 - ColourEntry((A - columnMin) * 255.0 / range));
      Cmplx at{A, 0.0f};
      AddSlice(i, float(p->x), float(ny) - float(p->y), float(k), r, colour, at);
      return true;
    };
    for (int k = int(zf - 1.0f); k >= 0 && scan(k); --k) {}
    for (int k = int(zf + 1.0f); k <= nz - 1 && scan(k); ++k) {}
  }
  for (int i = 0; i < int(mPeaks->count); ++i) {
    TPeak3D* p = mPeaks->GetObject(i);
    p->x /= nx, p->y /= ny, p->z /= nz;
  }
}

void TBigBangObject::SetColors(TImage3D* volume, float f, float R) {
  if (!volume) return;
  a = volume->samplingX * float(volume->array ? volume->array->nx : nx);
  b = volume->samplingY * float(volume->array ? volume->array->ny : ny);
  c = volume->samplingZ * float(volume->array ? volume->array->nz : nz);
  dx = a / float(nx), dy = b / float(ny), dz = c / float(nz);
  mPeaks.reset(new TListArray<TPeak3D>());
  if (volume->calibrationUnit == kPixels) R *= 20.0f;
  for (int i = 0; i < mListCount; ++i) {
    const int n = sliceCount(i);
    if (n == 0) continue;
    float minRe = 1000.0f, maxRe = -1000.0f;
    for (int j = 0; j < n; ++j) minRe = std::min(minRe, slice(i, j)->real), maxRe = std::max(maxRe, slice(i, j)->real);
    const float range = maxRe - minRe, threshold = maxRe - f * range;
    const bool flat = !(f * range > 0.0f);
    double weighted = 0.0, total = 0.0;
    for (int j = 0; j < n; ++j) {
      TBigBangSlice* s = slice(i, j);
      s->radius = flat ? R : (s->real >= threshold ? R * (1.0f - (maxRe - s->real) / (f * range)) : 0.0f);
      s->colour = ScaleColour(flat ? 0 : 255 - ColourEntry((s->real - minRe) * 255.0 / range));
      weighted += double(j) * s->radius;
      total += s->radius;
    }
    // A list without any radius: its middle slice.
    const double zc = total > 0.0 ? weighted / total : 0.5 * (n - 1);
    const TBigBangSlice* at = slice(i, std::clamp(int(std::lround(zc)), 0, n - 1));
    mPeaks->AddObject(new TPeak3D(at->x / float(nx), at->y / float(ny), float(zc / nz)));
  }
}

void TBigBangObject::Print() const {
  Report(QString::asprintf("%.4f %.4f %.4f 90 90 90\n", a, b, c));
  Report(QString::asprintf("%ld 1\n", long(mPeaks->count)));
  for (int i = 0; i < int(mPeaks->count); ++i) {
    const TPeak3D* p = mPeaks->GetObject(i);
    Report(QString::asprintf("1 C %.4f %.4f %.4f 0.5 1.0\n", p->x, p->y, p->z));
  }
}

TCrystal* TBigBangObject::CreateCrystal() const {
  if (!(a > 0.0f && b > 0.0f && c > 0.0f)) return nullptr;
  UnitCell cell;
  cell.a = a, cell.b = b, cell.c = c;
  QList<AtomSite> sites;
  for (int i = 0; i < int(mPeaks->count); ++i) {
    const TPeak3D* p = mPeaks->GetObject(i);
    AtomSite site;
    site.label = QStringLiteral("C%1").arg(i + 1);
    site.typeSymbol = "C";
    site.x = p->x, site.y = 1.0 - p->y, site.z = p->z;
    site.occupancy = 1.0;
    site.debyeWaller = 0.5;
    sites.append(site);
  }
  SymmetryOperation identity;
  identity.operation = "x,y,z";
  for (int k = 0; k < 3; ++k) identity.rotation[k][k] = 1.0;
  return CreateCrystalFromSites(cell, sites, {identity}, 1, false);
}

std::vector<TBigBangObject::Edge> TBigBangObject::UnitCellEdges() const {
  const float h[3] = {a / 2, b / 2, c / 2};
  std::vector<Edge> edges;
  // From each corner with a negative coordinate along that axis to its partner.
  for (int axis = 0; axis < 3; ++axis)
    for (int s1 = -1; s1 <= 1; s1 += 2)
      for (int s2 = -1; s2 <= 1; s2 += 2) {
        Edge e;
        const int o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
        e[0][axis] = -h[axis], e[1][axis] = h[axis];
        e[0][o1] = e[1][o1] = float(s1) * h[o1];
        e[0][o2] = e[1][o2] = float(s2) * h[o2];
        edges.push_back(e);
      }
  return edges;
}
