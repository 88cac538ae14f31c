// The command dispatch of the image window: its table of command codes (only
// the codes whose commands are part of the program; each later group of
// image commands adds its rows here and its states to GetCommandStatus),
// the messages it answers, and the short commands: palettes, complex
// display modes and the view-as commands.

#include <QCoreApplication>

#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "gui/TImageControlWindow.h"
#include "gui/TWindowApplication.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImagePalette.h"
#include "gui/ImagePlots.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TSectionImage.h"
#include "image/ui/window/AberrationCorrectionCommand.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/STEMDriftCorrectionCommand.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"

bool TImageWindow::handleCommand(int code) {
  // A calculation of this window under its time bar: nothing else now.
  if (mBusy > 0) return true;
  if (handleMotifCommand(static_cast<unsigned int>(code))) return true;
  if (handleImageProcessingCommand(static_cast<unsigned int>(code))) return true;
  if (handleRawExportCommand(static_cast<unsigned int>(code))) return true;
  if (handleImageTransformCommand(static_cast<unsigned int>(code))) return true;
  if (handlePeakCommand(static_cast<unsigned int>(code))) return true;
  if (handleLatticeCommand(static_cast<unsigned int>(code))) return true;
  if (handleStackCommand(static_cast<unsigned int>(code))) return true;
  if (handleReconstructionCommand(static_cast<unsigned int>(code))) return true;
  switch (static_cast<unsigned int>(code)) {
  case FourCharCode("gray"): doSetGrayScalePalette(); return true;
  case FourCharCode("blbd"): doSetBlackBodyPalette(); return true;
  case FourCharCode("rnbo"): doSetRainbowPalette(); return true;
  case FourCharCode("modu"): displayImageModulus(); return true;
  case FourCharCode("phas"): displayImagePhase(); return true;
  case FourCharCode("mdsq"): displayImageModulusSquare(); return true;
  case FourCharCode("real"): displayImageRealPart(); return true;
  case FourCharCode("imag"): displayImageImaginaryPart(); return true;
  case FourCharCode("rast"): doCommandViewAsRasterImage(); return true;
  case FourCharCode("STMd"):
    if (!STEMDriftCorrectionOpener()) return false;
    doSTEMDriftCorrection();
    return true;
  case FourCharCode("TBLE"): doCommandCreateTable(); return true;
  case FourCharCode("LPLT"):
    if (!mImage || !LinePlotsPossible(*mImage)) return false;
    doCommandCreateLinePlot();
    return true;
  case FourCharCode("ARGN"):
    if (!mImage || !ArgandPlotPossible(*mImage)) return false;
    doCommandCreateArgandPlot();
    return true;
  case FourCharCode("SURF"):
    if (!mImage || !HasImageWindowMaker(kDisplaySurface)) return false;
    createSurfaceFromImage(mImage);
    return true;
  case FourCharCode("Info"): doEditImage(); return true;
  case FourCharCode("SclB"): AddScaleBar(); return true;
  case FourCharCode("aber"):
    if (!AberrationCorrectionPossible(*this)) return false;
    doAberrationCorrection();
    return true;
  case FourCharCode("xprc"): {
    const ImageWindowState s = StateOf(*this);
    if (!s.plain || s.complex || !CrystallographicProcessingAvailable()) return false;
    doCrystallographicProcessing();
    return true;
  }
  case FourCharCode("GPhs"): {
    const ImageWindowState s = StateOf(*this);
    if (!s.plain || s.complex || !GeometricPhaseAnalysisAvailable()) return false;
    doGeometricPhaseAnalysis();
    return true;
  }
  case FourCharCode("QDfP"): {
    const ImageWindowState s = StateOf(*this);
    if (!s.plain || s.complex || !DiffractionQuantificationAvailable()) return false;
    doDiffractionPatternQuantification();
    return true;
  }
  case FourCharCode("fndf"):
    if (!FindFocusPossible(*this)) return false;
    doFindFocus();
    return true;
  default: return TWindow::handleCommand(code);
  }
}

bool TImageWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  const ImageWindowState s = StateOf(*this);
  bool on = false, tick = false;
  if (mBusy > 0) {
    if (enabled) *enabled = false;
    if (marked) *marked = false;
    return true;
  }
  if (motifCommandStatus(static_cast<unsigned int>(id), on) || imageProcessingCommandStatus(static_cast<unsigned int>(id), on) ||
      rawExportCommandStatus(static_cast<unsigned int>(id), on) ||
      imageTransformCommandStatus(static_cast<unsigned int>(id), on) ||
      peakCommandStatus(static_cast<unsigned int>(id), on) ||
      latticeCommandStatus(static_cast<unsigned int>(id), on) ||
      stackCommandStatus(static_cast<unsigned int>(id), on) ||
      reconstructionCommandStatus(static_cast<unsigned int>(id), on)) {
    if (enabled) *enabled = on;
    if (marked) *marked = false;
    return true;
  }
  switch (static_cast<unsigned int>(id)) {
  case FourCharCode("gray"): on = s.image; tick = s.paletteKind == 1; break;
  case FourCharCode("blbd"): on = s.image; tick = s.paletteKind == 5; break;
  case FourCharCode("rnbo"): on = s.image; tick = s.paletteKind == 6; break;
  case FourCharCode("modu"): on = s.complex; tick = s.complexMode == 1; break;
  case FourCharCode("phas"): on = s.complex; tick = s.complexMode == 2; break;
  case FourCharCode("mdsq"): on = s.complex; tick = s.complexMode == 3; break;
  case FourCharCode("real"): on = s.complex; tick = s.complexMode == 4; break;
  case FourCharCode("imag"): on = s.complex; tick = s.complexMode == 5; break;
  case FourCharCode("rast"): on = s.image; tick = true; break;
  case FourCharCode("TBLE"): on = s.plain; break;
  // The plots come with their graph windows.
  case FourCharCode("LPLT"): on = s.plain && LinePlotsPossible(*mImage); break;
  case FourCharCode("ARGN"): on = s.plain && ArgandPlotPossible(*mImage); break;
  case FourCharCode("SURF"): on = s.plain && HasImageWindowMaker(kDisplaySurface); break;
  case FourCharCode("Info"): on = s.image && bool(GetImageInteractionHooks().edit); break;
  case FourCharCode("SclB"): on = s.units != kPixels; break;
  case FourCharCode("aber"): on = AberrationCorrectionPossible(*this); break;
  case FourCharCode("xprc"): on = s.plain && !s.complex && CrystallographicProcessingAvailable(); break;
  case FourCharCode("GPhs"): on = s.plain && !s.complex && GeometricPhaseAnalysisAvailable(); break;
  case FourCharCode("QDfP"): on = s.plain && !s.complex && DiffractionQuantificationAvailable(); break;
  case FourCharCode("fndf"): on = FindFocusPossible(*this); break;
  case FourCharCode("past"): on = gClipBoard && gClipBoard->Count() > 0; break;
  case FourCharCode("PAST"): on = PasteIntoPossible(mImage); break;
  case FourCharCode("save"): on = s.image && s.modified; break;
  case FourCharCode("svas"): on = s.image && SaveAsPossible(s); break;
  case FourCharCode("svwn"):
  case FourCharCode("prnt"):
  case FourCharCode("copy"):
  case FourCharCode("dupl"): on = s.image; break;
  case FourCharCode("clea"):
  case FourCharCode("cut "): on = s.hasSelection || s.hasSelectedObject; break;
  default: return TWindow::GetCommandStatus(id, enabled, marked);
  }
  if (enabled) *enabled = on;
  if (marked) *marked = tick;
  return true;
}

// ---- messages --------------------------------------------------------------------------------

bool TImageWindow::ListenToMessage(TMessage& message) {
  bool registered = false, marked = false;
  TListener::GetCommandStatus(message.id, &registered, &marked);
  const auto id = static_cast<unsigned int>(message.id);
  if (message.id != FourCharCode("clos") && !registered) return false;
  switch (id) {
  case FourCharCode("clos"):
    if (auto* closing = static_cast<TWindow*>(message.data)) RemoveListener(closing);
    return false;
  // The marks of a graph cursor: repainted where the window is, not brought to
  // the front over the graph being worked in.
  case FourCharCode("cMrk"): update(); return true;
  case FourCharCode("Lfft"):
    receiveLinkedTransform(static_cast<TImage*>(message.data), message.sender);
    return false;
  case FourCharCode("cMsk"):
    receiveMaskChange();
    return true;
  default: return false;
  }
}

// ---- palettes and display modes --------------------------------------------------------------

void TImageWindow::applyPalette(void (*palette)(TImage*)) {
  if (!mImage) return;
  palette(mImage);
  DrawImageDisplaySettings(mImage, true);
  UpdateWindow();
}

void TImageWindow::doSetGrayScalePalette() { applyPalette(SetGrayScalePalette); }
void TImageWindow::doSetBlackBodyPalette() { applyPalette(SetBlackBodyPalette); }
void TImageWindow::doSetRainbowPalette() { applyPalette(SetRainbowPalette); }

void TImageWindow::doResetIndexedPalette() {
  if (!mImage) return;
  mImage->ResetIndexedPalette();
  DrawImageDisplaySettings(mImage, true);
  UpdateWindow();
}

void TImageWindow::setComplexDisplayMode(int mode) {
  if (!mImage) return;
  mImage->mComplexDisplayMode = mode;
  mImage->Update(true);
  DrawImageDisplaySettings(mImage, true);
  if (IsAnyoneListeningToMessage(FourCharCode("chIM"))) BroadCastMessage(FourCharCode("chIM"));
  UpdateWindow();
}

// ---- views -----------------------------------------------------------------------------------

// The window already shows the image as a raster: nothing to replace (the
// other views are the application's view-as commands).
void TImageWindow::doCommandViewAsRasterImage() {}

// The thresholded surface of the volume a section belongs to, or of the
// stack the shown image belongs to; other images open nothing.
void TImageWindow::doCommandThresholdVolume() {
  if (!mImage || !GetThresholdViewOpener()) return;
  if (mImage->GetType() == FourCharCode("sect")) {
    if (auto* section = dynamic_cast<TSectionImage*>(mImage); section && section->volume)
      GetThresholdViewOpener()(section->volume, nullptr);
  } else if (mImage->GetType() == FourCharCode("stkI") && mImage->mImageStack) {
    GetThresholdViewOpener()(nullptr, mImage->mImageStack);
  }
}

void TImageWindow::doEditImage() {
  if (!mImage) return;
  mImage->Edit();
  UpdateWindow();
}
