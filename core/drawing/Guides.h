#pragma once
// Drawing aids for drawing areas and windows.
//
// Guides (TGuide, TBoldGuide drawn solid) are lines across a drawing area at
// one height or one horizontal position that follow the mouse along their
// free axis; the guide keeps its point in object coordinates and rebuilds its
// screen line across its window's extent when drawn. A guide without a
// window (one on a plain drawing area) keeps its line where it was made.
// TCenterGuide keeps a pair of solid guides through the centre of an area.
// TCreateGuideControl (a drawn object) and TGuideControl (a widget) are the
// hatched 8-pixel strips along the top and left edges that guides are pulled
// from.
//
// The guides take the drawing area as a plain widget: it is their parent
// and gives them their extent (the drawing area lives in the image library,
// above this layer). Interface thread only.

#include <QWidget>

#include "core/drawing/TObject.h"

enum GuideOrientation : int32_t { kHorizontalGuide = 0, kVerticalGuide = 1 };

class TGuide : public TObject {
public:
  // A guide through (x, y) on the area (may be null): horizontal across the
  // area's width, vertical across its height.
  TGuide(QWidget* area, float x, float y, GuideOrientation orientation);

  void Draw(QPainter& painter) override;
  // The line widened to 4 pixels before and 3 after it, edges included.
  bool InObject(QPoint& p) override;
  // Selects the guide when the press lies on its line (not widened);
  // returns true whatever the tool.
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  // Follows the pointer along the free axis while it stays in the window.
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;

  GuideOrientation mOrientation;
  float mX = 0.0f, mY = 0.0f; // object coordinates

protected:
  // The screen point of the guide, its line rebuilt across the window.
  void placeLine();
  void drawLine(QPainter& painter, Qt::PenStyle style);
};

class TBoldGuide : public TGuide {
public:
  using TGuide::TGuide;
  void Draw(QPainter& painter) override;
};

// Two solid guides through the centre of a drawing area, shifted by the
// offsets; the pair owns its guides.
class TCenterGuide {
public:
  explicit TCenterGuide(QWidget* area);
  ~TCenterGuide();
  TCenterGuide(const TCenterGuide&) = delete;
  TCenterGuide& operator=(const TCenterGuide&) = delete;

  // Re-centres both guides on the area's current size and draws them.
  void Draw(QPainter& painter);

  QWidget* mArea;
  TBoldGuide* mHorizontal;
  TBoldGuide* mVertical;
  double mXOffset = 0.0;
  double mYOffset = 0.0;
};

// The hatched strip drawn along the top (horizontal) or down the left edge
// below the top strip (vertical). A control without a window draws nothing.
class TCreateGuideControl : public TObject {
public:
  TCreateGuideControl(GuideOrientation orientation, QWidget* parent);
  void Draw(QPainter& painter) override;
  bool inControl(QPoint& p);

  GuideOrientation mOrientation;
};

// The strip as a widget of its own, 8 pixels wide or high.
class TGuideControl : public QWidget {
public:
  TGuideControl(GuideOrientation orientation, QWidget* parent);
  // Whether p (parent coordinates) lies on the strip.
  bool inControl(QPoint& p);

  GuideOrientation mOrientation;

protected:
  void paintEvent(QPaintEvent* event) override;
};
