#pragma once
// TCrystalDrawingArea: the central widget of the crystal window. The twin of
// the display widget (TCrystalView holds what they share), with in addition
// a background-colour submenu with a custom colour, the selection tools,
// pointer selection of display objects and atoms, a background image that
// can follow the model's scale, pinch zoom, zoom cursors and keyboard
// rotation, nudging and deletion. The crystal belongs to the window.

#include "crystal/ui/TCrystalView.h"

class QContextMenuEvent;
class QPinchGesture;
class TCrystalSurfacePlane;
class TImage;

class TCrystalDrawingArea : public TCrystalView {
  Q_OBJECT

public:
  TCrystalDrawingArea(TCrystal* shown, QWidget* parent);
  ~TCrystalDrawingArea() override;

  // Takes the image (the area owns it from now), replacing any earlier one.
  void setBackgroundImage(TImage* image);
  void removeBackgroundImage();
  // Sizes the image's rectangle to the model's scale about imageCenter; only
  // an image calibrated in A or nm.
  void scaleImageToModel();
  TImage* GetBackgroundImage() const { return backgroundImage; }

  void pinchTriggered(QPinchGesture* gesture) override;

  TImage* backgroundImage = nullptr;
  QPoint imageCenter;
  bool scaleToModel = false;

public Q_SLOTS:
  // "Scale to model": turns following the model's scale on and off.
  void doCommandScaleBackgroundImage();
  void doCommandNoBackground();
  void doCommandBlackBackground();
  void doCommandWhiteBackground();
  void doCommandRedBackground();
  void doCommandGreenBackground();
  void doCommandBlueBackground();
  void doCommandCustomBackground();
  // "Load Background Image..." and "Remove Background Image".
  void doCommandLoadBackgroundImage();
  void doCommandRemoveBackgroundImage();
  void doCommandEditPolyhedra() override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void contextMenuEventInBackgroundImage(QContextMenuEvent* event);
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

  void PrepareCellForViewChange() override;
  void ColorNewReciprocalLattice(TObject* lattice) override;
  void CrystalMagnificationChanged() override;
  bool AltHeld(Qt::KeyboardModifiers modifiers) const override;

private:
  void PointerPress(QPoint p);
  // The line tool on an atom: starts a surface plane there, adds a corner,
  // or, on the first corner again (three corners or more), finishes it.
  void PickSurfacePlaneCorner(QPoint p);
  // The surface plane being built, while the crystal still holds it.
  TCrystalSurfacePlane* OpenSurfacePlane();
  TCrystalSurfacePlane* mSurfacePlane = nullptr;
  void SetBackground(CrystalWindowColor mode);
  // The key-table effects of the delete keys and arrows; false when the
  // key changed nothing (no repaint).
  bool DeleteSelected();
  void Nudge(int dx, int dy);
};
