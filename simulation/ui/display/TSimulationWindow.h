#pragma once
// The simulation windows of one structure document, beside its structure
// display window: TSimulationWindow has a menu bar of its own with the
// simulation's commands, TSimulationDisplayWindow works with the
// application's shared menus. Both show the document's specimen (a copy,
// which the window owns) in a simulation display widget and dock the
// simulation output panel at the left. They refer to the document without
// owning it and close with its structure display window, which opens them
// (File > Open Structure File... with Alt: a simulation window, with Shift:
// a simulation display window).
//
// Commands: the window's own Close, Select All and the object order act on
// the window; every other command code goes to the document's structure
// display window (its listeners: crystal, specimen, microscope, simulation,
// then its own table), then to the application; their menu state is asked
// the same way. Interface thread only.

#include "gui/TWindow.h"
#include "core/messaging/Commander.h"
#include "simulation/ui/display/SimulationOutputPanel.h"

class QMenu;
class TQuorixDataObject;
class TSimulationDisplayWidget;

// What both simulation windows share: the document they refer to, the
// simulation display widget, the output panel and the command routing.
class TSimulationWindowBase : public TWindow, public TCommander {
public:
  ~TSimulationWindowBase() override;

  TQuorixDataObject* document() const { return mDocument; }
  TSimulationDisplayWidget* displayWidget() const { return mWidget; }
  SimulationOutputPanel& outputPanel() { return mPanel; }

  bool handleCommand(int code) override;
  using TWindow::GetCommandStatus;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;

protected:
  explicit TSimulationWindowBase(TCommander* commander);
  // Docks the output panel (the display window's wider form when asked) and
  // connects it to the window's document and widget.
  void dockOutputPanel(const QString& title, int width, int top, bool displayWindowForm);

  TQuorixDataObject* mDocument = nullptr;  // not owned
  TSimulationDisplayWidget* mWidget = nullptr;
  SimulationOutputPanel mPanel;
};

class TSimulationWindow : public TSimulationWindowBase {
  Q_OBJECT

public:
  explicit TSimulationWindow(TCommander* commander = nullptr);

  // Attaches the window to the document: the commander of its crystal,
  // specimen, microscope and simulation, a copy of its specimen in the
  // display list, the simulation's name as title.
  void setSimulationObject(TQuorixDataObject* document);

private:
  void buildMenus();
  // Sets every action of the menu from the command state.
  void updateMenu(QMenu* menu);
};

class TSimulationDisplayWindow : public TSimulationWindowBase {
  Q_OBJECT

public:
  explicit TSimulationDisplayWindow(TCommander* commander = nullptr);

  // Attaches the window to the document: a copy of its specimen in the
  // display widget, which gets the document and becomes the commander of
  // its crystal, specimen, microscope and simulation; the simulation's name
  // as title.
  void setSimulationObject(TQuorixDataObject* document);
};

// Opens the simulation windows the modifiers ask for (Alt: a simulation
// window, Shift: a simulation display window) on the document shown in the
// structure display window; they close with it.
class TDisplayWindow;
void OpenSimulationWindowsFor(TDisplayWindow& window, Qt::KeyboardModifiers modifiers);
// The modifiers held when a structure document opens (the keyboard's at
// that moment; tests give their own). Returns the source set before.
using OpeningModifierSource = Qt::KeyboardModifiers (*)();
OpeningModifierSource SetOpeningModifierSource(OpeningModifierSource source);
Qt::KeyboardModifiers OpeningModifiers();
