#pragma once
// The microscope of the script language: a microscope model with the
// sampling the image-formation routines use with it.

#include "simulation/microscope/TMicroscope.h"

class TScriptMicroscope : public TMicroscope {
public:
  TScriptMicroscope() = default;
  explicit TScriptMicroscope(const TScriptMicroscope* source) : TMicroscope(source), mSamplingX(source->mSamplingX) {}
  ~TScriptMicroscope() override = default;

  // Å per pixel along x.
  float mSamplingX = 0.2f;
};
