#pragma once
// TPeak3D: one peak of a 3-D image, the element of the 3-D peak lists
// (TListArray<TPeak3D>) that volumes keep. A plain record copied by value;
// a copy is never the selected peak of the list it lands in.

#include "core/numeric/Vectors.h"

class TPeak3D {
public:
  TPeak3D() = default;
  TPeak3D(float px, float py, float pz) : x(px), y(py), z(pz) {}
  explicit TPeak3D(const FPoint3D& p) : x(p.x), y(p.y), z(p.z) {}
  // Position, value and phase; the copy is not selected.
  TPeak3D(const TPeak3D& other) : x(other.x), y(other.y), z(other.z), value(other.value), phase(other.phase) {}
  explicit TPeak3D(const TPeak3D* other) : TPeak3D(*other) {}
  // Position, value and phase; the target keeps its own selection.
  TPeak3D& operator=(const TPeak3D& other);

  // The same place: no coordinate differs by more than 0.0001 voxel. Value
  // and phase are not compared.
  bool operator==(const TPeak3D& other) const;

  // "Peak at x y z value: v phase: p" to the log.
  void Print() const;

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  float value = 0.0f;
  float phase = 0.0f;
  bool selected = false;
};
