#pragma once
// "Display Limits": the visible ranges of the three axes of a surface plot,
// named as the user sees the image (X the columns, Y the rows, Z the values),
// with the extent of the data beside each row.

#include <QDialog>

class QLabel;
class QLineEdit;
class TSurfaceWindow;

class TSurfaceSettingsDialog : public QDialog {
  Q_OBJECT

public:
  explicit TSurfaceSettingsDialog(TSurfaceWindow* window);

  QLineEdit* field(const char* name) const;
  QLabel* rangeLabel(const char* name) const;

public Q_SLOTS:
  // Sets the three axis ranges from the fields; text that is not a number,
  // or a minimum not below its maximum, is refused with a message naming the
  // field and the dialog stays open.
  void accept() override;

private:
  TSurfaceWindow* mWindow;
};
