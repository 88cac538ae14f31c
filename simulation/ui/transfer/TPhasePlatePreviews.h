#pragma once
// The two previews of the phase-plate editor, drawn to scale in reciprocal
// space around the widget's centre: TPhasePlateDiskDisplay shows the
// phase-shifting disk (grey, red in dark-field mode) inside the opaque ring
// (black) at a high magnification; TPhasePlateArmsDisplay shows the ring with
// its supporting arms, each an outlined band from the ring's edge to beyond
// the corner of the view. Either can lay the zone's kinematic spot grid (every
// lattice point of the document's specimen cell, spots of 0.5 mrad) over the
// plate. They own nothing: the editor sets plate, document, g-max and scale
// (pixels per 1/Å) and asks for a repaint after each change.

#include <QWidget>

class QPainter;
class TPhasePlate;
class TQuorixDataObject;

class TPhasePlatePreview : public QWidget {
  Q_OBJECT

public:
  explicit TPhasePlatePreview(QWidget* parent);

  // The document whose specimen and microscope give the spot pattern (null:
  // no spots) and the plate drawn (null: an empty white field).
  void SetDocument(TQuorixDataObject* document) { mDocument = document; }
  void SetPlate(TPhasePlate* plate) { mPlate = plate; }
  TPhasePlate* Plate() const { return mPlate; }
  // Half the width of reciprocal space shown (1/Å); the scale follows from
  // the widget's width. Values up to 0.0001 are ignored.
  void SetGMax(float gMax);
  float GMax() const { return mGMax; }
  float Scale() const { return mScale; }
  bool OverlaySpotPattern() const { return mOverlay; }
  // The spots of the document's reciprocal cell in the zone, in the
  // spot colour; nothing without a document.
  void DrawSpotPattern(QPainter& painter);

public Q_SLOTS:
  void setOverlaySpotPattern(bool on);

protected:
  void paintEvent(QPaintEvent* event) override;
  // Draws the plate over the framed white field (called only with a plate).
  virtual void DrawPlate(QPainter& painter) = 0;
  // Fills the disk of radius r pixels around the plate's centre.
  void FillDisk(QPainter& painter, int radius, const QColor& color);
  QPoint Centre() const { return QPoint(width() / 2, height() / 2); }

  float mScale = 0.0f;  // pixels per 1/Å
  float mGMax = 0.0f;   // 1/Å
  bool mOverlay = false;
  TPhasePlate* mPlate = nullptr;          // not owned
  TQuorixDataObject* mDocument = nullptr;  // not owned
};

class TPhasePlateDiskDisplay : public TPhasePlatePreview {
  Q_OBJECT

public:
  explicit TPhasePlateDiskDisplay(QWidget* parent) : TPhasePlatePreview(parent) {}

protected:
  void DrawPlate(QPainter& painter) override;
};

class TPhasePlateArmsDisplay : public TPhasePlatePreview {
  Q_OBJECT

public:
  explicit TPhasePlateArmsDisplay(QWidget* parent) : TPhasePlatePreview(parent) {}

protected:
  void DrawPlate(QPainter& painter) override;
};
