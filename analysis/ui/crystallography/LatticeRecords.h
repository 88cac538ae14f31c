#pragma once
// The spots a user marks in a lattice view: their boxed labels, refined
// centres and typed indices, and (two-spot views) the crisp radius with its
// circle. The view owns the record; the labels and the circle belong to the
// view's display list, the record only points at them.

class TAnnotationCircle;
class TAnnotationTextRect;

struct SpotCoordinates {
  double x = 0.0;
  double y = 0.0;
};

struct TCRISPRecord {
  TAnnotationTextRect* spot1Marker = nullptr;
  TAnnotationTextRect* spot2Marker = nullptr;
  TAnnotationCircle* radiusCircle = nullptr;
  SpotCoordinates spot1Position;
  SpotCoordinates spot1Indices;
  SpotCoordinates spot2Position;
  SpotCoordinates spot2Indices;
  float crispRadius = 0.0f;
  bool spot1Marked = false;
  bool spot2Marked = false;
};

// Three spots of a diffraction pattern; each spot's position and indices
// side by side read as one vector (x, y, h, k).
struct TEDDRecord {
  TAnnotationTextRect* spot1Marker = nullptr;
  TAnnotationTextRect* spot2Marker = nullptr;
  TAnnotationTextRect* spot3Marker = nullptr;
  SpotCoordinates spot1Position;
  SpotCoordinates spot1Indices;
  SpotCoordinates spot2Position;
  SpotCoordinates spot2Indices;
  SpotCoordinates spot3Position;
  SpotCoordinates spot3Indices;
  bool spot1Marked = false;
  bool spot2Marked = false;
  bool spot3Marked = false;
};
