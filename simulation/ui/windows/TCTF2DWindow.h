#pragma once
// The 2-D transfer-function window: the transfer function of the objective
// lens over the whole reciprocal plane as a 512 × 512 grey picture (cos χ,
// sin χ or the damping envelope, optionally squared) with the horizontal
// profile through its centre. Spin boxes set the voltage, defocus, Cs, C5,
// divergence, spread of focus, two- and three-fold astigmatism, coma with
// their angles, the phase-plate shift and the shown range; every change
// recomputes at once. The window works on its own copy of the microscope.
// Controls are also reached by item number (TDialogResponder): 1, 3, 5, 7,
// 20, 22, 24, 27, 30, 33, 36 the step edits, 8-10 the modes, 11 modulus
// square, 12 Non-linear Analysis, 13 non-linear, 14-16 the coherence
// choice, 17 the angle of g1 with g2, 34 the resolution label.

#include <QString>

#include "gui/TWindow.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/ui/setup/TDialogResponder.h"
#include "simulation/ui/windows/CTF2DPicture.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class TCTFDrawingSurface;
class TCTFImageWidget;
class TImage;

class TCTF2DWindow : public TWindow, public TDialogResponder {
  Q_OBJECT

public:
  // Copies the microscope; the parent is not used.
  TCTF2DWindow(const TMicroscope* microscope, QWidget* parent);
  ~TCTF2DWindow() override;

  static constexpr int kImageSize = 512;
  static constexpr int kHalfSize = kImageSize / 2;

  // Recomputes the picture and the profile, re-renders and repaints.
  void UpdateCTF();
  void Compute2DCTF();
  // After a change of the range: the profile's frequencies, then UpdateCTF.
  void UpdateMaxGVector();

  const TMicroscope& Microscope() const { return mMicroscope; }
  const CTF2DSettings& Settings() const { return mSettings; }
  TImage* DisplayImage() const { return mDisplayImage; }
  const float* ProfileValues() const { return mProfileValues; }
  const float* ProfileFrequencies() const { return mProfileFrequencies; }

public Q_SLOTS:
  void voltageChanged(double value);
  void phasePlateValueChanged(double value);
  void focusChanged(double value);
  void csChanged(double value);
  void cs5Changed(double value);
  void divChanged(double value);
  void deltaChanged(double value);
  void astigmatismChanged(double value);
  void astigmatismAngleChanged(double value);
  void threeFoldAstigmatismChanged(double value);
  void astigmatism3AngleChanged(double value);
  void comaChanged(double value);
  void comaAngleChanged(double value);
  void gmaxChanged(double value);
  void displayRealPart();
  void displayImaginaryPart();
  void displayDamping();
  void changeModulusSquare(bool on);
  void nonLinearDamping(bool on);
  void editG1G2Angle(const QString& text);
  // Ids 14, 15 and 16 choose both envelopes, the temporal or the spatial one.
  void selectControl(int id);
  // The picture as an image document with reciprocal calibration.
  void createImage();
  // The non-linear imaging window of the current simulation.
  void nonLinearAnalysis();

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  struct SpinRow;
  void buildForm();
  void setMappings();
  void setupSpinBoxes();
  void updateNonLinearAnalysisButton();
  QDoubleSpinBox* spin(const char* name) const;

  TCTFImageWidget* mPicture = nullptr;
  TCTFDrawingSurface* mProfile = nullptr;
  TMicroscope mMicroscope;
  QLabel* mResolution = nullptr;
  float mProfileValues[kHalfSize] = {};
  float mProfileFrequencies[kHalfSize] = {};
  CTF2DSettings mSettings;
  TImage* mDisplayImage = nullptr;  // owned
};
