#pragma once
// The simulation output panel of the simulation windows, docked at their
// left: the output (Potential, Exit Wave, Diffr. Patt, Image), an optional
// Fourier transform, the action (Display, --> File..., Cancel), the unit
// cells to repeat and the complex display mode. Its controls do what the
// output control window's do, on the window's own document (and, in the
// simulation display window, its display widget); they come in through
// SetSimulationOutputPanelHandler, and without a handler the buttons stay
// disabled.

#include <functional>

class QComboBox;
class QLineEdit;
class QToolButton;
class QWidget;
class TQuorixDataObject;
class TSimulationDisplayWidget;

struct SimulationOutputPanel {
  // In role order: potential, exitWave, diffractionPattern, image,
  // fourierTransform, display, file, cancel.
  QToolButton* buttons[8] = {};
  QLineEdit* numX = nullptr;
  QLineEdit* numY = nullptr;
  QComboBox* complexDisplay = nullptr;
};

// Builds the panel's controls into the dock's contents widget. The names of
// the labels and lines differ between the two windows (displayWindowNames:
// those of the simulation display window); the controls are named alike.
SimulationOutputPanel BuildSimulationOutputPanel(QWidget* contents, bool displayWindowNames);

// A press of a panel button: its role, whether Alt was held, the panel, the
// document and the widget the outputs are shown in (null: the structure
// display window).
using SimulationOutputPanelHandler = std::function<void(int role, bool alternate, SimulationOutputPanel& panel,
                                                        TQuorixDataObject* document, TSimulationDisplayWidget* widget)>;
SimulationOutputPanelHandler SetSimulationOutputPanelHandler(SimulationOutputPanelHandler handler);
bool HasSimulationOutputPanelHandler();

// Installs the handler that works the output control window (gControlWindow)
// on the panel's document: a press makes the document's simulation current,
// hands the panel's unit cells (and, for Alt on Exit Wave, the complex
// display mode) to the control window, presses the control window's button
// of the same role, and leaves the panel's buttons showing the control
// window's selection. Display puts the outputs into the panel's window (the
// simulation window's own list, the simulation display window's widget), or
// without a widget into the document's structure display window.
void InstallSimulationOutputPanelHandler();

// Connects the panel's buttons to the handler for the document.
void ConnectSimulationOutputPanel(SimulationOutputPanel& panel, std::function<TQuorixDataObject*()> document,
                                  TSimulationDisplayWidget* widget);
