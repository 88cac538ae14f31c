#pragma once
// TCrystalSurfacePlane: a polygon the user draws into a crystal view through
// picked atoms. Its corners are in the crystal object's own (ABC)
// coordinates; while it is being built (mFinished false) the painted view
// shows numbered crosses and red edges, afterwards a translucent fill. It is
// hit within 8 pixels of its centre or 5 pixels of an edge, and its context
// menu sets its colour and opacity. Interface thread only.

#include <QPoint>
#include <QStringList>

#include "crystal/CoordinationShape.h"

class TCrystalObject;
class QContextMenuEvent;

class TCrystalSurfacePlane : public TPlane {
public:
  TCrystalSurfacePlane(TCrystalObject* crystal, FPoint3D& firstCorner);
  explicit TCrystalSurfacePlane(TCrystalSurfacePlane* other);
  ~TCrystalSurfacePlane() override = default;

  void Draw(QPainter& painter) override;
  // Into the current OpenGL context, always sent with its normal towards +z;
  // fewer than three corners draw nothing.
  void Draw(QWidget*) override;
  bool InObject(QPoint& p) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  // The context menu's entries and the entry chosen, after the work gate
  // (false when it refused).
  static QStringList ContextMenuEntries();
  bool PerformContextMenuEntry(int entry);

  // The percentage the opacity prompt is preset with (the stored opacity
  // rounded, so that entering a value and reopening shows the same value).
  int OpacityPercent() const;
  void SetOpacityPercent(int percent);
  // The colour dialog starting from the plane's colour, and the "Plane
  // Opacity" prompt (0 to 100); each sets its value when accepted.
  void EditColor();
  void EditOpacity();

  TCrystalObject* mCrystal = nullptr;
  bool mFinished = false;
};
