#include "crystal/TCrystalObject.h"

#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/drawing/DrawingFunctions.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "crystal/CoordinationShape.h"
#include "crystal/CrystalUi.h"

float TCrystalObject::mBondThickness = 0.25f;

namespace {

TVector Multiply(const TMatrix& m, const TVector& v) { return m * v; }

TMatrix Inverse3(const TMatrix& m) {
  TMatrix inverse;
  InvertMatrix(m, inverse);
  return inverse;
}

}  // namespace

TCrystalObject::TCrystalObject() {
  mType = FourCharCode("crob");
  mMagnification = 1.0f;
  mViewMatrix = 1.0;
  mDisplayRotation = 1.0;
  mDisplayRect = QRect(QPoint(0, 0), QPoint(-1, -1));
}

TCrystalObject::TCrystalObject(TCrystalObject* other) : TObject(static_cast<TObject*>(other)) {
  mType = FourCharCode("crob");
  mViewMatrix = 1.0;
  mDisplayRotation = 1.0;
  if (!other) return;
  mScale = other->mScale;
  mInverseScale = other->mInverseScale;
  mDepthRange[0] = other->mDepthRange[0];
  mDepthRange[1] = other->mDepthRange[1];
  mModelView = other->mModelView;
  mLatticeView = other->mLatticeView;
  mShowPolyhedra = other->mShowPolyhedra;
  mDisplayRect = other->mDisplayRect;
  mDisplayWidth = other->mDisplayWidth;
  mDisplayHeight = other->mDisplayHeight;
  mCornerAtomAtOrigin = other->mCornerAtomAtOrigin;
  mAtomSizeFactor = other->mAtomSizeFactor;
  std::memcpy(mDisplayDimensions, other->mDisplayDimensions, sizeof(mDisplayDimensions));
  CopyAtomTypes(*other);
}

TCrystalObject::~TCrystalObject() {
  delete[] mAtoms;
  mAtoms = nullptr;
  ReleaseScreenAtoms();
  delete mObjectList;
  mObjectList = nullptr;
  DeleteDialog(mBondsDialog);
  DeleteDialog(mSiteBrowser);
  DeleteDialog(mPolyhedraStyleDialog);
  FreeAtomTypes();
  delete mFileInfo;
}

TCrystalObject& TCrystalObject::operator=(const TCrystalObject& other) {
  if (this == &other) return *this;
  ReleaseScreenAtoms();
  mSelectedAtom = nullptr;
  std::memcpy(mDisplayDimensions, other.mDisplayDimensions, sizeof(mDisplayDimensions));
  mDisplayWidth = other.mDisplayWidth;
  mDisplayHeight = other.mDisplayHeight;
  return *this;
}

void TCrystalObject::AssertValid(void* pointer) {
  if (pointer) return;
  PutMessage("Assertion Failure in TCrystalObject");
  throw std::bad_alloc();
}

void TCrystalObject::DeleteDialog(CrystalDialog*& dialog) {
  if (!dialog) return;
  dialog->DetachCrystal();
  delete dialog;
  dialog = nullptr;
}

void TCrystalObject::RebuildSiteBrowser() {
  if (!mSiteBrowser) return;
  const bool visible = mSiteBrowser->IsVisible();
  const QRect geometry = mSiteBrowser->Geometry();
  DeleteDialog(mSiteBrowser);
  if (!visible) return;
  ShowSiteBrowser();
  if (mSiteBrowser) mSiteBrowser->SetGeometry(geometry);
}

void TCrystalObject::FreeAtomTypes() {
  delete mAtomTypes;
  mAtomTypes = nullptr;
  delete[] mTypeZ;
  mTypeZ = nullptr;
  delete[] mTypeNames;
  mTypeNames = nullptr;
  mNumAtomTypes = 0;
}

void TCrystalObject::CopyAtomTypes(const TCrystalObject& other) {
  FreeAtomTypes();
  if (!other.mAtomTypes || other.mNumAtomTypes <= 0) return;
  mNumAtomTypes = other.mNumAtomTypes;
  mAtomTypes = new TAtomList(other.mAtomTypes->count);
  for (int64_t i = 0; i < other.mAtomTypes->count; ++i) mAtomTypes->atoms[i] = other.mAtomTypes->atoms[i];
  mTypeZ = new int16_t[mNumAtomTypes];
  mTypeNames = new char[mNumAtomTypes][8];
  for (int i = 0; i < mNumAtomTypes; ++i) {
    mTypeZ[i] = other.mTypeZ ? other.mTypeZ[i] : 0;
    std::memset(mTypeNames[i], 0, 8);
    if (other.mTypeNames) std::strncpy(mTypeNames[i], other.mTypeNames[i], 7);
  }
}

void TCrystalObject::ReleaseScreenAtoms() {
  if (mScreenAtoms) {
    std::destroy_n(mScreenAtoms, mMadeScreenAtoms);
    SAtom::operator delete[](mScreenAtoms);
  }
  mScreenAtoms = nullptr;
  mScreenAtomCapacity = mMadeScreenAtoms = 0;
  mNumScreenAtoms = 0;
}

void TCrystalObject::ReserveScreenAtoms(int64_t n) {
  ReleaseScreenAtoms();
  if (n > 0) {
    mScreenAtoms = static_cast<SAtom*>(SAtom::operator new[](size_t(n) * sizeof(SAtom)));
    mScreenAtomCapacity = n;
  }
  mSelectedAtom = nullptr;
}

void TCrystalObject::AllocateScreenAtoms(int64_t n) {
  ReserveScreenAtoms(n);
  if (n > 0) ScreenAtomPlace(n - 1);
}

SAtom& TCrystalObject::ScreenAtomPlace(int64_t i) {
  for (; mMadeScreenAtoms <= i; ++mMadeScreenAtoms) new (mScreenAtoms + mMadeScreenAtoms) SAtom();
  return mScreenAtoms[i];
}

void TCrystalObject::AllocateAtoms(int64_t n) {
  delete[] mAtoms;
  mAtoms = nullptr;
  mAtomRecords = 0;
  mAtoms = n > 0 ? new TAtom[size_t(n)] : nullptr;
  mAtomRecords = n > 0 ? n : 0;
  mNumAtoms = int32_t(mAtomRecords);
}

void TCrystalObject::AdoptAtoms(TAtom* atoms, int64_t n) {
  delete[] mAtoms;
  mAtoms = atoms;
  mAtomRecords = atoms && n > 0 ? n : 0;
  mNumAtoms = int32_t(mAtomRecords);
}

void TCrystalObject::GrowAtomRecords(int64_t n) {
  if (n <= mAtomRecords && mAtoms) return;
  auto* grown = new TAtom[size_t(n)];
  for (int64_t i = 0; mAtoms && i < mAtomRecords; ++i) {
    grown[i] = mAtoms[i];
    std::swap(grown[i].coordinationShape, mAtoms[i].coordinationShape);
  }
  delete[] mAtoms;
  mAtoms = grown;
  mAtomRecords = n;
}

// ---- names and files ----

void TCrystalObject::SetFilePath(QString path) {
  mFilePath = path;
  delete mFileInfo;
  mFileInfo = new QFileInfo(path);
}

void TCrystalObject::SetName(QString& name) {
  QByteArray latin1 = name.toLatin1().left(255);
  std::memset(mName, 0, sizeof(mName));
  std::memcpy(mName, latin1.constData(), size_t(latin1.size()));
}

// ---- overlay objects ----

void TCrystalObject::AddObject(TObject* object) {
  if (!object) return;
  if (!mObjectList) mObjectList = new TObjectList;
  object->SetWindow(GetWindow());
  mObjectList->AddObject(object);
}

void TCrystalObject::RemoveObject(TObject* object) {
  if (mObjectList) mObjectList->RemoveObject(object);
}

void TCrystalObject::RemoveObject(int index) {
  if (mObjectList) mObjectList->RemoveObject(index);
}

std::span<SAtom> TCrystalObject::ScreenAtoms() {
  MakeDeferredView();
  if (!mScreenAtoms || mNumScreenAtoms <= 0) return {};
  return {mScreenAtoms, size_t(mNumScreenAtoms)};
}

void TCrystalObject::RemoveAllObjects() {
  if (!mObjectList) return;
  mObjectList->RemoveAllObjects();
  for (int i = 0; i < mNumScreenAtoms; ++i) {
    SAtom& screenAtom = mScreenAtoms[i];
    if (screenAtom.drawingState == kDrawPicked || screenAtom.drawingState == kDrawPicked2) {
      screenAtom.drawingState = kDrawNormal;
      if (screenAtom.atomIndex >= 0 && screenAtom.atomIndex < mNumAtoms)
        mAtoms[screenAtom.atomIndex].drawingState = kDrawNormal;
    }
  }
}

void TCrystalObject::DeleteSelectedObjects() {
  if (!mObjectList) return;
  bool removed = true;
  while (removed) {
    removed = false;
    for (TObjectEntry* entry = mObjectList->head; entry; entry = entry->next) {
      if (entry->object && entry->object->IsSelected()) {
        mObjectList->RemoveObject(entry->object);
        removed = true;
        break;
      }
    }
  }
}

void TCrystalObject::DrawObjects(QPainter& painter) {
  if (!mObjectList) return;
  for (int i = 0; i < mObjectList->count; ++i)
    if (TObject* object = mObjectList->GetListObject(i)) object->Draw(painter);
}

void TCrystalObject::DrawObjects(QWidget* widget) {
  if (!mObjectList) return;
  for (int i = 0; i < mObjectList->count; ++i)
    if (TObject* object = mObjectList->GetListObject(i)) object->Draw(widget);
}

void TCrystalObject::UpdateDisplay() {
  if (QWidget* widget = GetDrawingWidget())
    widget->update();
  else
    UpdateWindow();
}

// ---- dialogs ----

void TCrystalObject::ShowSiteBrowser() {
  CrystalUiFactory* factory = GetCrystalUiFactory();
  if (!mSiteBrowser && factory) mSiteBrowser = factory->MakeSiteBrowser(this, GetWindow());
  if (mSiteBrowser) mSiteBrowser->ShowAndRaise();
}

bool TCrystalObject::MakeBondRules() {
  // A search that ended without its pairs is made again (unless rules
  // were given by hand since).
  if (mBondsCreated && mBondSearchEnd != BondSearchEnd::kFound && mBondList.GetNumberOfBonds() == 0)
    mBondsCreated = false;
  CreateBonds();
  return mBondSearchEnd == BondSearchEnd::kFound || mBondList.GetNumberOfBonds() > 0;
}

void TCrystalObject::editBonds() {
  CrystalUiFactory* factory = GetCrystalUiFactory();
  if (!factory) return;
  // Stopped, the search opens no dialog; refused, the dialog takes rules
  // by hand.
  if (mBondList.GetNumberOfBonds() == 0 && !MakeBondRules() && mBondSearchEnd == BondSearchEnd::kStopped) return;
  if (!mBondsDialog) mBondsDialog = factory->MakeBondsDialog(this, GetWindow());
  if (mBondsDialog) mBondsDialog->ShowAndRaise();
}

// ---- view ----

void TCrystalObject::SetWindow(TObjectWindow* window) {
  if (window == GetWindow()) return;
  mWindow = window;
  if (!window) return;
  // The view follows the new rectangle at once: atoms projected for the old
  // one would not meet the outline drawn for the new one.
  QRect display(0, 0, window->width(), window->height());
  SetDisplayRect(display);
}

void TCrystalObject::SetDisplayRect(QRect& rect) {
  mDisplayRect = rect;
  TakeDisplaySizeFromRect();
  SetCenter();
  UpdateViewAtoms();
}

void TCrystalObject::TakeDisplaySizeFromRect() {
  mDisplayWidth = int16_t(mDisplayRect.right() - mDisplayRect.left() + 1);
  mDisplayHeight = int16_t(mDisplayRect.bottom() - mDisplayRect.top() + 1);
}

void TCrystalObject::UpdateAtomSize() {
  for (int i = 0; i < mNumScreenAtoms; ++i)
    mScreenAtoms[i].screenRadius = int32_t(mScreenAtoms[i].atom.radius * mScale * mAtomSizeFactor);
}

void TCrystalObject::SortScreenAtoms() {
  const int64_t n = mNumScreenAtoms;
  if (n < 2) return;
  const auto depth = [&](int64_t i) { return mScreenAtoms[i].viewZ; };
  const auto behind = [](double a, double b) { return b < a; };
  // Atoms already in depth order (a view just made in that order) stay
  // where they are, with their shapes and the selection.
  if (KeysInOrder(n, depth, behind)) return;
  // The order is found first and each atom then moved once. Each atom keeps
  // its own shape, each place its link; the selection follows its atom.
  const std::vector<int64_t> order = IncreasingDepthOrder(n, depth);
  std::vector<TCoordinationShape*> ownShapes(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) ownShapes[size_t(i)] = mScreenAtoms[i].atom.coordinationShape;
  const int64_t selected = mSelectedAtom && mSelectedAtom >= mScreenAtoms && mSelectedAtom < mScreenAtoms + n
                               ? mSelectedAtom - mScreenAtoms
                               : -1;
  std::vector<bool> placed(size_t(n), false);
  for (int64_t start = 0; start < n; ++start) {
    if (placed[size_t(start)] || order[size_t(start)] == start) continue;
    SAtom first(mScreenAtoms[start]);
    for (int64_t at = start;;) {
      placed[size_t(at)] = true;
      const int64_t from = order[size_t(at)];
      if (from == start) {
        mScreenAtoms[at] = first;
        break;
      }
      mScreenAtoms[at] = mScreenAtoms[from];
      at = from;
    }
  }
  for (int64_t i = 0; i < n; ++i) {
    mScreenAtoms[i].atom.coordinationShape = ownShapes[size_t(order[size_t(i)])];
    if (order[size_t(i)] == selected) mSelectedAtom = mScreenAtoms + i;
  }
}

void TCrystalObject::SetDisRotMatrix(TypeRotAxis axis, float angle) {
  const double k = std::cos(angle), n = std::sin(angle);
  TMatrix rotation(1.0);
  switch (axis) {
    case xAxis:
      rotation(1, 1) = k; rotation(1, 2) = n;
      rotation(2, 1) = -n; rotation(2, 2) = k;
      break;
    case yAxis:
      rotation(0, 0) = k; rotation(0, 2) = -n;
      rotation(2, 0) = n; rotation(2, 2) = k;
      break;
    case zAxis:
      rotation(0, 0) = k; rotation(0, 1) = n;
      rotation(1, 0) = -n; rotation(1, 1) = k;
      break;
  }
  mDisplayRotation = mDisplayRotation * rotation;
}

void TCrystalObject::SetDisRotMatrix(TVector axis, float angle) {
  NormalizeVector(axis);
  const double x = axis.x, y = axis.y, z = axis.z;
  const double k = std::cos(angle), n = std::sin(angle), t = 1.0 - k;
  TMatrix rotation(1.0);
  rotation(0, 0) = k + x * x * t; rotation(0, 1) = x * y * t - z * n; rotation(0, 2) = x * z * t + y * n;
  rotation(1, 0) = x * y * t + z * n; rotation(1, 1) = k + y * y * t; rotation(1, 2) = y * z * t - x * n;
  rotation(2, 0) = x * z * t - y * n; rotation(2, 1) = y * z * t + x * n; rotation(2, 2) = k + z * z * t;
  mDisplayRotation = mDisplayRotation * rotation;
}

// ---- coordinate conversions of the base ----

void TCrystalObject::ConvertFromCrystalObjectABCToViewVector(TVector& p) {
  const TVector v = Multiply(mViewMatrix, p);
  p = TVector{v.x * mScale + mViewOffset.x, mDisplayHeight - (v.y * mScale + mViewOffset.y),
              v.z * mScale + mViewOffset.z, v.t};
}

void TCrystalObject::ConvertFromViewToCrystalObjectABCVector(TVector& p) {
  const TVector u{(p.x - mViewOffset.x) / mScale, ((mDisplayHeight - p.y) - mViewOffset.y) / mScale,
                  (p.z - mViewOffset.z) / mScale, 0.0};
  p = Multiply(Inverse3(mViewMatrix), u);
}

void TCrystalObject::ConvertFromCrystalObjectXYZToViewVector(TVector& p) {
  const TVector v = Multiply(mDisplayRotation, p);
  p = TVector{mScale * v.x + mViewOffset.x, mScale * v.y + mViewOffset.y, mScale * v.z + mViewOffset.z,
              mScale * v.t + mViewOffset.t};
}

void TCrystalObject::ConvertFromViewToCrystalObjectXYZVector(TVector& p) {
  TVector u{p.x - mPanX, mDisplayHeight + (mPanY - p.y), p.z, p.t};
  u = u - mViewOffset;
  u.x /= mScale;
  u.y /= mScale;
  u.z /= mScale;
  p = Multiply(Inverse3(mDisplayRotation), u);
}

void TCrystalObject::ConvertFromCrystalObjectABCToXYZVector(TVector& p) { p = Multiply(mViewMatrix, p); }

void TCrystalObject::ConvertFromXYZToCrystalObjectABCVector(TVector& p) { p = Multiply(Inverse3(mViewMatrix), p); }

void TCrystalObject::ConvertFromCrystalObjectABCToXYZPoint(FPoint3D& p) {
  TVector v{p.x, p.y, p.z, 0.0};
  ConvertFromCrystalObjectABCToXYZVector(v);
  p = FPoint3D(v.x, v.y, v.z);
}

void TCrystalObject::ConvertFromXYZToCrystalObjectABCPoint(FPoint3D& p) {
  TVector v{p.x, p.y, p.z, 0.0};
  ConvertFromXYZToCrystalObjectABCVector(v);
  p = FPoint3D(v.x, v.y, v.z);
}

void TCrystalObject::ConvertFromRelativeABCCoordinatesToXYZCoordinates(TVector& p) { p = Multiply(mViewMatrix, p); }

void TCrystalObject::ConvertFromXYZCoordinatesToRelativeABCCoordinates(TVector& p) {
  p = Multiply(Inverse3(mViewMatrix), p);
}

FPoint3D TCrystalObject::ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D p) {
  const TVector v = Multiply(mViewMatrix, TVector{p.x, p.y, p.z, 0.0});
  return FPoint3D(v.x, v.y, v.z);
}

FPoint3D TCrystalObject::ConvertFromXYZCoordinatesToRelativeABCCoordinates(FPoint3D p) {
  const TVector v = Multiply(Inverse3(mViewMatrix), TVector{p.x, p.y, p.z, 0.0});
  return FPoint3D(v.x, v.y, v.z);
}

void TCrystalObject::ConvertFromCrystalObjectToViewPoint(FPoint3D& p) {
  TVector v{p.x, p.y, p.z, 0.0};
  ConvertFromCrystalObjectXYZToViewVector(v);
  p = FPoint3D(v.x, v.y, v.z);
}

void TCrystalObject::ConvertFromViewToCrystalObjectPoint(FPoint3D& p) {
  TVector v{p.x, p.y, p.z, 0.0};
  ConvertFromViewToCrystalObjectXYZVector(v);
  p = FPoint3D(v.x, v.y, v.z);
}

void TCrystalObject::ConvertFromCrystalObjectABCToViewPoint(FPoint3D& p) {
  TVector v{p.x, p.y, p.z, 0.0};
  ConvertFromCrystalObjectABCToViewVector(v);
  p = FPoint3D(v.x, v.y, v.z);
}

void TCrystalObject::ConvertFromViewToCrystalObjectABCPoint(FPoint3D& p) {
  TVector v{p.x, p.y, p.z, 0.0};
  ConvertFromViewToCrystalObjectABCVector(v);
  p = FPoint3D(v.x, v.y, v.z);
}

FPoint3D TCrystalObject::ConvertFromCrossSectionToViewPoint(FPoint3D p) {
  const float w = mDisplayDimensions[0], d = mDisplayDimensions[2];
  const TMatrix& m = mViewMatrix;
  const float a = float(p.x) - w / 2, b = float(p.y), c = float(p.z) - d / 2;
  const float s = mScale;
  return FPoint3D(s * (float(m(0, 0)) * a + float(m(0, 1)) * b + float(m(0, 2)) * c + w / 2) + mViewOffset.x,
                  s * (float(m(1, 0)) * a + float(m(1, 1)) * b + float(m(1, 2)) * c) + mViewOffset.y,
                  s * (float(m(2, 0)) * a + float(m(2, 1)) * b + float(m(2, 2)) * c + d / 2) + mViewOffset.z);
}

FPoint3D TCrystalObject::ConvertFromViewToCrossSectionPoint(FPoint3D p) {
  const double w = mDisplayDimensions[0], d = mDisplayDimensions[2];
  const TVector u{(p.x - mViewOffset.x - mPanX) / mScale - w / 2, (p.y - mViewOffset.y - mPanY) / mScale,
                  p.z / mScale - d / 2, 0.0};
  const TVector r = Multiply(Inverse3(mViewMatrix), u);
  return FPoint3D(r.x + w / 2, r.y, r.z + d / 2);
}

FPoint TCrystalObject::ConvertFromCrossSectionToViewPoint(FPoint p) {
  const FPoint3D q = ConvertFromCrossSectionToViewPoint(FPoint3D(p.x, p.y, 0.0));
  FPoint result;
  result.x = q.x;
  result.y = q.y;
  return result;
}

FPoint TCrystalObject::ConvertFromViewToCrossSectionPoint(FPoint p) {
  const FPoint3D q = ConvertFromViewToCrossSectionPoint(FPoint3D(p.x, p.y, 0.0));
  FPoint result;
  result.x = q.x;
  result.y = q.y;
  return result;
}

// ---- drawing helpers ----

void TCrystalObject::drawLine(QPainter& painter, int x1, int y1, int x2, int y2) {
  painter.drawLine(QPoint(x1, y1), QPoint(x2, y2));
}

void TCrystalObject::drawCross(QPainter& painter, int x, int y) {
  drawLine(painter, x - 4, y, x + 4, y);
  drawLine(painter, x, y - 4, x, y + 4);
}

void TCrystalObject::drawCross(QPainter& painter, FPoint p) { drawCross(painter, int(p.x), int(p.y)); }

void rgbColorToFcolor(TRGBColor& color, float* out) {
  out[0] = color.red;
  out[1] = color.green;
  out[2] = color.blue;
  out[3] = 1.0f;
}

void RGBFillColor(TRGBColor& color, QPainter& painter) { RGBStrokeColor(color, painter); }

void RGBStrokeColor(TRGBColor& color, QPainter& painter) {
  QColor qcolor;
  ConvertRGBColorToQColor(&color, &qcolor);
  painter.setPen(qcolor);
}

TRGBColor AtomColorToRGB(const AtomColor& color) {
  return TRGBColor{color.red / 65535.0f, color.green / 65535.0f, color.blue / 65535.0f, color.alpha};
}
