#include "simulation/ui/display/ControlWindowDisplayArea.h"

#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/display/TSimulationWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/ui/output/TSimulationDisplayWidget.h"

// ---- the structure display window ----

int DisplayWindowArea::width() const { return mWindow.width(); }
int DisplayWindowArea::height() const { return mWindow.height(); }
bool DisplayWindowArea::atomOverlay() const { return mWindow.atomOverlay(); }
bool DisplayWindowArea::automaticErase() const { return mWindow.automaticErase(); }
void DisplayWindowArea::setAutomaticErase(bool on) { mWindow.setAutomaticErase(on); }
void DisplayWindowArea::AddDisplayObjectHere(TObject* object) { mWindow.AddDisplayObjectHere(object); }
void DisplayWindowArea::AddListener(TListener* listener) { mWindow.AddListener(listener); }
void DisplayWindowArea::UpdateWindow() { mWindow.UpdateWindow(); }
void DisplayWindowArea::setShownResultBit(uint16_t bit) { mWindow.setShownResultBit(bit); }

// ---- a simulation display widget ----

SimulationWidgetArea::SimulationWidgetArea(TSimulationDisplayWidget& widget, TQuorixDataObject* document)
    : mWidget(widget) {
  if (document && document->mDisplayWindow) {
    mDisplayWindow = document->mDisplayWindow;
    mOverlay = mDisplayWindow->atomOverlay();
    mErase = mDisplayWindow->automaticErase();
  }
}

void SimulationWidgetArea::recordShownResult(TObject* object, TDisplayObjectList* list) {
  if (mDisplayWindow) mDisplayWindow->recordShownResult(object, mResultBit, list, &mWidget);
}

int SimulationWidgetArea::width() const { return mWidget.width(); }
int SimulationWidgetArea::height() const { return mWidget.height(); }

void SimulationWidgetArea::AddDisplayObjectHere(TObject* object) {
  if (!object) return;
  if (mErase && mWidget.GetDisplayList()) {
    mWidget.SelectAllObjects();
    mWidget.DeleteSelectedObjects();
  }
  mWidget.AddObject(object);
  recordShownResult(object, mWidget.GetDisplayList());
  mWidget.update();
}

void SimulationWidgetArea::AddListener(TListener* listener) { mWidget.AddListener(listener); }

void SimulationWidgetArea::UpdateWindow() { mWidget.update(); }

// ---- a simulation window ----

SimulationWindowArea::SimulationWindowArea(TSimulationWindow& window, TQuorixDataObject* document)
    : SimulationWidgetArea(*window.displayWidget(), document), mWindow(window) {}

void SimulationWindowArea::AddDisplayObjectHere(TObject* object) {
  if (!object) return;
  if (mErase) mWindow.RemoveAllObjects();
  mWindow.AddObject(object);
  object->SetDrawingArea(&mWidget);
  recordShownResult(object, mWindow.GetDisplayList());
  mWidget.SetShownList(mWindow.GetDisplayList());
  mWidget.update();
}

void SimulationWindowArea::AddListener(TListener* listener) { mWindow.AddListener(listener); }
