// Cross-section views, the conversion of the viewed block into a P 1 cell,
// opening a structure file into a new crystal, and the coordination sites.

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CoordinationSites.h"
#include "crystal/CrystalUi.h"
#include "crystal/OpenStructureFile.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"
#include "crystal/TQuorixDataRec.h"

namespace {

// Length (A) of a vector of fractional components under the cell metric.
double MetricLength(const TCrystal& c, const TVector& v) {
  const double s = v.x * v.x * c.mA * c.mA + v.y * v.y * c.mB * c.mB + v.z * v.z * c.mC * c.mC +
                   2.0 * v.y * v.z * c.mB * c.mC * c.mCosAlpha + 2.0 * v.x * v.z * c.mA * c.mC * c.mCosBeta +
                   2.0 * v.x * v.y * c.mA * c.mB * c.mCosGamma;
  return std::sqrt(std::max(s, 0.0));
}

// Snaps a coordinate within 1e-4 (relative) of a face of [low, high] onto it.
double SnapToFace(double value, double low, double high) {
  const double span = high - low;
  if (span <= 0.0) return value;
  if (std::fabs((value - low) / span) < 1e-4) return low;
  if (std::fabs((value - low) / span - 1.0) < 1e-4) return high;
  return value;
}

}  // namespace

void TCrystal::CreateXtalXSection(TVector direction, float width, float height) {
  mZoneAxis = direction;
  mCrossSectionDirection = direction;
  mDisplayDimensions[0] = width;
  mDisplayDimensions[1] = height;

  TVector g;
  if (!FindShortestGVector(direction, g)) return;
  TMatrix m;
  TVector p, q;
  SetXtalToXSection(direction, g, m, p, q);
  SetFieldOfViewAxes(direction, m);
  if (!CreateCrossSectionViewAtoms()) return;
  const double depth = mDisplayDimensions[2];

  TMatrix inverse;
  InvertMatrix(m, inverse);
  TMatrix v;
  TransposeMatrix(inverse, v);

  const int w = mDisplayWidth, h = mDisplayHeight;
  const float s = mMagnification * std::min(mWindowFraction * w, mWindowFraction * h) / std::max(width, height);
  mScale = s;
  mInverseScale = 1.0 / s;
  mScreenCenter[0] = w / 2;
  mScreenCenter[1] = h / 2;
  mScreenCenter[2] = 0.0;
  mCrossSectionFrame.setCoords(int(w / 2 - s * width / 2), int(h / 2 - s * height / 2), int(w / 2 + s * width / 2),
                               int(h / 2 + s * height / 2));

  const double pLength = MetricLength(*this, p), qLength = MetricLength(*this, q);
  mCrossSectionOrigin[0] = pLength > 0.0 ? std::fmod((width - pLength) / 2.0, pLength) : 0.0;
  mCrossSectionOrigin[1] = -qLength / 2.0;
  mCrossSectionOrigin[2] = MetricLength(*this, direction) / 2.0;

  mDisplayRotation = 1.0;
  mNumScreenAtoms = 0;
  const double* o = mCrossSectionOrigin;
  const float* low = mCrossSectionBounds;
  const float* high = mCrossSectionBounds + 3;
  for (int i = int(low[0]); i <= int(high[0]); ++i)
    for (int j = int(low[1]); j <= int(high[1]); ++j)
      for (int k = int(low[2]); k <= int(high[2]); ++k)
        for (int n = 0; n < mNumAtoms; ++n) {
          const TAtom& atom = mAtoms[n];
          const double P[3] = {atom.x + i, atom.y + j, atom.z + k};
          double X = v(0, 0) * P[0] + v(0, 1) * P[1] + v(0, 2) * P[2] + o[0];
          double Y = v(1, 0) * P[0] + v(1, 1) * P[1] + v(1, 2) * P[2] + o[1];
          double Z = v(2, 0) * P[0] + v(2, 1) * P[1] + v(2, 2) * P[2] + o[2];
          X = SnapToFace(X, 0.0, width);
          Y = SnapToFace(Y, -height / 2.0, height / 2.0);
          Z = SnapToFace(Z, 0.0, depth);
          // The box is closed: atoms on its faces belong to the section.
          if (X < 0.0 || X > width || Y < -height / 2.0 || Y > height / 2.0 || Z < 0.0 || Z > depth) continue;
          if (mNumScreenAtoms >= mScreenAtomCapacity) continue;
          SAtom& screen = ScreenAtomPlace(mNumScreenAtoms++);
          screen.atomIndex = n;
          screen.atom = atom;
          screen.atom.x = X - width / 2.0;
          screen.atom.y = Y;
          screen.atom.z = Z - depth / 2.0;
          screen.viewX = X;
          screen.viewY = Y;
          screen.viewZ = Z;
          screen.owner = this;
          screen.drawingState = 0;
        }

  mType = FourCharCode("xsec");
  mViewMode = 1;
  mViewMatrix = 1.0;
  SortScreenAtoms();
  mViewRotated = 1;
  SetScreenPositions();
  UpdateWindow();
}

namespace {

int GreatestCommonDivisor(int a, int b) { return b == 0 ? std::abs(a) : GreatestCommonDivisor(b, a % b); }

// Indices of a lattice direction in a cell whose edges are n0 a, n1 b, n2 c:
// u/n0, v/n1, w/n2, brought to whole numbers when the old ones were whole
// (a direction with fractional indices is only rescaled).
TVector DirectionInLargerCell(const TVector& d, int n0, int n1, int n2) {
  const double scale = double(n0) * n1 * n2;
  TVector e{d.x * scale / n0, d.y * scale / n1, d.z * scale / n2, d.t};
  const bool whole = e.x == std::round(e.x) && e.y == std::round(e.y) && e.z == std::round(e.z);
  if (!whole) return e;
  const int g = GreatestCommonDivisor(GreatestCommonDivisor(int(e.x), int(e.y)), int(e.z));
  if (g > 1) e = TVector{e.x / g, e.y / g, e.z / g, d.t};
  return e;
}

}  // namespace

void TCrystal::ConvertUnitCellToMonoClinic() {
  const int na = mNumCellsA, nb = mNumCellsB, nc = mNumCellsC;
  mA *= na;
  mB *= nb;
  mC *= nc;
  mWriteAsP1 = false;

  auto* basis = new TAtom[size_t(std::max(mNumScreenAtoms, 1))];
  int count = 0;
  for (int i = 0; i < mNumScreenAtoms; ++i) {
    const SAtom& screen = mScreenAtoms[i];
    if (screen.atom.drawingState == kDrawHidden || screen.drawingState == kDrawHidden) continue;
    const float X = float(screen.atom.x * mA / na);
    const float Y = float(screen.atom.y * mB / nb);
    const float Z = float(screen.atom.z * mC / nc);
    // The far faces repeat the atoms at 0.
    if (std::fabs(X - mA) < 0.01 || std::fabs(Y - mB) < 0.01 || std::fabs(Z - mC) < 0.01) continue;
    TAtom& atom = basis[count++];
    atom = screen.atom;
    atom.x = float(X / mA);
    atom.y = float(Y / mB);
    atom.z = float(Z / mC);
    atom.drawingState = kDrawNormal;
    atom.basisIndex = count - 1;
  }
  delete[] mBasisAtoms;
  mBasisAtoms = basis;
  mNumBasisAtoms = count;
  SetP1Operators();
  SetAtomTypes();
  ReallocateCellAtoms();
  ApplySymmops();

  // The same directions and planes in the new cell's indices, so a later
  // reset of the view looks along the direction it looked along before.
  const TVector zone = DirectionInLargerCell(mZoneAxis, na, nb, nc);
  mViewDirection = DirectionInLargerCell(mViewDirection, na, nb, nc);
  mPlaneIndices = TVector{mPlaneIndices.x * na, mPlaneIndices.y * nb, mPlaneIndices.z * nc, mPlaneIndices.t};

  UpdateUnitCellParameters();
  mZoneAxis = zone;
  CreateView(1, 1, 1);
  SetTMatrix();
  SetSMatrix();
  // The new cell's edges are the block's, so the view keeps its rotation:
  // the same rotation of the new cell draws every atom where it was.
  SetBlockViewMatrix();
  SetCenter();
  CreateUnitCellViewAtoms();
  UpdateViewAtoms();

  mAtomsEdited = false;
  mStructureChanged = true;
  delete mRecipLattice;
  mRecipLattice = nullptr;
  RebuildSiteBrowser();
}

bool TCrystal::SectionToCellFractions(const double section[3], double fractions[3]) {
  if (mType != FourCharCode("xsec")) return false;
  TVector direction = mCrossSectionDirection, g;
  if (!FindShortestGVector(direction, g)) return false;
  TMatrix m;
  TVector p, q;
  SetXtalToXSection(direction, g, m, p, q);
  // The section places a block position P at X = v P + o with v the
  // transpose of the inverse of m (CreateXtalXSection): P = transpose(m) (X - o).
  const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                     m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                     m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  const double X[3] = {section[0] + mDisplayDimensions[0] / 2.0 - mCrossSectionOrigin[0],
                       section[1] - mCrossSectionOrigin[1],
                       section[2] + mDisplayDimensions[2] / 2.0 - mCrossSectionOrigin[2]};
  for (int i = 0; i < 3; ++i) {
    fractions[i] = m(0, i) * X[0] + m(1, i) * X[1] + m(2, i) * X[2];
    if (!std::isfinite(fractions[i])) return false;
  }
  return true;
}

bool TCrystal::ApplySectionEdit(SAtom& atom, const double oldPosition[3]) {
  if (atom.atomIndex < 0 || atom.atomIndex >= mNumAtoms) return false;
  const TAtom& edited = atom.atom;
  const double newPosition[3] = {edited.x, edited.y, edited.z};
  double was[3], now[3];
  if (!SectionToCellFractions(oldPosition, was) || !SectionToCellFractions(newPosition, now)) return false;
  TAtom& cellAtom = mAtoms[atom.atomIndex];
  // The section atom is an image of the cell atom shifted by whole cells;
  // the edit moves the cell atom by as much as the image moved.
  double cell[3];
  const double own[3] = {cellAtom.x, cellAtom.y, cellAtom.z};
  for (int i = 0; i < 3; ++i) {
    cell[i] = std::round(was[i] - own[i]);
    if (std::fabs(was[i] - own[i] - cell[i]) > 1e-3) return false;
  }
  // The cell atom stays where a structure file can hold it.
  const double moved[3] = {now[0] - cell[0], now[1] - cell[1], now[2] - cell[2]};
  const double edges[3] = {mA, mB, mC};
  if (FarSiteAxis(moved, edges) >= 0) return false;
  cellAtom = edited;
  cellAtom.x = moved[0];
  cellAtom.y = moved[1];
  cellAtom.z = moved[2];
  // The image moves in the view by the edit (the section's own coordinates
  // stay in the screen atom).
  const double step[3] = {newPosition[0] - oldPosition[0], newPosition[1] - oldPosition[1],
                          newPosition[2] - oldPosition[2]};
  const TMatrix& v = mViewMatrix;
  double shift[3];
  for (int i = 0; i < 3; ++i) shift[i] = v(i, 0) * step[0] + v(i, 1) * step[1] + v(i, 2) * step[2];
  atom.viewX += shift[0];
  atom.viewY += shift[1];
  atom.viewZ += shift[2];
  atom.screenX += mScale * shift[0];
  atom.screenY += mScale * shift[1];
  atom.screenDepth += mScale * shift[2];
  atom.screenRadius = inear(mAtomSizeFactor * mScale * edited.radius);
  return true;
}

bool TCrystal::ConvertEditedCell() {
  if (!mAtomsEdited) return false;
  if (mType == FourCharCode("xsec")) {
    // A section shows no block of cells: the unit cell, which holds the
    // edits made in the section, becomes the P 1 cell, and the section is
    // cut again from it.
    const int group = mSpaceGroup;
    auto* basis = new TAtom[size_t(std::max(mNumAtoms, 1))];
    for (int i = 0; i < mNumAtoms; ++i) {
      basis[i] = mAtoms[i];
      basis[i].coordinationShape = nullptr;
      basis[i].drawingState = kDrawNormal;
      basis[i].basisIndex = i;
    }
    delete[] mBasisAtoms;
    mBasisAtoms = basis;
    mNumBasisAtoms = mNumAtoms;
    mWriteAsP1 = false;
    SetP1Operators();
    SetAtomTypes();
    ReallocateCellAtoms();
    ApplySymmops();
    CreateXtalXSection(mCrossSectionDirection, mDisplayDimensions[0], mDisplayDimensions[1]);
    mAtomsEdited = false;
    mStructureChanged = true;
    RebuildSiteBrowser();
    const QString name = mName[0] ? QString::fromLocal8Bit(mName) : QStringLiteral("untitled");
    Report(QStringLiteral("%1: the unit cell with atoms edited in the cross-section became the unit cell, %2 atoms "
                          "in space group 1 (P 1; it was space group %3)\n")
               .arg(name)
               .arg(mNumBasisAtoms)
               .arg(group));
    return true;
  }
  const int group = mSpaceGroup, na = mNumCellsA, nb = mNumCellsB, nc = mNumCellsC;
  ConvertUnitCellToMonoClinic();
  const QString name = mName[0] ? QString::fromLocal8Bit(mName) : QStringLiteral("untitled");
  Report(QStringLiteral("%1: the view of %2 x %3 x %4 cells with edited atoms became the unit cell, %5 atoms in "
                        "space group 1 (P 1; it was space group %6)\n")
             .arg(name)
             .arg(na)
             .arg(nb)
             .arg(nc)
             .arg(mNumBasisAtoms)
             .arg(group));
  return true;
}

// ---- opening a structure file ----

TCrystalObject* CrystalFromStructureFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage(QStringLiteral("Unable to open file: ") + file.errorString());
    return nullptr;
  }
  CrystalUiFactory* factory = GetCrystalUiFactory();
  const bool longRead = file.size() > 64000;
  if (longRead && factory) factory->ShowProgressWindow(QStringLiteral("Reading Structure File..."));
  if (QGuiApplication::instance()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);

  const QFileInfo info(path);
  const QString suffix = info.suffix().toLower();
  TCrystal* crystal = nullptr;
  try {
    if (suffix.contains("at") || suffix.contains("xyz")) {
      QByteArray text = file.readAll();
      text.append('\0');
      const CrystalInputFileType kind = suffix.contains("at") ? kStructureTextInput : kXYZInput;
      // The record and the crystal live together; the crystal keeps it.
      auto record = std::make_shared<TQuorixDataRec>(text.data(), kind);
      if (record->valid) {
        crystal = new TCrystal(record.get());
        crystal->mOwnedRecord = record;
      }
    } else if (suffix.contains("cif")) {
      TCrystalStructureData data(path);
      if (data.isValid()) {
        crystal = new TCrystal(data);
      } else if (!data.canceled) {
        // The reason goes to the log; the user is told below.
        data.reportFailure(path);
        throw "refused";
      }
    } else if (suffix.contains("ems")) {
      // EMS files have no reader here.
      throw "unsupported";
    }
  } catch (...) {
    delete crystal;
    crystal = nullptr;
    PutMessage(QString::asprintf("Encoutered an error reading the file %s", path.toLocal8Bit().constData()));
  }
  if (crystal) {
    crystal->SetFilePath(path);
    QString name = info.completeBaseName();
    crystal->SetName(name);
  }
  if (QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
  if (longRead && factory) factory->HideProgressWindow();
  return crystal;
}

TCrystalObject* FromDocumentWithDialog() {
  QSettings settings;
  const QString folder = settings.value("simulation/opendirectory").toString();
  CrystalUiFactory* factory = GetCrystalUiFactory();
  const QString path = factory ? factory->ChooseStructureFileToOpen(folder) : QString();
  if (path.isEmpty()) return nullptr;
  TCrystalObject* crystal = CrystalFromStructureFile(path);
  settings.setValue("simulation/opendirectory", QFileInfo(path).absolutePath());
  return crystal;
}

// ---- coordination sites ----

void TTetrahedralSite::AddVertex(FPoint3D& point) {
  if (mNumVertices < 4) mVertices[mNumVertices++] = point;
}

void TOctahedralSite::AddVertex(FPoint3D& point) {
  if (mNumVertices < 6) mVertices[mNumVertices++] = point;
}
