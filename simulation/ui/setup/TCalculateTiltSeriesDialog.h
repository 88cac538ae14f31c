#pragma once
// "Tomography Tilt Series": sets up a tilt series of a mono-layer specimen
// in the simulation's TTiltSeriesRecord: what is computed at every tilt
// (potential, complex exit wave, its amplitude or phase, images), the tilt
// axis and range, an optional focus series, the slicing, and where the
// results go (one MRC file, an image stack or numbered raw files with an
// intensity mapping and a data type).
//
// The preview shows the specimen; the four arrow buttons turn its layer by
// the step about x and y, so the series starts from the orientation shown.
// Typing a zone axis undoes those turns and looks along the zone. The
// record changes only on accept; a field left as the dialog wrote it keeps
// its stored value (FieldEdited), so a stored 7.4 is not rounded to the "7"
// shown. The caller (TSpecimen::SetTiltSeries) puts the layer and its view
// back when the dialog closes. The dialog takes the specimen's drawing
// area for its preview while it is open and gives it back when destroyed.
//
// Controls are addressed by item numbers (TDialogResponder): 0-3 the arrows
// right, left, up, down; 4-6 zone; 7 starting number; 8, 9 k and b; 10-12
// focus start, step, end; 13 base name; 14-16 tilt start, end, step; 17
// slices; 18, 19 the x and y readouts; 20 arrow step; 21-23 output
// individual files, MRC file, image stack; 24 open after; 25 data type;
// 26, 27 axis x, y; 28-33 kinds potential .. STEM image; 34 STEM set-up;
// 35 sub-divide; 36 focus-series group; 37 individual-file options group.
// "STEM Image" is enabled only while a STEM tomography editor is installed
// (SetSTEMTomographyEditor; the simulation windows' library installs one);
// "STEM Setup" is enabled while "STEM Image" is the chosen kind, and
// Calculate waits until the STEM set-up has been accepted.

#include <QDialog>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

#include "crystal/Atoms.h"
#include "simulation/ui/setup/TDialogResponder.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class TObjectSurface;
class TSpecimen;
class TSpecimenDrawingArea;
struct TTiltSeriesRecord;
struct STEMRecord;

// The STEM set-up of a tilt series: edits the simulation's STEM record in a
// modal dialog over the parent; true when it was accepted. The windows'
// library installs the STEM tomography input dialog; without an editor
// "STEM Image" and "STEM Setup" stay disabled.
using STEMTomographyEditor = std::function<bool(STEMRecord& record, QWidget* parent)>;
// Returns the editor installed before.
STEMTomographyEditor SetSTEMTomographyEditor(STEMTomographyEditor editor);
bool HasSTEMTomographyEditor();

class TCalculateTiltSeriesDialog : public QDialog, public TDialogResponder {
  Q_OBJECT

public:
  enum Item {
    kRight = 0, kLeft, kUp, kDown, kZoneU, kZoneV, kZoneW, kStartingNumber, kKValue, kBValue,
    kStartFocus, kIncrementFocus, kEndFocus, kBaseName, kStartAngle, kEndAngle, kIncrementAngle, kNumSlices,
    kXAngle, kYAngle, kAngleIncrement, kOutputImages, kOutputMRCFile, kOutputImageStack, kOpenImageStack,
    kDataType, kRotateX, kRotateY, kPotential, kExitWave, kAmplitude, kPhase, kImage, kSTEMImage, kSetupSTEM,
    kSubDivide, kFocusSeries, kOptions, kItemCount
  };

  TCalculateTiltSeriesDialog(TSpecimen* specimen, TTiltSeriesRecord* record, QWidget* parent);
  ~TCalculateTiltSeriesDialog() override;

  void setMappings();
  float xTilt = 0.0f, yTilt = 0.0f;  // degrees turned by the arrows since opening or the last zone edit
  bool stemConfigured = false;

Q_SIGNALS:
  void clicked(int item);

public Q_SLOTS:
  void clickedEvent(int item);
  void handleCommand(int item);
  // Runs the STEM set-up on the simulation's STEM record (made when it has
  // none); when accepted, the record's slicing comes back into "Number of
  // slices" and "Sub-divide structure" and Calculate is enabled.
  void SetupSTEMCalculation();
  void zoneUEdited(const QString& text);
  void zoneVEdited(const QString& text);
  void zoneWEdited(const QString& text);
  void accept() override;

private:
  void buildForm();
  void fillControls();
  void writeNumber(int item, const char* format, double value);
  // The stored value unless the field was edited; then its number.
  float fieldValue(int item, float stored) const;
  float stepAngle() const;
  void turn(float angle, int axis);
  void showReadouts();
  void zoneEdited(int component, const QString& text);
  void lookAlong(double u, double v, double w);
  void enableCalculate();
  void useRealDataTypes();
  void reapplyKind();
  void setMapping(int item, QWidget* control, bool clicks);

  TTiltSeriesRecord* mRecord;  // not owned
  TSpecimen* mSpecimen;        // not owned
  TSpecimenDrawingArea* drawingArea = nullptr;
  QRect displayRect;
  QGroupBox* options = nullptr;
  QGroupBox* focusSeries = nullptr;
  QComboBox* dataType = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* setupSTEM = nullptr;
  QString mWritten[kItemCount];     // the texts the dialog wrote, for FieldEdited
  std::vector<TAtom> mOpeningAtoms;  // the layer's atoms at opening (zone edits go back to them)
  TObjectSurface* mSpecimenSurface = nullptr;  // the specimen's own drawing area, given back on closing
  float mSpecimenWindowFraction = 0.85f;
};
