#pragma once
// TCrystalDisplayWidget: an embeddable view of a crystal it does not own
// (the CIF structure chooser and the structure-database window show one).
// It paints the crystal on its own background (black unless told
// otherwise), lets the palette's tools turn, pan, zoom and measure it, and
// offers the view options in a context menu of two submenus. Without a
// crystal it shows only its background and ignores every event.

#include "crystal/ui/TCrystalView.h"

class TCrystalDisplayWidget : public TCrystalView {
  Q_OBJECT

public:
  explicit TCrystalDisplayWidget(QWidget* parent = nullptr);
  // At (200, 150), 640 x 640, drawing the crystal (which may be null).
  TCrystalDisplayWidget(TCrystal* shown, QWidget* parent);
  ~TCrystalDisplayWidget() override;

  // Shows another crystal (or none); the previous one is left as it is.
  void setCrystal(TCrystal* shown);

public Q_SLOTS:
  void doCommandViewPolyhedraProperties();
  void doCommandViewSiteProperties();
  void dismissEditPolyhedra();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A new reciprocal lattice is drawn in white.
  void ColorNewReciprocalLattice(TObject* lattice) override;
};
