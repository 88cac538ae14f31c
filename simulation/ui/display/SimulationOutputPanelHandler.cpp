// The output panels of the simulation windows work the output control
// window on their own document (see InstallSimulationOutputPanelHandler).
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include "gui/QuorinGlobals.h"
#include "core/numeric/Messages.h"
#include "simulation/ui/display/ControlWindowDisplayArea.h"
#include "simulation/ui/display/SimulationOutputPanel.h"
#include "simulation/ui/display/TControlWindow.h"
#include "simulation/ui/display/TSimulationWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/output/TSimulationDisplayWidget.h"

namespace {

// The panel's complex display modes (Amplitude, Modulus Square, Phase, Real
// Part, Imaginary Part) as the control window's complex representations
// (0 complex, 1 intensity, 2 amplitude, 3 phase); -1: none matches.
int ComplexTypeOfMode(int mode) {
  switch (mode) {
  case 0: return 2;
  case 1: return 1;
  case 2: return 3;
  default: return -1;
  }
}

int ModeOfComplexType(int type) {
  switch (type) {
  case 2: return 0;
  case 1: return 1;
  case 3: return 2;
  default: return -1;
  }
}

void PressSource(TControlWindow& control, int role, bool alternate) {
  using enum TControlWindow::Role;
  switch (role) {
  case kPotential: control.selectPotential(alternate); break;
  case kExitWave: control.selectExitWave(alternate); break;
  case kDiffractionPattern: control.selectDiffractionPattern(alternate); break;
  default: control.selectImage(alternate); break;
  }
}

void HandleOutputPanel(int role, bool alternate, SimulationOutputPanel& panel, TQuorixDataObject* document,
                       TSimulationDisplayWidget* widget) {
  using enum TControlWindow::Role;
  auto* control = qobject_cast<TControlWindow*>(gControlWindow);
  if (!control || role < TControlWindow::kPotential || role > TControlWindow::kCancel) return;
  if (!document || !document->mSimulation) {
    if (panel.buttons[role]->isCheckable()) panel.buttons[role]->setChecked(false);
    PutMessage("There is no Simulation Object Selected");
    return;
  }
  gCurrentSimulation = document->mSimulation;
  if (panel.numX) control->numX->setText(panel.numX->text());
  if (panel.numY) control->numY->setText(panel.numY->text());
  QPushButton* button = control->mButtons[role];

  if (role <= kImage) {
    // The panel's button has toggled already: the control window's takes its state.
    button->setChecked(panel.buttons[role]->isChecked());
    if (role == kExitWave && alternate && panel.complexDisplay) {
      const int type = ComplexTypeOfMode(panel.complexDisplay->currentIndex());
      if (type >= 0) control->mComplexType = int16_t(type);
    }
    PressSource(*control, role, alternate);
    if (role == kExitWave && alternate && panel.complexDisplay) {
      const int mode = ModeOfComplexType(control->mComplexType);
      if (mode >= 0) panel.complexDisplay->setCurrentIndex(mode);
    }
  } else if (role == kFourier) {
    button->setChecked(panel.buttons[role]->isChecked());
    control->selectFourierTransform(button->isChecked());
  } else if (role == kDisplay) {
    button->setChecked(true);
    // The simulation window keeps its objects itself, the simulation
    // display window in its widget.
    if (auto* owner = widget ? qobject_cast<TSimulationWindow*>(widget->window()) : nullptr) {
      SimulationWindowArea area(*owner, document);
      control->selectDisplayIn(&area);
    } else if (widget) {
      SimulationWidgetArea area(*widget, document);
      control->selectDisplayIn(&area);
    } else {
      control->selectDisplayIn(nullptr);
    }
  } else if (role == kFile) {
    button->setChecked(true);
    control->selectFile(true);
  } else {
    button->setChecked(true);
    control->selectCancel(true);
  }
  for (int r = kPotential; r <= kCancel; ++r)
    if (panel.buttons[r] && panel.buttons[r]->isCheckable()) panel.buttons[r]->setChecked(control->mButtons[r]->isChecked());
}

}  // namespace

void InstallSimulationOutputPanelHandler() { SetSimulationOutputPanelHandler(&HandleOutputPanel); }
