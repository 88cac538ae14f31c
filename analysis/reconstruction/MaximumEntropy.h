#pragma once
// Maximum-entropy deconvolution of one image in its Lagrange-multiplier
// form. The map is the model times exp(−conv(λ)), scaled to a fixed total
// (the flux); the multipliers λ (one per pixel) move along Fletcher-Reeves
// conjugate-gradient directions of the misfit between the predicted image
// conv(map) (plus 1 for a weak phase object) and the data, with one secant
// step on the directional derivative per iteration.
//
// Two runs: the weak-phase-object run, whose blur is the phase-contrast
// transfer function E·sin χ of a microscope and whose map is an "Extended
// Potential Map", and the general run, whose blur is a Gaussian or an image
// and whose map is the "Deconvoluted Image".

#include <QString>

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

class TImage;
class TImageWindow;

struct WPO_MEMRecord {
  TImageWindow* window = nullptr;
  float voltage = 300.0f;     // kV
  float cs = 0.65f;           // mm
  float defocus = -400.0f;    // Å
  float delta = 20.0f;        // spread of focus, Å
  float divergence = 0.2f;    // mrad
  float noisePercentage = 10.0f;
  float changeLambda = 0.00001f;
  float reserved[3] = {0.0f, 1.0f, 0.0f};
  int16_t numIterations = 10;
  int16_t numConjugateSteps = 10;
  int32_t noiseSource = 0;    // 0 Wiener-filtered data, 1 percentage, 2 an image
  TImageWindow* noiseWindow = nullptr;
  bool showCTFImage = false;
  bool displayNoiseImage = false;
};

struct MEMRecord {
  TImageWindow* window = nullptr;
  float noisePercentage = 10.0f;
  float changeLambda = 0.00001f;
  float reserved[3] = {0.0f, 1.0f, 0.0f};
  int16_t numIterations = 10;
  int16_t numConjugateSteps = 10;
  int32_t blurSource = 0;     // 0 an image, 1 a Gaussian
  bool shiftToZero = false;
  int16_t sigmaBlur = 8;      // half width at half height, pixels
  int32_t noiseSource = 0;
  TImageWindow* blurWindow = nullptr;
  TImageWindow* noiseWindow = nullptr;
  bool displayBlurImage = false;
  bool displayNoiseImage = false;
};

extern WPO_MEMRecord gWPO_MEMRecord;
extern MEMRecord gMEMRecord;

// The coherent transfer function Et·Es·exp(iχ) of the record's microscope
// for an nx × ny region of `pixelSize` Å (one frequency step 1/(a·nx) for
// both axes), as a complex image "CTF" in transform storage; frequencies
// −n/2 … n/2 − 1 are filled, so for odd sizes the highest positive row and
// column stay 0.
TImage* GenerateCTFImage(const WPO_MEMRecord& record, int nx, int ny, float pixelSize);

// The centred Gaussian of half width h at half height (peak 1), moved to the
// origin.
std::vector<float> GaussianBlur(int nx, int ny, float halfWidth);

// The state of a run; the iteration steps work on it.
struct MEMRunState {
  int nx = 0, ny = 0;
  bool weakPhase = false;         // the prediction is 1 + conv(map)
  float changeLambda = 0.00001f;
  int numConjugateSteps = 10;
  std::vector<std::complex<float>> transfer;  // transform storage
  std::vector<float> data, model, multipliers, map, predicted, gradient, direction;
  float flux = 0.0f;
  float g2 = 0.0f, g2old = 0.0f;
  int count = 0;
  float t = 0.0f;

  size_t size() const { return size_t(nx) * size_t(ny); }
  std::vector<float> conv(const std::vector<float>& a) const;
  void MWDCF();     // the map from the multipliers
  void predict();   // the predicted image from the map
  void MWDCGRAD();  // gradient and its mean square
  void MWDCDEL(int k);
  float MWDCLEN(const std::vector<float>& d) const;
  float MWDCGDST() const;
  // result := a + scale·b
  static void MWDTAKST(const std::vector<float>& a, float scale, const std::vector<float>& b,
                       std::vector<float>& result);
};

enum MEMStatus { kMEMNormal = 0, kMEMWrongCurvature = 1, kMEMNoProgress = 2 };

// One iteration (k from 1); the status. A direction of length 0 ends it as
// "No Progress" without a step.
int MEMSingleIteration(int k, int nx, int ny, MEMRunState& state);
int MWDONEIT(int k, int nx, int ny, MEMRunState& state);
// Σ (data − predicted)².
void ComputeChiSquare(const std::vector<float>& data, const std::vector<float>& predicted, float& chiSquare);

// The status line of iteration k.
QString MEMStatusLine(bool weakPhase, int k, float chiSquare, int status);

struct MEMResult {
  bool ok = false;                       // false: refused, after a message
  std::vector<float> chiSquares;         // per iteration
  std::vector<int> statuses;
  std::unique_ptr<TImage> predicted, map, transfer, noise;  // transfer: the CTF or the blurring function
};

// The general run on the region's pixels (real; a complex region made real
// by its display mode), the blurring image (record.blurSource 0) or the
// Gaussian, and the noise image (noise source 2). squaring: the Option key
// was held at the start. Refuses a constant region, a blurring image larger
// than the region and a half width ≤ 0.
MEMResult RunMaximumEntropyDeconvolution(const MEMRecord& record, const TImage& region, const TImage* blur,
                                         const TImage* noise, bool squaring);
// The weak-phase-object run on a real region of pixelSize Å.
MEMResult RunWPOMaximumEntropyDeconvolution(const WPO_MEMRecord& record, const TImage& region, float pixelSize,
                                            const TImage* noise);
// Names and shows the results (the weak-phase or general names); the images
// are handed to new windows.
void ShowMaximumEntropyResults(MEMResult& result, bool weakPhase, bool showTransfer, bool showNoise);
