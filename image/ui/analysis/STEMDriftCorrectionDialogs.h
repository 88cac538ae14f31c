#pragma once
// The drift correction's advanced settings (the engine's tuning values and
// switches the setup dialog does not show) and its about box.
//
// The settings dialog edits the record in place on OK only: text that is no
// number, or a value the engine cannot use, is refused with a message that
// names the field, and the dialog stays open with the record unchanged.

#include <QDialog>

struct STEMdriftCorrectionRecord;

class STEMDriftCorrectionOptionsDialog : public QDialog {
  Q_OBJECT
public:
  STEMDriftCorrectionOptionsDialog(STEMdriftCorrectionRecord* record, QWidget* parent);

public Q_SLOTS:
  void accept() override;

private:
  void buildForm();
  void loadRecord();

  STEMdriftCorrectionRecord* record;
};

class STEMDriftCorrectionAboutDialog : public QDialog {
  Q_OBJECT
public:
  explicit STEMDriftCorrectionAboutDialog(QWidget* parent);
};
