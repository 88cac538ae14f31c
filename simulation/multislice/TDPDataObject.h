#pragma once
// The display options of a diffraction pattern: spot style, labels, camera
// length, spot size, intensity threshold, g limit, aperture and Laue circle,
// and the size of a rendered image. Every simulation holds one record that
// each new pattern copies; every pattern owns its own copy. Copied as a
// whole (plain assignment).

#include <cstdint>

class TQuorixDataObject;

struct TDPDataObject {
  TDPDataObject() = default;
  // The record of a structure document's simulation: minimum intensity 5
  // and the document microscope's convergence angle (rad) as divergence;
  // the rest as the default record. Defined with the document
  // (simulation/document/DPDataObjectFromDocument.cpp).
  explicit TDPDataObject(TQuorixDataObject* document);
  // Edits the record in the "Diffraction Pattern Options" dialog (modal, no
  // parent); defined with the dialog (simulation/ui/diffraction/TDPDialog.cpp).
  void Display();

  // Reflections down to a normalised intensity of 10^(1 − mMinIntensity)
  // are listed.
  float mMinIntensity = 4.0f;
  bool mShowHKL = false;
  float mCameraLength = 520.0f;  // mm; sets the pattern's scale
  int16_t mInitialCenterX = 256, mInitialCenterY = 192;  // pixels, until the first drawing
  float mDivergence = 0.5f;      // spot-size parameter; a new pattern replaces it
  bool mLimitGMax = false;       // mMaxG replaces the simulation's g-max
  float mMaxG = 2.0f;            // 1/Å
  bool mShowDSpacings = false;
  bool mShowLaueCircle = false;
  bool mGaussianSpots = false;
  bool mThreeDIndexing = true;
  bool mRealUnits = true;
  bool mShowAperture = false;
  bool mCenterInDisplay = true;
  bool mCreateImage = false;
  bool mCreateTable = false;
  int64_t mImageSize = 1024;
  bool mLockCameraLength = false;
};
