#pragma once
// "STEM Simulation Input Parameters": sets up a STEM calculation of the
// current structure in the simulation's STEMRecord: the probe (focus,
// sampling, window, semi-angle, residual aberrations, source size) with a
// live preview of the focused probe and its profile, the annular detector,
// the scan (an area, a line or one probe position marked on the projected
// crystal), scan increment and oversampling, frozen phonons, slicing,
// partial occupancy and the lateral extension of the specimen.
//
// The record is written as the controls change, so the preview follows;
// whoever opens the dialog keeps a copy to put back on Cancel. The sizes
// shown and the area, line and position stored come from the STEM drivers'
// own scan layout (STEMScan.h), so the labels are the size of the image the
// run makes. OK refuses every field the run could not use through the
// shared field check, naming the field and its range: the spin boxes keep
// and refuse a typed text they cannot take (FollowSpinBoxTyping), the counts
// below 1, the point-spread width and the detector angles beyond theirs;
// the dialog then stays open with the typed texts.
//
// Controls are addressed by item numbers (TDialogResponder); clicks go
// through the mapper to handleCommand. Interface thread only.

#include <QDialog>
#include <QString>

#include <functional>

#include "core/messaging/Commander.h"
#include "simulation/ui/setup/TDialogResponder.h"

class CCrystal;
class CCrystalWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TArray;
class TGraphWidget;
class TImage;
class TImageWidget;
class TSTEMSimulation;
class TSpecimen;
struct STEMRecord;

class TSTEMInputDialog : public QDialog, public TListener, public TDialogResponder {
  Q_OBJECT

public:
  enum Item {
    kFocus = 0, kProbeSampling = 1, kSamplingPoints = 2, kProbeAngle = 3,
    kTwoFoldMagnitude = 4, kTwoFoldAngle = 5, kThreeFoldMagnitude = 6, kThreeFoldAngle = 7,
    kComaMagnitude = 8, kComaAngle = 9, kPointSpreadFunction = 10, kScanIncrement = 11,
    kUseFrozenPhonons = 12, kNumConfigurations = 13, kNumSlices = 14, kInnerAperture = 15, kOuterAperture = 16,
    kOversampleValue = 17, kExtendCellsWide = 20, kExtendCellsHigh = 21, kExtendSpecimen = 22,
    kSubslicePotential = 24, kShowEachPotential = 25, kUsePartialOccupancy = 26, kDynamicCalculation = 27,
    kOversampleImage = 28, kAreaSelectionTool = 39, kLineSelectionTool = 40, kPointerButton = 41,
    kProbePropagation = 44, kLineScan = 45, kAreaScan = 46,
    kProbeIntensity = 57, kProbeReal = 58, kProbeImaginary = 59, kProbeAmplitude = 60, kProbePhase = 61
  };
  // The tilt-series form's own numbers (0 to 9 as above).
  enum TiltSeriesItem {
    kTiltPointSpreadFunction = 10, kTiltScanIncrement = 11, kTiltNumSlices = 12, kTiltInnerAperture = 13,
    kTiltOuterAperture = 14, kTiltOversampleValue = 15, kTiltSubslicePotential = 19, kTiltOversampleImage = 23,
    kTiltProbeIntensity = 47, kTiltProbeReal = 48, kTiltProbeImaginary = 49, kTiltProbeAmplitude = 50,
    kTiltProbePhase = 51
  };

  // The record must name its simulation and hold its microscope.
  TSTEMInputDialog(STEMRecord* record, QWidget* parent);
  ~TSTEMInputDialog() override;

  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;

  // ---- preview and scan (public for the command and the tests) ----
  void ComputeProbe();
  // Stores the scan area, line or position and returns the image size.
  void SetScanSelection(int& width, int& height);
  void SetScanLine(int& width, int& height);
  void SetScanPosition();

  int probeComputations() const { return mProbeComputations; }
  const TArray* probeArray() const { return probe; }
  TImage* displayImage() const { return probeImage; }
  CCrystalWidget* crystalView() const { return crystalDisplay; }
  TSTEMSimulation* workingSimulation() const { return workSimulation; }
  int selectionMode = 1;      // 1 area, 2 line, 3 single position
  int probeDisplayType = 0;   // 0 intensity, 1 real, 2 imaginary, 3 amplitude, 4 phase

Q_SIGNALS:
  void clicked(int item);

public Q_SLOTS:
  void accept() override;
  void clickedEvent(int item);
  void handleCommand(int item);
  void setUseFrozenPhonons();
  void setSubslicePotential();
  void CreateProbeImage();
  void focusChanged(int value);
  void probeSamplingChanged(double value);
  // Shows the sampling the run will use in place of the one typed.
  void probeSamplingFinished();
  void samplingPointsChanged(int value);
  void probeAngleChanged(double value);
  void twoFoldMagnitudeChanged(int value);
  void twoFoldAngleChanged(int value);
  void threeFoldMagnitudeChanged(int value);
  void threeFoldAngleChanged(int value);
  void comaMagnitudeChanged(int value);
  void comaAngleChanged(int value);
  void scanIncrementEdited(const QString& text);
  void innerApertureEdited(const QString& text);
  void outerApertureEdited(const QString& text);
  void oversampleValueEdited(const QString& text);
  void extendCellsWideEdited(const QString& text);
  void extendCellsHighEdited(const QString& text);
  void numSlicesEdited(const QString& text);
  void updateCrystal();

protected:
  // The tilt-series form (848 × 688, its own item numbers): the same probe,
  // aberration, detector, slicing and oversampling controls, without the
  // scan kinds and tools, frozen phonons, extension, per-slice and
  // partial-occupancy options and the ring-resolved choice, whose controls
  // it does not have. The scan is always the whole cell, marked nowhere; the
  // options it lacks are off. It listens to nothing.
  TSTEMInputDialog(STEMRecord* record, QWidget* parent, bool tiltSeriesForm);

private:
  void buildForm();
  void buildTiltSeriesForm();
  // The rows of two-fold and three-fold astigmatism and coma (caption,
  // magnitude, angle) in the group, at the form's columns.
  struct AberrationRows {
    int labelX, labelWidth, magnitudeX, angleX, fieldWidth, top, step, height;
  };
  void buildAberrationRows(QWidget* group, const AberrationRows& at, bool namedLabels);
  void connectSlots();
  void connectTiltSeriesSlots();
  // The item of the full form that an item of this dialog's form stands
  // for (-1: none that a click handles).
  int commonItem(int item) const;
  void fillControls();
  void showDerivedLabels();
  void showHalfWindow();
  void showImageSampling();
  void showSpacing(QLabel* label, float angle);
  void refreshImageSize();
  void previewChanged();
  void showProbe();
  void setApertureFieldsEnabled(bool enabled);
  void areaMode();
  void lineMode();
  void singlePositionMode();
  // The refusal of the first field whose text the run cannot use (a count
  // below 1, a point-spread width or detector angle beyond its range), by
  // its label and range; empty when every field is usable.
  QString firstUnusableField(QLineEdit** refused);
  int mostScanIncrement() const;
  int mostOversampling();
  // Shows whether the probe window holds the probe through the specimen
  // (STEMProbeWindowWarning: the short text, the whole in the tooltip).
  void showProbeWindowWarning();
  // The points (and, beyond the field's most, the coarser sampling) the
  // window needs to hold the probe through the specimen; on opening the
  // record takes them, so the dialog starts from a window that holds it.
  struct ProbeWindowNeed;
  ProbeWindowNeed probeWindowNeed() const;
  // The thickness the run scans the probe through: the specimen's series,
  // or for the tilt series one cell of the layer, as every tilt scans it.
  double scannedThickness(const TSpecimen& s) const;
  void fitProbeWindow();
  QLabel* probeWindowWarning = nullptr;  // the image form's only

  STEMRecord* record;                      // not owned
  TSTEMSimulation* workSimulation = nullptr;  // owned; its record pointer is `record` while alive
  CCrystal* viewCrystal = nullptr;          // owned
  TArray* probe = nullptr;                  // owned
  TImage* probeImage = nullptr;             // owned by the probe view
  int mProbeComputations = 0;
  const bool tiltSeries = false;
  bool partiallyOccupied = false;

  CCrystalWidget* crystalDisplay = nullptr;
  TImageWidget* probeDisplay = nullptr;
  TGraphWidget* profileDisplay = nullptr;
  QGroupBox* detectorAperture = nullptr;
  QGroupBox* stemImage = nullptr;
  QGroupBox* specimen = nullptr;
  QGroupBox* useFrozenPhonons = nullptr;
  QGroupBox* extendSpecimen = nullptr;
  QCheckBox* dynamicCalculation = nullptr;
  QCheckBox* oversampleImage = nullptr;
  QCheckBox* showEachPotential = nullptr;
  QCheckBox* usePartialOccupancy = nullptr;
  QCheckBox* subslicePotential = nullptr;
  QLineEdit* innerAperture = nullptr;
  QLineEdit* outerAperture = nullptr;
  QLineEdit* oversampleValue = nullptr;
  QLineEdit* scanIncrement = nullptr;
  QLineEdit* numConfigurations = nullptr;
  QLineEdit* numSlices = nullptr;
  QLineEdit* extendCellsWide = nullptr;
  QLineEdit* extendCellsHigh = nullptr;
  QLineEdit* pointSpreadFunction = nullptr;
  QLabel* innerApertureSpacing = nullptr;
  QLabel* outerApertureSpacing = nullptr;
  QLabel* maxAngle = nullptr;
  QLabel* probeRadius = nullptr;
  QLabel* probeProfileWidth1 = nullptr;
  QLabel* probeProfileWidth2 = nullptr;
  QLabel* imageWidth = nullptr;
  QLabel* imageHeight = nullptr;
  QLabel* imageSamplingAngstrom = nullptr;
  QRadioButton* probePropagation = nullptr;
  QRadioButton* lineScan = nullptr;
  QRadioButton* areaScan = nullptr;
  // What OK runs without a modifier key: the scan above, the 4-D STEM data
  // set or the DPC segments (Option and Shift at OK still choose as before).
  QComboBox* runKind = nullptr;
  QRadioButton* probeIntensity = nullptr;
  QToolButton* pointerTool = nullptr;
  QToolButton* areaSelectionTool = nullptr;
  QToolButton* lineSelectionTool = nullptr;
  QSpinBox* focus = nullptr;
  QDoubleSpinBox* probeSampling = nullptr;
  QSpinBox* samplingPoints = nullptr;
  QDoubleSpinBox* probeAngle = nullptr;
  QSpinBox* twoFoldMagnitude = nullptr;
  QSpinBox* twoFoldAngle = nullptr;
  QSpinBox* threeFoldMagnitude = nullptr;
  QSpinBox* threeFoldAngle = nullptr;
  QSpinBox* comaMagnitude = nullptr;
  QSpinBox* comaAngle = nullptr;
};

// Runs the dialog modally on the record with the title; true when
// accepted. Cancel puts the record back as it was at opening.
bool RunSTEMInputDialog(STEMRecord& record, const QString& title, QWidget* parent);
// Puts the dialog into the option-dialog hooks of the calculations, over the
// window that parent() gives (none when it is empty).
void InstallSTEMInputDialog(std::function<QWidget*()> parent);
