#pragma once
// What the peak, lattice, fit and search builtins and the image members
// share: the overlays of the window that shows an image (its peak list,
// lattice and selection), the real view of a complex image, and the
// peak-list image (one row per peak: x, y, value) in both directions.
//
// An image window keeps its overlays in its display list; a graph window
// answers its peak list from its own list and its lattice through the peak
// list hooks. Interface thread only.
#include <memory>

#include "core/numeric/Rectangles.h"

class TImage;
class TLattice;
class TObjectWindow;
class TPeakList;
class TSelection;
class TVariable;

namespace peakSupport {

bool IsImageWindow(const TObjectWindow* window);
bool IsGraphWindow(const TObjectWindow* window);

// The front-most peak list (lattice) of an image or graph window, or null.
TPeakList* WindowPeakList(TObjectWindow* window);
TLattice* WindowLattice(TObjectWindow* window);

// The current selection of an image window (null for other windows or
// without one) and its bounds rounded to whole pixels.
TSelection* WindowSelection(TObjectWindow* window);
bool SelectionBounds(TObjectWindow* window, TRect& rect);
// Whether the selection is a polygon or an oval, whose shape prunes peaks.
bool IsShapedSelection(TSelection* selection);

// Replaces the window's front-most peak list by list (which the window
// takes) and redraws the window (full: rebuilt, else repainted).
void ReplaceWindowPeakList(TObjectWindow* window, TPeakList* list, bool full = true);
void RedrawWindow(TObjectWindow* window, bool full = true);

// The real data a search, fit or average runs on: a real image itself, or a
// converted copy of a complex one showing what its display mode shows.
class RealView {
public:
  explicit RealView(TImage* image);
  TImage* get() const { return mImage; }
  TImage* operator->() const { return mImage; }

private:
  TImage* mImage = nullptr;
  std::unique_ptr<TImage> mCopy;
};

// A new float image 3 wide, one row per peak of the list from index 0
// (x, y, value), named "PeakList"; height 0 for an empty list.
TImage* PeakListImage(TPeakList* list);
// The rows of the peak-list image, in row order, as peaks added to the list
// (each at its front). An image narrower than 3 columns is refused by
// ending the run with the message ("%s" the argument's name).
void AddPeakRows(TPeakList* list, TImage* rows);
// Ends the run unless the peak-list image has 3 columns or more.
void RequirePeakColumns(TImage* rows, const TVariable& argument);

// Adds the rows to the window's peak list, or gives the window a new list
// of them; other windows are left alone.
void AddPeakRowsToWindow(TObjectWindow* window, TImage* rows);

// The image of the caller's variable an argument names (the value itself
// when computed): another kind ends the run with "Argument %s to <builtin>
// is not an Image", a variable without an image with "The Image %s does
// not exist".
TImage* PeakImageArgument(TVariable& argument, const char* builtin);

// Whether (x, y) lies on the image's pixels.
bool OnImage(const TImage* image, double x, double y);

}  // namespace peakSupport
