#pragma once
// TMask: the base of the masks drawn over an image (as a rule over its
// Fourier transform) to say which pixels pass a filter. Every mask turns its
// shape into a weight array of the image's size (GetMask: 1 passes, 0
// blocks, values in between at a soft edge). Windows find masks in their
// display-object list by the object type 'mask' and combine the masks of one
// kind by adding and those of different kinds by taking the minimum.
//
// This is the shared part the image operations rely on; the mask classes
// (circle, spot, lattice, wedge, line) derive from it.

#include <cstdint>

#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"
#include "core/messaging/FourCharCode.h"

class TArray;
class TImage;

enum MaskKind : uint32_t {
  kCircleMaskKind = 0,
  kSpotMaskKind = 1,
  kLatticeMaskKind = 2,
  kWedgeMaskKind = 3,
  kLineMaskKind = 4
};

class TMask : public TObject, public TCommander {
public:
  // kind: the class's kind number, fixed for every object of the class.
  explicit TMask(uint32_t maskKind, TObjectWindow* window = nullptr);
  ~TMask() override = default;

  // Multiplies the image's pixels in place by the mask's weights.
  virtual void Apply(TImage* image);
  // A new real array of the image's size with the mask's weights, owned by
  // the caller; the base mask has no shape and returns null.
  virtual TArray* GetMask(TImage* image);
  void Draw(QPainter&) override {}

  void* propertyWindow = nullptr;  // the mask's property window, once opened
  float center[2] = {0.0f, 0.0f};  // origin of the geometry in image pixels
  uint32_t opaque = 0;             // 1: the shape blocks what lies inside it
  uint32_t kind;
  bool useSoftEdge = false;
  int16_t edgeWidth = 0;  // width of the cosine edge in pixels; 0 is a hard edge
  uint16_t partCode = 0;
};
