// The application's analysis and microscope commands that belong to no
// document window: the experimental image of the comparisons and
// refinements, the stored-microscope browser and the default microscope's
// dialog, and the surface view of an image.

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/MicroscopeRefinementRun.h"
#include "analysis/refinement/ComparisonCommands.h"
#include "analysis/refinement/ExperimentalImage.h"
#include "analysis/refinement/RefinementRun.h"
#include "gui/PromptDialogs.h"
#include "gui/QuorinGlobals.h"
#include "image/ui/dialogs/ImageFileDialogs.h"

#include "app/SurfaceView.h"
#include "app/TMicroscopeBrowser.h"
#include "gui/TWindow.h"
#include "app/ViewAsCommands.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "app/TQuorinApplication.h"
#include "app/UserMicroscopes.h"

void TQuorinApplication::doCommandShowMicroscopes() {
  // Every use makes a browser of its own; each goes when it is closed.
  auto* browser = new TMicroscopeBrowser(nullptr);
  browser->setAttribute(Qt::WA_DeleteOnClose);
  browser->show();
  browser->raise();
  browser->activateWindow();
}

void TQuorinApplication::doCommandShowDefaultMicroscope() {
  TDefaultMicroscopeSettingsDialog dialog(nullptr);
  dialog.exec();
  writeDefaultMicroscope();
}

void TQuorinApplication::doFocalSerierReconstruction() {
  QWidget* active = QApplication::activeWindow();
  TWindow* window = active ? qobject_cast<TWindow*>(active) : gFrontWindow;
  if (!window || window->GetWindowType() != FourCharCode("iwnd")) return;
  auto* host = dynamic_cast<TImageHost*>(window);
  const TImage* image = host ? host->HostedImage() : nullptr;
  if (!image) return;
  ShowImageSurface(*image);
}

namespace {

// The image a new surface plot is made of: that of the front window when it
// is an image, graph, table or surface window.
TImage* surfacePlotSource() {
  TWindow* front = gFrontWindow;
  if (!front) return nullptr;
  const unsigned int kind = front->GetWindowType();
  if (kind != FourCharCode("iwnd") && kind != FourCharCode("igrf") && kind != FourCharCode("iTbl") &&
      kind != FourCharCode("srfc"))
    return nullptr;
  auto* host = dynamic_cast<TImageHost*>(front);
  return host ? host->HostedImage() : nullptr;
}

} // namespace

bool SurfacePlotPossible() { return HasImageWindowMaker(kDisplaySurface) && surfacePlotSource(); }

void TQuorinApplication::doCommandCreateSurfacePlot() {
  TImage* image = surfacePlotSource();
  if (!image || !HasImageWindowMaker(kDisplaySurface)) return;
  auto* copy = new TImage(image, nullptr);
  copy->SetName(QStringLiteral("Surface Plot of ") + image->GetName());
  copy->mPaletteType = image->mPaletteType;
  copy->mWindowTag = -1;
  copy->SetDisplayType(kDisplaySurface);
  copy->Display(nullptr, nullptr);
}

// ---- the experimental image ----

namespace {

// The actions that need an experimental image: the comparisons with the
// simulation and the two refinements.
constexpr const char* kExperimentActions[] = {"actionCompare_Image_Simulation", "actionCompare_XW_Amplitude_Simulation",
                                              "actionCompare_XW_Phase_Simulation", "actionRefine_Parameters",
                                              "actionRefine_Structure"};

void ExperimentalImageGone() {
  // Called from the image's destructor: the actions follow once it is over.
  if (gTheApp != nullptr)
    QMetaObject::invokeMethod(
        qApp, [] { if (auto* app = dynamic_cast<TQuorinApplication*>(gTheApp)) app->updateExperimentActions(); },
        Qt::QueuedConnection);
}

}  // namespace

void TQuorinApplication::updateExperimentActions() {
  // A run shares the experimental image and the comparison settings with
  // these commands: none of them starts while one goes on.
  const bool loaded = HasExperimentalImage() && !StructureRefinementRunning() && !ParameterRefinementRunning();
  for (const char* name : kExperimentActions) {
    QAction* action = FindAction(name);
    if (action == nullptr) continue;
    const QByteArray id(name);
    const bool needsReal = id == "actionRefine_Parameters";
    const bool comparison = id.startsWith("actionCompare_");
    const bool structure = id == "actionRefine_Structure";
    action->setEnabled(loaded && !(needsReal && gExperimentalImage->IsComplex()) &&
                       (!comparison || SimulationComparisonAvailable()) &&
                       (!structure || StructureRefinementWindowsInstalled()) &&
                       (!needsReal || ParameterRefinementWindowsInstalled()));
  }
  if (QAction* two = FindAction("actionCompare_2Images")) two->setEnabled(TwoImageComparisonAvailable());
}

void TQuorinApplication::doCommandCompareImageWithSimulation() { CompareWithSimulation(); }
void TQuorinApplication::doCommandCompareAmplitudeWithSimulation() {
  CompareExitWaveWithSimulation(ExitWaveMode::Amplitude);
}
void TQuorinApplication::doCommandComparePhaseWithSimulation() { CompareExitWaveWithSimulation(ExitWaveMode::Phase); }
void TQuorinApplication::doCommandCompareExitWaveWithSimulation() {
  CompareExitWaveWithSimulation(ExitWaveMode::ComplexExitWave);
}
void TQuorinApplication::doCommandCompareTwoImages() { CompareTwoImages(); }

void TQuorinApplication::installExperimentalImageCommands() {
  SetExperimentalImageImporter([] { return ImportImage(); });
  // The dialogs and tables of the comparisons are installed by their
  // windows; the question about the experimental image's size is the
  // application's.
  ComparisonCommandHooks comparison = SetComparisonCommandHooks({});
  comparison.question = [](const QString& question) { return OkCancelDialog(question.toUtf8().constData()); };
  SetComparisonCommandHooks(comparison);
  gExperimentalImageCleared = ExperimentalImageGone;
  // Before the menu's handlers run, the actions take the state the
  // experimental image gives them.
  if (QMenu* menu = FindMenu("menuQuantitative"))
    connect(menu, &QMenu::aboutToShow, this, &TQuorinApplication::updateExperimentActions);
}

void TQuorinApplication::doCommandLoadExperimentalImage() {
  LoadExperimentalImage();
  updateExperimentActions();
}

void TQuorinApplication::doCommandLoadSigmaImage() { LoadStandardDeviationImage(); }

const TImage* TQuorinApplication::FrontImageForExperiment() {
  // The image window behind another window in front (a graph, a structure)
  // is not taken: only the image of the front window is.
  QWidget* front = gFrontWindow;
  QWidget* image = gCurrentFrontImageWindow;
  auto* host = !front || front == image ? dynamic_cast<TImageHost*>(image) : nullptr;

  const TImage* source = host != nullptr ? host->HostedImage() : nullptr;
  return source != nullptr && source->GetArray() != nullptr ? source : nullptr;
}

void TQuorinApplication::doCommandFrontImageIsExperimentalImage() {
  const TImage* source = FrontImageForExperiment();
  // The experiment's own window in front: it is the experiment already (and
  // clearing it first would free the image to be copied).
  if (source != nullptr && source == gExperimentalImage) return;
  ClearExperimentalImage();
  if (source != nullptr) {
    const QString name = QStringLiteral("Experiment-") + source->GetName();
    AdoptExperimentalImage(new TImage(*source), name);
    gExperimentalImageName = name;
  }
  updateExperimentActions();
}
