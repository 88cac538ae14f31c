#pragma once
// TMask: the base of the masks drawn over an image (as a rule over its
// Fourier transform) to say which pixels pass a filter. Every mask turns its
// shape into a weight array of the image's size (GetMask: 1 passes, 0
// blocks, values in between at a soft edge). Windows find masks in their
// display-object list by the object type 'mask' and combine the masks of one
// kind by adding and those of different kinds by taking the minimum
// (CombineMasks, image/ImageMasks.h).
//
// The base holds what the mask classes (circle, spot, lattice, wedge, line)
// share:
// - the parameters: the image centre, the opaque flag, the soft edge and the
//   class's kind number;
// - the array protocol: GetMask builds a new array laid out like the image's
//   data (display order for an image in real space, transform order for a
//   Fourier transform; MaskArrayLayout below), Apply multiplies the image by
//   it;
// - the editing protocol: InMask records the touched part in partCode, a
//   press selects the mask (with Alt it edits it in place and sends cMsk),
//   the following moves change the recorded part, a double click or a
//   context-menu request opens the option window;
// - the message cMsk (no data), sent to the listeners after an Alt edit and
//   when the mask is destroyed. The option windows send it from the mask
//   after their changes, the owning window after creating a mask and after a
//   drag; the drag steps themselves send nothing.
//
// The option windows are widgets of a library above this one: it installs a
// maker (SetMaskOptionWindowMaker) through which EditMaskParameters creates
// the window of the mask's class. Without a maker (headless tools, tests)
// the request does nothing.
//
// Interface thread only.

#include <QPoint>
#include <QPointF>
#include <cstddef>
#include <cstdint>

#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"
#include "core/messaging/FourCharCode.h"

class QPainter;
class QMouseEvent;
class QContextMenuEvent;
class TArray;
class TImage;
class TMask;

enum MaskKind : uint32_t {
  kCircleMaskKind = 0,
  kSpotMaskKind = 1,
  kLatticeMaskKind = 2,
  kWedgeMaskKind = 3,
  kLineMaskKind = 4
};

// The message a mask sends when it changed or is being destroyed.
constexpr unsigned long long kMaskChangedMessage = MessageId("cMsk");

// The rows of a mask's weight array a part thread takes at the least.
constexpr size_t kMaskRowsPerPart = 16;

// The option window of a mask as the mask sees it. The widget library's
// property windows implement it. The mask owns its window and deletes it
// from the base destructor, when the mask's class part is already gone, so
// the window's destructor must not use the mask; a window that the user
// closes clears the mask's propertyWindow itself before it goes.
class TMaskOptionView {
public:
  virtual ~TMaskOptionView() = default;
  // Shows the mask's current fields again.
  virtual void Update() = 0;
  // Moves the window's top-left corner to a screen point, keeping its size.
  virtual void MoveTopLeft(const QPoint& place) = 0;
  virtual void ShowView() = 0;
};

// Creates the option window of the mask's class (by its kind), without a
// parent; null when the class has none.
using MaskOptionWindowMaker = TMaskOptionView* (*)(TMask* mask);
// Installed by the widget library at start-up; null removes it.
void SetMaskOptionWindowMaker(MaskOptionWindowMaker maker);

// The image that a drawing area shows (an image widget), or null. Installed
// by the widget library; masks on a window ask the window (TImageHost).
using MaskSurfaceImageQuery = TImage* (*)(TObjectSurface* area);
void SetMaskSurfaceImageQuery(MaskSurfaceImageQuery query);
// The query installed, or null (other overlays find their image through it).
MaskSurfaceImageQuery GetMaskSurfaceImageQuery();

// Where GetMask's values land in the array of an image of width W and
// height H. Positions are displayed pixels (column x, row y). In real space
// the element of (x, y) is (x, y); for an image holding a Fourier transform
// (x, y) is the frequency (x − cx, y − cy), (cx, cy) the mask's centre
// truncated, stored at column h (h + W when negative) and row k (k + H when
// negative). Positions outside 0..W−1, 0..H−1 have no element.
class MaskArrayLayout {
public:
  MaskArrayLayout(int width, int height, bool fourier, int cx, int cy)
      : width(width), height(height), fourier(fourier), cx(cx), cy(cy) {}

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // The element index of a displayed pixel, or −1 outside the array.
  int64_t Element(int x, int y) const;
  // The displayed pixel of the point-symmetric twin: (W − x, H − y) in real
  // space, (2cx − x, 2cy − y), the frequency (−h, −k), for a transform.
  int TwinX(int x) const { return fourier ? 2 * cx - x : width - x; }
  int TwinY(int y) const { return fourier ? 2 * cy - y : height - y; }

  int width;
  int height;
  bool fourier;
  int cx;
  int cy;
};

class TMask : public TObject, public TCommander {
public:
  // The owner is a window, a drawing area or nothing; the class constructors
  // set center and their parameters and show the info text.
  explicit TMask(uint32_t maskKind, TObjectWindow* window = nullptr);
  TMask(uint32_t maskKind, TObjectSurface* area);
  // A copy: not selected, no owner, no listeners, no option window, part 0;
  // the shared parameters copied.
  TMask(const TMask& other);
  TMask& operator=(const TMask&) = delete;
  // Leaves its owner's list, deletes the option window, then sends cMsk.
  ~TMask() override;

  // ---- mask operations ----
  // Draws the outline parts selected by the class's part code (0: all).
  virtual void DrawBaseUnits(QPainter& painter, int32_t part);
  // Opens the option window with its top-left corner at place (screen
  // pixels), at (200, 200) when a new window gets no place; an existing
  // window moves only when a place is given.
  virtual void EditMaskParameters(QPoint* place);
  // Hit test in the owner widget's pixels; records the touched part in partCode.
  virtual bool InMask(QPoint&) { return false; }
  // Multiplies the image's data by the mask's weights.
  virtual void Apply(TImage* image);
  // A new real array of the image's data size with the mask's weights,
  // owned by the caller; null for the shapeless base or without image data.
  virtual TArray* GetMask(TImage* image);
  virtual void DrawHandles(QPainter&) {}
  // The class's edit on an Alt press (Shift reverses it).
  virtual void EditMask(QMouseEvent*) {}

  // ---- TObject ----
  void Draw(QPainter&) override {}
  bool InObject(QPoint& p) override { return InMask(p); }
  // Selects (or, beside the mask, deselects) it; with Alt also EditMask and
  // cMsk, answering true. Otherwise false, so that the owner goes on (drag).
  bool mousePressEvent(QMouseEvent* event, int flags) override;
  bool mouseDoubleClickEvent(QMouseEvent* event, int flags) override;
  bool mouseMoveEvent(QMouseEvent*, int) override { return false; }
  bool contextMenuEvent(QContextMenuEvent* event) override;
  // The drawing area's zoom, else the window's magnification, else 1.
  float GetMagnification() override;
  bool InHandles(QPoint&) override { return false; }
  // Shows the info text in the info panel.
  void ShowInfo() override;
  TObject* Copy() override { return new TMask(*this); }

  // ---- shared helpers ----
  // True when the mask paints a soft rim: the box ticked and a width of 1 or more.
  bool HasSoftEdge() const { return useSoftEdge && edgeWidth >= 1; }
  // The rim width GetMask uses: edgeWidth when soft, else 0.
  int32_t EffectiveEdgeWidth() const { return HasSoftEdge() ? edgeWidth : 0; }
  // Sets the width; a width of 1 or more also sets useSoftEdge.
  void SetEdgeWidth(int32_t width);
  // Broadcasts cMsk to the listeners.
  void SendMaskChanged();
  // Tells the open option window, if any, to show the fields again.
  void UpdatePropertyWindow();
  // The image the mask is drawn over: the window's (TImageHost) or the
  // drawing area's; null when there is none.
  TImage* OwnerImage();

  TMaskOptionView* propertyWindow = nullptr;  // owned; created on the first request
  float center[2] = {0.0f, 0.0f};  // origin of the geometry in image pixels
  uint32_t opaque = 0;             // 1: the shape blocks what lies inside it
  uint32_t kind;
  bool useSoftEdge = false;        // the option window's soft-edge box
  int32_t edgeWidth = 0;           // width of the cosine rim in image pixels
  uint16_t partCode = 0;           // the part the last hit test found (0: none)

protected:
  // center := (W div 2, H div 2) of the image's data (nothing without data).
  void CenterOn(TImage* image);
  // The layout of the image's array for this mask (sizes 0 without data).
  MaskArrayLayout LayoutFor(TImage* image) const;
  // A new real array of the image's data size filled with the outside value
  // (1 opaque, 0 not); null without image data.
  TArray* NewMaskArray(TImage* image) const;
  float InsideValue() const { return opaque ? 0.0f : 1.0f; }
  float OutsideValue() const { return opaque ? 1.0f : 0.0f; }
  // k = (π/2) / width for the effective rim width (0 for a hard edge).
  float EdgeFactor() const;
  // A rim weight w of the pass case, kept within [0, 1] (a cosine at the
  // rim's end is a rounding error below 0), turned into its complement
  // when opaque.
  float RimValue(float w) const {
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    return opaque ? 1.0f - w : w;
  }
  // The press position in widget pixels, rounded (halves away from zero).
  static QPoint RoundedPosition(QMouseEvent* event);
  // A screen point rounded to whole pixels (halves away from zero).
  static QPoint RoundedPoint(const QPointF& p);
  // A point of the mask in image pixels on the owner's widget (exact).
  QPointF ImageToScreen(double x, double y);

  // Info texts: the image's calibration unit index (0 with no image) and
  // pixel size (1 with no image); false when the unit is above 5.
  bool InfoUnit(int* unit, double* pixelSize);
  // The decimals a length is printed with: max(0, 3 − trunc(log10 v)), 0 for 0.
  static int LengthDecimals(double v);
  // The angle of a vector (x, y) in image pixels in degrees, counter-clockwise
  // on the screen (y grows downward).
  static double ScreenAngle(double x, double y);
};
