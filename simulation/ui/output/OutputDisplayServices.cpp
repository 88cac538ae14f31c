#include "simulation/ui/output/OutputDisplayServices.h"

#include "core/drawing/TObject.h"

namespace {

OutputDisplayServices& services() {
  static OutputDisplayServices installed;
  return installed;
}

} // namespace

OutputDisplayServices SetOutputDisplayServices(OutputDisplayServices replacement) {
  OutputDisplayServices previous = std::move(services());
  services() = std::move(replacement);
  return previous;
}

const OutputDisplayServices& GetOutputDisplayServices() { return services(); }

void AddOutputDisplayObject(TObject* object) {
  if (!object) return;
  if (services().addDisplayObject)
    services().addDisplayObject(object);
  else
    delete object;  // nobody else would free it
}

bool OutputEraseMode() { return services().getEraseMode && services().getEraseMode(); }

void SetOutputEraseMode(bool on) {
  if (services().setEraseMode) services().setEraseMode(on);
}

void EraseOutputDisplay() {
  if (services().erase) services().erase();
}

QRect OutputDisplayArea() { return services().clientArea ? services().clientArea() : QRect(); }

bool OutputAtomOverlay(const TSimulation& simulation) {
  return services().atomOverlay && services().atomOverlay(simulation);
}

void UpdateOutputDisplay() {
  if (services().updateWindow) services().updateWindow();
}

QWidget* OutputDisplayWindow() { return services().window ? services().window() : nullptr; }
