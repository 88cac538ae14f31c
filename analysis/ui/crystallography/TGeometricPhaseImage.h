#pragma once
// The pieces of the geometric phase analysis window that its views draw:
// one named entry of the window's result list (an owned image and the
// display objects drawn over it), and the circle that marks a Bragg
// reflection on the power spectrum. A circle cannot be moved, only resized
// by dragging its outline; after every resize step it broadcasts 'GUpd'
// with itself as data.

#include <vector>

#include "core/messaging/Commander.h"
#include "display/ui/TOval.h"

class QMouseEvent;
class TDrawingArea;
class TImage;
class TObjectList;
class TObjectWindow;
class TSelection;
struct TRect;

class TGeometricPhaseImage : public TObject {
public:
  // A copy of the image (of the rectangle when one is given) carrying the
  // name, whose window is the given one; the caller's image is not kept.
  TGeometricPhaseImage(const char* name, TImage* image, TObjectWindow* window, TRect* rect);
  // A copy of the whole image of the other entry under a new name.
  TGeometricPhaseImage(const char* name, TGeometricPhaseImage* other);
  ~TGeometricPhaseImage() override;
  TGeometricPhaseImage(const TGeometricPhaseImage&) = delete;
  TGeometricPhaseImage& operator=(const TGeometricPhaseImage&) = delete;

  // The first rectangular selection ('tsel') among the objects.
  bool HasSelection() const { return GetSelection() != nullptr; }
  TSelection* GetSelection() const;
  // The selection's rectangle; r is left alone without one.
  void GetSelectionRect(TRect& r) const;

  TImage* image = nullptr;         // owned; its name is the entry's name
  TObjectList* objects = nullptr;  // owned
};

class TGSelectionCircle : public TOval, public TCommander {
public:
  TGSelectionCircle(float centerX, float centerY, float radius, float aspect, TRGBColor& color, TDrawingArea* area);
  // Clears every pointer that tracks the circle.
  ~TGSelectionCircle() override;

  // Drawn only while shown (the view shows circles over the power spectrum).
  using TOval::Draw;
  void Draw(QPainter& painter) override;
  // A pointer that the circle sets to null when it is deleted.
  void Track(TGSelectionCircle** slot) { trackers.push_back(slot); }
  void Untrack(TGSelectionCircle** slot) { std::erase(trackers, slot); }

  // A circle stays on its reflection.
  void Shift(int, int) override {}
  // Resizes the circle until its outline runs through the pointer.
  bool mouseMoveEvent(QMouseEvent* event, int flags) override;
  // The radius and the object rectangle centre ± radius (truncated).
  void SetRadius(float radius);

  double gVector[2] = {0.0, 0.0};  // reflection relative to the zero frequency, pixels
  bool shown = true;

private:
  std::vector<TGSelectionCircle**> trackers;
};
