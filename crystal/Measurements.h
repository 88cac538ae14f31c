#pragma once
// Measurement overlays of a crystal view: a distance between two picked
// atoms (TLineMeasurement, 'meas'), an angle at the middle of three
// (TAngleMeasurement, 'angl') and two atoms with a plane's indices and
// spacing (TPlaneMeasurement, 'plne'). They keep copies of the picked
// screen atoms, so they stay valid while the crystal rebuilds its screen
// atoms, and draw red crosses, red lines and the measured value at the
// atoms' current screen positions. The crystal's overlay list owns them.
// Interface thread only.

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"
#include "core/numeric/Vectors.h"
#include "crystal/Atoms.h"

class TCrystalObject;

class TLineMeasurement : public TObject {
public:
  // Copies the atoms given (null: not yet picked); with both, the real and
  // projected distances (A) from their view coordinates.
  TLineMeasurement(TCrystalObject* crystal, SAtom* first, SAtom* second = nullptr);
  void SetSecondAtom(SAtom* atom);
  // Crosses on the atoms, the line between them and
  // "<real>A (Proj: <projected>A)", the projection taken in the current view.
  void Draw(QPainter& painter) override;

  bool mHasFirstAtom = false, mHasSecondAtom = false;
  SAtom mFirstAtom, mSecondAtom;
  float mDistance = 0.0f, mProjectedDistance = 0.0f;
  TCrystalObject* mCrystal = nullptr;
  TRGBColor mColor;
};

class TAngleMeasurement : public TObject {
public:
  // The second atom is the vertex; with all three, the angle and the
  // projected angle (degrees) from their view coordinates.
  TAngleMeasurement(TCrystalObject* crystal, SAtom* first, SAtom* second = nullptr, SAtom* third = nullptr);
  void SetSecondAtom(SAtom* atom);
  void SetThirdAtom(SAtom* atom);
  // Crosses, the two arms and "<angle>deg (Proj: <screen angle>deg)".
  void Draw(QPainter& painter) override;

  bool mHasFirstAtom = false, mHasSecondAtom = false, mHasThirdAtom = false;
  SAtom mFirstAtom, mSecondAtom, mThirdAtom;
  float mAngle = 0.0f, mProjectedAngle = 0.0f;
  TCrystalObject* mCrystal = nullptr;
  TRGBColor mColor;
};

class TPlaneMeasurement : public TObject {
public:
  TPlaneMeasurement(TCrystalObject* crystal, SAtom* first, SAtom* second = nullptr);
  void SetSecondAtom(SAtom* atom);
  void SetPlaneNormalAndPlaneSeparation(TVector& normal, float spacing);
  // Crosses, the line and "[h, k, l] (<spacing>A)" in black.
  void Draw(QPainter& painter) override;

  bool mHasFirstAtom = false, mHasSecondAtom = false;
  SAtom mFirstAtom, mSecondAtom;
  double mSpacing = 0.0;
  TVector mNormal{0.0, 0.0, 0.0, 0.0};
  TCrystalObject* mCrystal = nullptr;
  TRGBColor mColor;
};

// The distances (A) between two picked atoms from their view coordinates:
// real, and projected onto the view plane.
void MeasuredDistances(const SAtom& first, const SAtom& second, double* real, double* projected);
// The angle (degrees) at the vertex between the arms to first and third,
// from view coordinates in three dimensions and projected (x and y only).
void MeasuredAngles(const SAtom& first, const SAtom& vertex, const SAtom& third, double* angle, double* projected);
