#include "app/EngineHookInstallation.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "gui/QuorinGlobals.h"
#include "analysis/reconstruction/FocalSeriesPlanes.h"
#include "gui/StopCalculationDialog.h"
#include "simulation/multislice/ExitWaves.h"
#include "core/progress/EngineHooks.h"
#include "simulation/stem/TSTEMSimulation.h"
#include "simulation/ui/output/TProgressDialog.h"

void InstallEngineHooks() {
  EngineHooks hooks;
  hooks.handleEvents = HandleInterfaceEvents;
  hooks.idealThreadCount = [] { return int(gIdealThreadCount); };
  hooks.optionKeyDown = [] { return OptionKeyDown(); };
  hooks.shiftKeyDown = [] { return ShiftKeyDown(); };
  SetEngineHooks(std::move(hooks));
  // The tilt series runs STEM images on the STEM engine.
  InstallSTEMTiltSeries();
  InstallSTEMCalculations();
  // Long calculations show their progress in the progress dialog, over the
  // structure display window unless they name a parent; over the open modal
  // dialog (one whose OK counts first), whose modality would keep the Stop
  // button from the user otherwise.
  SetProgressDisplayMaker([](const QString& title, const QString& message, QWidget* parent) -> TProgressIndicator* {
    QWidget* modal = QApplication::activeModalWidget();
    return new TProgressDialog(title, message, parent ? parent : modal ? modal : gDisplayWindow);
  });
  // The focal-series reconstructions show the stop dialog while they run.
  SetStopDialogMaker([](const QString& text) -> QObject* {
    auto* dialog = new TStopCalculationDialog(text.toLatin1().constData(), nullptr);
    dialog->show();
    return dialog;
  });
  // An exit-wave run asked to start from a stored wave lets the user pick
  // the file, starting in the folder of simulation files.
  SetIncidentWaveFileChooser([] {
    QSettings settings;
    const QString path =
        QFileDialog::getOpenFileName(nullptr, "Open Incident Wave", settings.value("simulation/opendirectory").toString(),
                                     "Exit Waves (*.mout);;All Files (*)");
    if (!path.isEmpty()) settings.setValue("simulation/opendirectory", QFileInfo(path).absolutePath());
    return path;
  });
}
