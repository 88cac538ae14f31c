#pragma once
// Tetrahedral and octahedral coordination sites: the corner points of a site
// around an atom. They draw nothing; the polyhedra the views show are
// TCoordinationShape objects (CoordinationShape.h).

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"
#include "core/numeric/Vectors.h"

class TCoordinationSite : public TObject {
public:
  TCoordinationSite() = default;
  void Draw(QPainter&) override {}
  void Draw(QWidget*) override {}

  int32_t mNumVertices = 0;
  TRGBColor mColor = RGByellow;
  float mOpacity = 1.0f;
};

class TTetrahedralSite : public TCoordinationSite {
public:
  // Stores the point at the current count; a fifth vertex is ignored.
  void AddVertex(FPoint3D& point);
  FPoint3D mVertices[4];
};

class TOctahedralSite : public TCoordinationSite {
public:
  // Stores the point at the current count; a seventh vertex is ignored.
  void AddVertex(FPoint3D& point);
  FPoint3D mVertices[6];
};
