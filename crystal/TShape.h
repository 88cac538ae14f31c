#pragma once
// TShape: a convex solid held as corners and polygonal faces, placed and
// turned on screen by a display matrix. It is built from a point cloud
// through the convex hull, finds the faces of a solid whose corners lie
// around the origin, makes its dual, cuts off a corner, tells whether a
// point lies inside, and paints its faces labelled with their corner counts
// (about the unit cell's centre inside a crystal view). Faces are coloured
// by corner count; a count without a colour drops the face.
//
// Interface thread only.

#include <cstdint>

#include "core/drawing/TObject.h"
#include "core/messaging/TListArray.h"
#include "core/numeric/Vectors.h"
#include "crystal/CoordinationShape.h"

class TCrystalObject;

class TShape : public TObject {
public:
  explicit TShape(TCrystalObject* crystal);
  // The convex hull of the points, each coordinate taken to 1/1000 (times
  // 1000, truncated towards zero, as the hull's integers); a point outside
  // that 32-bit range, or a failing hull, is reported and leaves the shape
  // empty.
  TShape(FPoint3D* points, int count, int cardinality, TCrystalObject* crystal);
  // Corners (renumbered) and faces are copied; matrices start as identity
  // and the crystal object is left null.
  explicit TShape(TShape* other);
  ~TShape() override = default;  // the lists delete faces and corners

  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  void Rotate(int dx, int dy, bool inPlane) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;

  // Mean of the corner positions; the origin for a shape without corners.
  FPoint3D center();
  // Whether the point lies inside the solid or on its surface (within a
  // small tolerance); false for a shape without faces.
  bool isInside(FPoint3D& p);
  void setCenter(float x, float y, float z);
  void SetRotationMatrix(TypeRotAxis axis, float angle);
  void SetCardinality(int cardinality);
  void transformNormalToVertex(int, float) {}
  // Cuts off the corner whose index is vertexIndex by a new face through
  // points on the edges to its nearest neighbours, at 1 - cut/cardinality
  // of the way towards it.
  void shrinkVertex(int vertexIndex, int cut);
  // A new shape (the caller's) with a corner along each face normal at the
  // first corner's distance from the origin; null, after a message, for a
  // shape without corners.
  TShape* dual();
  // Appends the faces found from corners lying around the origin.
  void createPlanesFromVerticies();
  void sortPlanes() {}

  TListArray<TVertex> mVertices;
  TListArray<TPlane> mPlanes;
  TCrystalObject* mCrystal = nullptr;
  int32_t mCardinality = 1;
  float mOpacity = 1.0f;
  TMatrix mDisplayMatrix;
  TMatrix mRotationMatrix;

private:
  void addCorner(const TVector& position, int cardinality);
  FPoint3D toView(const FPoint3D& q);
};

// The face colour of a corner count (3, 4, 5, 6, 8, 10, 12); null otherwise.
TRGBColor* ShapeFaceColor(int corners);
