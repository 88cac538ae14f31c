#pragma once
// The two entries of the focus search and its settings dialog:
// - FindFocusFromImage: the single-image search (the image window's
//   find-focus command calls it on a copy of its image or selection);
// - FindFocusOfImageSeries: "Find Focus From Image Series..." of the
//   Processing menu.
// Both ask for their settings modally on gFocusImageSeriesRecord; the
// dialogs run through a runner that tests replace.

#include <functional>

class QDialog;
class TDefocusWindow;
class TImage;

// Opens "Find Focus Search Parameters" on the program's record; when it is
// accepted the record's settings become the search's. False when cancelled.
bool SetFindFocusParameters();
// Consumes the image. Reports the focus and opens the defocus window (also
// when no ring numbering fitted: the rings then stand at -600 A and the
// window says so); returns it, or null when cancelled or when no ring or
// no profile was found.
TDefocusWindow* FindFocusFromImage(TImage* image);
// The series search: the series dialog, then every image's focus and the
// graph "Focii values".
void FindFocusOfImageSeries();

// Runs a focus dialog modally and tells whether it was accepted; the
// default is QDialog::exec.
void SetFocusDialogRunner(std::function<bool(QDialog&)> runner);

// Installs what the focus search needs of the application: the series
// command of the menu, the series graph, the log window of the peak report
// and the image stacks the series dialog offers. Called by
// InstallSimulationWindows.
void InstallFocusSearch();
