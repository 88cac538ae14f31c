#include "crystal/ui/TCrystalView.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "core/messaging/FourCharCode.h"
#include "crystal/TRecipLattice.h"
#include "crystal/ui/TEditPlaneDialog.h"
#include "crystal/ui/TNumberOfUnitCellsDialog.h"

float ColorLuminance(const TRGBColor& c) { return 0.3f * c.red + 0.59f * c.green + 0.11f * c.blue; }
bool IsDarkBackground(const TRGBColor& color) { return ColorLuminance(color) < 0.4f; }

void SetReciprocalLatticeColor(TObject* object, const TRGBColor& color) {
  auto* lattice = dynamic_cast<TRecipLattice*>(object);
  if (!lattice) return;
  lattice->mSpotColor = lattice->mTextColor = color;
  lattice->mSpotColorChanged = lattice->mTextColorChanged = true;
}

TCrystalView::TCrystalView(TCrystal* shown, QWidget* parent) : TDrawingArea(parent), crystal(shown) {}

TCrystalView::~TCrystalView() {
  if (editPolyhedraDialog) {
    editPolyhedraDialog->DetachCrystal();
    delete editPolyhedraDialog;
  }
}

void TCrystalView::setWindowColor(CrystalWindowColor mode) {
  windowColor = mode;
  switch (mode) {
  case kCrystalWindowBlack: backgroundColor = RGBblack; break;
  case kCrystalWindowWhite: backgroundColor = RGBwhite; break;
  case kCrystalWindowRed: backgroundColor = RGBred; break;
  case kCrystalWindowGreen: backgroundColor = RGBgreen; break;
  case kCrystalWindowBlue: backgroundColor = RGBblue; break;
  default: break;
  }
}

// ---- conversions -----------------------------------------------------------------
// Points go through the crystal's exact conversions (Cartesian A <-> pixels,
// y flipped against the display rectangle's height) with z = 0; the table
// of which rounding each form uses follows the surface convention.

namespace {
TVector ToScreen(TCrystal* c, double x, double y) {
  TVector v{x, y, 0.0, 0.0};
  c->ConvertFromCrystalObjectXYZToViewVector(v);
  return v;
}
TVector ToObject(TCrystal* c, double x, double y) {
  TVector v{x, y, 0.0, 0.0};
  c->ConvertFromViewToCrystalObjectXYZVector(v);
  return v;
}
// The point forms (exact, non-virtual in the crystal).
FPoint3D PointToScreen(TCrystal* c, double x, double y) {
  FPoint3D p(x, y, 0.0);
  return c->ConvertFromCrystalObjectXYZToViewPoint(p);
}
FPoint3D PointToObject(TCrystal* c, double x, double y) {
  FPoint3D p(x, y, 0.0);
  return c->ConvertFromViewToCrystalObjectXYZPoint(p);
}
int Truncated(double v) { return int(v); }
} // namespace

void TCrystalView::ScreenToObject(QPoint& p) {
  if (!crystal) return;
  const TVector v = ToObject(crystal, p.x(), p.y());
  p = QPoint(inear(v.x), inear(v.y));
}

void TCrystalView::ObjectToScreen(QPoint& p) {
  if (!crystal) return;
  const TVector v = ToScreen(crystal, p.x(), p.y());
  p = QPoint(Truncated(v.x), Truncated(v.y));
}

void TCrystalView::ScreenToObject(QPointF& p) {
  if (!crystal) return;
  const FPoint3D q = PointToObject(crystal, p.x(), p.y());
  p = QPointF(q.x, q.y);
}

void TCrystalView::ObjectToScreen(QPointF& p) {
  if (!crystal) return;
  const TVector v = ToScreen(crystal, p.x(), p.y());
  p = QPointF(v.x, v.y);
}

void TCrystalView::ScreenToObject(TRect& r) {
  if (!crystal) return;
  const TVector a = ToObject(crystal, r.left, r.top), b = ToObject(crystal, r.right, r.bottom);
  r = TRect(Truncated(a.x), Truncated(a.y), Truncated(b.x), Truncated(b.y));
}

void TCrystalView::ObjectToScreen(TRect& r) {
  if (!crystal) return;
  const TVector a = ToScreen(crystal, r.left, r.top), b = ToScreen(crystal, r.right, r.bottom);
  r = TRect(Truncated(a.x), Truncated(a.y), Truncated(b.x), Truncated(b.y));
}

void TCrystalView::ScreenToObject(QRect& r) {
  if (!crystal) return;
  const TVector a = ToObject(crystal, r.left(), r.top()), b = ToObject(crystal, r.right(), r.bottom());
  r = QRect(QPoint(inear(a.x), inear(a.y)), QPoint(inear(b.x), inear(b.y)));
}

void TCrystalView::ObjectToScreen(QRect& r) {
  if (!crystal) return;
  const TVector a = ToScreen(crystal, r.left(), r.top()), b = ToScreen(crystal, r.right(), r.bottom());
  r = QRect(QPoint(inear(a.x), inear(a.y)), QPoint(inear(b.x), inear(b.y)));
}

void TCrystalView::ScreenToObject(QRectF& r) {
  if (!crystal) return;
  const TVector a = ToObject(crystal, r.left(), r.top()), b = ToObject(crystal, r.right(), r.bottom());
  r = QRectF(a.x, a.y, b.x - a.x, b.y - a.y);
}

void TCrystalView::ObjectToScreen(QRectF& r) {
  if (!crystal) return;
  const TVector a = ToScreen(crystal, r.left(), r.top()), b = ToScreen(crystal, r.right(), r.bottom());
  r = QRectF(a.x, a.y, b.x - a.x, b.y - a.y);
}

void TCrystalView::ScreenToObject(FPoint& p) {
  if (!crystal) return;
  const TVector v = ToObject(crystal, p.x, p.y);
  p.x = v.x;
  p.y = v.y;
}

void TCrystalView::ObjectToScreen(FPoint& p) {
  if (!crystal) return;
  const FPoint3D q = PointToScreen(crystal, p.x, p.y);
  p.x = q.x;
  p.y = q.y;
}

FPoint3D TCrystalView::ObjectToScreen(FPoint3D& p) {
  if (!crystal) return p;
  const TMatrix& m = crystal->mViewMatrix;
  // Single precision, as the screen atoms are placed.
  const float qx = float(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z);
  const float qy = float(m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z);
  const float qz = float(m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z);
  const double s = crystal->mScale;
  p = FPoint3D(m(0, 3) + s * qx, height() - (m(1, 3) + s * qy), s * qz + m(2, 3));
  return FPoint3D(qx, qy, qz);
}

FPoint3D TCrystalView::ScreenToObject(FPoint3D& p) {
  if (!crystal) return p;
  FPoint3D copy = p;
  return crystal->ConvertFromViewToCrystalObjectXYZPoint(copy);
}

void TCrystalView::ScreenToObject(TPoint& p) {
  if (!crystal) return;
  const TVector v = ToObject(crystal, p.h, p.v);
  p = TPoint(inear(v.x), inear(v.y));
}

void TCrystalView::ObjectToScreen(TPoint& p) {
  if (!crystal) return;
  const FPoint3D q = PointToScreen(crystal, p.h, p.v);
  p = TPoint(q.x, q.y);
}

void TCrystalView::ScreenToObject(FRect& r) {
  if (!crystal) return;
  const FPoint3D a = PointToObject(crystal, r.left, r.top), b = PointToObject(crystal, r.right, r.bottom);
  r.left = a.x, r.top = a.y, r.right = b.x, r.bottom = b.y;
}

void TCrystalView::ObjectToScreen(FRect& r) {
  if (!crystal) return;
  const FPoint3D a = PointToScreen(crystal, r.left, r.top), b = PointToScreen(crystal, r.right, r.bottom);
  r.left = a.x, r.top = a.y, r.right = b.x, r.bottom = b.y;
}

double TCrystalView::ScreenToObjectX(double x) { return crystal ? PointToObject(crystal, x, 0.0).x : x; }
double TCrystalView::ScreenToObjectY(double y) { return crystal ? PointToObject(crystal, 0.0, y).y : y; }
double TCrystalView::ObjectToScreenX(double x) { return crystal ? PointToScreen(crystal, x, 0.0).x : x; }
double TCrystalView::ObjectToScreenY(double y) { return crystal ? PointToScreen(crystal, 0.0, y).y : y; }
int TCrystalView::ScreenToObjectX(int x) { return inear(ScreenToObjectX(double(x))); }
int TCrystalView::ScreenToObjectY(int y) { return inear(ScreenToObjectY(double(y))); }
int TCrystalView::ObjectToScreenX(int x) { return inear(ObjectToScreenX(double(x))); }
int TCrystalView::ObjectToScreenY(int y) { return inear(ObjectToScreenY(double(y))); }

FPoint TCrystalView::convertPointToAngstrom(QPoint p) {
  if (!crystal) return FPoint{double(p.x()), double(p.y())};
  const double a = 1.0 / crystal->mScale;
  return FPoint{(p.x() - width() / 2) * a + crystal->mViewOffset.x, (height() / 2 - p.y()) * a + crystal->mViewOffset.y};
}

QPointF TCrystalView::convertAngstromToScreenPixelPosition(FPoint p) {
  const double s = crystal ? crystal->mScale : 1.0;
  return QPointF(width() / 2 + p.x * s, height() / 2 - p.y * s);
}

// ---- shared event steps ---------------------------------------------------------------

bool TCrystalView::AltHeld(Qt::KeyboardModifiers modifiers) const { return modifiers & Qt::AltModifier; }

bool TCrystalView::RoundedPoint(QMouseEvent* event, QPoint& p) const {
  p = QPoint(inear(event->position().x()), inear(event->position().y()));
  return p.x() >= 0 && p.y() >= 0 && p.x() <= width() && p.y() <= height();
}

void TCrystalView::ZoomToolPress(Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool alt = AltHeld(modifiers);
  const double old = mMagnification;
  double m = old;
  if (alt)
    m = shift ? m * 0.5 : m / 1.1;
  else
    m = shift ? m * 2.0 : m * 1.1;
  mMagnification = m;
  crystal->ChangeMagnification(float(m / float(old)));
  CrystalMagnificationChanged();
}

bool TCrystalView::WheelZoom(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (std::abs(delta) < 6) return false;
  const float factor = float(std::pow(1.2, delta / 240.0));
  TObject* lattice = crystal->mRecipLattice;
  const bool toLattice = crystal->mLatticeView == 1 || (crystal->mLatticeView == 2 && AltHeld(event->modifiers()));
  if (toLattice) {
    if (lattice) lattice->ChangeMagnification(factor);
  } else {
    crystal->ChangeMagnification(factor);
    CrystalMagnificationChanged();
  }
  if (mDisplayList)
    for (int i = 0; i < mDisplayList->count; ++i) {
      TObject* o = mDisplayList->GetListObject(i);
      if (o && o->IsSelected()) {
        o->ChangeMagnification(factor);
        break;
      }
    }
  return true;
}

void TCrystalView::ResetZoom() {
  QRect full(0, 0, width(), height());
  crystal->SetDisplayRect(full);
  mMagnification = 1.0;
  mSecondMagnification = 1.0;
}

void TCrystalView::RotateOrPan(int tool, int dx, int dy, bool alt, bool shift) {
  if (tool == kPointerTool || tool == kHandTool) {
    crystal->PanView(float(dx), float(dy));
  } else if (tool == kRotateTool || tool == kLineTraceTool) {
    if (alt)
      crystal->PanView(float(dx), float(dy));
    else
      crystal->Rotate(dx, dy, shift);
  }
}

void TCrystalView::FillBackground(QPainter& painter) {
  if (windowColor == kCrystalWindowNone) return;
  const QColor color = QColor::fromRgbF(backgroundColor.red, backgroundColor.green, backgroundColor.blue);
  painter.setPen(color);
  painter.fillRect(rect(), color);
  // The crystal picks its outline and text colours against the painter's
  // background: it must be the colour just filled, not the palette's.
  painter.setBackground(color);
}

void TCrystalView::SetContrastColors(QPainter& painter, bool backdropFollows) {
  TRGBColor background = backgroundColor;
  if (windowColor == kCrystalWindowNone) {
    const QColor c = painter.background().color();
    background = TRGBColor{float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f};
  }
  const bool dark = IsDarkBackground(background);
  crystal->mForegroundColor = dark ? RGBwhite : RGBblack;
  if (backdropFollows)
    crystal->mBackgroundColor = dark ? RGBwhite : RGBblack;
  else
    crystal->mBackgroundColor = RGBwhite;
}

// ---- reciprocal lattice --------------------------------------------------------------

bool TCrystalView::ReciprocalLatticeAvailable() {
  if (!crystal) return false;
  return crystal->mRecipLattice || CrystalUiOffers(&CrystalUiFactory::HasReciprocalLattice);
}

bool TCrystalView::ReciprocalLatticeOptionsAvailable() {
  return crystal && (crystal->mLatticeView == 1 || crystal->mLatticeView == 2) && crystal->mRecipLattice &&
         CrystalUiOffers(&CrystalUiFactory::HasReciprocalLatticeOptions);
}

bool TCrystalView::PolyhedraEditorAvailable() {
  // The styles are made when the coordination sites are found; a
  // cross-section has none of its own.
  return crystal && crystal->mPolyhedraStyles.count > 0 && crystal->GetType() != FourCharCode("xsec") &&
         CrystalUiOffers(&CrystalUiFactory::HasPolyhedraStyleDialog);
}

void TCrystalView::SetLatticeView(int mode) {
  if (!crystal) return;
  if (mode != 0) PrepareCellForViewChange();
  if (crystal->mLatticeView == mode) return;
  if (mode != 0 && !crystal->mRecipLattice) {
    CrystalUiFactory* factory = GetCrystalUiFactory();
    TObject* lattice = factory ? factory->MakeReciprocalLattice(crystal) : nullptr;
    if (!lattice) return;  // no lattice to show: the view stays as it is
    crystal->mRecipLattice = lattice;
    ColorNewReciprocalLattice(lattice);
  }
  crystal->mLatticeView = mode;
  update();
}

// ---- commands ----------------------------------------------------------------------------

void TCrystalView::doCommandDrawBallAndSticks() {
  if (!crystal) return;
  crystal->mModelView = 0;
  crystal->mAtomSizeFactor = 0.5f;
  crystal->UpdateViewAtoms();
  update();
}

void TCrystalView::doCommandDrawWireFrame() {
  if (!crystal) return;
  // The wire-frame model draws bonds: without rules it is not taken.
  if (!crystal->MakeBondRules()) return;
  crystal->mModelView = 1;
  update();
}

void TCrystalView::doCommandDrawSpaceFilling() {
  if (!crystal) return;
  crystal->mModelView = 2;
  crystal->mAtomSizeFactor = 2.0f;
  crystal->UpdateViewAtoms();
  update();
}

void TCrystalView::RebuildView(int na, int nb, int nc) {
  crystal->CreateView(int16_t(na), int16_t(nb), int16_t(nc));
  crystal->SetScale();
  crystal->SetCenter();
  crystal->CreateUnitCellViewAtoms();
}

void TCrystalView::doCommandDrawNumberOfUnitCells() {
  if (!crystal) return;
  PrepareCellForViewChange();
  int na = crystal->mNumCellsA, nb = crystal->mNumCellsB, nc = crystal->mNumCellsC;
  {
    TNumberOfUnitCellsDialog dialog(na, nb, nc, this);
    if (dialog.exec() != QDialog::Accepted) return;
    na = std::max(1, int(dialog.mCellsA));
    nb = std::max(1, int(dialog.mCellsB));
    nc = std::max(1, int(dialog.mCellsC));
  }
  if (na == crystal->mNumCellsA && nb == crystal->mNumCellsB && nc == crystal->mNumCellsC) return;
  RebuildView(na, nb, nc);
  update();
}

void TCrystalView::doCommandToggleDrawUnitCellOutline() {
  if (!crystal) return;
  crystal->mDrawUnitCellOutline = !crystal->mDrawUnitCellOutline;
  update();
}

void TCrystalView::doCommandToggleDrawOrigin() {
  if (!crystal) return;
  crystal->mDrawOrigin = !crystal->mDrawOrigin;
  update();
}

void TCrystalView::doCommandToggleDrawLabels() {
  if (!crystal) return;
  crystal->mDrawLabels = !crystal->mDrawLabels;
  update();
}

void TCrystalView::doCommandToggleShowBonds() {
  if (!crystal) return;
  crystal->mShowBonds = !crystal->mShowBonds && crystal->MakeBondRules();
  update();
}

void TCrystalView::doCommandEditBonds() {
  if (crystal) crystal->editBonds();
}

void TCrystalView::doCommandShowPolyhedra() {
  if (!crystal) return;
  crystal->ToggleShowPolyhedra();
  update();
}

void TCrystalView::doCommandEditPolyhedra() {
  if (!crystal) return;
  if (!editPolyhedraDialog) {
    CrystalUiFactory* factory = GetCrystalUiFactory();
    editPolyhedraDialog = factory ? factory->MakePolyhedraStyleDialog(crystal, this) : nullptr;
  }
  if (editPolyhedraDialog) editPolyhedraDialog->ShowAndRaise();
}

void TCrystalView::doCommandEditSiteProperties() {
  if (crystal) crystal->ShowSiteBrowser();
}

void TCrystalView::doCommandToggleDrawZoneAxis() {
  if (!crystal) return;
  crystal->mDrawZoneAxis = !crystal->mDrawZoneAxis;
  update();
}

void TCrystalView::doCommandEditPlane() {
  if (!crystal) return;
  PrepareCellForViewChange();
  if (auto* dialog = qobject_cast<TEditPlaneDialog*>(editPlaneDialog))
    dialog->Update();
  else
    editPlaneDialog = new TEditPlaneDialog(crystal, this);
  editPlaneDialog->show();
  editPlaneDialog->raise();
  editPlaneDialog->activateWindow();
}

void TCrystalView::doCommandViewRealLattice() { SetLatticeView(0); }
void TCrystalView::doCommandViewReciprocalLattice() { SetLatticeView(1); }
void TCrystalView::doCommandViewRealAndReciprocalLattice() { SetLatticeView(2); }

void TCrystalView::doSetReciprocalLatticeOptions() {
  if (!crystal || (crystal->mLatticeView != 1 && crystal->mLatticeView != 2)) return;
  if (crystal->mRecipLattice) {
    QString title = "Settings for Reciprocal Lattice";
    if (crystal->mName[0]) title += " of " + QString::fromLatin1(crystal->mName);
    if (CrystalUiFactory* factory = GetCrystalUiFactory())
      factory->EditReciprocalLatticeOptions(crystal->mRecipLattice, title);
  }
  update();
}

// ---- menus ----------------------------------------------------------------------------------

namespace {
QAction* AddItem(QMenu* menu, const QString& text, QObject* receiver, void (TCrystalView::*slot)(), bool checkable,
                 bool checked, bool enabled) {
  QAction* action = menu->addAction(text);
  action->setCheckable(checkable);
  if (checkable) action->setChecked(checked);
  action->setEnabled(enabled);
  QObject::connect(action, &QAction::triggered, static_cast<TCrystalView*>(receiver), slot);
  return action;
}
} // namespace

void TCrystalView::AddModelViewMenu(QMenu* menu) {
  QMenu* model = menu->addMenu(tr("Model View"));
  const int style = crystal->mModelView;
  AddItem(model, tr("Ball && Stick"), this, &TCrystalView::doCommandDrawBallAndSticks, true, style == 0, true);
  AddItem(model, tr("Wireframe"), this, &TCrystalView::doCommandDrawWireFrame, true, style == 1, true);
  AddItem(model, tr("Space Filling"), this, &TCrystalView::doCommandDrawSpaceFilling, true, style == 2, true);
}

void TCrystalView::AddLatticeViewItems(QMenu* menu) {
  const int view = crystal->mLatticeView;
  const bool reciprocal = ReciprocalLatticeAvailable();
  AddItem(menu, tr("View Real Lattice"), this, &TCrystalView::doCommandViewRealLattice, true, view == 0, true);
  AddItem(menu, tr("View Reciprocal Lattice"), this, &TCrystalView::doCommandViewReciprocalLattice, true, view == 1,
          reciprocal);
  AddItem(menu, tr("View Real and Reciprocal Lattice"), this, &TCrystalView::doCommandViewRealAndReciprocalLattice,
          true, view == 2, reciprocal);
  menu->addSeparator();
  AddItem(menu, tr("Reciprocal Lattice Options..."), this, &TCrystalView::doSetReciprocalLatticeOptions, false, false,
          ReciprocalLatticeOptionsAvailable());
}

void TCrystalView::AddViewOptionItems(QMenu* menu) {
  AddItem(menu, tr("Show Bonds"), this, &TCrystalView::doCommandToggleShowBonds, true, crystal->mShowBonds, true);
  AddItem(menu, tr("Edit Bonds..."), this, &TCrystalView::doCommandEditBonds, false, false,
          CrystalUiOffers(&CrystalUiFactory::HasBondsDialog));
  AddItem(menu, tr("Show Polyhedra"), this, &TCrystalView::doCommandShowPolyhedra, true, crystal->mShowPolyhedra, true);
  AddItem(menu, tr("Edit Polyhedra"), this, &TCrystalView::doCommandEditPolyhedra, false, false,
          PolyhedraEditorAvailable());
  menu->addSeparator();
  AddItem(menu, tr("Show Site Properties Inspector"), this, &TCrystalView::doCommandEditSiteProperties, false, false,
          CrystalUiOffers(&CrystalUiFactory::HasSiteBrowser));
  menu->addSeparator();
  AddItem(menu, tr("Number of Unit Cells To View..."), this, &TCrystalView::doCommandDrawNumberOfUnitCells, false,
          false, true);
  menu->addSeparator();
  AddItem(menu, tr("Draw Unit Cell Outline"), this, &TCrystalView::doCommandToggleDrawUnitCellOutline, true,
          crystal->mDrawUnitCellOutline, true);
  AddItem(menu, tr("Draw Origin"), this, &TCrystalView::doCommandToggleDrawOrigin, true, crystal->mDrawOrigin, true);
  AddItem(menu, tr("Draw Labels"), this, &TCrystalView::doCommandToggleDrawLabels, true, crystal->mDrawLabels, true);
  AddItem(menu, tr("Draw Zone Axis"), this, &TCrystalView::doCommandToggleDrawZoneAxis, true, crystal->mDrawZoneAxis,
          true);
  AddItem(menu, tr("Plane Control..."), this, &TCrystalView::doCommandEditPlane, false, false, true);
}
