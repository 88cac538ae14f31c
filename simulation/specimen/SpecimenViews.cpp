// What a specimen changes in the structure window's display: the view atoms
// of its cell, its 2-D drawing with connections, the planar unit cell and
// the 'ucel' command that opens another view of the crystal or specimen.

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "core/drawing/ShadedPrimitives.h"
#include "core/numeric/NumericHelpers.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "crystal/CoordinationShape.h"
#include "crystal/CrystalUi.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

double Length(const TVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
double Dot(const TVector& a, const TVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

// ---- view atoms -----------------------------------------------------------------------------------

void TSpecimen::CreateUnitCellViewAtoms() {
  SetUCellFaces();
  StartUnitCellView();
  // The view's scale and perspective as the crystal's own views take them
  // (AddViewAtom applies the atom size factor to the radius).
  const double scale = mScale;
  const double perspective = double(float(mPerspective * mScale));
  const double extent[3] = {double(mNumCellsA), double(mNumCellsB), double(mNumCellsC)};
  // The places of every atom of every cell of the block, cell by cell (c
  // outermost, then b, then a), each followed by its images on the block's
  // far faces: every combination of its zero coordinates moved to the far
  // end. A large block's are found in parts on the part threads, each part
  // counting its places first and then writing them where they fall.
  const int64_t atoms = std::max(mNumAtoms, 0);
  const int64_t total = int64_t(mNumCellsA) * mNumCellsB * mNumCellsC * atoms;
  const auto placesOf = [&](int64_t t, auto&& add) {
    const int l = int(t % atoms);
    const int64_t cell = t / atoms;
    const int k = int(cell % mNumCellsA), j = int(cell / mNumCellsA % mNumCellsB),
              i = int(cell / mNumCellsA / mNumCellsB);
    double p[3] = {mAtoms[l].x + k, mAtoms[l].y + j, mAtoms[l].z + i};
    bool zero[3];
    for (int axis = 0; axis < 3; ++axis) {
      zero[axis] = std::fabs(float(p[axis])) < 1e-5f;
      if (zero[axis]) p[axis] = 0.0;
    }
    add(ViewPlace{p[0], p[1], p[2], l});
    if (!zero[0] && !zero[1] && !zero[2]) return;
    for (int mask = 1; mask < 8; ++mask) {
      double q[3] = {p[0], p[1], p[2]};
      bool valid = true;
      for (int axis = 0; axis < 3; ++axis) {
        if (!(mask & (1 << axis))) continue;
        valid = valid && zero[axis];
        q[axis] = extent[axis];
      }
      if (valid) add(ViewPlace{q[0], q[1], q[2], l});
    }
  };
  constexpr int64_t kPerPart = 16384;
  const int parts = int(std::clamp<int64_t>(std::min<int64_t>(EngineThreadCount(), total / kPerPart), 1, 8));
  std::vector<int64_t> starts(size_t(parts) + 1, 0);
  const auto partRange = [&](int part, int64_t& first, int64_t& end) {
    first = total * part / parts;
    end = total * (part + 1) / parts;
  };
  const auto countPart = [&](int part) {
    int64_t first, end, count = 0;
    partRange(part, first, end);
    for (int64_t t = first; t < end; ++t) placesOf(t, [&](const ViewPlace&) { ++count; });
    starts[size_t(part) + 1] = count;
  };
  if (parts > 1)
    RunParts(parts, countPart);
  else
    countPart(0);
  for (int part = 0; part < parts; ++part) starts[size_t(part) + 1] += starts[size_t(part)];
  std::vector<ViewPlace> places(static_cast<size_t>(starts[size_t(parts)]));
  const auto writePart = [&](int part) {
    int64_t first, end;
    partRange(part, first, end);
    ViewPlace* out = places.data() + starts[size_t(part)];
    for (int64_t t = first; t < end; ++t) placesOf(t, [&](const ViewPlace& place) { *out++ = place; });
  };
  if (parts > 1)
    RunParts(parts, writePart);
  else
    writePart(0);
  AddViewAtomsInDepthOrder(places, perspective, scale);
}

// ---- 2-D drawing -----------------------------------------------------------------------------------

bool TSpecimen::DrawsMoreThanBalls(bool withBonds) {
  return TCrystal::DrawsMoreThanBalls(withBonds) || mShowConnections;
}

void TSpecimen::PaintScreenBalls(QPainter& painter, std::span<SAtom> shown, bool withBonds, bool light, int first,
                                 int end) {
  // The wireframe model draws the bonds from atom centre to atom centre
  // (DoDrawBond takes no radius off in it) and the shown polyhedra, never
  // the balls.
  const bool wireframe = mModelView == 1 && !light;
  const bool bonds = withBonds && !light;
  const bool connections = mShowConnections && !bonds && !light;
  const bool polyhedra = mShowPolyhedra && !light;
  if (connections) setNeighbors();
  std::optional<BondDrawingScope> bondCubes;
  if (bonds && mBondList.GetNumberOfBonds() > 0 && !mBondCubes) bondCubes.emplace(*this);
  auto painted = [&](int i) {
    const SAtom& view = shown[i];
    const int index = view.atomIndex;
    if (index < 0 || index >= mNumAtoms) return false;
    if (mAtoms[index].drawingState == kDrawHidden && !polyhedra) return false;
    return view.screenRadius > 0;
  };
  // With balls alone, those the nearer ones paint over are left out; the
  // black pen each would have left is set before the next atom painted and
  // at the end.
  const bool ballsAlone = !bonds && !connections;
  // The light form leaves out what DrawAtom adds to a ball.
  const bool shownPolyhedra = mShowPolyhedra, labels = mDrawLabels;
  if (light) mShowPolyhedra = mDrawLabels = false;
  const bool whole = first <= 0 && end >= int(shown.size());
  const std::vector<uint8_t> paintings =
      ballsAlone && whole ? BallPaintings(painter, shown, painted) : std::vector<uint8_t>();
  bool blackPenOwed = false;
  for (int i = std::max(first, 0); i < std::min(end, int(shown.size())); ++i) {
    SAtom& view = shown[i];
    const uint8_t painting = paintings.empty() ? (painted(i) ? kBallPainted : kBallNotPainted) : paintings[size_t(i)];
    if (painting == kBallNotPainted) continue;
    if (painting == kBallPaintedOver) {
      blackPenOwed = true;
      continue;
    }
    if (blackPenOwed) painter.setPen(QPen(Qt::black));
    blackPenOwed = false;
    if (bonds && mBondList.GetNumberOfBonds() > 0) DoDrawBond(painter, view.atom.atomicNumber, i);
    if (wireframe) {
      TCoordinationShape* shape = view.atom.coordinationShape;
      if (polyhedra && shape && shape->mShow) {
        shape->setCenter(float(view.screenX), float(view.screenY), float(view.screenDepth));
        shape->Draw(painter);
      }
      continue;
    }
    if (connections) DrawConnections(painter, i);
    DrawAtom(painter, &view);
  }
  if (blackPenOwed) painter.setPen(QPen(Qt::black));
  mShowPolyhedra = shownPolyhedra;
  mDrawLabels = labels;
}

void TSpecimen::DrawConnections(QPainter& painter, int i) {
  const std::span<SAtom> shown = ScreenAtoms();
  if (i < 0 || i >= int(shown.size())) return;
  const SAtom& a = shown[i];
  if (a.atomIndex < 0 || a.atomIndex >= mNumAtoms) return;
  const TAtom& cellAtom = mAtoms[a.atomIndex];
  const double scale = mScale;
  const float thickness = std::max(1.0f, mMagnification * mBondThickness * mScale);
  TRGBColor colorA = AtomColorToRGB(a.atom.color);
  for (int n = 0; n < kNumNeighborSlots && cellAtom.neighbors[n] != -1; ++n) {
    const int partnerAtom = cellAtom.neighbors[n];
    // The partner is the first earlier view atom showing the connected atom,
    // so the connection is drawn once, with the later of the two.
    int j = 0;
    while (j < i && shown[j].atomIndex != partnerAtom) ++j;
    if (j == i) continue;
    const SAtom& b = shown[j];
    const double L = std::sqrt((a.viewX - b.viewX) * (a.viewX - b.viewX) + (a.viewY - b.viewY) * (a.viewY - b.viewY) +
                               (a.viewZ - b.viewZ) * (a.viewZ - b.viewZ));
    if (!(L > 0.0)) continue;
    const double dx = a.screenX - b.screenX, dy = a.screenY - b.screenY;
    const double rb = b.atom.radius * scale / L, ra = a.atom.radius * scale / L;
    const int startX = int(b.screenX + dx * rb), startY = int(b.screenY + dy * rb);
    const int endX = int(a.screenX - dx * ra), endY = int(a.screenY - dy * ra);
    const int midX = inear(0.5 * (startX + endX)), midY = inear(0.5 * (startY + endY));
    if (a.atom.atomicNumber == b.atom.atomicNumber) {
      shadeCylinder(painter, startX, startY, endX, endY, thickness, &colorA);
    } else {
      TRGBColor colorB = AtomColorToRGB(b.atom.color);
      shadeCylinder(painter, startX, startY, midX, midY, thickness, &colorB);
      shadeCylinder(painter, midX, midY, endX, endY, thickness, &colorA);
    }
  }
}

// ---- the planar unit cell ----------------------------------------------------------------------------

TSpecimen* TSpecimen::MakePlanarUnitCell() {
  auto* planar = new TSpecimen(this);
  // The full 3-D cell along the zone, whose edges are lattice vectors.
  planar->MakeFull3DUnitCell(true);
  const TVector A = planar->mCellA, B = planar->mCellB, C = planar->mCellC;
  const TVector a2{A.x, A.y, 0.0, 0.0}, b2{B.x, B.y, 0.0, 0.0};
  const double la = Length(a2), lb = Length(b2), lc = Length(C);
  if (!(la > 0.0 && lb > 0.0 && lc > 0.0)) return planar;
  const double cosAlpha = Dot(b2, C) / (lb * lc), cosBeta = Dot(a2, C) / (la * lc), cosGamma = Dot(a2, b2) / (la * lb);
  const double sinGamma = std::sqrt(std::max(0.0, 1.0 - cosGamma * cosGamma));

  planar->SetP1Operators();
  // Each basis atom in the projected cell: across the plane along a'' and
  // b'', along the beam as its height in the cell.
  for (int n = 0; n < planar->mNumBasisAtoms; ++n) {
    TAtom& atom = planar->mBasisAtoms[n];
    const double px = atom.x * A.x + atom.y * B.x + atom.z * C.x;
    const double py = atom.x * A.y + atom.y * B.y + atom.z * C.y;
    double pz = atom.x * A.z + atom.y * B.z + atom.z * C.z;
    const double t = py / sinGamma;
    atom.x = (px - t * cosGamma) / la;
    atom.y = t / lb;
    if (pz < 0.0) pz += lc;
    else if (pz >= lc) pz -= lc;
    atom.z = pz / lc;
  }
  planar->AllocateAtoms(planar->mNumBasisAtoms);
  for (int n = 0; n < planar->mNumBasisAtoms; ++n) planar->mAtoms[n] = planar->mBasisAtoms[n];

  planar->mA = la, planar->mB = lb, planar->mC = lc;
  planar->mCosAlpha = cosAlpha, planar->mCosBeta = cosBeta, planar->mCosGamma = cosGamma;
  planar->mAlpha = std::acos(cosAlpha), planar->mBeta = std::acos(cosBeta), planar->mGamma = std::acos(cosGamma);
  planar->mSinAlpha = std::sin(planar->mAlpha), planar->mSinBeta = std::sin(planar->mBeta);
  planar->mSinGamma = sinGamma;
  planar->mCellA = a2, planar->mCellB = b2, planar->mCellC = C;
  planar->mCosAlphaStar = planar->mCosBetaStar = 0.0;
  planar->mSinAlphaStar = planar->mSinBetaStar = 1.0;
  planar->mSinGammaStar = sinGamma;
  planar->mCosGammaStar = -cosGamma;
  planar->mVolume = la * lb * lc * sinGamma;
  planar->mRecipVolume = 1.0 / planar->mVolume;

  planar->CreateView(1, 1, 1);
  planar->SetTMatrix();
  planar->SetSMatrix();
  planar->SetTransformationMatrix(TVector{0.0, 0.0, 1.0, 0.0});
  planar->CreateUnitCellViewAtoms();
  planar->mDisplayRotation = TMatrix(1.0);
  planar->mViewType = 0;
  planar->mDisplayDirection = TVector{0.0, 0.0, 1.0, 0.0};
  return planar;
}

void TSpecimen::CreatePlanarUnitCell() {
  CrystalUiFactory* factory = GetCrystalUiFactory();
  if (!factory || !CrystalUiOffers(&CrystalUiFactory::HasCrystalWindow)) return;
  // The window takes the copy; the specimen keeps no reference to it.
  factory->DisplayCrystal(MakePlanarUnitCell());
}

// ---- 'ucel' ------------------------------------------------------------------------------------------

ViewRecord TSpecimen::CurrentViewRecord() const {
  ViewRecord record;
  record.type = mViewType;
  record.direction = mDisplayDirection;
  record.width = mCrossSectionWidth;
  record.height = mCrossSectionHeight;
  record.atomSizeFactor = mAtomSizeFactor;
  record.windowPercentage = mWindowFraction;
  record.hkl = false;
  return record;
}

TCrystal* TSpecimen::MakeUnitCellView(const ViewRecord& record, QString& title) {
  TVector entered = record.direction;
  TVector direction = entered;
  const int u = int(entered.x), v = int(entered.y), w = int(entered.z);
  const char* kind = record.hkl ? "HKL" : "UVW";
  switch (record.type) {
    case 0: {
      if (!mCrystal) return nullptr;
      if (record.hkl) mCrystal->CalculateRealZoneFromReciprocal(direction);
      auto* crystal = new TCrystal(mCrystal);
      mAtomSizeFactor = crystal->mAtomSizeFactor = record.atomSizeFactor;
      crystal->mWindowFraction = record.windowPercentage;
      crystal->SetViewingDirection(direction);
      title = QString::asprintf("Crystal Unit Cell [%d,%d,%d]", u, v, w);
      return crystal;
    }
    case 1: {
      // A slab of the crystal cut normal to d, width × height across it.
      if (!mCrystal) return nullptr;
      if (record.hkl) mCrystal->CalculateRealZoneFromReciprocal(direction);
      auto* crystal = new TCrystal(mCrystal);
      crystal->mWindowFraction = record.windowPercentage;
      crystal->CreateXtalXSection(direction, record.width, record.height);
      title = QString::asprintf("Cross Section View %s = [%d,%d,%d]", kind, u, v, w);
      return crystal;
    }
    case 2: {
      if (record.hkl) CalculateRealZoneFromReciprocal(direction);
      auto* specimen = new TSpecimen(this);
      specimen->mViewType = 2;
      specimen->mCrossSectionWidth = record.width;
      specimen->mCrossSectionHeight = record.height;
      specimen->mWindowFraction = record.windowPercentage;
      specimen->mDisplayDirection = direction;
      specimen->ViewAlong(direction);
      title = QString::asprintf("Specimen %s = [%d,%d,%d]", kind, u, v, w);
      return specimen;
    }
    default:
      return nullptr;
  }
}

void TSpecimen::OnCommandDrawUnitCell() {
  CrystalUiFactory* factory = GetCrystalUiFactory();
  const SpecimenHooks& hooks = GetSpecimenHooks();
  if (!factory || !CrystalUiOffers(&CrystalUiFactory::HasViewRecordDialog) || !hooks.addDisplayObject) return;
  ViewRecord record = CurrentViewRecord();
  const QString name = mCrystal ? QFileInfo(mCrystal->mFilePath).completeBaseName() : QFileInfo(mFilePath).completeBaseName();
  if (!factory->EditViewRecord(record, QStringLiteral("Specimen Viewing Options -  ") + name)) return;
  QString title;
  TCrystal* view = MakeUnitCellView(record, title);
  if (!view) return;
  view->SetInfo(title.toLatin1().constData());
  hooks.addDisplayObject(view);
  view->UpdateWindow();
}
