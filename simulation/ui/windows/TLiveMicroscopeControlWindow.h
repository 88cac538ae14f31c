#pragma once
// The live microscope control window: changes the microscope, the crystal
// tilt and the specimen thickness of one simulated image (TSImage) and has
// the image recomputed at once through its private simulation copy. Beside
// its controls it shows the objective lens's transfer function (the CTF
// squared over the reciprocal plane and the curve along +gx), the
// diffraction pattern of the current wave and a sketch of the tilt geometry.
//
// There is at most one such window (gLiveMicroscopeControlWindow); a
// simulated image opens it or attaches itself to it, and detaches itself
// when it is destroyed. The window writes the image's simulation only: its
// microscope, its tilt and its thickness; nothing reaches the document.
//
// Every value of χ and of the envelopes comes from TransferFunction, so the
// live CTF agrees with the images beside it (spread of focus and divergence
// taken as half widths); the phase shift acts on the central beam only.
// The step fields (items 6, 8, 10, 12, 14, 16, 18, 21, 24) set their spin
// boxes' single step; items 2 and 3 are the tilt indices h0 and k0.
//
// Interface thread only; every recomputation runs to its end in the handler
// that caused it.

#include <memory>
#include <vector>

#include "gui/TWindow.h"
#include "core/numeric/Vectors.h"
#include "simulation/ui/transfer/LiveControlLink.h"
#include "simulation/ui/setup/TDialogResponder.h"

class QDoubleSpinBox;
class QGroupBox;
class CTFDrawingSurface;
class CTFSquareDrawingSurface;
class DiffractionPatternDrawingSurface;
class GeometryDrawingSurface;
class TDiffractionPattern;
class TImage;
class TMicroscope;
class TSImage;
class TSpecimen;

class TLiveMicroscopeControlWindow : public TWindow, public TDialogResponder, public LiveControlWindowLink {
  Q_OBJECT

public:
  // What the window shows for its attached image.
  enum ViewMode { kNoImage = 0, kExitWave = 1, kImage = 3, kDiffractionPattern = 4 };

  // Builds the window on the image; the parent is not used (a top-level
  // window).
  TLiveMicroscopeControlWindow(TSImage* image, QWidget* parent);
  ~TLiveMicroscopeControlWindow() override;

  void SelectImage(TSImage* image) override;
  void RemoveImage(TSImage* image) override;
  void ShowAndRaise() override;

  // The diffraction pattern again and the diffraction and geometry views.
  void UpdateTilt();
  // The CTF again and its two views.
  void UpdateCTF();
  // Fills the CTF-squared picture and the curve from the microscope.
  void Compute2DCTF();
  void ComputeDiffractionpattern();

  static constexpr int kCTFGridSize = 1024;
  static constexpr float kCTFMaxFrequency = 1.2f;  // 1/Å, half-width of the CTF grid

  TSImage* Image() const { return image; }
  int GetViewMode() const { return viewMode; }
  bool ShowsCTF() const { return showCTF; }
  bool ShowsDiffraction() const { return showDiffraction; }
  const TVector& Tilt() const { return tilt; }
  const float* CTFCurve() const { return ctfCurve.data(); }
  const float* CTFFrequencies() const { return ctfFrequencies.data(); }
  TImage* CTFSquareImage() const { return ctfSquareImage.get(); }
  TDiffractionPattern* CurrentDiffractionPattern() const { return diffractionPattern; }

public Q_SLOTS:
  // Whether the mapped button of the item is on (no control of this form is).
  int selectControl(int item);
  void tiltThetaChanged(double milliradians);
  void tiltTPhiChanged(double degrees);
  void thicknessChanged(double angstrom);
  void phasePlateChanged(double value);
  void focusChanged(double value);
  void csChanged(double value);
  void cs5Changed(double value);
  void divergenceChanged(double value);
  void deltaChanged(double value);
  void twoFoldAstigChanged(double value);
  void twoFoldAstigAngleChanged(double value);
  void threeFoldAstigChanged(double value);
  void threeFoldAstigAngleChanged(double value);
  void comaChanged(double value);
  void comaAngleChanged(double value);
  void vibrationAChanged(double value);
  void vibrationBChanged(double value);
  void vibrationAngleChanged(double value);
  void tiltH0Edited(const QString& text);
  void tiltK0Edited(const QString& text);
  void phasePlateStepEdited(const QString& text);
  void focusStepEdited(const QString& text);
  void csStepEdited(const QString& text);
  void cs5StepEdited(const QString& text);
  void divergenceStepEdited(const QString& text);
  void deltaStepEdited(const QString& text);
  void twoFoldAstigStepEdited(const QString& text);
  void threeFoldAstigStepEdited(const QString& text);
  void comaStepEdited(const QString& text);

private:
  void buildForm();
  void setMappingSignals();
  void setupLensControls();
  void setupTiltAndThickness();
  // Takes tilt, microscope and specimen of the image's simulation and
  // synchronises the phase shift with an active phase plate.
  void takeImageState();
  // The lens, tilt and thickness controls show the attached image's state,
  // without running their slots.
  void showImageStateQuietly();
  // Group boxes, views and their data for the view mode.
  void applyViewMode();
  void setTitleForImage();
  // A lens value was written: the image again, then the CTF.
  void lensChanged();
  // The stored tilt's h0 and k0 into items 2 and 3.
  void writeTiltIndices();
  // h0 and k0 typed: θ and φ from them, the image and the views again.
  void tiltIndicesTyped(float h0, float k0);
  void setStepFromText(const char* spinName, const QString& text);
  QDoubleSpinBox* spin(const char* name) const;

  DiffractionPatternDrawingSurface* diffractionSurface = nullptr;
  GeometryDrawingSurface* geometrySurface = nullptr;
  CTFSquareDrawingSurface* ctfSquareSurface = nullptr;
  CTFDrawingSurface* ctfSurface = nullptr;
  QDoubleSpinBox* thicknessValue = nullptr;
  QDoubleSpinBox* tiltThetaValue = nullptr;
  QDoubleSpinBox* tiltPhiValue = nullptr;
  QGroupBox* objectiveLensGroupBox = nullptr;
  QGroupBox* specimenTiltGroupBox = nullptr;
  QGroupBox* specimenThicknessGroupBox = nullptr;

  TSImage* image = nullptr;            // not owned
  TMicroscope* microscope = nullptr;   // the image simulation's, not owned
  TVector tilt;                        // h0, k0, θ (rad), φ (degrees)
  TSpecimen* specimen = nullptr;       // the image simulation's, not owned
  TDiffractionPattern* diffractionPattern = nullptr;  // owned
  std::vector<float> ctfCurve;         // 1024; the first 512 along +gx
  std::vector<float> ctfFrequencies;   // 1024; the first 512 gx of the curve
  std::unique_ptr<TImage> ctfSquareImage;
  int viewMode = kNoImage;
  bool showCTF = false;
  bool showDiffraction = false;
};
