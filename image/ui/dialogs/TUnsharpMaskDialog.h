#pragma once
// TUnsharpMaskDialog: sharpens an image by a Gaussian unsharp mask with a
// live preview. With S the source, B its blur by the normalised Gaussian
// exp(-r²/σ²) (cut where r reaches 3σ, periodic edges) the result is
// S + k·(S − B). Two sliders set σ (pixels) and k (0 to 10 in steps of 0.1).
//
// The dialog owns the source image handed to it (a copy the caller made) and
// its own result, kernel and mask images. The kernel and mask are rebuilt
// when σ changes; a change of k only rescales the mask. Interface thread only.

#include <QDialog>

class QLabel;
class QSlider;
class TImage;
class TImageWidget;

class TUnsharpMaskDialog : public QDialog {
  Q_OBJECT

public:
  TUnsharpMaskDialog(TImage* source, QWidget* parent = nullptr);
  ~TUnsharpMaskDialog() override;

  // The filtered image the preview shows (owned by the dialog).
  TImage* resultImage() const { return mResult; }
  double sigma() const { return mSigma; }
  double k() const { return mK; }

  // Rebuilds the Fourier-transformed kernel for the sigma.
  void createGaussianImage(double sigma);
  // mask := S − B with the present kernel.
  void createUnsharpMask();
  // result := S + k·mask, shown with the source's display limits.
  void applyFilter();

public Q_SLOTS:
  void sigmaSliderChanged(int value);
  void kValueSliderChanged(int value);

private:
  void buildForm();
  void refreshPreview();

  TImage* mSource;
  TImage* mResult = nullptr;
  TImage* mKernel = nullptr;
  TImage* mMask = nullptr;
  double mSigma = 2.0;
  double mK = 0.5;
  float mBlack = 0.0f;
  float mWhite = 0.0f;
  TImageWidget* mView = nullptr;
  QSlider* mSigmaSlider = nullptr;
  QSlider* mKSlider = nullptr;
  QLabel* mSigmaValue = nullptr;
  QLabel* mKValue = nullptr;
};
