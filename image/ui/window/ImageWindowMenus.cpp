// The menu handlers of the image window: before a shared menu opens, the
// front image window enables, ticks and renames its entries for its image.
// Entries are found by object name; the commands behind them are answered
// by handleCommand and GetCommandStatus, and the application's state pass
// disables every entry that nothing performs, so a rule here never makes an
// entry usable that does nothing.

#include <QAction>
#include <QMenu>

#include <cmath>
#include <initializer_list>

#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "core/messaging/FourCharCode.h"
#include "image/ui/window/AberrationCorrectionCommand.h"
#include "core/numeric/NumericHelpers.h"
#include "gui/ImagePlots.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/TImageWindow.h"

namespace {

QAction* action(const char* name) { return gTheApp ? gTheApp->FindAction(name) : nullptr; }

void enable(std::initializer_list<const char*> names, bool on) {
  for (const char* name : names)
    if (QAction* a = action(name)) a->setEnabled(on);
}

void enableTicked(const char* name, bool on, bool ticked) {
  if (QAction* a = action(name)) {
    a->setEnabled(on);
    if (a->isCheckable()) a->setChecked(ticked);
  }
}

void setText(const char* name, const QString& text) {
  if (QAction* a = action(name)) a->setText(text);
}

bool hasType(TDisplayObjectList* list, unsigned int kind) { return list && list->HasObjectOfType(kind); }

} // namespace

ImageWindowState StateOf(TImageWindow& window) {
  ImageWindowState s;
  TImage* image = window.GetImage();
  TDisplayObjectList* list = window.GetDisplayList();
  TObject* current = window.GetCurrentObject();
  auto* selection = dynamic_cast<TSelection*>(window.GetSelection());
  s.hasSelection = window.GetSelection() != nullptr;
  s.hasSelectedObject = list && list->GetSelectedObject() != nullptr;
  s.hasMask = hasType(list, FourCharCode("mask"));
  s.hasLattice = hasType(list, FourCharCode("latt"));
  s.hasPeakList = hasType(list, FourCharCode("pkLs"));
  s.currentIsMask = current && current->GetType() == FourCharCode("mask");
  s.currentIsRuler = current && current->GetType() == FourCharCode("rulr");
  s.linkedFollower = window.IsAnyoneListeningToMessage(FourCharCode("Lfft"));
  s.annotations = list ? list->NumberOfObjectsOfType(FourCharCode("anot")) : 0;
  if (!image) return s;
  const unsigned int kind = image->GetType();
  s.image = true;
  s.realSpace = image->mRealSpace;
  s.complex = image->GetArray() && image->GetArray()->isComplex;
  s.plain = kind == FourCharCode("imag") || kind == FourCharCode("simg");
  s.section = kind == FourCharCode("sect");
  s.notSection = !s.section;
  s.stack = kind == FourCharCode("stkI");
  if (selection) {
    const FRect& r = selection->selectionRect;
    s.width = inear(r.right) - inear(r.left);
    s.height = inear(r.bottom) - inear(r.top);
  } else {
    s.width = image->Width();
    s.height = image->Height();
  }
  s.square = s.width == s.height;
  s.units = image->mCalibrationUnit;
  s.paletteKind = image->mPaletteType;
  s.complexMode = image->mComplexDisplayMode;
  s.displayType = image->mDisplayType;
  s.modified = image->mModified;
  s.hasFile = image->mHasFile;
  s.fourierOfRealImage = image->mFourierOfRealImage;
  return s;
}

QString TImageWindow::ShownName() const {
  const QString name = mImage ? mImage->GetName() : QString();
  return name.isEmpty() ? TitleName() : name;
}

void TImageWindow::on_actionFileMenuAboutToShow() {
  TWindow::on_actionFileMenuAboutToShow();
  if (!gTheApp || gFrontWindow != this) return;
  const ImageWindowState s = StateOf(*this);
  SetSubmenuEnabled("menuFILE", "menuExport_Raw_Data_As", true);
  if (QAction* save = action("actionSave")) {
    if (s.modified) save->setEnabled(true);
    save->setText(QStringLiteral("Save Image \"") + ShownName() + (s.hasFile ? QStringLiteral("\"") : QStringLiteral("\"...")));
  }
  if (QAction* saveAs = action("actionSave_As")) {
    saveAs->setEnabled(SaveAsPossible(s));
    saveAs->setText(QStringLiteral("Save Image As..."));
  }
  enable({"actionPrint", "actionSaveWindow"}, true);
}

void TImageWindow::on_actionEditMenuAboutToShow() {
  TWindow::on_actionEditMenuAboutToShow();
  if (!gTheApp || gFrontWindow != this) return;
  const ImageWindowState s = StateOf(*this);
  enable({"actionUndo", "actionRedo"}, false);
  enable({"actionCut", "actionDelete"}, s.hasSelection);
  enable({"actionCopy", "actionDuplicate"}, true);
  enable({"actionPaste"}, gClipBoard && gClipBoard->Count() > 0);
  if (QAction* pasteInto = action("actionPasteInto")) {
    if (gClipBoard && gClipBoard->Count() > 0) {
      const bool possible = PasteIntoPossible(mImage);
      pasteInto->setText(possible ? QStringLiteral("Paste Into Image") : QStringLiteral("Paste Into"));
      pasteInto->setEnabled(possible);
    } else {
      pasteInto->setEnabled(false);
    }
  }
  enable({"actionScaleBar"}, s.units != 0);
  enable({"actionAddRectAnnotation", "actionAddLineAnnotation", "actionAddArrowAnnotation",
          "actionAddDoubleArrowAnnotation", "actionAddOvalAnnotation", "actionCircleAnnotation",
          "actionAddTextAnnotation"},
         true);
  enable({"actionRemove_Annotations"}, s.annotations > 0);
  if (QAction* info = action("actionObject_Info")) {
    info->setText(QStringLiteral("Image Info..."));
    info->setEnabled(true);
  }
}

void TImageWindow::on_actionColorModeMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  const int kind = mImage ? mImage->mPaletteType : 0;
  const struct {
    const char* name;
    int kind;
  } entries[] = {{"actionGrayscale", 1}, {"actionIndexed_Color", 2}, {"actionRGB", 3},
                 {"actionBlackbody_Pseudocolor", 5}, {"actionRainbow_Pseudocolor", 6}};
  for (const auto& entry : entries) enableTicked(entry.name, true, kind == entry.kind);
}

void TImageWindow::on_actionDisplayTypeMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  const ImageWindowState s = StateOf(*this);
  // A view whose kind of window is not part of the program stays off.
  enableTicked("actionViewAsRaster_Image", true, true);
  enableTicked("actionViewAsTable", s.plain && HasImageWindowMaker(kDisplayTable), false);
  enableTicked("actionViewAsLine_Plot", s.plain && HasImageWindowMaker(s.complex ? kDisplayComplexLinePlot : kDisplayLinePlot), false);
  enableTicked("actionViewAsArgand_Plot", s.plain && s.realSpace && s.complex && HasImageWindowMaker(kDisplayArgandPlot), false);
  enableTicked("actionSurface_Plot", s.plain && s.realSpace && HasImageWindowMaker(kDisplaySurface), false);
}

void TImageWindow::on_actionImageStackMenuAboutToShow() {
  TWindow::on_actionImageStackMenuAboutToShow();
  if (!gTheApp || gFrontWindow != this) return;
  const ImageWindowState s = StateOf(*this);
  enable({"actionAlign_Stack", "actionCreate_Average_of_Stack", "actionSave_As_MRC_File",
          "actionSave_As_Raw_Sequential_Images", "actionSave_As_Tiff_Sequential_Images",
          "actionSave_As_QuickTime_Movie", "actionExtract_Volume_to_New_Stack"},
         s.stack);
  setText("actionExtract_Volume_to_New_Stack", s.hasSelection ? QStringLiteral("Extract New Stack from Selection")
                                                              : QStringLiteral("Extract New Stack from Volume..."));
}

void TImageWindow::on_actionViewMenuAboutToShow() {
  TWindow::on_actionViewMenuAboutToShow();
  if (!gTheApp || gFrontWindow != this) return;
  const ImageWindowState s = StateOf(*this);
  SetSubmenuEnabled("menuView", "menuImage_Representation", true);
  SetSubmenuEnabled("menuView", "menuColor_Mode", true);
  SetSubmenuEnabled("menuView", "menuComplex_Display_Mode", s.complex);
  const char* modes[] = {"complexModulus", "complexPhase", "complexModulusSquare", "complexRealPart",
                         "complexImaginaryPart"};
  for (int i = 0; i < 5; ++i) enableTicked(modes[i], s.complex, s.complexMode == i + 1);
  enable({"actionCreateTable"}, s.plain);
  enable({"actionCreateLine_Plot"}, s.plain && LinePlotsPossible(*mImage));
  setText("actionCreateLine_Plot", s.complex ? QStringLiteral("Create Complex Line Plot(s) From Image")
                                             : QStringLiteral("Create Line Plot(s) From Image"));
  enable({"actionCreateArgand_Plot"}, s.plain && ArgandPlotPossible(*mImage));
  enable({"actionCreateSurfacePlot"}, s.plain && HasImageWindowMaker(kDisplaySurface));
  enableTicked("actionViewAsRaster_Image", true, true);
  setText("actionViewAsLine_Plot", s.complex ? QStringLiteral("Complex Line Plot(s)") : QStringLiteral("Line Plot(s)"));
  on_actionDisplayTypeMenuAboutToShow();
  enableTicked("actionViewAsSurfacePlot", s.realSpace && s.plain && HasImageWindowMaker(kDisplaySurface), false);
}

void TImageWindow::on_actionQuantitativeMenuAboutToShow() {
  TWindow::on_actionQuantitativeMenuAboutToShow();
  if (!gTheApp || gFrontWindow != this) return;
  enable({"actionExperimental_Image_Front_Image"}, true);
}

void TImageWindow::on_actionReconstructionMenuAboutToShow() {
  TWindow::on_actionReconstructionMenuAboutToShow();
  if (!gTheApp || gFrontWindow != this) return;
  const ImageWindowState s = StateOf(*this);
  const bool R = s.realSpace, CX = s.complex, K = s.notSection, Q = s.square;
  enable({"actionBack_Propagation_Tomography"}, (s.section ? R : (R && CX)) && s.units < 3);
  enable({"actionAnalyze_Wave_Propagation_at_Peaks", "actionAnalyze_Aberrations"}, CX);
  enable({"actionAberration_Correction"}, AberrationCorrectionPossible(*this));
  enable({"actionReconstruct_Potential_From_Exit_Wave"}, R && CX);
  enable({"actionWPO_MEM_Deconvolution"}, Q && R && (s.units == 1 || s.units == 2) && !CX);
  enable({"actionMax_Entropy_Deconvolution"}, Q && R);
}

void TImageWindow::on_actionImageMenuAboutToShow() {
  TWindow::on_actionImageMenuAboutToShow();
  if (!gTheApp || gFrontWindow != this) return;
  const ImageWindowState s = StateOf(*this);
  const bool R = s.realSpace, CX = s.complex, P = s.plain, K = s.notSection, Q = s.square, STK = s.stack;
  for (const char* name : {"menuExport_Raw_Data_As", "menuTransform", "menuStatistics", "menuAzimuthal_Average",
                           "menuPeak_Lattice_Analysis"})
    SetSubmenuEnabled("menuImages", name, true);
  for (const char* name : {"menuFourier_Filters", "menuSpatial_Filters", "menuCorrelation_Convolution"})
    SetSubmenuEnabled("menuImages", name, R);
  SetSubmenuEnabled("menuTransform", "menuBin_Image", R);
  SetSubmenuEnabled("menuImages", "menuBin_Image", R);
  SetSubmenuEnabled("menuImages", "menuExtract_From_Complex", CX);
  enable({"actionFFT", "actionPower_Spectrum", "actionMin_and_Max", "actionMean_and_Std_Dev", "actionStatisticsAll",
          "actionLaplacian", "actionSobel", "actionChange_Image_Origin", "actionFind_Peaks"},
         R);
  enable({"actionLinked_Fourier_Transform"}, !s.linkedFollower && P && Q && R);
  enable({"actionHanning_Masked_FFT", "actionSoft_Circular_Masked_FFT", "actionSharpen", "actionUnSharpMask",
          "actionSmooth", "actionKernelConvolution", "actionScale", "actionRotate", "actionOversample", "actionRepeat",
          "actionPad", "actionFlip_about_Vertical_Axis", "actionFlip_About_Horizontal_Axis",
          "actionRotate_90_Deg_Clockwise", "actionRotate_90_Deg_Counter_Clockwise", "actionBinNxN"},
         R && K);
  enable({"actionIFFT"}, CX && !R);
  enable({"actionEdit_Masks"}, s.currentIsMask);
  enable({"actionApply_Masks"}, s.hasMask);
  enable({"actionWienerFilterNormal", "actionWienerFilterWeak", "actionWienerFilterStrong",
          "actionWienerFilterAdjustable", "actionBGSWeak", "actionBGSStrong", "actionBGSAdjustable"},
         R && K && Q && !CX);
  enable({"actionBGSNormal", "actionGaussian_Low_Pass_Filter", "actionGaussian_High_Pass_Filter",
          "actionAnnular_Low_Pass_Filter", "actionAnnular_High_Pass_Filter"},
         R && K && Q);
  enable({"actionRemove_CCD_Defects", "actionInvert", "actionTemplate_Matching"}, R && K && !CX);
  enable({"action2D_Image_Split_Plane", "action2D_Image"}, P && Q && !CX);
  enable({"action1D_Image"}, P && Q && !CX && HasImageWindowMaker(kDisplayLinePlot));
  enable({"actionPolar"}, K);
  enable({"actionReal_Part", "actionImaginary_Part", "actionModulus", "actionModulus_Square", "actionPhase"}, CX);
  enable({"actionAuto_Correlation", "actionCross_Correlation", "actionPhase_Correlation", "actionConvolute",
          "actionDeconvolute"},
         K && !CX && (P || STK));
  enable({"actionAlign_Two_Images"}, P && !CX);
  enable({"actionCalibrate"}, s.currentIsRuler);
  enable({"actionBin2x2"}, R && K && s.width % 2 == 0 && s.height % 2 == 0);
  enable({"actionBin3x3"}, R && K && s.width % 3 == 0 && s.height % 3 == 0);
  enable({"actionBin4x4"}, R && K && s.width % 4 == 0 && s.height % 4 == 0);
  enable({"actionAverage_Extract_Motif"}, K && s.hasPeakList);
  enable({"actionInteger_1_Byte_Signed", "actionInteger_1_Byte_Unsigned", "actionInteger_2_Byte_Signed",
          "actionInteger_2_Byte_Unsigned", "actionInteger_4_Byte_Signed", "actionInteger_4_Byte_Unsigned",
          "actionReal_4_Byte"},
         P && !CX);
  enable({"actionComplex_8_Byte"}, P && CX);
  enable({"actionGeometric_Phase_Analysis", "actionDiffraction_Pattern_Quantification",
          "actionCrystallographic_Image_Processing"},
         P && !CX);
  enable({"actionAdd_Lattice", "actionLoad_Peaks", "actionImageInfo"}, true);
  enable({"actionEdit_Lattice"}, s.hasLattice);
  enable({"actionFit_Lattice", "actionAnalyze_Displacements_from_Lattice", "actionKeep_Only_Peak_at_Lattice_Points",
          "actionRemove_Peaks_at_Lattice_Points"},
         s.hasLattice && s.hasPeakList && P);
  enable({"actionFit_Peaks_as_Single_Gaussians", "actionFit_Peaks_as_Pairs_of_Gaussians"}, s.hasPeakList && P);
  enable({"actionRemove_Peaks_Outside_Selection", "actionRemove_Peaks_Inside_Selection"},
         s.hasPeakList && s.hasSelection && P);
  // The peaks of a section are those of its volume, which comes with the volumes' own code.
  enable({"actionTab_Delimited_Text_File", "actionQuorix_Structure_File"}, P && s.hasPeakList);
  enable({"actionFindFocusFromImage"}, K && (CX != R));
}
