#pragma once
// The cancel key of long calculations: Control and Period pressed together
// while a calculation runs sets gAbort, as the Stop button of its dialog
// does; the key press is then taken. One filter on the application object
// serves every window, the reconstruction and analysis windows among them.
// Without a running calculation the key passes on unchanged.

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
