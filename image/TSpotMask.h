#pragma once
// TSpotMask: a disc at any place over an image and, unless one-sided, its
// point-symmetric twin: over a Fourier transform it passes (or, opaque,
// blocks) one reflection and its Friedel mate. A one-sided mask on a
// transform makes the inverse transform complex (GetMask clears the image's
// real-inverse flags).
//
// Parts (partCode): 9 the disc, 5 the twin (dragging either moves the pair),
// 10 the disc's rim or handles, 11 the twin's (dragging sets the radius).

#include "core/numeric/Vectors.h"
#include "image/TMask.h"

class TSpotMask : public TMask {
public:
  // center from the image (the owner's when image is null), the disc 16
  // pixels right of and above it, radius 8, with its twin; selected; the
  // info text shown.
  explicit TSpotMask(TObjectWindow* window, TImage* image = nullptr);
  explicit TSpotMask(TObjectSurface* area, TImage* image = nullptr);
  TSpotMask(const TSpotMask& other);

  // ---- mask ----
  bool InMask(QPoint& p) override;
  // Also clears the real-inverse flags of a transform when one-sided (so
  // Apply, which builds this array, does too).
  TArray* GetMask(TImage* image) override;
  void DrawHandles(QPainter& painter) override;

  // ---- TObject ----
  void Draw(QPainter& painter) override;
  bool InHandles(QPoint& p) override;
  bool mouseMoveEvent(QMouseEvent* event, int flags) override;
  // "Spot Mask: \nU = … Px \nGa = … Deg", U = |offset| in the image's unit.
  void GetObjectInfoText(char* buffer) override;
  TObject* Copy() override { return new TSpotMask(*this); }

  // A mask drawn with the spot tool: the disc on the press point (screen
  // pixels of the owner), its twin opposite it through the centre, and
  // the drag that follows carries the disc.
  void StartAt(const QPoint& press);

  // The centres of the disc and the twin on the owner's widget (exact).
  QPointF DiscOnScreen();
  QPointF TwinOnScreen();

  TVector offset;      // the disc's centre relative to center (x, y used)
  float radius = 8.0f; // in image pixels; drags keep it at 1 or more
  bool oneSided = false;

private:
  void initialise(TImage* image);
  // The rim and handle test about one screen centre.
  bool nearRimOrHandle(const QPoint& p, const QPointF& centre);
  // Clears the real-inverse flags of a transform under a one-sided mask.
  void markInverseComplex(TImage* image) const;
};
