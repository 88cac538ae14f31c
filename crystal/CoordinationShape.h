#pragma once
// The lattice plane drawn over a crystal (TPlane: a flat convex polygon and
// the plane that carries it) and the coordination polyhedron of an atom site
// (TCoordinationShape: corners relative to the central atom, faces, style).
// The plane orders its corners into an outline (sort) and draws nothing
// itself; the crystal draws its lattice plane. A polyhedron paints its
// faces around the centre it is given before each drawing.

#include <QPoint>
#include <QRect>
#include <cstdint>

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"
#include "core/messaging/TListArray.h"
#include "core/numeric/Planes.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

class TCrystalObject;

class TPlane : public TObject {
public:
  TPlane();
  explicit TPlane(Plane& plane);
  explicit TPlane(Plane* plane);
  explicit TPlane(TPlane* other);
  // A plane whose only corner is a copy of the point.
  explicit TPlane(const FPoint3D& corner);
  ~TPlane() override = default;  // the corner list deletes the corners

  void Draw(QPainter&) override {}
  void Draw(QWidget*) override {}

  // Mean of the corners; the origin when there are none.
  FPoint3D center();
  // mPoint = d x mNormal, mDistance = -d.
  void setDistanceFromOrigin(float d);
  // Normal and point from the first three corners (the plane through three
  // points); mDistance is kept. With fewer than three corners nothing is set.
  void calculateNormal();
  void setNormal(Plane& plane);
  // Orders the corners by angle about their centre, turning positively about
  // mNormal from the first corner; mPoint becomes the plane's point along
  // the normal through the origin.
  void sort();
  // Orders the corners by angle about the line through the origin along n;
  // mNormal becomes the unit vector from the origin towards the plane.
  void sort(TVector& n);

  TListArray<FPoint3D> mCorners;
  TRGBColor mColor;
  bool mFrontFacing = false;
  bool mNormalKnown = false;
  TVector mNormal;
  FPoint3D mPoint;
  float mOpacity = 1.0f;
  double mDistance = 0.0;
};

// Signed distance of p from the plane along its normal (x, y, z).
double distance(FPoint3D& p, TPlane& plane);
double distance(FPoint3D& p, TPlane* plane);
// Euclidean distances; the forms with a QPoint use its x and y only.
double distance(FPoint3D& a, FPoint3D& b);
double distance(FPoint& a, FPoint& b);
double distance(FPoint& a, QPoint& b);
double distance(FPoint3D& a, QPoint& b);

// A corner of a polyhedron: the bond vector from the central atom.
struct TVertex {
  TVector position;
  int32_t index = 0;
  int32_t cardinality = 1;
};

class TCoordinationShape : public TObject {
public:
  explicit TCoordinationShape(TCrystalObject* crystal);
  explicit TCoordinationShape(TCoordinationShape* other);
  ~TCoordinationShape() override = default;  // the lists delete faces and corners

  // The faces turned towards the viewer, each filled in the shape's colour
  // lit from a fixed direction, at the shape's opacity, outlined with the
  // painter's pen (view coordinates of the crystal; unconverted without one).
  void Draw(QPainter& painter) override;
  // The faces turned towards the viewer (view z of the outward normal above
  // 0.001) filled on both sides, translucent, into the current OpenGL
  // context, with thin black edges; the widget is not used.
  void Draw(QWidget*) override;
  // The fixed icon of a tetrahedron or an octahedron around a ball of the
  // central atom's colour, centred in rect (which starts at the painter's
  // origin); other corner counts draw nothing.
  void DrawBasicShape(QPainter& painter, QRect& rect);
  void sortPlanes() {}
  void setCenter(float x, float y, float z);
  // Builds the faces once: four corners give a tetrahedron, six an
  // octahedron (apex, four equatorial corners in turn, the opposite corner);
  // any other count none. Face corners are the corners' relative positions.
  void createPlanesFromVerticies();
  // Colour, opacity and visibility of the source.
  void updateStyle(TCoordinationShape* source);
  // The atomic number; a label (cut to 7 characters) when not null.
  void setCentralAtom(int atomicNumber, const char* label);

  TListArray<TVertex> mVertices;
  TListArray<TPlane> mPlanes;
  TCrystalObject* mCrystal = nullptr;
  int16_t mCentralAtom = 0;
  char mCentralAtomLabel[8] = {0};
  int16_t mLigandAtom = 0;
  TRGBColor mColor;
  float mOpacity = 1.0f;
  TVector mCenter;
  bool mPlanesCreated = false;
  bool mShow = true;
};
