#pragma once
// What the simulation's output windows (the output control window, the
// diffraction patterns they show) need of the structure display window,
// which lies above this library (simulation/ui/display/): adding a shown
// object, the automatic-erase mode, the client area that outputs are laid
// out in, and the Atom Overlay option that new simulated images take. The
// structure display installs the services at start-up
// (InstallStructureDisplay); each answers as without a display window while
// it is not installed (nothing shown, erase mode off, an empty area, no
// overlay), and an object handed to a missing adder is deleted.
//
// Interface thread only.

#include <QRect>

#include <functional>

class QWidget;
class TObject;
class TSimulation;

struct OutputDisplayServices {
  // The front display window takes the object (erasing its objects first in
  // automatic-erase mode) and repaints.
  std::function<void(TObject* object)> addDisplayObject;
  std::function<bool()> getEraseMode;
  std::function<void(bool on)> setEraseMode;
  // Removes every object of the front display window.
  std::function<void()> erase;
  // The client rectangle of the front display window as (0, 0, width, height).
  std::function<QRect()> clientArea;
  // The Atom Overlay option of the display window of the simulation's
  // document (the front display window when the document has none).
  std::function<bool(const TSimulation& simulation)> atomOverlay;
  // Repaints the front display window.
  std::function<void()> updateWindow;
  // The front display window as the parent of dialogs, or null.
  std::function<QWidget*()> window;
};

// Installs the services; returns the ones installed before.
OutputDisplayServices SetOutputDisplayServices(OutputDisplayServices services);
const OutputDisplayServices& GetOutputDisplayServices();

// The services' callers' side: each does what its service does, or the
// answer without a display window.
void AddOutputDisplayObject(TObject* object);
bool OutputEraseMode();
void SetOutputEraseMode(bool on);
void EraseOutputDisplay();
QRect OutputDisplayArea();
bool OutputAtomOverlay(const TSimulation& simulation);
void UpdateOutputDisplay();
QWidget* OutputDisplayWindow();
