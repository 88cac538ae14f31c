#pragma once
// The back-propagation tomography window: a complex exit wave propagated
// through a range of focus values into a 3-D wave (one complex plane per
// focus), shown plane by plane in the central view with its 3-D peaks, and
// beside it modulus and phase cross sections through depth. The dock holds
// the propagation settings, the S-wave option (Ψ − 1), the g² filter, the
// zeroing of negative phases, peak finding, the 3-D peak motif with its
// correlation threshold and the peak models. Controls are reached by item
// number (TDialogResponder): 0 voltage, 1, 2 samplings, 3 focus increment,
// 4, 5 start and end, 7 propagate, 8 save, 9 zero, 10 S-wave, 11 filter,
// 12 g-max, 13, 14 display range, 15, 16 peak limits, 17 show peaks,
// 18 find peaks, 19 current depth only, 20-23 the selected peak's values,
// 25-27 palettes, 28 histogram, 29 motif, 30-32 threshold, 33, 34 Big Bang
// settings, 35 peak model, 36 Big Bang model, 37, 38 plane labels, 39-41
// groups. The image window opens it on a wave, its selection or the volume
// of a shown section.

#include <QString>

#include "analysis/tomography/BackPropagationTomography.h"
#include "gui/TWindow.h"
#include "image/TArray3D.h"
#include "image/TPeak3D.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "simulation/ui/setup/TDialogResponder.h"

class QLabel;
class TBackPropagateTomographyWindow;
class TImage;
class TImage3D;
class TPeakList;

// The settings the window starts from (nothing writes them back).
struct TPropagateWaveRecord {
  float focusIncrement = 1.0f;
  float samplingX = 0.2f;
  float samplingY = 0.2f;
  float voltage = 300.0f;
  float propagateStart = 0.0f;
  float propagateEnd = 30.0f;
  float ellipsoidRadius = 0.2f;
  float ellipsoidIntensityRange = 10.0f;
  float minPeakValue = 0.12f;
  float maxPeakValue = 0.7f;
};
extern TPropagateWaveRecord gPropagateWaveRecord;

// The data of an 'adst' message: the image whose display changed, its
// four display parameters and its palette code (1 grey, 5 black body,
// 6 rainbow).
struct TDisplayAdjustment {
  TImage* image = nullptr;
  float contrast = 1.0f, brightness = 0.5f, black = 0.0f, white = 1.0f;
  int palette = 1;
};

// The narrow view of a cross section through depth, with a red line at the
// marked plane. Presses do nothing.
class TCrossSectionImageWidget : public TImageWidget {
  Q_OBJECT

public:
  explicit TCrossSectionImageWidget(QWidget* parent = nullptr);
  // The row of the drawn image at which the marker of the plane lies.
  int MarkerRow() const;

  FPoint3D mPoint{0.0, 0.0, -1.0};
  int32_t mCurrentPlane = 0;
  TBackPropagateTomographyWindow* mWindow = nullptr;

Q_SIGNALS:
  void clickedPeak(FPoint3D point);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

// The central view: the current plane of the 3-D wave with its peaks. A
// click selects the nearest peak (again: unselects), Option-click deletes
// it, Shift+Option-click adds one at the largest value in the 9 × 9 × 9
// voxels around the click (Control counts as Option). The arrow keys step
// through the planes.
class TBackPropagateTomographyWidget : public TImageWidget {
  Q_OBJECT

public:
  explicit TBackPropagateTomographyWidget(TBackPropagateTomographyWindow* window);
  // Replaces the peak list shown (not owned) and forgets the selection.
  void SetPeaks(TListArray<TPeak3D>* peaks);

  TListArray<TPeak3D>* mPeaks = nullptr;
  bool mShowPeaks = true;
  bool mShowPeaksAtCurrentDepth = false;
  FPoint3D mSelectedPoint{-1.0, -1.0, -1.0};
  TPeak3D* mSelectedPeak = nullptr;
  TBackPropagateTomographyWindow* mWindow = nullptr;

Q_SIGNALS:
  void selectedPeak(TPeak3D* peak);

public Q_SLOTS:
  void peakClicked(FPoint3D point);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void addPeakNear(const QPoint& click);
  void unselect();
  // The show-peaks flags from the window's boxes, for the view and volume.
  void syncFlags();
  void drawPeaks();
};

class TBackPropagateTomographyWindow : public TWindow, public TDialogResponder {
  Q_OBJECT

public:
  // On a copy of the wave; the peak list is not used.
  TBackPropagateTomographyWindow(TImage* wave, TPeakList* peaks);
  // On a copy of a 3-D wave.
  explicit TBackPropagateTomographyWindow(TImage3D* volume);
  ~TBackPropagateTomographyWindow() override;

  bool handleCommand(int item) override;
  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;

  void PropagateWave();
  // Writes the wave as propagated (the shown one in a window built on a
  // 3-D wave) as an MRC file; false when it could not.
  bool SavePropagatedWave(const QString& path);
  void setAnalyzeSWave(bool on);
  void CreateGSquareFilter();
  void ApplyGSquareFilter();
  void SetModulusToZeroForNegativePhase();
  void getMinMaxValues();
  void setMinMaxValues();
  void CreateCrossSectionModulus(FPoint3D& point);
  void CreateCrossSectionPhase(FPoint3D& point);
  void findPeaks();
  void Find3DPeakMotif();
  void DisplayPeakMotif();
  void ThresholdPeaksWithMotif();
  void CreateModel();
  void CreateBigBangModel();

  TImage3D* PropagatedWave() const { return mPropagatedWave; }
  TImage3D* OriginalPropagatedWave() const { return mOriginalPropagatedWave; }
  TImage3D* PeakMotif() const { return mPeakMotif; }
  TImage* ModulusSection() const { return mModulusSection; }
  TImage* PhaseSection() const { return mPhaseSection; }
  TImage* Wave() const { return mWave; }
  TBackPropagateTomographyWidget* View() const { return mView; }
  TCrossSectionImageWidget* ModulusCrossSection() const { return mModulusCrossSection; }
  TCrossSectionImageWidget* PhaseCrossSection() const { return mPhaseCrossSection; }
  TListArray<TPeak3D>* Peaks() const { return mPeaks; }
  int NumSteps() const { return mNumSteps; }
  float FocusIncrement() const { return mFocusIncrement; }
  bool ShowPeaksAtCurrentDepth() const { return mShowPeaksAtCurrentDepth; }
  float SamplingZ() const { return mSamplingZ; }

Q_SIGNALS:
  void edited(int item);

public Q_SLOTS:
  void peakSelected(TPeak3D* peak);
  void focusIncrementEdited(const QString& text);
  void startingPlaneEdited(const QString& text);
  void endingPlaneEdited(const QString& text);
  void imageIndexChanged(int index);

private:
  void construct();
  void buildForm();
  void setMappings();
  void connectViews();
  void readRecord();
  void forgetPeaks();
  void setPeaks(TListArray<TPeak3D>* peaks);
  void refreshSections();
  void applyPalette(int item);
  void disableAll();
  float fieldValue(int item);
  void showDisplaySettings();

  TListArray<TPeak3D>* mPeaks = nullptr;
  bool mShowPeaks = true;
  bool mShowPeaksAtCurrentDepth = false;
  FPoint3D mSectionPoint;
  float mMotifDepth = 1.0f;
  TImage* mModulusSection = nullptr;
  TImage* mPhaseSection = nullptr;
  TImage* mWave = nullptr;
  TImage* mGSquareFilter = nullptr;
  TImage3D* mPeakMotif = nullptr;
  TImage3D* mPropagatedWave = nullptr;
  TImage3D* mOriginalPropagatedWave = nullptr;
  TBackPropagateTomographyWidget* mView = nullptr;
  TCrossSectionImageWidget* mModulusCrossSection = nullptr;
  TCrossSectionImageWidget* mPhaseCrossSection = nullptr;
  ComplexVolumeExtrema mComplexExtrema;
  VolumeExtrema mExtrema;
  float mDisplayMin = 0.0f, mDisplayMax = 0.0f;
  float mMinPeakValue = 0.0f, mMaxPeakValue = 0.0f;
  float mGMax = 0.0f;
  float mCCThreshold = 0.8f;
  int32_t mNumSteps = 0;
  float mSamplingX = 0.2f, mSamplingY = 0.2f, mSamplingZ = 1.0f;
  float mVoltage = 300.0f;
  float mStartPlane = 0.0f, mEndPlane = 0.0f;
  float mFocusIncrement = 1.0f;
  float mEllipsoidRadius = 0.2f, mEllipsoidIntensityRange = 10.0f;
  // After a failed copy of the 3-D wave nothing works any more.
  bool mUnusable = false;
};

// Lets the image windows open the tomography window.
void InstallBackPropagateTomographyWindow();
