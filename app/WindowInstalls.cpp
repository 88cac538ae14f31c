#include "app/WindowInstalls.h"

#include "gui/NewImageDialog.h"
#include "analysis/ui/TAberrationCorrectionWindow.h"
#include "analysis/ui/ComparisonWindows.h"
#include "analysis/ui/TParameterRefinementProgressWindow.h"
#include "analysis/ui/TStructureRefinementProgressWindow.h"
#include "analysis/ui/TAlignedImagesWindow.h"
#include "analysis/ui/TAnalyzeAberrationWindow.h"
#include "analysis/ui/TPropagatePeaksWindow.h"
#include "analysis/ui/TRunReconstructionDialogs.h"
#include "analysis/ui/TBackPropagateTomographyWindow.h"
#include "analysis/ui/ScriptWaveAnalysisHosts.h"
#include "analysis/ui/TResidualImageDisplay.h"
#include "analysis/ui/TRunSTEMdriftCorrectionDialog.h"
#include "analysis/ui/crystallography/CrystallographicWindows.h"
#include "app/StructureDocumentFileDialogs.h"
#include "crystal/ui/database/TCrystallographicDatabaseSearchWindow.h"
#include "crystal/ui/CrystalWidgets.h"
#include "display/ui/GraphWindows.h"
#include "display/view3d/ui/TBigBangWindow.h"
#include "display/view3d/ui/TSurfaceWindow.h"
#include "display/view3d/ui/TImage3DSurfaceDisplayWindow.h"
#include "image/ui/calculator/CalculatorNewImage.h"
#include "image/ui/calculator/TImageCalculator.h"
#include "image/ui/window/ImageWindows.h"
#include "simulation/ui/display/SimulationOutputPanel.h"
#include "simulation/ui/display/StructureDisplay.h"
#include "simulation/ui/display/TControlWindow.h"
#include "simulation/multislice/SpecimenSimulationHooks.h"
#include "simulation/ui/scripting/ScriptSimulations.h"
#include "script/objects/refinement/StructureRefinementObject.h"
#include "simulation/ui/windows/SimulationWindows.h"
#include "simulation/ui/specimen/RefinementCrystalView.h"

void InstallWindowLibraries() {
  // Images open in image windows (TImage::Display and the file readers).
  InstallImageWindows();
  // Reconstruction > Align Image Series shows its result in the aligned-images window.
  InstallAlignedImagesWindow();
  // Reconstruction > Analyze Aberrations... opens the aberration analysis window.
  InstallAberrationAnalysisWindow();
  // 'ApPk' of an image window opens the peak propagation window.
  InstallPeakPropagationWindow();
  // Reconstruction > Aberration Correction... of an image window.
  InstallAberrationCorrection();
  InstallSTEMDriftCorrection();
  // Reconstruction > Gerchberg-Saxton..., Low Resolution TIE Method... and
  // Schiske Filter Restoration... open their set-up dialogs.
  InstallFocalSeriesReconstructions();
  // An image window's 'BprT' opens the back-propagation tomography window.
  InstallBackPropagateTomographyWindow();
  // Scripts reach the flux-maxima model, the amplitudes at peaks and the
  // column propagation window.
  InstallScriptWaveAnalysis();
  // The image comparisons show their residual images in the difference image map.
  InstallResidualImageDisplay();
  // Processing > Crystallographic Image Processing opens the Fourier analysis window.
  InstallCrystallographicWindows();
  // Quantitative > Compare...: their dialogs and result tables.
  InstallComparisonWindows();
  // Quantitative > Refine Structure...: the settings dialog and the progress window.
  InstallStructureRefinementWindows();
  // Quantitative > Refine Parameters...: the settings dialog and the progress window.
  InstallParameterRefinementWindows();
  // Images in a graph display mode open graph windows; a line trace opens
  // the graph window of its profile.
  InstallGraphWindows();
  // Images shown as surfaces open surface plot windows.
  InstallSurfaceWindows();
  InstallIsoSurfaceWindows();
  // Back-propagation tomography models open their 3-D windows.
  InstallBigBangWindow();
  // Save As and New of structure documents ask through the file dialogs.
  InstallStructureDocumentFileDialogs();
  // Processing > Image Calculator; its New asks the New Image dialog on the
  // record File > New Image uses.
  InstallImageCalculator();
  // Commands > Draw 2D CTF.
  InstallSimulationWindows();
  // The crystal's dialogs and windows, through the crystal model's factory.
  InstallCrystalWidgets();
  // File > Search Structure Database... opens the database search window.
  InstallDatabaseSearch();
  // Structure documents open in structure display windows; the crystal
  // editors become the openers of their commands there.
  InstallStructureDisplay();
  // The output control window ("Display") stands under the tool palette.
  InstallControlWindow();
  // The output panels of the simulation windows work that window on their
  // own document.
  InstallSimulationOutputPanelHandler();
  // The specimen's exports and slab files take the simulation's microscope,
  // path and thickness, and slab potentials come from the potential driver.
  InstallSpecimenSimulationHooks();
  // Structure refinements mark their atoms in a projected crystal view.
  InstallRefinementCrystalView();
  // Scripts reach the current simulation, those of the structure display
  // windows and those they read from structure files.
  InstallScriptSimulations();
  // Scripts declare structurerefinement values and call their members.
  InstallStructureRefinementObjects();
  SetNewCalculatorImageSource([](QWidget* parent) { return RunNewImageDialog(&gCreateNewImageRec, parent); });
}
