#include "simulation/ui/display/StructureDisplay.h"
#include "simulation/ui/cbed/TCBEDParameterDialog.h"

#include <QDialog>
#include <QFileInfo>
#include <cstring>
#include <new>

#include "analysis/refinement/RefinementResults.h"
#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"
#include "core/drawing/ObjectLists.h"
#include "core/Platform.h"
#include "core/numeric/Messages.h"
#include "crystal/TCrystal.h"
#include "image/ImageWindowHooks.h"
#include "crystal/ui/database/TCrystallographicDatabaseSearchWindow.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TSymTransformWindow.h"
#include "crystal/ui/TViewCrystalDataDialog.h"
#include "simulation/ui/display/DisplayWindowOpeners.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/display/TSimulationWindow.h"
#include "simulation/document/OpenStructureDocument.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/PatternCommands.h"
#include "simulation/multislice/SimulationCommands.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/CalculationOptionDialogsInstall.h"
#include "simulation/ui/output/OutputDisplayServices.h"
#include "simulation/ui/output/TSImage.h"
#include "simulation/ui/dialogs/TEditLayeredSpecimenDialog.h"
#include "simulation/ui/dialogs/TEditMicroscopeDialog.h"
#include "simulation/ui/dialogs/TEditSpecimenDialog.h"
#include "simulation/ui/windows/TSTEMInputDialog.h"

namespace {

OpenerAnswer FromDialogAnswer(DialogAnswer answer) { return {answer.accepted, answer.changed}; }

void InstallCrystalEditorOpeners() {
  SetDisplayWindowOpener(FourCharCode("eCry"), [](TDisplayWindow& window, TQuorixDataObject& document,
                                                  const QString&) {
    // The editor titles itself and takes its edited copy into the crystal.
    const bool changed = EditCrystalStructure(document.mCrystal, window.windowTitle(), &window);
    return OpenerAnswer{changed, changed};
  });
  SetDisplayWindowOpener(FourCharCode("bsis"), [](TDisplayWindow& window, TQuorixDataObject& document,
                                                  const QString& title) {
    StructureDocumentDialogs* dialogs = GetStructureDocumentDialogs();
    return dialogs ? FromDialogAnswer(dialogs->BasisAtoms(document.mCrystal, title, &window)) : OpenerAnswer{};
  });
  SetDisplayWindowOpener(FourCharCode("smop"), [](TDisplayWindow& window, TQuorixDataObject& document,
                                                  const QString& title) {
    StructureDocumentDialogs* dialogs = GetStructureDocumentDialogs();
    return dialogs ? FromDialogAnswer(dialogs->SymmetryOperators(document.mCrystal, title, &window)) : OpenerAnswer{};
  });
  SetDisplayWindowOpener(FourCharCode("crds"), [](TDisplayWindow& window, TQuorixDataObject& document,
                                                  const QString& title) {
    if (StructureDocumentDialogs* dialogs = GetStructureDocumentDialogs())
      dialogs->AtomsInUnitCell(document.mCrystal, title, &window);
    return OpenerAnswer{};
  });
  SetDisplayWindowOpener(FourCharCode("sytc"), [](TDisplayWindow&, TQuorixDataObject& document, const QString&) {
    // The calculator works on copies and stays open beside the window.
    if (document.mCrystal) (new TSymTransformWindow(document.mCrystal, nullptr))->show();
    return OpenerAnswer{};
  });
}

// Specimen Settings... and Microscope Settings...: the window rebuilds the
// specimen after a changed specimen, and lowers the state for a changed
// lens, even when the microscope dialog was cancelled (a phase plate edited
// from it stays).
void InstallParameterDialogOpeners() {
  SetDisplayWindowOpener(FourCharCode("eSpc"), [](TDisplayWindow& window, TQuorixDataObject& document,
                                                  const QString& title) {
    if (document.mLayered) {
      TEditLayeredSpecimenDialog dialog(&document, &window);
      dialog.setWindowTitle(title);
      const bool accepted = dialog.exec() == QDialog::Accepted;
      return OpenerAnswer{accepted, accepted && dialog.mChanged};
    }
    TEditSpecimenDialog dialog(&document, &window);
    dialog.setWindowTitle(title);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return OpenerAnswer{accepted, accepted && dialog.mSpecimenChanged};
  });
  SetDisplayWindowOpener(FourCharCode("eMic"), [](TDisplayWindow& window, TQuorixDataObject& document,
                                                  const QString&) {
    TEditMicroscopeDialog dialog(&document, &window);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return OpenerAnswer{accepted, dialog.mChanged};
  });
}

// The window that shows a simulation's results: that of its own document,
// whichever display window is in front; the front one only for a
// simulation without a document window.
TDisplayWindow* ResultWindowOf(TSimulation& simulation) {
  if (simulation.fDataObject && simulation.fDataObject->mDisplayWindow)
    return simulation.fDataObject->mDisplayWindow;
  return FrontDisplayWindow();
}

void ShowResults(TSimulation& simulation, SimulationResultView view) {
  TDisplayWindow* window = ResultWindowOf(simulation);
  if (!window) return;
  switch (view) {
  case SimulationResultView::Potentials: window->DisplayPotentials(); break;
  case SimulationResultView::ExitWaves: window->DisplayExitWaves(); break;
  case SimulationResultView::Images: window->DisplayImages(); break;
  case SimulationResultView::ImagePlaneWaves: window->DisplayImagePlaneWavefunctions(); break;
  }
}

// The window services the output control window and the patterns it shows
// use, on the front display window (the overlay on the window of the
// simulation's own document).
void InstallOutputDisplayServices() {
  OutputDisplayServices services;
  services.addDisplayObject = &AddDisplayObject;
  services.getEraseMode = &GetEraseMode;
  services.setEraseMode = &SetEraseMode;
  services.erase = [] {
    if (TDisplayWindow* window = FrontDisplayWindow()) window->Erase();
  };
  services.clientArea = [] {
    TDisplayWindow* window = FrontDisplayWindow();
    return window ? window->ClientArea() : QRect();
  };
  services.atomOverlay = [](const TSimulation& simulation) {
    TDisplayWindow* own = simulation.fDataObject ? simulation.fDataObject->mDisplayWindow : nullptr;
    return own ? own->atomOverlay() : atomOverlay();
  };
  services.updateWindow = [] {
    if (TDisplayWindow* window = FrontDisplayWindow()) window->UpdateWindow();
  };
  services.window = []() -> QWidget* { return FrontDisplayWindow(); };
  SetOutputDisplayServices(std::move(services));
}

void InstallSimulationCommandHooks() {
  SimulationCommandHooks hooks;
  hooks.warn = [](const QString& text) {
    Beep();
    PutMessage(text);
  };
  hooks.saveDocument = [](TSimulation& simulation) { simulation.SaveSimulationFile(); };
  hooks.show = &ShowResults;
  SetSimulationCommandHooks(std::move(hooks));
}

// The frozen-phonon, incoherent and weak-phase-object results go to the
// window of their own document; without one they open as imported images.
// The outputs other libraries installed (the STEM output window of
// ring-resolved runs) stay.
void InstallSimulationOutputHooks() {
  SimulationOutputHooks outputs = SetSimulationOutputHooks({});
  outputs.showImage = [](TSimulation& simulation, TImage* image) {
    // A one-row result (a STEM line scan) is a profile: it opens as a line
    // plot in a graph window of its own, as TImage::Display shows one row.
    const bool profile = image->mHeight == 1 && HasImageWindowMaker(image->mDisplayType) &&
                         (image->mDisplayType == kDisplayLinePlot || image->mDisplayType == kDisplayComplexLinePlot);
    if (profile) {
      image->Display(nullptr, nullptr);
      if (!image->GetWindow()) delete image;
      return;
    }
    if (TDisplayWindow* window = ResultWindowOf(simulation))
      window->ShowCalculatedImage(image);
    else
      ShowImportedImage(image);
  };
  outputs.showVolume = [](TSimulation& simulation, TImage3D* volume) {
    if (TDisplayWindow* window = ResultWindowOf(simulation)) return window->ShowCalculatedVolume(volume);
    auto* stack = new TImageStack(volume);
    stack->SetName(volume->name);
    delete volume;
    if (TImage* first = stack->GetImage(0))
      ShowImportedImage(first);
    else
      delete stack;
  };
  // The 4-D STEM data set: its current section in an image window of its
  // own, which saves the whole volume from its File menu.
  outputs.showVolumeInOwnWindow = [](TSimulation&, TImage3D* volume) {
    volume->Display(nullptr, nullptr);
    if (!volume->currentImage || !volume->currentImage->GetWindow()) delete volume;
  };
  outputs.showStack = [](TSimulation& simulation, TImageStack* stack) {
    if (stack->NumberOfImages() == 0) {
      delete stack;
      return;
    }
    auto* volume = new TImage3D(stack);
    volume->SetName(stack->mName);
    delete stack;
    ShowSimulationVolume(simulation, volume);
  };
  outputs.beginMontage = [](TSimulation& simulation) {
    if (TDisplayWindow* window = ResultWindowOf(simulation)) window->BeginMontage();
  };
  outputs.placeMontageImage = [](TSimulation& simulation, TImage* image) {
    if (TDisplayWindow* window = ResultWindowOf(simulation)) return window->PlaceMontageImage(image);
    ShowImportedImage(image);
    return true;
  };
  outputs.endMontage = [](TSimulation& simulation) {
    if (TDisplayWindow* window = ResultWindowOf(simulation)) window->EndMontage();
  };
  SetSimulationOutputHooks(std::move(outputs));
}

}  // namespace

TDisplayWindow* ShowDocumentInNewDisplayWindow(TQuorixDataObject* document) {
  auto* window = new TDisplayWindow(static_cast<TCommander*>(nullptr));
  try {
    window->SetDataObject(document);
  } catch (const std::bad_alloc&) {
    // The window's copy and view of a large structure can need more memory
    // than is left once the document is read: the window goes, and the
    // document with it, and the program goes on.
    const QString name = document && !document->mFilePath.isEmpty() ? QFileInfo(document->mFilePath).fileName()
                                                                      : (document ? document->mName : QString());
    delete window;
    ReturnFreePagesToSystem();
    PutMessage(QString("Error reading %1: there is not enough memory to open it").arg(name));
    return nullptr;
  }
  window->show();
  return window;
}

namespace {

// A structure the database search window downloaded, in a new structure
// window made the current one. A document that cannot be built opens none.
template <class Make> void OpenDatabaseStructure(Make make) {
  TQuorixDataObject* document = nullptr;
  try {
    document = make();
  } catch (const char* text) {
    if (std::strncmp(text, "Canceled", 8) != 0) PutMessage("Error Reading the input file");
    return;
  } catch (...) {
    PutMessage("Error Reading the input file");
    return;
  }
  if (!document) return;
  TDisplayWindow* window = ShowDocumentInNewDisplayWindow(document);
  if (!window) return;
  window->UpdateWindow();
  gDisplayWindow = window;
}

}  // namespace

void InstallStructureDisplay() {
  // With Alt held a simulation window opens on the document too, with
  // Shift a simulation display window.
  SetStructureDocumentDisplay([](TQuorixDataObject* document) {
    TDisplayWindow* window = ShowDocumentInNewDisplayWindow(document);
    if (window) OpenSimulationWindowsFor(*window, OpeningModifiers());
  });
  SetStructureDisplayObjectAdder(&AddDisplayObject);
  SetDatabaseStructureOpeners(
      {[](const QString& path) { OpenDatabaseStructure([&] { return new TQuorixDataObject(path); }); },
       [](TCrystal* crystal) { OpenDatabaseStructure([&] { return new TQuorixDataObject(crystal); }); }});
  // A refinement's final structure opens in a window of its own, in front.
  SetRefinedStructureDisplay([](TQuorixDataObject* document) {
    TDisplayWindow* window = ShowDocumentInNewDisplayWindow(document);
    if (!window) return;
    gDisplayWindow = window;
    window->UpdateWindow();
  });
  SetLayeredPotentialsShower([](TQuorixDataObject* document) {
    if (document->mDisplayWindow) document->mDisplayWindow->ShowDefinedPotentialsAgain();
  });
  InstallOutputDisplayServices();
  SpecimenHooks hooks = GetSpecimenHooks();
  hooks.addDisplayObject = &AddDisplayObject;
  hooks.markFrontDocumentChanged = [] {
    if (TDisplayWindow* window = FrontDisplayWindow())
      if (TQuorixDataObject* document = window->GetDataObject()) document->mNeedsUpdate = true;
  };
  SetSpecimenHooks(hooks);
  InstallCrystalEditorOpeners();
  InstallParameterDialogOpeners();
  InstallTableOpeners();
  // Slice Method...: the document runs the dialog and, after a change of
  // method, rebuilds the specimen and shows the new one itself.
  SetDisplayWindowOpener(FourCharCode("slmt"), [](TDisplayWindow&, TQuorixDataObject& document, const QString&) {
    document.SetSliceMethod();
    return OpenerAnswer{};
  });
  // Calculate > Ring, Kinematical SAD and Kinematical CBED Pattern run the
  // crystal library's options dialogs.
  SetPatternCommandHooks(PatternCommandHooks{&RunPatternOptionsDialog});
  InstallSimulationCommandHooks();
  InstallSimulationOutputHooks();
  // Calculate > Frozen Phonon, Incoherent and WPO Images ask for their
  // options over the front display window.
  InstallCalculationOptionDialogs([]() -> QWidget* { return FrontDisplayWindow(); });
  // Calculate > STEM Image(s)...: the STEM set-up over the front display window.
  InstallSTEMInputDialog([]() -> QWidget* { return FrontDisplayWindow(); });
  // Calculate > CBED Pattern...: its parameter dialog and calculation.
  InstallCBEDParameterDialog([]() -> QWidget* { return FrontDisplayWindow(); });
  // Main Simulation Parameters...: the document runs its dialog and
  // rebuilds what the accepted changes need; the window updates after it.
  SetDisplayWindowOpener(FourCharCode("parm"), [](TDisplayWindow&, TQuorixDataObject& document, const QString&) {
    const bool accepted =
        document.mLayered ? document.DisplayLayeredSimulationParameters() : document.DisplaySimulationParameters();
    return OpenerAnswer{accepted, accepted && document.mNeedsUpdate};
  });
  // Modify Specimen Bounds...: the specimen runs its bounds dialog (one of
  // the simulation's set-up dialogs); after a change the window rebuilds the
  // mono layer and shows it.
  SetDisplayWindowOpener(FourCharCode("MsBn"), [](TDisplayWindow&, TQuorixDataObject& document, const QString&) {
    const bool changed = document.mSpecimen && document.mSpecimen->TrimSpecimenBoundingVolume();
    return OpenerAnswer{changed, changed};
  });
  // Options > Live Microscope Control: the selected simulated image opens
  // (or re-targets) the live control window.
  SetDisplayWindowOpener(FourCharCode("Live"), [](TDisplayWindow& window, TQuorixDataObject&, const QString&) {
    TDisplayObjectList* list = window.GetDisplayList();
    if (auto* image = dynamic_cast<TSImage*>(list ? list->GetSelectedObject() : nullptr))
      image->ActivateLiveControlWindow();
    return OpenerAnswer{};
  });
}
