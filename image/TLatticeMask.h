#pragma once
// TLatticeMask: passes (or, opaque, blocks) discs of one radius at every
// point of a 2-D lattice laid over a Fourier transform, so that the
// reflections of a periodic image pass (or are blocked) together. The
// lattice has its origin at the mask's centre and the basis a = vectorU / nU,
// b = vectorV / nV: the user draws each vector over several reflections and
// says how many lattice steps it spans, which makes the basis more accurate
// than a single step would. The counts stay at 1 or more.
//
// Parts (partCode): 9, 5, 3, 7 the radius handles of the central disc (left,
// right, top, bottom); 10 the end of vectorU; 11 the end of vectorV; 1 the
// body (along either vector, or on the central disc), which selects only.
//
// Refine fits the basis to the peaks of the transform's (apodised,
// logarithmic) modulus found along the lattice, in two passes, and reports
// the rms deviation of each pass in the log.

#include "core/numeric/Vectors.h"
#include "image/TMask.h"

class TLatticeMask : public TMask {
public:
  // Centred on the image (the owner's when null), with vectorU = (cx/4, 0),
  // vectorV = (0, −cy/4), counts 1 and radius 5; shows the info text.
  explicit TLatticeMask(TObjectWindow* window, TImage* image = nullptr);
  explicit TLatticeMask(TObjectSurface* area, TImage* image = nullptr);
  TLatticeMask(const TLatticeMask& other);

  // ---- mask ----
  // The discs whose rim lies inside the image (never touching its border).
  TArray* GetMask(TImage* image) override;
  bool InMask(QPoint& p) override;
  void EditMaskParameters(QPoint* place) override;
  // Alt on the end of a vector: one step more along it (with Shift one fewer,
  // down to 1).
  void EditMask(QMouseEvent* event) override;
  void DrawBaseUnits(QPainter& painter, int32_t part) override;
  void DrawHandles(QPainter& painter) override;

  // ---- TObject ----
  void Draw(QPainter& painter) override;
  bool InHandles(QPoint& p) override;
  bool mouseMoveEvent(QMouseEvent* event, int flags) override;
  void GetObjectInfoText(char* buffer) override;
  TObject* Copy() override { return new TLatticeMask(*this); }

  // The two passes of the refinement against the owner's image, which must
  // hold the complex transform of a real image; otherwise nothing happens.
  void Refine();
  // The image the refinement searches: the transform's image apodised and
  // transformed again, its zero frequency cleared, the logarithm of 1 + its
  // modulus. The caller owns it.
  static TImage* PeakSearchImage(TImage* transform);
  // The option window's edit of a count: kept at 1 or more.
  void SetCounts(int nU, int nV);

  // A point given relative to the centre, on the owner's widget.
  QPointF ImageToScreenPoint(double dx, double dy) { return screenOf(dx, dy); }

  // The basis, in image pixels.
  FPoint BasisA() const;
  FPoint BasisB() const;
  // The lattice rows covering the image from its centre: points with
  // −N1 ≤ i < N1 and −N2 ≤ j < N2. False (no points) for a basis with
  // parallel vectors or steps below half a pixel.
  bool LatticeReach(int* n1, int* n2) const;

  int16_t numLatticeVectorsU = 1;
  int16_t numLatticeVectorsV = 1;
  TVector vectorU;
  TVector vectorV;
  float spotRadius = 5.0f;

private:
  void initialise(TImage* image);
  QPointF screenOf(double dx, double dy);
  // The angle between a and b: sin and cos.
  bool basisAngle(double* sinGamma, double* cosGamma) const;
};
