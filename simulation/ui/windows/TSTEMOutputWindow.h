#pragma once
// The STEM output window: the result of a ring-resolved STEM run, one 3-D
// image per output thickness whose section k holds the intensity that fell
// into detector ring k (between k·w and (k + 1)·w, w the run's ring width in
// 1/Å). The window sums sections into the image an annular detector with any
// inner and outer angle records: the angles are ring edges, chosen with two
// sliders (positions 0 to nz, the outer one exclusive), typed (taken as the
// nearest edge) or dragged as two red circles over the specimen's potential
// spectrum. The "Image Stack" view steps through the single rings instead.
// Every shown or saved image is scaled by 10^6, then oversampled, blurred by
// the source, tiled by whole cells and resampled as the window's own copy of
// the record says (the output chain). It saves the shown image, or the
// series of the view (thicknesses, or rings) as one MRC stack, and asks to
// save that series before it closes.
//
// The simulation is read while the window is built and not kept: the STEM
// run's simulation is a copy that goes when the run ends.

#include <memory>
#include <vector>

#include <QString>

#include "gui/TWindow.h"
#include "core/numeric/Rectangles.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/ui/setup/TDialogResponder.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSlider;
class TAnnularDetector;
class TImage;
class TImage3D;
class TImageWidget;
class TSimulation;

class TSTEMOutputWindow : public TWindow, public TDialogResponder, public TCommander {
  Q_OBJECT

public:
  // Takes the volumes (all real, of one size) and what a stopped scan holds
  // of them; copies the record.
  TSTEMOutputWindow(TSimulation* simulation, STEMRecord* record, std::vector<std::unique_ptr<TImage3D>> volumes,
                    STEMScanHeld held = {}, QWidget* parent = nullptr);
  ~TSTEMOutputWindow() override;

  void UpdateCurrentSTEMImage();
  void UpdateCurrentStackImage();
  // 'aDet' (the rings dragged): true; every other message: false.
  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;
  bool AttemptClose() override;
  bool SaveForClose() override { return saveCurrentSTEMImageStack(); }

  // The angle (mrad) of ring edge k, 1000·atan(λ·k·w).
  float EdgeAngle(int k) const;
  // The ring edge nearest to an angle (mrad), within 0 .. nz.
  int NearestEdge(float angle) const;
  // The view radius (pixels) of an angle, and the angle of a radius.
  int RingRadius(float angle) const;
  float RadiusAngle(float radius) const;
  // The images as shown or saved: the STEM image of thickness t between
  // edges a and b, and ring k of thickness t, each through the output chain.
  TImage* MakeSTEMImage(int thickness, int inner, int outer) const;
  TImage* MakeRingImage(int thickness, int ring) const;
  // The series of the current view: the thicknesses at the current edges,
  // or the rings of the current thickness (z in scattering angle); the
  // caller owns it. Written to path; false, after a message, when it is not.
  bool WriteSeries(const QString& path);

  const STEMRecord& Record() const { return mRecord; }
  int NumberOfThicknesses() const { return int(mVolumes.size()); }
  int CurrentThickness() const { return mCurrentThickness; }
  int ViewMode() const { return mViewMode; }
  float MaxAngle() const { return mMaxAngle; }
  float CurrentInnerAngle() const { return mCurrentInnerAngle; }
  float CurrentOuterAngle() const { return mCurrentOuterAngle; }
  float ReciprocalPixelSize() const { return mReciprocalPixelSize; }
  int DetectorViewRadius() const { return mViewRadius; }
  TAnnularDetector* Detector() const { return mDetector; }
  TImage* PotentialSpectrum() const { return mPotentialSpectrum; }
  TImageWidget* ImageDisplay() const { return mImageDisplay; }
  TImageWidget* FourierDisplay() const { return mFourierDisplay; }
  TImage3D* Volume(int t) const { return mVolumes[size_t(t)].get(); }

public Q_SLOTS:
  void nextImage();
  void previousImage();
  void saveCurrentSTEMImage();
  // True when the series was written (false also when the dialog was cancelled).
  bool saveCurrentSTEMImageStack();
  void setInnerDectorRadius(int value);
  void setOuterDectorRadius(int value);
  void setRectangularImage(bool on);
  void viewSTEMImage();
  void viewImageStack();
  void viewCurrentThickness(QListWidgetItem* item);
  void viewCurrentThickness();
  void innerApertureEdited(const QString& text);
  void outerApertureEdited(const QString& text);
  void numXCellsEdited(const QString& text);
  void numYCellsEdited(const QString& text);
  void sigmaPSFEdited(const QString& text);

private:
  void buildForm();
  void connectForm();
  void initialize(TSimulation* simulation);
  void makePotentialSpectrum(TSimulation* simulation);
  void makeDetector();
  void applyOutputChain(TImage& image, float gamma) const;
  void showImage(TImage* image);
  void rebuildCurrentView();
  void setDistanceText(QLabel* label, float angle) const;
  void showRingLabels(int section);
  // Moves a slider to a typed angle's edge without running its handler.
  void followTypedAngle(QSlider* slider, QLabel* distance, float angle, bool inner);
  void setStackButton();

  STEMRecord mRecord;
  std::vector<std::unique_ptr<TImage3D>> mVolumes;
  STEMScanHeld mHeld;
  std::vector<float> mThicknesses;
  TImage* mShown = nullptr;  // owned by imageDisplay
  TImage* mPotentialSpectrum = nullptr;  // owned by fourierDisplay
  TAnnularDetector* mDetector = nullptr;  // owned by fourierDisplay's objects
  int mCurrentThickness = 0;
  int mRings = 0;
  float mMaxAngle = 0.0f;
  float mCurrentInnerAngle = 0.0f;
  float mCurrentOuterAngle = 0.0f;
  float mWavelength = 0.0f;
  float mRingWidth = 0.0f;
  float mReciprocalPixelSize = 0.0f;
  int mViewRadius = 0;
  TRect mDetectorViewRect;
  int mViewMode = 0;
  bool mInitialized = false;

  TImageWidget* mImageDisplay = nullptr;
  TImageWidget* mFourierDisplay = nullptr;
  QSlider* mInnerSlider = nullptr;
  QSlider* mOuterSlider = nullptr;
  QLineEdit* mInnerAngle = nullptr;
  QLineEdit* mOuterAngle = nullptr;
  QLabel* mInnerDistance = nullptr;
  QLabel* mOuterDistance = nullptr;
  QListWidget* mThicknessList = nullptr;
  QLineEdit* mNumX = nullptr;
  QLineEdit* mNumY = nullptr;
  QLineEdit* mSigma = nullptr;
  QGroupBox* mImageStack = nullptr;
  QLabel* mImageNumber = nullptr;
  QLabel* mNumberOfImages = nullptr;
  QLabel* mInnerApertureLabel = nullptr;
  QLabel* mOuterApertureLabel = nullptr;
  QPushButton* mBackward = nullptr;
  QPushButton* mForward = nullptr;
  QCheckBox* mRectangular = nullptr;
  QRadioButton* mDisplaySTEMImage = nullptr;
  QRadioButton* mDisplayImageStack = nullptr;
  QPushButton* mSaveImage = nullptr;
  QPushButton* mSaveStack = nullptr;
};

// Shows the ring-resolved volumes of a STEM run in a new output window at
// (180, 180), 970 × 684, its title saying what a stopped scan holds; "Out of
// Memory" when it cannot be built.
TSTEMOutputWindow* OpenSTEMOutputWindow(TSimulation& simulation, std::vector<TImage3D*> volumes,
                                        STEMScanHeld held = {});
