#pragma once
// The microscope of the script language: a microscope model with a working
// grid of reciprocal-space pixels on which it keeps the frequency images
// (g², g³, g⁴, the azimuth, the aperture mask and the phase plate), χ and
// the lens function A·conj(P)·Et·Es·Ev·exp(−iχ). χ and the envelopes come
// from the one transfer-function evaluator (TransferFunction.h); this class
// only lays them out on the grid and recomputes what a change made stale.

#include "image/microscope/TMicroscope.h"

class TArray;

class TScriptMicroscope : public TMicroscope {
public:
  TScriptMicroscope();
  // The parameters of source; the aperture and grid of a fresh one.
  explicit TScriptMicroscope(const TMicroscope* source);
  // The parameters, grid, flags and every cached image but the phase plate.
  explicit TScriptMicroscope(const TScriptMicroscope* source);
  TScriptMicroscope(const TScriptMicroscope&) = delete;
  TScriptMicroscope& operator=(const TScriptMicroscope&) = delete;
  ~TScriptMicroscope() override;

  // Makes chiImage and lensFunction current for nx × ny at dx, dy; a zero
  // keeps the working value (nx = 0 the whole grid).
  void CreateLensFunction(int nx = 0, float dx = 0.0f, int ny = 0, float dy = 0.0f);
  // The plate's transmission on that grid (zeros keep the working values),
  // owned by the microscope; null without a plate.
  TArray* GetPhasePlate(int nx = 0, float dx = 0.0f, int ny = 0, float dy = 0.0f);
  void UpdateFrequencyImages();
  void CalculateFrequencyImages();
  void CalculateLensFunction();
  // A new working size rebuilds the frequency images at once and drops χ
  // and the lens function of the old size.
  void SetImageSize(int nx, int ny);
  // dy = 0 means dy = dx.
  void SetImageSampling(float dx, float dy = 0.0f);
  void SetVoltage(float kiloVolts) override;
  // The parameters, in the log.
  void Print() const;
  // Drops the phase-plate image after a change of the plate.
  void DiscardPhasePlate();

  int sizeX = 1024;
  int sizeY = 1024;
  float samplingX = 0.2f;  // Å per pixel
  float samplingY = 0.2f;
  bool lensFunctionStale = false;
  bool frequencyImagesStale = false;
  TArray* freqSquared = nullptr;
  TArray* freqCubed = nullptr;
  TArray* freqFourth = nullptr;
  TArray* freqAzimuth = nullptr;
  TArray* apertureMask = nullptr;
  TArray* phasePlateImage = nullptr;  // complex
  TArray* chiImage = nullptr;
  TArray* lensFunction = nullptr;     // complex

  // How often the frequency images and the lens function were computed.
  int frequencyImageBuilds = 0;
  int lensFunctionBuilds = 0;

private:
  void discardFrequencyImages();
  void discardAll();
  void makePhasePlateImage();
};
