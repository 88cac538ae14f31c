#pragma once
// The comparison area on an image view: a yellow frame over the image that
// the pointer moves (by its frame band, or anywhere inside once selected)
// and resizes by eight handles, always within the drawn image. It turns
// blue while selected or dragged and after an edit, which it reports as
// 'IcAc' to the view's listeners, until SetComparisonArea places it again.

#include "image/TSelection.h"
#include "image/ui/dialogs/TImageWidget.h"

class TImageSelection;

class TImageComparisonWidget : public TImageWidget {
  Q_OBJECT

public:
  explicit TImageComparisonWidget(QWidget* parent = nullptr) : TImageWidget(parent) {}
  TImageSelection* comparisonArea = nullptr;  // in the display list, which owns it
};

class TImageSelection : public TSelection {
public:
  TImageSelection(TRect& r, TObjectSurface* area) : TSelection(r, area, 90.0f) {}

  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  bool InObject(QPoint& p) override;
  void mouseReleaseEvent(QMouseEvent* event, int tool) override;
  bool InHandles(QPoint& p) override;
  void DragCorner(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers) override;
  void DragMidPoint(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers) override;
  void Drag(TPoint& p) override;

  // The colour that selection and edits show: the complement of the base.
  TRGBColor ActiveColor() const;

  TRGBColor baseColor = RGByellow;
  TRGBColor frameColor = RGByellow;

private:
  // Screen rectangle from the selection rectangle; stores a moved one back.
  FRect screenRect();
  void store(const FRect& screen);
  FRect bounds();
};

// Sets the view's comparison area to r (image pixels, clamped in place to
// the image), making the mark on first use; deletes the view's own
// selection.
void SetComparisonArea(TImageComparisonWidget* view, TRect& r);
