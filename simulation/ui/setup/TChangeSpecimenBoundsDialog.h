#pragma once
// "Change Specimen Bounding Volume": trims a mono-layer specimen to a box.
// The user sets the box's edge lengths A, B, C, turns the crystal inside
// the fixed box about X and Y, looks at the result in a projected view
// (TBoundsCrystal in a CCrystalWidget) with the palette's pointer, hand,
// rotate, zoom and measure tools, and may export the bounded cell as a
// structure file.
//
// The specimen changes only on OK: box lengths, bounds matrix, fixed-bounds
// flag and the two angles. Lengths that are not positive are refused with
// "The box lengths must be positive" and the previous ones are kept. The
// view turns the crystal as the specimen will (Y, then minus X about the
// box centre), so the preview is what OK makes of the layer. Export writes a
// copy of the specimen built with the dialog's current box and angles.
// Closing returns the palette to the pointer. The view's measure and
// inquiry texts appear in the dialog's info line (TBoundsInfoReceiver).

#include <QDialog>

#include <vector>

#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"
#include "crystal/Atoms.h"
#include "simulation/ui/specimen/CCrystal.h"

class CCrystalWidget;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TBoundsCrystal;
class TSpecimen;

class TChangeSpecimenBoundsDialog : public QDialog, public TBoundsInfoReceiver {
  Q_OBJECT

public:
  TChangeSpecimenBoundsDialog(TSpecimen* specimen, QWidget* parent);
  ~TChangeSpecimenBoundsDialog() override;

  void setSpecimen(TSpecimen* specimen);
  void WriteInfo(const char* text) override;
  // The bounds matrix the specimen gets for lengths L (OK) or, with the
  // model's lattice parameters in their place, for the export.
  TMatrix SpecimenBounds(const float lengths[3]) const;

  float rotationAngleX = 0.0f, rotationAngleY = 0.0f;  // degrees, as last applied to the model
  bool boundsChanged = false;
  TMatrix bounds{1.0};
  TRect displayRect;
  TBoundsCrystal* model = nullptr;  // owned
  TSpecimen* specimen = nullptr;    // not owned

public Q_SLOTS:
  void applyBounds();
  void resetAxes();
  void rotate90Degrees();
  void exportUnitCell();
  void viewALongA();
  void viewAlongB();
  void viewAlongC();
  void selectPointerTool();
  void selectHandTool();
  void selectRotateTool();
  void selectZoomTool();
  void selectMeasureTool();
  void valueChangedRotationX(double value);
  void valueChangedRotationY(double value);
  void accept() override;

private:
  void buildForm();
  // The three typed lengths; false (after the refusal) when one is not positive.
  bool readLengths(float lengths[3]);
  void writeLengths(const float lengths[3]);
  void monoLayerDimensions(double d[3]);
  // The model's atoms turned from the specimen's angles to the dialog's.
  void turnModel();

  CCrystalWidget* view = nullptr;
  QToolButton* pointerButton = nullptr;
  QToolButton* handToolButton = nullptr;
  QToolButton* rotateButton = nullptr;
  QToolButton* measureButton = nullptr;
  QToolButton* zoomButton = nullptr;
  QLineEdit* latticeParameter[3] = {nullptr, nullptr, nullptr};
  QLineEdit* latticeParameter0[3] = {nullptr, nullptr, nullptr};
  QLabel* infoPanel = nullptr;
  QCheckBox* fixedBounds = nullptr;
  QDoubleSpinBox* rotationX = nullptr;
  QDoubleSpinBox* rotationY = nullptr;
  float mAcceptedLengths[3] = {0.0f, 0.0f, 0.0f};  // the last lengths taken (opening or Apply)
  std::vector<TAtom> mOpeningAtoms;                // the model's atoms at the specimen's angles
  float mSpecimenAngles[2] = {0.0f, 0.0f};         // the specimen's X and Y at opening
};
