#pragma once
// The cancel key of long calculations and scripts: Control and Period
// pressed together while a calculation or a script runs sets gAbort, as the
// Stop button of its dialog or the script window's Stop does; the key press
// is then taken. One filter on the application object serves every window,
// the reconstruction and analysis windows and the windows a script shows
// among them. Without a running calculation or script the key passes on
// unchanged.

#include <QObject>

class QKeyEvent;

// Whether the key event is the cancel key (Control + Period; on macOS the
// Command key, which Qt reports as Control).
bool IsCancelKey(const QKeyEvent& event);

class TCancelKeyFilter : public QObject {
public:
  explicit TCancelKeyFilter(QObject* parent) : QObject(parent) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the filter on the application object (once).
void InstallCancelKeyFilter();
