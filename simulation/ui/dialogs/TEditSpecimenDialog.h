#pragma once
// TEditSpecimenDialog: the modal dialog of a structure document's specimen
// (Specimen Settings): the zone axis as a direction or a plane normal, in
// three and, for hexagonal axes, four indices; the tilt as the centre of the
// Laue circle or as tilt and azimuth; g-max; slices per cell and their
// sub-division; the output thicknesses; the stored reflections and the
// absorption. While the user types it shows the cell, the repeat distance,
// a slice suggestion and the calculation grid.
//
// It edits the document's specimen, simulation and crystal in place. The
// previews store the repeat distance as the specimen's c and the grid and
// g-max the sampling routine chooses; without OK the dialog puts c, g-max and
// the grid back. OK first checks every field, in the order of the form
// (the first refusal shows its message and keeps the dialog open with
// nothing stored), then stores what the user changed and lowers the
// document's calculation state: to 1 when the potentials must be
// recalculated, to the state AND 0xFFE3 when they stay valid. A field counts
// as changed when its number differs from that of the text the dialog wrote
// into it; untouched fields keep their unrounded values. mSpecimenChanged
// tells the opener that the specimen must be rebuilt (zone axis, view
// direction or sub-division changed).
//
// Controls are addressed by item number (TDialogResponder): 0 gMax,
// 1 numSlices, 2-5 zone4U, zone4V, zone4W, zone4T, 6-8 zone3U, zone3V,
// zone3W, 9 thicknessStart, 10 thicknessEnd, 11 thicknessIncrement,
// 12-13 laueCircleH, laueCircleK, 14-15 laueCircleTilt, laueCircleAngle,
// 16 storeAmplitudes, 17 editStoredAmplitudes, 18 subDivide, 19 absorption,
// 20 completeCell. Interface thread only.

#include <QDialog>
#include <QString>

#include <memory>

#include "core/numeric/Vectors.h"
#include "simulation/ui/setup/TDialogResponder.h"

class TCrystal;
class TMicroscope;
class TQuorixDataObject;
class TSimulation;
class TSpecimen;

class TEditSpecimenDialog : public QDialog, public TDialogResponder {
  Q_OBJECT
public:
  TEditSpecimenDialog(TQuorixDataObject* document, QWidget* parent = nullptr);
  ~TEditSpecimenDialog() override;

  // Set by OK when the specimen must be rebuilt from the crystal.
  bool mSpecimenChanged = false;

  // The slice suggestion into numSlices (with sub-division offered only
  // when it is above 1).
  void SetNumSubSlices();
  // The repeat distance of the zone fields into repeatDistance and the
  // specimen's c; with resnap the thickness fields are snapped to it. Ends
  // with the grid preview.
  void SetRepeatDistance(bool resnap);
  // The grid the sampling routine chooses for the typed g-max.
  void ShowSimulationDimensions();
  // Snaps the thickness fields to whole slices (whole cells with
  // completeCell checked).
  void SetOutputThickesses();
  // The document's stored-reflections editor for the zone, over this
  // dialog; true when the stored reflections changed.
  bool DisplayStoredAmplitudeHKL(TVector zone);

public Q_SLOTS:
  void accept() override;
  void setAbsorption(int index);
  void setStoredAmplitudes();
  void setSubDivide();
  void slices_Edited(const QString& text);
  void gmax_Edited(const QString& text);
  void thicknessStart_Edited(const QString& text);
  void thicknessIncrement_Edited(const QString& text);
  void zoneU_Edited(const QString& text);
  void zoneV_Edited(const QString& text);
  void zoneW_Edited(const QString& text);
  void zone3U_Edited(const QString& text);
  void zone3V_Edited(const QString& text);
  void zone3W_Edited(const QString& text);
  void zoneAxisHKLClicked();
  void zoneAxisUVWClicked();

protected:
  // Without OK the previews' c, g-max and grid are put back.
  void done(int result) override;

private:
  // The item numbers of the dialog's fields, as its form numbers them.
  enum Item {
    kGMax = 0,
    kNumSlices = 1,
    kZone4U = 2,  // 2..5: U, V, W, T
    kZone4T = 5,
    kZone3U = 6,  // 6..8: u, v, w
    kThicknessStart = 9,
    kThicknessEnd = 10,
    kThicknessIncrement = 11,
    kLaueH = 12,
    kLaueK = 13,
    kLaueTilt = 14,
    kLaueAngle = 15,
    kStoreAmplitudes = 16,
    kEditStoredAmplitudes = 17,
    kSubDivide = 18,
    kAbsorption = 19,
    kCompleteCell = 20,
  };

  struct Form;
  struct Edits;
  void buildForm();
  void fillFields();
  void connectSlots();
  void registerItems();
  float itemNumber(int item);
  void setItem(int item, const QString& text);
  // Writes text another field holds (the thickness end following the start):
  // OK checks such a copy like a text the user typed.
  void copyText(int item, const QString& text);
  QString itemText(int item);
  bool edited(int item);
  // The value of a field for OK in record units (field x scale): the
  // unrounded number a preview wrote into it while its text is still that
  // preview's, else the typed number when the user changed it, else the
  // stored value.
  double fieldValue(int item, double stored, double scale = 1.0);
  // Writes a value a preview computed, remembering it unrounded.
  void setDerived(int item, const char* format, double value);
  // The zone of the three-index row (items 6 to 8).
  TVector threeIndexZone();
  // After an edit of either zone row: suggestions, mono-layer thickness,
  // repeat distance.
  void zoneEdited(const TVector& firstRow);
  void firstRowEdited(int index, const QString& text);
  void threeIndexRowEdited(int index, const QString& text);
  void writeFourIndexRow(const TVector& uvtw);
  void tiltFromCentre();
  void centreFromTilt();
  // OK in two passes: read and check every field, then store.
  bool readAndCheck(Edits& edits);
  void store(const Edits& edits);
  void invalidate(int16_t state);

  std::unique_ptr<Form> mForm;
  TQuorixDataObject* mDocument;
  TCrystal* mCrystal;
  TSpecimen* mSpecimen;
  TMicroscope* mMicroscope;
  TSimulation* mSimulation;
  bool mHexagonal = false;
  bool mCompleteCell = false;
  // The texts written into the fields on opening, by item number.
  QString mWritten[21];
  // The unrounded values behind the texts the previews wrote, by item.
  struct Derived {
    QString text;
    double value = 0.0;
  };
  Derived mDerived[21];
  // The texts copyText wrote, by item.
  QString mCopied[21];
  // The thickness series (begin, end, increment) as the user gave it, on
  // opening or typed: a zone's preview snaps it to that zone's slices, so a
  // zone typed back gives the series back.
  float mUserThickness[3] = {0.0f, 0.0f, 0.0f};
  void rememberUserThickness();
  // Likewise the slices per cell as the user gave them, which the zone the
  // dialog opened on gives back, and that zone (as its fields showed it).
  QString mUserSlices;
  double mOpenZone[3] = {0.0, 0.0, 0.0};
  // What the previews change, as it was on opening.
  double mOpenC = 0.0;
  float mOpenGMax = 0.0f;
  int mOpenNx = 0, mOpenNy = 0, mOpenNz = 0;
  // The g-max the slices and the dimensions are previewed with: the last
  // one typed that OK takes, else the one the dialog opened with.
  float mPreviewGMax = 0.0f;
  int16_t mWorkingState = 1;
  // OK lowered the calculation state or marked the crystal.
  bool mInvalidated = false;
};
