#pragma once
// "Aberration Correction Window": the user turns the focus, two-fold and
// three-fold astigmatism and coma of a complex exit wave and sees the
// corrected amplitude and phase (or its Argand plot) over a square area of
// the wave at once, with the amplitude's peak width and statistics, and on
// request the linear image the corrected wave gives beside the recorded
// image of the series. Buttons write the correction back into the source
// image and the reconstruction record, re-create the focal series, save and
// load the parameters and check how the amplitude contrast varies with
// focus. The window works on its own copy of the wave (AberrationCorrection)
// and follows the source window's selection ('chsl'); the source is held by
// a guarded pointer, and once it has closed the window no longer writes
// back or follows a selection.

#include <QPointer>

#include <memory>

#include "analysis/reconstruction/AberrationCorrection.h"
#include "core/numeric/Rectangles.h"
#include "gui/TWindow.h"
#include "image/ui/window/TImageWindow.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TGraphWidget;
class TImage;
class TImageStack;
class TImageWidget;
class TImageWindow;
class TMicroscope;

class TAberrationCorrectionWindow : public TWindow {
  Q_OBJECT

public:
  // The microscope is in the record's units (kV, mm, mrad); the parent is
  // not used (a top-level document window, deleted when closed).
  TAberrationCorrectionWindow(TImageWindow* source, const TMicroscope& microscope, QWidget* parent = nullptr);
  ~TAberrationCorrectionWindow() override;

  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;

  const AberrationCorrection& Correction() const { return *mCorrection; }
  TRect SelectionRect() const { return mCorrection->Selection(); }
  TImageWindow* SourceWindow() const { return mSource.data(); }
  TImage* PropagatedImage() const { return mPropagatedImage; }
  // The new selection of the source window (or the centred square without one).
  void UpdateImageSelection();
  void UpdatePropagatedImage();
  // The parameter file: false after a message when it cannot be written or read.
  bool SaveAberrationParametersToFile(const QString& path);
  bool LoadAndSetAberrationParametersFromFile(const QString& path);

public Q_SLOTS:
  void focusChanged(double value);
  void twoFoldChanged(double value);
  void twoFoldAngleChanged(double value);
  void threeFoldChanged(double value);
  void threeFoldAngleChanged(double value);
  void comaChanged(double value);
  void comaAngleChanged(double value);
  void imageFocusChanged(double value);
  void imageFocusStepChanged(double value);
  void twoFoldAngleDialChanged(int position);
  void threeFoldAngleDialChanged(int position);
  void comaAngleDialChanged(int position);
  void checkFocusVariation();
  void ApplyCorrectionToExitWave();
  void GenerateFocalSeriesFromExitWave();
  void SaveCorrectionParameters();
  void LoadAndSetCorrectionParameters();
  void showImageWaves(bool on);
  void showExperimentalImages(bool on);
  void setLinearImagingMode(bool on);

protected:
  // The child widgets paint themselves.
  void paintEvent(QPaintEvent*) override {}

private:
  void buildForm();
  void connectForm();
  void setControls();
  void sourceGone(bool destroyed);
  // The correction for the current values: plate, corrected wave, views,
  // figures, propagated image.
  void updateSequence();
  void showCorrectedWave();
  void showFigures();
  void showArgand();
  void setStepFromText(QDoubleSpinBox* box, const QString& text);
  QDoubleSpinBox* spin(const char* name) const;
  QLabel* label(const char* name) const;
  // The rectangle the source's selection asks for, made square and kept
  // inside the wave.
  TRect squaredSelection(TRect r) const;
  TRect centredSquare() const;

  QPointer<TImageWindow> mSource;
  std::unique_ptr<AberrationCorrection> mCorrection;
  std::unique_ptr<TImageStack> mSeriesStack;
  QString mWaveName;
  QString mUnreadableSeriesFile;  // reported once, not read again
  AberrationCorrectionValues mValues;
  AberrationCorrectionValues mApplied;  // what the record last received
  bool mLinearImageShown = false;
  bool mExperimentalImageShown = false;
  bool mLinearImaging = true;
  bool mFollowingSelection = false;

  TImageWidget* mAmplitudeView = nullptr;
  TImageWidget* mPhaseView = nullptr;
  TImageWidget* mImageView = nullptr;
  TGraphWidget* mArgandView = nullptr;
  QStackedWidget* mPhaseArgandStack = nullptr;
  QPushButton* mToggle = nullptr;
  TImage* mPropagatedImage = nullptr;  // owned by mImageView
};

// Opens and shows the aberration-correction window on the image window's
// exit wave with the microscope (the record's units).
TAberrationCorrectionWindow* ApplyAberrationCorrectionPhasePlate(TImageWindow* window, TMicroscope& microscope);
// Makes the image window's "Aberration Correction..." run the settings
// dialog on gTIERecord and open the window. Called once at start-up.
void InstallAberrationCorrection();
