#pragma once
// The stop dialog of long calculations: "Calculation in Progress." (or the
// caller's text), "Press 'Stop' to cancel." and a Stop button that sets
// gAbort. A new dialog clears a stop left set. The caller shows it without
// blocking, processes events in its loop and tests gAbort (clearing it when
// it acts on it), and deletes the dialog at the end. Interface thread only.

#include <QDialog>

class QLabel;
class QPushButton;

class TStopCalculationDialog : public QDialog {
public:
  // Builds the dialog (not shown); an empty or null text keeps the standard
  // message.
  TStopCalculationDialog(const char* message, QWidget* parent);
  // The Stop button: sets gAbort, shows "Canceled..." and hides the dialog.
  void accept() override;

  QLabel* messageLabel() const { return mMessage; }
  QPushButton* stopButton() const { return mStop; }

private:
  QLabel* mMessage = nullptr;
  QPushButton* mStop = nullptr;
};
