#pragma once
// "Microscope Settings": the microscope and the sampling an exit wave is
// corrected with, asked before the aberration-correction window opens. The
// dialog edits the reconstruction record it is given (the application's
// gTIERecord) only when Continue is pressed with every field a number, a
// voltage above 0 and a sampling above 0; otherwise it names the field and
// stays open. Cs and Cs5 stay in mm and the divergence in mrad.

#include <QDialog>

#include <functional>

class QLineEdit;
class TImage;
class TPhasePlateEditDialog;
struct TIERecord;

class TAberrationMicroscopeSettingsDialog : public QDialog {
  Q_OBJECT

public:
  TAberrationMicroscopeSettingsDialog(TImage* image, TIERecord* record, QWidget* parent);

  // The phase-plate editor on the dialog's record; when the plate is
  // removed, the microscope's phase shift and plate radii return to 0,
  // 0.001 and 0.001.
  void SetPhasePlate();
  // Tests answer the editor: the runner gets the editor and returns its
  // dialog code (empty: exec).
  static void SetPhasePlateEditorRunner(std::function<int(TPhasePlateEditDialog&)> runner);

public Q_SLOTS:
  void accept() override;

private:
  QLineEdit* field(const char* name) const;

  TIERecord* mRecord;  // not owned
  TImage* mImage;      // not owned
};
