#pragma once
// The set-up dialogs of the focal-series reconstructions: transport of
// intensity (a low-resolution exit wave), the Schiske filter (the projected
// potential) and Gerchberg-Saxton (the exit wave by iteration). Each edits
// the caller's TIERecord in place and starts nothing itself: the command
// runs the reconstruction when the dialog is accepted. The choice and check
// of the series are TFocalSeriesSetup's. Accepting refuses a number field
// that holds no number with a message naming it.

#include <QDialog>

#include <memory>

#include "analysis/ui/FocalSeriesSetup.h"

struct TIERecord;
class QPushButton;

// The operations every set-up dialog offers, forwarded to its setup.
class TRunSeriesDialogBase : public QDialog {
  Q_OBJECT
public:
  TRunSeriesDialogBase(TIERecord* record, SeriesDialogKind kind, QWidget* parent);
  ~TRunSeriesDialogBase() override;

  TFocalSeriesSetup& setup() { return *mSetup; }
  QPushButton* okButton() const { return mSetup->okButton(); }

  void selectFirstImage(const QString& path) { mSetup->selectFirstImage(path); }
  void selectMultiImageFile(const QString& path) { mSetup->selectMultiImageFile(path); }
  void selectMALInputFile(const QString& path) { mSetup->selectMALInputFile(path); }
  void selectReconstructionFile(const QString& path) { mSetup->selectReconstructionFile(path); }
  bool setImageStackFromFile(const QString& path) { return mSetup->setImageStackFromFile(path); }
  bool VerifyInput() { return mSetup->VerifyInput(); }

public Q_SLOTS:
  void selectReconstructionSeries() { mSetup->selectReconstructionSeries(); }
  void selectReconstructionImageStack(int entry) { mSetup->selectReconstructionImageStack(entry); }
  void selectMicroscope(int entry) { mSetup->selectMicroscope(entry); }
  // Verifies the series, then runs the customisation of areas and focus
  // values on the record (the commands' runner decides how).
  void customizeReconstruction();

protected:
  // The common end of every constructor: the record shown, the stack and
  // microscope selectors connected.
  void finishOpening(const QString& okText);
  // Reads a float field into value; false (after the message) when the
  // text is no number. A field the form lacks leaves value alone.
  bool readFloat(const char* name, float& value);
  bool readInt(const char* name, int32_t& value);
  // Reads every number field and the shared check boxes the form has into
  // the record; false, with the record unchanged, after the message of a
  // field that holds no number.
  bool storeFields();
  // Nominal focus values (unless custom), the microscope's derived values,
  // then the accepted result.
  void acceptWithNominalFocus();

  TIERecord* record;
  std::unique_ptr<TFocalSeriesSetup> mSetup;
};

class TRunTIESeriesDialog : public TRunSeriesDialogBase {
  Q_OBJECT
public:
  TRunTIESeriesDialog(TIERecord* record, QWidget* parent = nullptr);
public Q_SLOTS:
  void accept() override;
};

class TRunShiskeFilterDialog : public TRunSeriesDialogBase {
  Q_OBJECT
public:
  TRunShiskeFilterDialog(TIERecord* record, QWidget* parent = nullptr);
public Q_SLOTS:
  void accept() override;
};

class TRunGSReconstructionDialog : public TRunSeriesDialogBase {
  Q_OBJECT
public:
  TRunGSReconstructionDialog(TIERecord* record, QWidget* parent = nullptr);
public Q_SLOTS:
  // Reads a complex image of the series size as the starting exit wave.
  void selectExitWave();
  void accept() override;
  // Takes an image read as the starting wave (owned from here on).
  void takeExitWave(TImage* image, const QString& path);
};

// The microscope of an accepted set-up becomes the default one: Cs and Cs5
// from mm to Å, the divergence from mrad to rad.
void CopyRecordMicroscopeToDefault(const TIERecord& record);

// The three commands of the Reconstruction menu: each runs its dialog
// modally and, when it is accepted, the reconstruction. Gerchberg-Saxton
// works on gTIERecord (its options stay from one run to the next), the
// transport of intensity (3 images) and the Schiske filter on fresh records.
void RunGerchbergSaxtonReconstruction();
void RunTransportOfIntensityReconstruction();
void RunSchiskeFilterReconstruction();
// How the commands and the customisation button run a dialog: modally by
// default; tests answer it.
using SeriesDialogRunner = bool (*)(QDialog& dialog);
SeriesDialogRunner SetSeriesDialogRunner(SeriesDialogRunner runner);
// Installs the three commands as the application's openers.
void InstallFocalSeriesReconstructions();
