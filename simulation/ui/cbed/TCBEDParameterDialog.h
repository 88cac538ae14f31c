#pragma once
// "CBED Simulation Parameters": the modal set-up of a CBED run on a CBED
// simulation and its record. The tilt is typed as polar angles (theta from
// the zone, phi from the pattern's x axis) or as a vector (h, k, l), each
// converted into the other at once; the set-up pane shows the spot pattern
// with the disk, the image area and the x direction. OK checks the fields
// first (a refusal stores nothing and keeps the dialog open), then writes
// them and the pattern's geometry into the record, and moves the beams
// inside the image into the simulation.

#include <QDialog>

#include <functional>
#include <initializer_list>

#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

class QLineEdit;
class QCheckBox;
class TCBEDDrawingPane;
class TCBEDSimulation;
class TCircle;
class TCrystal;
class TLineVector;
class TRecipLattice;
struct CBEDRecord;

class TCBEDParameterDialog : public QDialog {
  Q_OBJECT
public:
  TCBEDParameterDialog(TCBEDSimulation* simulation, CBEDRecord* record, QWidget* parent = nullptr);
  ~TCBEDParameterDialog() override;

  // Called by the pane after the x direction changed.
  void xDirectionChanged();
  // Called by the pane while and after the disk changes: shows the
  // convergence semi-angle in mrad and the disk radius in 1/A.
  void showConvergence(double diskRadius, double kiloVolts);
  // Tilt vector <-> polar angles (degrees) in the pattern's frame.
  void CalculateTiltAngles(TVector& tilt, double& theta, double& phi);
  void CalculateTiltDirection(double& theta, double& phi, TVector& tilt);

  TCBEDDrawingPane* pane() const { return mPane; }

public Q_SLOTS:
  void zoneAxisHEdited(const QString& text);
  void zoneAxisKEdited(const QString& text);
  void zoneAxisLEdited(const QString& text);
  void tiltDirectionEdited();
  void rotationEdited();
  void increaseGMaxDisplay();
  void decreaseGMaxDisplay();
  void includePartialBeamsChanged(bool on);
  void accept() override;

private:
  void buildForm();
  void zoneAxisEdited();
  void showTilt(const TVector& tilt);
  void stepGMaxDisplay(float step);
  bool blochWaveBeamsFit(const CBEDRecord& record);
  QLineEdit* field(const char* name) const;
  // The finite numbers of the named fields into values, false when one holds none.
  bool typedNumbers(std::initializer_list<const char*> names, double* values) const;

  TCBEDDrawingPane* mPane = nullptr;
  CBEDRecord* mRecord = nullptr;
  TVector mZoneAxis;
  TRect mPaneRect;
  TRecipLattice* mPattern = nullptr;
  TCrystal* mCrystal = nullptr;
  TCircle* mDiskCircle = nullptr;
  TLineVector* mXArrow = nullptr;
  bool mSnapToSpotCenters = true;
  bool mSnapToSpotDistances = false;
  bool mIncludePartialBeams = true;
  TCBEDSimulation* mSimulation = nullptr;
};

// Installs the dialog as the CBED command's parameter dialog (over the
// window `parent` gives) and the CBED calculation itself.
void InstallCBEDParameterDialog(std::function<QWidget*()> parent);
