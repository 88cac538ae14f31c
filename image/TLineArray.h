#pragma once
// A set of lines drawn and handled as one object (type 'tobj'): the
// displacement and vector-map displays build one arrow per sampling point
// and show them as one overlay with one colour. It owns its lines (plain
// lines, arrows and vector lines) in a list whose head is the newest line.
//
// Interface thread only.

#include <QPoint>

#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"

class TLine;

class TLineArray : public TObject {
public:
  TLineArray() = default;
  // Copies every line of the other array from its head, each added at the
  // head of the copy, so the copy holds them in reverse order.
  explicit TLineArray(TLineArray* other);
  ~TLineArray() override = default;

  // Adds the line at the head; the array owns it.
  void AddLine(TLine* line);
  TObjectList& Lines() { return mLines; }

  void Draw(QPainter& painter) override;
  bool InObject(QPoint& p) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  void Select(bool selected) override;
  void SetWindow(TObjectWindow* window) override;
  void SetDrawingArea(TObjectSurface* area) override;
  TObject* Copy() override;

  // A colour dialog opened on the first line's colour; the chosen colour
  // becomes every line's.
  void setLineColor();

private:
  template <typename F>
  void forEachLine(F action) const;

  TObjectList mLines;
};
