#pragma once
// The drift correction's setup dialog: the scans (a multi-image file, the
// first file of a numbered series or a displayed stack), the scan angles,
// the alignment method, the refinement's step counts and the outputs; the
// advanced settings and the about box. Correct checks the input, closes the
// dialog and runs the correction on the record with its stop dialog and
// progress graph.
//
// Each choice of input replaces the one before: a stack and the kind flags
// of an earlier choice are dropped. Number fields refuse text that is no
// number and values the engine cannot use, naming the field.
//
// One dialog exists at a time; closing deletes it.

#include <QDialog>
#include <QList>
#include <QPointer>

struct STEMdriftCorrectionRecord;
class QLineEdit;
class QLabel;
class QComboBox;
class QGroupBox;
class QPushButton;
class QDialogButtonBox;
class TWindow;

class TRunSTEMdriftCorrectionDialog : public QDialog {
  Q_OBJECT
public:
  TRunSTEMdriftCorrectionDialog(STEMdriftCorrectionRecord* record, QWidget* parent);

  bool VerifyInput();
  void setScanList();
  void selectMultiImageFile(const QString& path);
  void selectFirstImage(const QString& path);
  bool setImageStackFromFile(const QString& path);
  // The file of the previous use chosen again, when the record has no input
  // and the file is still there, so that a reopened dialog can correct the
  // file it shows.
  void chooseFileAgain();

public Q_SLOTS:
  void selectReconstructionSeries();
  void selectReconstructionImageStack(int index);
  // Opens the scan-sequence editor on the record (filling an empty list
  // from the current input first) and follows what it returns.
  void selectScanImage();
  // Shows the listed files: one in a window of its own, several as the
  // stack "Added Images".
  void inspectAddedFiles();
  void editAllParameters();
  void aboutModule();
  void accept() override;

private:
  void buildForm();
  void loadRecord();
  void updateCorrectButton();
  void dropEarlierInput();
  // A chosen file: a multi-image file or the first of a numbered series.
  void chooseFile(const QString& path);
  // The list's angles from the start and increment the user typed, when the
  // dialog made the list from a stack or a series and the angles are regular.
  void takeTypedAngles(double start, double increment);
  // After the editor: the kind of input, Correct, the setting groups and the
  // names shown follow the list.
  void followEditedList();
  // The form's whole-number and number fields read into the record; false
  // (with a message naming the field) when one holds no usable value.
  bool readFields();

  STEMdriftCorrectionRecord* record;
  QList<QPointer<TWindow>> stackWindows;
  bool initialized = false;
};

// Processing > "STEM Drift Correction...": clears the record and opens the
// setup dialog, or raises the one that is open; while a correction runs it
// says so and does neither.
void OpenSTEMDriftCorrection();
// Registers OpenSTEMDriftCorrection as the command's opener.
void InstallSTEMDriftCorrection();
// Whether a correction started from the dialog is running.
bool STEMDriftCorrectionRunning();
