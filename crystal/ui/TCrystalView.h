#pragma once
// TCrystalView: what the two views of a crystal share. The embeddable
// display widget (TCrystalDisplayWidget) and the crystal window's drawing
// area (TCrystalDrawingArea) both derive from it. It holds the crystal shown
// (never owned), the background mode and colour, converts between the
// crystal's Cartesian coordinates (A) and widget pixels for the objects
// drawn over the crystal, and performs the view commands of the context
// menus (model style, real or reciprocal lattice, bonds, polyhedra, sites,
// cell count, outline, origin, labels, zone axis, plane).
//
// The mouse, wheel and zoom handling is the views' own; both first offer an
// event, with the palette's current tool, to the crystal and act only when
// the crystal declines it. Interface thread only.

#include <QPoint>

#include "core/drawing/Colors.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"
#include "image/ui/dialogs/TDrawingArea.h"

class CrystalDialog;
class QMenu;
class QMouseEvent;
class QWheelEvent;
class TCrystal;
class TObject;

// Background of a crystal view: the painter's own (none), five plain
// colours, or a colour the user chose (drawing area only).
enum CrystalWindowColor : int {
  kCrystalWindowNone = 0,
  kCrystalWindowBlack = 1,
  kCrystalWindowWhite = 2,
  kCrystalWindowRed = 3,
  kCrystalWindowGreen = 4,
  kCrystalWindowBlue = 5,
  kCrystalWindowCustom = 6,
};

// Gives a reciprocal lattice made for a view one colour for its spots and
// its texts (kept when the background changes); nothing for other objects.
void SetReciprocalLatticeColor(TObject* lattice, const TRGBColor& color);

// The luminance 0.3 R + 0.59 G + 0.11 B of a colour (components 0..1); below
// 0.4 a background counts as dark.
float ColorLuminance(const TRGBColor& color);
bool IsDarkBackground(const TRGBColor& color);

class TCrystalView : public TDrawingArea {
  Q_OBJECT

public:
  TCrystalView(TCrystal* shown, QWidget* parent);
  ~TCrystalView() override;

  // Stores the mode; 1..5 also set the colour, other modes keep it.
  virtual void setWindowColor(CrystalWindowColor mode);
  TCrystal* GetCrystal() const { return crystal; }

  // ---- conversions between widget pixels and the crystal's Cartesian A ----
  void ScreenToObject(QPoint& p) override;
  void ObjectToScreen(QPoint& p) override;
  void ScreenToObject(QPointF& p) override;
  void ObjectToScreen(QPointF& p) override;
  void ScreenToObject(TRect& r) override;
  void ObjectToScreen(TRect& r) override;
  void ScreenToObject(QRect& r) override;
  void ObjectToScreen(QRect& r) override;
  void ScreenToObject(QRectF& r) override;
  void ObjectToScreen(QRectF& r) override;
  void ScreenToObject(FPoint& p) override;
  void ObjectToScreen(FPoint& p) override;
  // Block point through the view matrix at the crystal's current scale (the
  // argument becomes the screen point; the rotated point is returned).
  FPoint3D ObjectToScreen(FPoint3D& p) override;
  // Returns the Cartesian point; the argument stays as it was.
  FPoint3D ScreenToObject(FPoint3D& p) override;
  void ScreenToObject(TPoint& p) override;
  void ObjectToScreen(TPoint& p) override;
  void ScreenToObject(FRect& r) override;
  void ObjectToScreen(FRect& r) override;
  double ScreenToObjectX(double x) override;
  double ScreenToObjectY(double y) override;
  double ObjectToScreenX(double x) override;
  double ObjectToScreenY(double y) override;
  int ScreenToObjectX(int x) override;
  int ScreenToObjectY(int y) override;
  int ObjectToScreenX(int x) override;
  int ObjectToScreenY(int y) override;
  // Widget point to A about the widget's centre (plus the view offset), and
  // back; both at the crystal's current scale.
  FPoint convertPointToAngstrom(QPoint p);
  QPointF convertAngstromToScreenPixelPosition(FPoint p);

  // Whether the crystal can get a reciprocal lattice (the installed factory
  // makes one); its menu items stay disabled otherwise.
  bool ReciprocalLatticeAvailable();
  // Its options: only with a lattice shown and an options dialog at hand.
  bool ReciprocalLatticeOptionsAvailable();
  // The polyhedra styles: with polyhedra and a style dialog at hand.
  bool PolyhedraEditorAvailable();

  // The state the views keep.
  TCrystal* crystal = nullptr;
  CrystalWindowColor windowColor = kCrystalWindowNone;
  TRGBColor backgroundColor = RGBblack;
  QWidget* editPlaneDialog = nullptr;
  // The polyhedra-style dialog the view keeps (the drawing area keeps its
  // one in the crystal instead).
  CrystalDialog* editPolyhedraDialog = nullptr;

public Q_SLOTS:
  void doCommandDrawBallAndSticks();
  void doCommandDrawWireFrame();
  void doCommandDrawSpaceFilling();
  void doCommandDrawNumberOfUnitCells();
  void doCommandToggleDrawUnitCellOutline();
  void doCommandToggleDrawOrigin();
  void doCommandToggleDrawLabels();
  void doCommandToggleShowBonds();
  void doCommandEditBonds();
  void doCommandShowPolyhedra();
  virtual void doCommandEditPolyhedra();
  void doCommandEditSiteProperties();
  void doCommandToggleDrawZoneAxis();
  void doCommandEditPlane();
  void doCommandViewRealLattice();
  void doCommandViewReciprocalLattice();
  void doCommandViewRealAndReciprocalLattice();
  void doSetReciprocalLatticeOptions();

protected:
  // ---- what the two views do differently ----
  // Called before a command that rebuilds the view from the cell (the
  // drawing area converts an edited block to a new cell first).
  virtual void PrepareCellForViewChange() {}
  // Colours of a newly made reciprocal lattice.
  virtual void ColorNewReciprocalLattice(TObject*) {}
  // After the crystal's magnification changed by a factor (the drawing area
  // keeps its background image on the model's scale).
  virtual void CrystalMagnificationChanged() {}
  // The Alt state at a wheel turn.
  virtual bool AltHeld(Qt::KeyboardModifiers modifiers) const;

  // ---- shared event steps ----
  // The zoom tool's press: x1.1 or x2 with Shift, divided with Alt.
  void ZoomToolPress(Qt::KeyboardModifiers modifiers);
  // A wheel turn: the crystal or its reciprocal lattice by 1.2^(delta/240);
  // false (nothing done) for |delta| < 6.
  bool WheelZoom(QWheelEvent* event);
  // Back to the full rectangle at magnification 1 (zoom tool double click).
  void ResetZoom();
  // Rotate tool, pointer and hand drags by (dx, dy).
  void RotateOrPan(int tool, int dx, int dy, bool alt, bool shift);
  // Rounded press point; false outside 0..width, 0..height.
  bool RoundedPoint(QMouseEvent* event, QPoint& p) const;
  // Sets the crystal's axis and backdrop colours from the background.
  void SetContrastColors(QPainter& painter, bool backdropFollows);
  void FillBackground(QPainter& painter);
  // The items of the two submenus.
  void AddModelViewMenu(QMenu* menu);
  void AddLatticeViewItems(QMenu* menu);
  void AddViewOptionItems(QMenu* menu);
  void SetLatticeView(int mode);
  void RebuildView(int na, int nb, int nc);

  QPoint mPressPoint;
  TVector mPressOffset;
  TVector mCurrentOffset;
};
