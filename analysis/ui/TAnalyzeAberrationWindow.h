#pragma once
// The aberration analysis of a reconstructed complex exit wave. The user
// finds the atom-column peaks of the wave, sorts them into peak types by
// value on the histogram, builds the symmetrized reference wave and fits the
// aberrations against it, then removes them from the wave. The window works
// on its own copies of the wave, of its peaks and of the analysed area, so the
// image window it came from may change or close.
//
// Four lists hold the same peaks in the same order: peakList (image pixels,
// drawn over the exit wave, owned by that view), the overlay of the area view
// and localPeakList (both in area pixels), and the overlay of the symmetrized
// wave.

#include <QString>

#include "analysis/TIERecord.h"
#include "image/microscope/AberrationTerm.h"
#include "core/numeric/Rectangles.h"
#include "gui/TWindow.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class T2Spiral;
class TAberrationSolver;
class TGraphWidget;
class TImage;
class TImageWidget;
class TPeakHistogramDisplay;
class TPeakList;

class TAnalyzeAberrationWindow : public TWindow {
  Q_OBJECT

public:
  // The image must be complex and calibrated (the image window refuses other
  // images); the peaks and the area may be null.
  TAnalyzeAberrationWindow(TImage* image, TPeakList* peaks, TRect* area, QWidget* parent = nullptr);
  ~TAnalyzeAberrationWindow() override;

  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The exit wave with the fitted aberrations removed (owned by the caller).
  TImage* correctedExitWave() const;
  // The peaks drawn over a view (the first peak list of its objects), or null.
  static TPeakList* peakOverlay(const TImageWidget* view);

  TImage* exitWave() const { return exitWaveImage; }
  TImage* selection() const { return selectionImage; }
  TImage* initialWave() const { return initialExitWave; }
  const TRect& analysedArea() const { return selectionRect; }
  TPeakList* peaks() const { return peakList; }
  TPeakList* localPeaks() const { return localPeakList; }
  TPeakHistogramDisplay* histogram() const { return peakHistogram; }
  TImageWidget* exitView() const { return exitWaveView; }
  TImageWidget* areaView() const { return waveFunctionView; }
  TImageWidget* symmetrizedView() const { return symmetrizedWaveView; }
  AberrationTable& fitted() { return fittedAberrations; }
  AberrationTable& accumulated() { return accumulatedAberrations; }
  const TIERecord& record() const { return tieRecord; }

  TAberrationSolver* aberrationSolver() const { return solver; }
  TImage* symmetrized() const { return symmetrizedImage; }
  bool inCheckFocusMode() const { return checkFocusMode; }

public Q_SLOTS:
  bool generateDistanceMatrix();
  bool generateShapeFunctions();
  bool generateSymmetrizedMotif();
  void createSymmetrizedWave();
  void showAtomicShape(int number);
  void doFitAberrations();
  void loadAberrations() {}
  void saveAberrations() {}
  void activateCheckFocus();
  void doCheckFocus();
  void doApplyFocus();

  void printAberrations();
  void doResetAnalysis();
  void setApplyMask(bool on);
  void setCosineMask(bool on);
  void setCircularMask(bool on);
  void setApplyButterWorth(bool on);

  void doFindPeaks();
  void doUpdatePeaks();
  void setPeakSearchCriteria(bool findMinima);
  void updateSelectionRect();
  void selectRulerTool(bool on);
  void activateAddPeakType(bool on);
  void createPeakGroup();
  void updatePeakGroup(int index);
  void applyPeakGroups();
  void clearPeakGroups();
  void useSingleAtomPeak();

  void applyAberrationsToWave();
  void correctAberratedWaveFunction();
  void updateExitWave();

private:
  void buildForm();
  void connectControls();
  // "Create Symmetrized Wave" and "Create Distance Matrix": on with peaks.
  void enableSolverEntry();
  void calibrate();
  void updateDisplayedPeakValues();
  void setAssociatedPeakTypes();
  void resetPeakAnalysis();
  // The real image the peaks are measured on: the wave by its display mode.
  TImage* valueImage() const;
  void removeOverlay(TImageWidget* view);
  // A copy of the peaks shifted by (-left, -top) of the area.
  TPeakList* localCopy(TPeakList* source) const;
  void installPeaks(TPeakList* found);
  void refreshHistogram();
  void showSingleRow(float lo, float hi);
  // The peaks of the three overlays and of localPeakList.
  template <typename F> void forEachShownPeakList(F f, bool withLocal);
  void showSelectionImage(TImage* fresh);
  void updateAfterDisplayModeChange(TImage* changed, bool imageChanged);
  // The sampling and voltage fields into the record, and the working images
  // calibrated with that sampling; false after a message for a bad field.
  bool readSamplingAndVoltage();
  // The profile of a type as a one-row image of its real or imaginary part.
  TImage* profileImage(int type, bool imaginary) const;
  void showProfiles(int type, bool oversample);
  void setCheckFocusMode(bool check);
  // The value of a number field; a message naming the field when it is no number.
  bool readNumber(QLineEdit* field, const char* name, float& value);

  TImage* selectionImage = nullptr;
  TImage* exitWaveImage = nullptr;
  TImage* initialExitWave = nullptr;
  TImage* symmetrizedImage = nullptr;
  TRect selectionSize;
  TRect selectionRect;
  TPeakList* localPeakList = nullptr;
  TPeakList* peakList = nullptr;  // owned by the exit-wave view's objects
  TGraphWidget* realPartGraph = nullptr;
  TGraphWidget* imagPartGraph = nullptr;
  TPeakHistogramDisplay* peakHistogram = nullptr;
  TImageWidget* waveFunctionView = nullptr;
  TImageWidget* symmetrizedWaveView = nullptr;
  TImageWidget* atomicShapeView = nullptr;
  TImageWidget* exitWaveView = nullptr;

  QLineEdit* minPeakValue = nullptr;
  QLineEdit* maxPeakValue = nullptr;
  QLineEdit* minPeakDistance = nullptr;
  QCheckBox* findMinimaBox = nullptr;
  QPushButton* findPeaksButton = nullptr;
  QPushButton* updatePeaksButton = nullptr;
  QToolButton* selectPeakRange = nullptr;
  QCheckBox* useSinglePeakType = nullptr;
  QPushButton* addPeakGroupButton = nullptr;
  QPushButton* clearButton = nullptr;
  QPushButton* applyButton = nullptr;
  QListWidget* peakTypesList = nullptr;
  QPushButton* createSymmetrizedWaveButton = nullptr;
  QCheckBox* fitBoxes[10] = {};
  QPushButton* fitAberrationsButton = nullptr;
  QListWidget* aberrationsList = nullptr;
  QListWidget* aberrations2List = nullptr;
  QPushButton* correctAberrationsButton = nullptr;
  QPushButton* checkFocusButton = nullptr;
  QLabel* dFocusText = nullptr;
  QLineEdit* dFocus = nullptr;
  QPushButton* resetAnalysisButton = nullptr;
  QPushButton* applyAberrationsButton = nullptr;
  QLineEdit* maxR = nullptr;
  QCheckBox* testSpiral = nullptr;
  QPushButton* printAberrationsButton = nullptr;
  QPushButton* loadAberrationsButton = nullptr;
  QPushButton* saveAberrationsButton = nullptr;
  QPushButton* symmetrizeButton = nullptr;
  QGroupBox* maskGroup = nullptr;
  QRadioButton* cosineButton = nullptr;
  QRadioButton* circularButton = nullptr;
  QLineEdit* minFocus = nullptr;
  QLineEdit* maxFocus = nullptr;
  QPushButton* distanceMatrixButton = nullptr;
  QPushButton* fitAberrations2Button = nullptr;
  QCheckBox* butterWorthBox = nullptr;
  QPushButton* shapeFunctionButton = nullptr;
  QPushButton* createAberratedWaveButton = nullptr;
  QLineEdit* calibrationEdit = nullptr;
  QLineEdit* voltageEdit = nullptr;
  QSpinBox* spinBox = nullptr;

  AberrationTable fittedAberrations{};
  AberrationTable previousAberrations{};
  AberrationTable accumulatedAberrations{};
  bool fitC02 = true, fitC03 = true, fitC04 = false, fitC05 = false, fitC06 = false;
  bool fitC11 = false, fitC21 = false, fitC13 = false, fitC12 = false, fitC22 = false;
  bool applyMask = true;
  bool applyButterworth = true;
  bool cosineMask = true;
  TIERecord tieRecord;
  T2Spiral* spiral = nullptr;
  bool checkFocusMode = true;
  TAberrationSolver* solver = nullptr;
};

// Makes the window the image window's aberration analysis (at start-up).
void InstallAberrationAnalysisWindow();
