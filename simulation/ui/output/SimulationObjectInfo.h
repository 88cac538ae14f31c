#pragma once
// The information records of displayed simulation outputs: the text shown
// when the output is inspected, and the numbers from which live microscope
// control finds the output again (its kind, number in its series, focus and
// thickness). Each record's kind tells them apart: 3 diffraction pattern,
// 4 projected potential, 5 exit wave, 6 image (image-plane waves too, whose
// text begins "Image WF ...").

#include <cstdint>

#include "core/drawing/TObject.h"
#include "simulation/multislice/TSimulation.h"

enum SimulationInfoKind : int32_t {
  kDiffractionPatternInfo = 3,
  kPotentialInfo = 4,
  kExitWaveInfo = 5,
  kImageInfo = 6
};

// "Image # %ld F = %.0fA T = %.0fA" with number, focus and thickness.
class TImageInfo : public TObjectInfo {
public:
  TImageInfo(long number, float thickness, float focus);
  // The text to the status line.
  void Show() override;

  int64_t mNumber;
  float mThickness;  // Å
  float mFocus;      // Å
};

// "ExitWave # %ld T = %.0fA" with number and thickness.
class TExitWaveInfo : public TObjectInfo {
public:
  TExitWaveInfo(long number, float thickness);
  // The text to the status line, then the image's display settings to the
  // image-control panel.
  void Show() override;

  int64_t mNumber;
  float mThickness;  // Å
};

// "Diffraction Pattern T = %.0fA"; the display type of the wave it shows.
class TDiffractoGramInfo : public TObjectInfo {
public:
  TDiffractoGramInfo(DisplayObjectType type, float thickness);
  void Show() override;

  int32_t mDisplayType;
  float mThickness;  // Å
};

// "Projected Potential"; the numbers are kept, not printed.
class TPotentialInfo : public TObjectInfo {
public:
  TPotentialInfo(long number, float value);
  // The text to the status line, then the display settings as an exit wave's.
  void Show() override;

  int64_t mNumber;
  float mValue;
};

// A copy of the record of its own class (the text, kind and numbers), not
// yet attached to an object; null for null.
TObjectInfo* CopyInfoRecord(const TObjectInfo* info);

// What an image-plane or exit-wave output shows, read from the words of its
// information text (first match wins). For an exit-wave record: "Complex" 2,
// "Amplitude" 4, "Phase" 5, "Intensity" 3, "ExitWave" 3, else 2; for an
// image record: "Complex" 7, "Amplitude" 9, "Phase" 10, "Intensity" 8, else 6.
DisplayObjectType DisplayTypeFromInfo(const TObjectInfo* info);
// The display type a microscope change recomputes: the image-plane wave of
// an "Image WF Complex/Intensity/Amplitude/Phase" text, else the image (6).
DisplayObjectType MicroscopeDisplayTypeFromInfo(const TObjectInfo* info);
