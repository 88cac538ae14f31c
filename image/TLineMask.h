#pragma once
// TLineMask: passes (or, opaque, blocks) a family of equally spaced parallel
// bands, as a rule over a Fourier transform. All lines run along the
// direction D; line k passes through centre + (k / n)·V, so the tip of the
// lattice vector V lies on line n; a pixel is in a band when it lies at most
// w / 2 from its line. Three handles edit the family: the tip of D, the tip
// of V and its mirror through the centre. The bands have hard edges (the
// edge width is not used).
//
// lineDistance d = |V| / n is kept by the mask's own edits; the option
// window may set it directly, which then sets only the number of lines
// drawn and tested on each side of the centre. A family with n or d below 1
// or 0 (set from the option window) has no lines: its array is the fill.

#include "core/numeric/Rectangles.h"
#include "image/TMask.h"

class TLineMask : public TMask {
public:
  // Part codes of the hit test.
  enum Part : uint16_t { kBody = 1, kVectorHandle = 5, kOppositeHandle = 9, kDirectionHandle = 10 };

  // Centred on the image (the owner's when null), with D = (cx/2, −cy/4),
  // d = cx/5, n = 1, w = 1 and V perpendicular to D of length d; shows the
  // info text.
  explicit TLineMask(TObjectWindow* window, TImage* image = nullptr);
  explicit TLineMask(TObjectSurface* area, TImage* image = nullptr);
  TLineMask(const TLineMask& other) = default;

  // The displayed pixels of columns 0 .. ⌊2cx⌋ − 1 and rows 0 .. ⌊2cy⌋ − 1
  // that lie in a band get the inside value; each row is visited band by
  // band, each pixel compared with its nearest line only.
  TArray* GetMask(TImage* image) override;
  bool InMask(QPoint& p) override;
  bool InHandles(QPoint& p) override;
  bool mouseMoveEvent(QMouseEvent* event, int flags) override;
  // Alt on a handle: one more line interval on a lattice-vector handle, a
  // band one pixel wider on the direction handle; with Shift one fewer (n
  // stays at least 1) and one narrower (w stays at least 1).
  void EditMask(QMouseEvent* event) override;
  void Draw(QPainter& painter) override;
  // The three arrows and, while selected, the handles (the part is ignored).
  void DrawBaseUnits(QPainter& painter, int32_t part) override;
  void DrawHandles(QPainter& painter) override;
  // "Line Mask: \nSpacing = .. <unit> \nGa = .. Deg".
  void GetObjectInfoText(char* buffer) override;
  TObject* Copy() override { return new TLineMask(*this); }

  // Whether the family has lines (n ≥ 1 and d > 0).
  bool HasLines() const { return numLatticeVectors >= 1 && lineDistance > 0.0f; }
  // N, the lines on each side of line 0: inear(|centre| / d + 1); −1 without lines.
  int NumLineSteps() const;
  // Rebuilds V perpendicular to D with length n·d (V horizontal when D is
  // vertical or steeper than cy).
  void RebuildLatticeVector();

  FPoint lineDirection;           // D, image pixels
  FPoint latticeVector;           // V, from the centre to line n
  int16_t numLatticeVectors = 1;  // n, line intervals along V
  float lineDistance = 0.0f;      // d, pixels between neighbouring lines
  float lineWidth = 1.0f;         // w, full band width in pixels

private:
  void initLines(TImage* image);
  // The screen point of centre + (x, y), unrounded.
  QPointF screenPoint(double x, double y);
  // d := |V| / n.
  void updateLineDistance();
  // Moves the tip of V (or, opposite, of −V) after the pointer along V's own line.
  void dragLatticeVector(const FPoint& q, bool opposite);
};
