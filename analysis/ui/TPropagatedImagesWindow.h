#pragma once
// The comparison of a reconstructed exit wave with its focal series: for
// every image ("set") the amplitude of the wave propagated to the image's
// focus beside the recorded amplitude, with their cross-correlation
// coefficient (XCC) and chi-square over the central three quarters. The
// user steps through the sets, changes the focus the wave is propagated
// to, resets it, and collects the waves or the amplitudes into a stack.
//
// In computed mode the window propagates the wave itself: the transfer
// function at a focus is combined from frequency images computed once per
// window. In supplied mode it shows the waves the reconstruction passed
// (non-linear waves it cannot recompute), so the focus box and Reset are off.

#include <QWidget>

#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/TIETransferFunction.h"
#include "core/numeric/Rectangles.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImage;
class TImageWidget;

class TPropagatedImagesWindow : public QWidget {
  Q_OBJECT

public:
  // Copies the record, the amplitudes and (supplied mode) the waves, one of
  // each per image of the record, and takes the exit wave. The images must
  // have the exit wave's size (OpenPropagatedImagesWindow checks it).
  TPropagatedImagesWindow(const TIERecord& record, TImage* const* suppliedWaves, TImage* const* amplitudes,
                          TImage* exitWave, bool wavesSupplied, QWidget* parent = nullptr);
  ~TPropagatedImagesWindow() override;

  // The wave of the current set at the focus (Å), computed mode.
  void CalculateNewPropagatedImage(float focus);
  // The centred region of 3/4 of the size that the figures are taken over.
  static TRect ComparisonRect(int width, int height);

  int ImageIndex() const { return mIndex; }
  TImage* PropagatedWave(int set) const { return mWaves[size_t(set)]; }
  TImage* ImageAmplitude(int set) const { return mAmplitudes[size_t(set)]; }
  float PropagationFocus(int set) const { return mFocus[size_t(set)]; }
  TRect ComparisonRegion() const { return mComparison; }

public Q_SLOTS:
  void displayNextSet();
  void displayPreviousSet();
  void propagatedFocusChanged(double value);
  void resetFocus();
  // Stacks named "Propagated Waves" and "Image Amplitudes", shown in their
  // own windows; missing waves are computed at their sets' foci first.
  void createStackFromWaves();
  void createStackFromImageAmplitudes();

private:
  void buildForm();
  TImage* propagate(float focus);
  void showFigures();
  void showSet();
  void nameWave(int set);

  TIERecord mRecord;
  int mWidth = 0, mHeight = 0;
  std::vector<TImage*> mWaves;       // owned; computed mode: null until shown
  std::vector<TImage*> mAmplitudes;  // owned copies
  std::vector<float> mFocus;         // per set, Å
  TRect mComparison;
  int mIndex = 0;
  bool mSupplied = false;
  bool mReady = false;
  TImage* mExitWave = nullptr;       // owned
  TIECTFComponents mComponents;      // computed mode: the frequency images
  TImage* mCTF = nullptr;            // owned; the transfer function at the last focus

  QDoubleSpinBox* mFocusBox = nullptr;
  QLineEdit* mAssignedFocus = nullptr;
  QLabel* mXCC = nullptr;
  QLabel* mChiSquare = nullptr;
  QPushButton* mNext = nullptr;
  QPushButton* mPrevious = nullptr;
  QPushButton* mReset = nullptr;
  TImageWidget* mWaveView = nullptr;
  TImageWidget* mAmplitudeView = nullptr;
};

// Opens and shows the window (it deletes itself when closed); null, with
// "Images need to have the same dimensions" and the exit wave deleted, when
// an amplitude or supplied wave is not of the exit wave's size, or when the
// record has no images.
TPropagatedImagesWindow* OpenPropagatedImagesWindow(const TIERecord& record, TImage* const* suppliedWaves,
                                                    TImage* const* amplitudes, TImage* exitWave, bool wavesSupplied);
