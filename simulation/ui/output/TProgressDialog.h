#pragma once
// The progress dialog of long calculations: a small modeless window with a
// title, a message line, a bar of the fraction done (0 to 99), the
// estimated time left after the message and a Stop button that sets gAbort.
// Escape and the window's close button stop the run as Stop does and leave
// the window up, so that Stop stays within reach until the run has ended.
// It is the application's display of the progress protocol
// (TProgressIndicator): the application installs it as the maker of
// gProgressDialog at start-up. Worker threads only add to its counters; the
// interface thread shows them while it waits.

#include <QDialog>
#include <QString>

#include "core/progress/TProgressIndicator.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressDialog : public QDialog, public TProgressIndicator {
  Q_OBJECT

public:
  // The bar visible at 0; the dialog not shown.
  explicit TProgressDialog(QWidget* parent);
  // The bar hidden until the first progress value, the message shown, the
  // title set; the dialog shown.
  TProgressDialog(const QString& title, const QString& message, QWidget* parent);

  QProgressBar* fProgressBar = nullptr;
  QLabel* fMessage = nullptr;

public Q_SLOTS:
  // The Stop button: sets gAbort.
  void terminate() { TProgressIndicator::terminate(); }
  // Escape and closing the window: Stop, the window kept.
  void reject() override { terminate(); }

protected:
  void displayTitle(const QString& title) override { setWindowTitle(title); }
  void displayStatus(const QString& text) override;
  void displayPercent(int percent) override;
  void repaintNow() override { repaint(); }

private:
  void buildForm();
};
