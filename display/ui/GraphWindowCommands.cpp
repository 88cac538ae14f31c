// The command layer of the graph window: its table of command codes, the
// state it reports for each (GetCommandStatus) and the menu handlers that
// enable, tick and rename the shared menu items while a graph window is in
// front. Export Raw Data As, Create Table From Image and Create Line Plot(s)
// From Image work on the graph's image as an image window's do; a graph
// makes no surface plot; Convolution... convolves the graph's values with a
// one-row kernel. The items the menus offer but no graph command performs
// (the peak fits, object info) are answered as disabled, so that a graph
// window never shows an item that does nothing.

#include <QAction>
#include <QMenu>

#include <initializer_list>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "display/ui/TGraphWindow.h"
#include "gui/ImagePlots.h"
#include "gui/QuorinGlobals.h"
#include "gui/RawExportDialog.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "image/TImage.h"
#include "image/formats/RawExport.h"

namespace {

QAction* graphAction(const char* name) { return gTheApp ? gTheApp->FindAction(name) : nullptr; }

void graphEnable(std::initializer_list<const char*> names, bool on) {
  for (const char* name : names)
    if (QAction* a = graphAction(name)) a->setEnabled(on);
}

void graphEnableTicked(const char* name, bool on, bool ticked) {
  if (QAction* a = graphAction(name)) {
    a->setEnabled(on);
    if (a->isCheckable()) a->setChecked(ticked);
  }
}

void graphText(const char* name, const QString& text) {
  if (QAction* a = graphAction(name)) a->setText(text);
}

struct GraphWindowState {
  bool image = false;
  bool complex = false;
  bool realSpace = false;
  bool argand = false;
  bool lattice = false;
  bool peaks = false;
  bool modified = false;
  bool hasFile = false;
  int mode = 0;
  int complexMode = 0;
};

GraphWindowState graphStateOf(const TGraphWindow& window) {
  GraphWindowState s;
  TDisplayObjectList* list = window.GetDisplayList();
  s.lattice = list && list->HasObjectOfType(FourCharCode("latt"));
  s.peaks = list && list->HasObjectOfType(FourCharCode("pkLs"));
  const TImage* image = window.GetImage();
  if (!image) return s;
  s.image = true;
  s.complex = image->IsComplex();
  s.realSpace = image->mRealSpace;
  s.mode = image->mDisplayType;
  s.argand = s.mode == kDisplayArgandPlot;
  s.complexMode = image->mComplexDisplayMode;
  s.modified = image->mModified;
  s.hasFile = !image->mFilePath.isEmpty();
  return s;
}

bool isGraphImage(const TObject* object) {
  if (!object || const_cast<TObject*>(object)->GetType() != FourCharCode("imag")) return false;
  const int mode = static_cast<const TImage*>(object)->mDisplayType;
  return mode == kDisplayLinePlot || mode == kDisplayArgandPlot || mode == kDisplayComplexLinePlot;
}

TObject* firstClipboardEntry() {
  return gClipBoard && gClipBoard->Objects() && gClipBoard->Count() > 0 ? gClipBoard->Objects()->GetListObject(0)
                                                                         : nullptr;
}

// The codes the menus offer that no graph command performs.
bool isDeadGraphCode(unsigned int code) {
  for (const char* dead : {"FPGa", "FP2F", "Info"})
    if (FourCharCodeOf(dead) == code) return true;
  return false;
}

// Whether the graph command is usable, and ticked; false for codes that are
// not the window's own.
bool graphCommandState(const TGraphWindow& window, unsigned int code, bool& on, bool& tick) {
  const GraphWindowState s = graphStateOf(window);
  tick = false;
  switch (code) {
  case FourCharCode("fft "):
  case FourCharCode("pwsp"):
  case FourCharCode("mnmx"):
  case FourCharCode("mndv"):
  case FourCharCode("stat"):
  case FourCharCode("smth"):
  case FourCharCode("lapl"):
  case FourCharCode("sobl"):
  case FourCharCode("InVr"):
  case FourCharCode("oSmp"):
  case FourCharCode("pad "):
  case FourCharCode("Kern"):
  case FourCharCode("FPks"): on = s.image && s.realSpace; return true;
  case FourCharCode("ifft"): on = s.complex && !s.realSpace; return true;
  case FourCharCode("acrl"): on = s.image && !s.complex; return true;
  case FourCharCode("REAL"):
  case FourCharCode("IMAG"):
  case FourCharCode("MODU"):
  case FourCharCode("MDSQ"):
  case FourCharCode("PHAS"): on = s.complex; return true;
  case FourCharCode("modu"):
  case FourCharCode("phas"):
  case FourCharCode("mdsq"):
  case FourCharCode("real"):
  case FourCharCode("imag"): {
    static const unsigned int order[] = {FourCharCode("modu"), FourCharCode("phas"), FourCharCode("mdsq"),
                                         FourCharCode("real"), FourCharCode("imag")};
    int number = 0;
    for (int i = 0; i < 5; ++i)
      if (order[i] == code) number = i + 1;
    on = s.complex && s.mode == kDisplayComplexLinePlot;
    tick = s.complex && s.complexMode == number;
    return true;
  }
  case FourCharCode("ARGN"): on = s.complex && s.mode != kDisplayLinePlot; return true;
  case FourCharCode("ALtc"):
  case FourCharCode("LPks"): on = s.image; return true;
  case FourCharCode("ELtc"): on = s.lattice; return true;
  case FourCharCode("FLtc"):
  case FourCharCode("RmPL"):
  case FourCharCode("KPLa"): on = s.lattice && s.peaks; return true;
  case FourCharCode("sPkT"): on = s.peaks; return true;
  case FourCharCode("sPkA"): on = false; return true;
  case FourCharCode("TBLE"): on = s.image; return true;
  case FourCharCode("LPLT"): on = s.image && LinePlotsPossible(*window.GetImage()); return true;
  case FourCharCode("SURF"): on = false; return true;
  case FourCharCode("copy"):
  case FourCharCode("dupl"):
  case FourCharCode("svwn"): on = s.image; return true;
  case FourCharCode("past"): on = firstClipboardEntry() != nullptr; return true;
  case FourCharCode("PAST"): on = !window.GetLineTrace() && isGraphImage(firstClipboardEntry()); return true;
  case FourCharCode("save"): on = s.image && s.modified; return true;
  case FourCharCode("svas"): on = s.image && s.hasFile; return true;
  case FourCharCode("undo"):
  case FourCharCode("redo"):
  case FourCharCode("cut "):
  case FourCharCode("clea"): on = false; return true;
  default:
    if (ImageDataType type; RawExportTypeOfCode(code, type)) {
      // The integer and real types for real data, the complex type for complex data.
      on = s.image && s.complex == (type == ComplexFloatData);
      return true;
    }
    if (!isDeadGraphCode(code)) return false;
    on = false;
    return true;
  }
}

} // namespace

bool TGraphWindow::handleCommand(int code) {
  if (TWindow::handleCommand(code)) return true;
  if (ImageDataType type; RawExportTypeOfCode(static_cast<unsigned int>(code), type)) {
    bool on = false, tick = false;
    graphCommandState(*this, static_cast<unsigned int>(code), on, tick);
    if (on) ExportRawDataOf(this, *mImage, type);
    return true;
  }
  if (bool handled; RunImageCopyCommand(static_cast<unsigned int>(code), mImage, frameGeometry(), handled))
    return handled;
  switch (static_cast<unsigned int>(code)) {
  case FourCharCode("fft "): doFFT(); return true;
  case FourCharCode("ifft"): doInverseFFT(); return true;
  case FourCharCode("pwsp"): doPowerSpectrum(); return true;
  case FourCharCode("mnmx"): doReportMinMax(); return true;
  case FourCharCode("mndv"): doReportMeanStdDeviation(); return true;
  case FourCharCode("stat"): doReportAllStatistics(); return true;
  case FourCharCode("acrl"): doAutoCorrelate(); return true;
  case FourCharCode("smth"): doSmooth(); return true;
  case FourCharCode("lapl"): doLaplacian(); return true;
  case FourCharCode("sobl"): doSobel(); return true;
  case FourCharCode("Kern"): doKernelConvolution(); return true;
  case FourCharCode("InVr"): doInvert(); return true;
  case FourCharCode("oSmp"): doOversample(); return true;
  case FourCharCode("pad "): doPad(); return true;
  case FourCharCode("REAL"): extractImageRealPart(); return true;
  case FourCharCode("IMAG"): extractImageImaginaryPart(); return true;
  case FourCharCode("MODU"): extractImageModulus(); return true;
  case FourCharCode("MDSQ"): extractImageModulusSquare(); return true;
  case FourCharCode("PHAS"): extractImagePhase(); return true;
  case FourCharCode("modu"): displayImageModulus(); return true;
  case FourCharCode("phas"): displayImagePhase(); return true;
  case FourCharCode("mdsq"): displayImageModulusSquare(); return true;
  case FourCharCode("real"): displayImageRealPart(); return true;
  case FourCharCode("imag"): displayImageImaginaryPart(); return true;
  case FourCharCode("ARGN"): doCommandCreateArgandPlot(); return true;
  case FourCharCode("FPks"): doFindPeaks(); return true;
  case FourCharCode("ALtc"): doAddLattice(); return true;
  case FourCharCode("ELtc"): doEditLattice(); return true;
  case FourCharCode("FLtc"): doFitLattice(); return true;
  case FourCharCode("RmPL"): doKeepPeaksAtLattice(); return true;
  case FourCharCode("KPLa"): doKeepPeaksNotAtLattice(); return true;
  case FourCharCode("LPks"): doLoadPeaksFromTextFile(); return true;
  case FourCharCode("sPkT"): doSavePeaksToTextFile(); return true;
  case FourCharCode("sPkA"): PutMessage("Peaks on a graph cannot be saved as a Structure File"); return true;
  default: return false;
  }
}

bool TGraphWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  bool on = false, tick = false;
  if (!graphCommandState(*this, static_cast<unsigned int>(id), on, tick))
    return TWindow::GetCommandStatus(id, enabled, marked);
  if (enabled) *enabled = on;
  if (marked) *marked = tick;
  return true;
}

void TGraphWindow::on_actionFileMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionFileMenuAboutToShow();
  const GraphWindowState s = graphStateOf(*this);
  SetSubmenuEnabled("menuFILE", "menuExport_Raw_Data_As", true);
  QString name;
  if (mImage && s.hasFile) {
    name = "Save \"" + mImage->GetName() + "\"";
  } else if (mImage && !mImage->GetName().isEmpty()) {
    name = "Save \"" + mImage->GetName() + "...\"";
  } else {
    // A title "A3 : name" rejoined without its empty colon-separated parts.
    const QStringList parts = windowTitle().split(':', Qt::SkipEmptyParts);
    name = "Save \"" + parts.join(':') + "...\"";
  }
  graphText("actionSave", name);
  graphEnable({"actionSave"}, s.image && s.modified);
  graphText("actionSave_As", "Save As...");
  graphEnable({"actionSave_As"}, s.image && s.hasFile);
  graphEnable({"actionSaveWindow"}, true);
  graphEnable({"actionInteger_1_Byte_Signed", "actionInteger_1_Byte_Unsigned", "actionInteger_2_Byte_Signed",
               "actionInteger_2_Byte_Unsigned", "actionInteger_4_Byte_Signed", "actionInteger_4_Byte_Unsigned",
               "actionReal_4_Byte"},
              s.image && !s.complex);
  graphEnable({"actionComplex_8_Byte"}, s.complex);
}

void TGraphWindow::on_actionEditMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionEditMenuAboutToShow();
  graphEnable({"actionUndo", "actionRedo", "actionCut", "actionDelete", "actionObject_Info"}, false);
  graphEnable({"actionCopy", "actionDuplicate"}, true);
  TObject* first = firstClipboardEntry();
  graphEnable({"actionPaste"}, first != nullptr);
  if (mLineTrace || !first || !isGraphImage(first)) {
    graphText("actionPasteInto", "Paste Into");
    graphEnable({"actionPasteInto"}, false);
  } else {
    graphText("actionPasteInto", "Paste Into Graph");
    graphEnable({"actionPasteInto"}, true);
  }
}

void TGraphWindow::on_actionViewMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionViewMenuAboutToShow();
  const GraphWindowState s = graphStateOf(*this);
  SetSubmenuEnabled("menuView", "menuImage_Representation", true);
  SetSubmenuEnabled("menuView", "menuComplex_Display_Mode", s.complex && !s.argand);
  SetSubmenuEnabled("menuView", "menuColor_Mode", false);
  if (s.complex) {
    const char* names[] = {"complexModulus", "complexPhase", "complexModulusSquare", "complexRealPart",
                           "complexImaginaryPart"};
    for (int i = 0; i < 5; ++i) graphEnableTicked(names[i], s.mode == kDisplayComplexLinePlot, s.complexMode == i + 1);
  }
  graphEnableTicked("actionViewAsRaster_Image", true, false);
  graphEnableTicked("actionViewAsTable", true, false);
  if (QAction* line = graphAction("actionViewAsLine_Plot")) {
    line->setEnabled(true);
    if (s.mode == kDisplayLinePlot || s.mode == kDisplayComplexLinePlot) {
      line->setText(s.mode == kDisplayLinePlot ? "Line Plot(s)" : "Complex Line Plot(s)");
      if (line->isCheckable()) line->setChecked(true);
    }
  }
  graphEnableTicked("actionViewAsArgand_Plot", s.complex && s.mode != kDisplayLinePlot, s.argand);
  graphEnableTicked("actionViewAsSurfacePlot", false, false);
  graphEnable({"actionCreateTable"}, s.image);
  graphEnable({"actionCreateLine_Plot"}, s.image && LinePlotsPossible(*mImage));
  graphText("actionCreateLine_Plot", s.complex && s.mode != kDisplayLinePlot ? "Create Complex Line Plot(s) From Image"
                                                                             : "Create Line Plot(s) From Image");
  graphEnable({"actionCreateArgand_Plot"}, s.complex && s.mode != kDisplayLinePlot);
  graphEnable({"actionCreateSurfacePlot"}, false);
}

void TGraphWindow::on_actionImageMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionImageMenuAboutToShow();
  const GraphWindowState s = graphStateOf(*this);
  for (const char* name : {"menuTransform", "menuStatistics", "menuAzimuthal_Average", "menuPeak_Lattice_Analysis"})
    SetSubmenuEnabled("menuImages", name, true);
  for (const char* name : {"menuFourier_Filters", "menuSpatial_Filters", "menuCorrelation_Convolution"})
    SetSubmenuEnabled("menuImages", name, s.realSpace);
  SetSubmenuEnabled("menuTransform", "menuBin_Image", s.realSpace);
  SetSubmenuEnabled("menuImages", "menuExtract_From_Complex", s.complex);
  struct Row {
    const char* action;
    const char* code;
  };
  static const Row rows[] = {
      {"actionFFT", "fft "},           {"actionPower_Spectrum", "pwsp"},   {"actionMin_and_Max", "mnmx"},
      {"actionMean_and_Std_Dev", "mndv"}, {"actionStatisticsAll", "stat"}, {"actionSmooth", "smth"},
      {"actionLaplacian", "lapl"},     {"actionSobel", "sobl"},            {"actionInvert", "InVr"},
      {"actionOversample", "oSmp"},    {"actionPad", "pad "},              {"actionFind_Peaks", "FPks"},
      {"actionIFFT", "ifft"},          {"actionAuto_Correlation", "acrl"}, {"actionReal_Part", "REAL"},
      {"actionImaginary_Part", "IMAG"}, {"actionModulus", "MODU"},         {"actionModulus_Square", "MDSQ"},
      {"actionPhase", "PHAS"},         {"actionAdd_Lattice", "ALtc"},      {"actionLoad_Peaks", "LPks"},
      {"actionEdit_Lattice", "ELtc"},  {"actionFit_Lattice", "FLtc"},
      {"actionKeep_Only_Peak_at_Lattice_Points", "RmPL"},
      {"actionRemove_Peaks_at_Lattice_Points", "KPLa"},
      {"actionTab_Delimited_Text_File", "sPkT"}, {"actionQuorix_Structure_File", "sPkA"},
      {"actionKernelConvolution", "Kern"},
  };
  for (const Row& row : rows) {
    bool on = false, tick = false;
    graphCommandState(*this, FourCharCodeOf(row.code), on, tick);
    graphEnable({row.action}, on);
  }
  graphEnable({"actionFit_Peaks_as_Single_Gaussians", "actionFit_Peaks_as_Pairs_of_Gaussians", "actionImageInfo"},
              false);
  graphEnableTicked("actionViewAsRaster_Image", true, false);
  graphEnableTicked("actionViewAsTable", true, false);
  if (QAction* line = graphAction("actionViewAsLine_Plot")) {
    line->setEnabled(true);
    if (s.complex) line->setText("Complex Line Plot(s)");
    if (line->isCheckable()) line->setChecked(!s.argand);
  }
  graphEnableTicked("actionViewAsArgand_Plot", s.complex, s.argand);
}

void TGraphWindow::on_actionDisplayTypeMenuAboutToShow() {
  if (gFrontWindow != this) return;
  const GraphWindowState s = graphStateOf(*this);
  graphEnableTicked("actionRaster_Image", true, false);
  graphEnableTicked("actionTable", true, false);
  graphEnableTicked("actionLine_Plot", true, !s.argand);
  graphEnableTicked("actionArgand_Plot", true, s.argand);
  graphEnableTicked("actionSurface_Plot", !s.complex, false);
}
