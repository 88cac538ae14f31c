#pragma once
// The image view of the reconstruction customisation dialog: one image of
// the focal series with the three areas a reconstruction reads from its
// record, each a rectangular selection in the view's display list:
//   the reconstruction area (red), the focus / image-comparison area
//   (yellow) and the normalisation (vacuum) area (blue), green handles.
// Exactly one area is active. The comparison and normalisation areas are
// dragged only inside the reconstruction area; releasing the reconstruction
// area fits them into it again. The record keeps the areas as fractions of
// the image size; the view edits them in image pixels. The view's own tools
// (zoom, hand, drawing, double-click actions) are not offered here.
//
// The view reports the active area's pixel rectangle to its listener after
// every resize, drag step and whole-image choice, and sets the listener's
// area chooser (the combo box "areaBox" among its parent's children) when
// the user picks another area with the mouse. Interface thread only.

#include "core/numeric/Rectangles.h"
#include "image/ui/dialogs/TImageWidget.h"

class TSelection;
struct TIERecord;

// The three areas, in the order of the dialog's area chooser.
enum TypeAreaSelection : int32_t { ReconstructionArea = 0, ComparisonArea = 1, NormalizationArea = 2 };

// What the view tells the dialog it sits in.
class TReconstructionAreaListener {
public:
  virtual ~TReconstructionAreaListener() = default;
  // The active area's rectangle in image pixels.
  virtual void setActiveSelectionRect(FRect& pixels) = 0;
};

class TReconstructionImageWidget : public TImageWidget {
  Q_OBJECT

public:
  // The parent is the dialog: a TReconstructionAreaListener with the
  // combo box "areaBox".
  explicit TReconstructionImageWidget(QWidget* parent);

  // Makes the three areas from the record's rectangles (pixel edges rounded
  // to the nearest integer); the reconstruction area is active. Once, after
  // the first image has been set.
  void setupSelections(TIERecord* record);
  // Makes the area of that type the active, selected one; the comparison
  // and normalisation areas are then kept inside the reconstruction area.
  void setActiveSelection(int type);

  // The areas as fractions of the shown image's size (also stored in the
  // fraction members).
  void getSelectionRect(FRect& fractions);
  void getComparisonRect(FRect& fractions);
  void getNormalizationRect(FRect& fractions);
  // The active area in image pixels.
  void getActiveSelectionRect(FRect& pixels) const;

  TSelection* area(int type) const;
  TSelection* activeSelection() const { return activeArea; }
  int activeType() const { return activeAreaType; }

  FRect selectionFraction;
  FRect comparisonFraction;
  FRect normalizationFraction;

public Q_SLOTS:
  // On: the active area covers the whole image. Off: nothing.
  void useEntireImage(bool on);
  // A width or height of 32 pixels or more, cut to the image, about the
  // area's centre and kept inside the image; other text is ignored.
  void setSelectionWidth(const QString& text);
  void setSelectionHeight(const QString& text);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void paintEvent(QPaintEvent* event) override;

private:
  // Width W and height H of the shown image's pixel array.
  double imageWidth() const;
  double imageHeight() const;
  // Fractions to pixels: rounded (set-up) or truncated (resize).
  FRect toPixels(const FRect& fractions, bool round) const;
  FRect toFractions(const FRect& pixels) const;
  // New pixel rectangle: screen rectangle and handles follow.
  void placeArea(TSelection* area, const FRect& pixels);
  // The screen rectangle of the reconstruction area becomes the drag bounds
  // of the other two.
  void boundInnerAreas();
  void reportActiveArea();
  // Width or height entry along one axis (horizontal: left/right).
  void setSelectionExtent(const QString& text, bool horizontal);
  void pickArea(TSelection* target);

  TypeAreaSelection activeAreaType = ReconstructionArea;
  TSelection* selectionArea = nullptr;
  TSelection* comparisonArea = nullptr;
  TSelection* normalizationArea = nullptr;
  TSelection* activeArea = nullptr;
};
