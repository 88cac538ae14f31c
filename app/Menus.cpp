// The menu bar of the application: every menu, submenu and action, built
// from tables. Object names, parents, order, texts, shortcuts and initial
// states are part of the interface: windows find the items by name and set
// their state when a menu is about to be shown.

#include <QAction>
#include <QFileInfo>
#include <QSettings>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "gui/QuorinGlobals.h"
#include "gui/RecentFiles.h"
#include "gui/TLogWindow.h"
#include "app/CommandCodes.h"
#include "app/TQuorinApplication.h"

namespace {

enum ItemFlags : unsigned {
  kDisabled = 1,
  kCheckable = 2,
  // The text belongs to the translation context of the image-processing
  // menus ("TTirelApplication") instead of the application's.
  kTirelContext = 4,
};

struct MenuItemSpec {
  enum Kind { Action, Separator, Submenu };
  Kind kind;
  const char* name;
  const char* text;
  const char* shortcut;                  // portable text, or null
  QKeySequence::StandardKey standardKey; // used when shortcut is null
  unsigned flags;
};

// An item without a shortcut.
constexpr MenuItemSpec Item(const char* name, const char* text, unsigned flags = 0) {
  return {MenuItemSpec::Action, name, text, nullptr, QKeySequence::UnknownKey, flags};
}
constexpr MenuItemSpec Item(const char* name, const char* text, const char* shortcut, unsigned flags) {
  return {MenuItemSpec::Action, name, text, shortcut, QKeySequence::UnknownKey, flags};
}
constexpr MenuItemSpec Item(const char* name, const char* text, QKeySequence::StandardKey key, unsigned flags) {
  return {MenuItemSpec::Action, name, text, nullptr, key, flags};
}
constexpr MenuItemSpec Separator() { return {MenuItemSpec::Separator, nullptr, nullptr, nullptr, QKeySequence::UnknownKey, 0}; }
constexpr MenuItemSpec Submenu(const char* name) {
  return {MenuItemSpec::Submenu, name, nullptr, nullptr, QKeySequence::UnknownKey, 0};
}

const MenuItemSpec k_menuFILE[] = {
    Item("actionNew_Normal_Structure", "New Normal Structure...", QKeySequence::New, 0),
    Item("actionNew_Layered_Structure", "New Layered Structure...", "Ctrl+Shift+N", 0),
    Item("actionOpen_Structure_File", "Open Structure File...", QKeySequence::Open, 0),
    Item("actionDump_CIF_File", "Dump CIF File..."),
    Submenu("menuOpen_RecentSimulation"),
    Separator(),
    Item("actionSearch_Structure_Database", "Search Structure Database..."),
    Separator(),
    Item("actionClose", "Close", QKeySequence::Close, 0),
    Item("actionSave", "&Save", QKeySequence::Save, kDisabled),
    Item("actionSave_As", "Save As...", "Ctrl+Shift+S", kDisabled),
    Separator(),
    Item("actionNew_Script_File", "New Script File", "Ctrl+K", 0),
    Item("actionOpen_Script_File", "Open Script File...", "Ctrl+Shift+K", 0),
    Submenu("menuOpen_RecentScript"),
    Separator(),
    Item("actionOpen_Image", "Open Image...", "Ctrl+Shift+O", 0),
    Submenu("menuOpen_Recent"),
    Item("actionNew_Image", "New Image...", "Ctrl+Alt+N", 0),
    Item("actionSaveWindow", "Save Window..."),
    Separator(),
    Submenu("menuExport_Raw_Data_As"),
    Separator(),
    Submenu("menuImage_Stack"),
    Separator(),
    Item("actionPrint", "Print...", "Ctrl+P", 0),
};

const MenuItemSpec k_menuExport_Raw_Data_As[] = {
    Item("actionInteger_1_Byte_Signed", "Integer 1 Byte Signed"),
    Item("actionInteger_1_Byte_Unsigned", "Integer 1 Byte Unsigned"),
    Item("actionInteger_2_Byte_Signed", "Integer 2 Byte Signed"),
    Item("actionInteger_2_Byte_Unsigned", "Integer 2 Byte Unsigned"),
    Item("actionInteger_4_Byte_Signed", "Integer 4 Byte Signed"),
    Item("actionInteger_4_Byte_Unsigned", "Integer 4 Byte Unsigned"),
    Item("actionReal_4_Byte", "Real 4 Byte"),
    Item("actionComplex_8_Byte", "Complex 8 Byte"),
};

const MenuItemSpec k_menuImage_Stack[] = {
    Item("actionNewStack", "New Stack..."),
    Item("actionAlign_Stack", "Align Stack...", kDisabled),
    Item("actionCreate_Average_of_Stack", "Create Average of Stack", kDisabled),
    Separator(),
    Item("actionSave_As_MRC_File", "Save As MRC File...", kDisabled),
    Item("actionSave_As_Raw_Sequential_Images", "Save As Raw Sequential Images...", kDisabled),
    Item("actionSave_As_Tiff_Sequential_Images", "Save As Tiff Sequential Images...", kDisabled),
    Item("actionSave_As_QuickTime_Movie", "Save As mpeg Movie...", kDisabled),
    Separator(),
    Item("actionExtract_Volume_to_New_Stack", "Extract Volume to New Stack", kDisabled),
};

const MenuItemSpec k_menuEdit[] = {
    Item("actionUndo", "", QKeySequence::Undo, kDisabled),
    Item("actionRedo", "Redo", QKeySequence::Redo, kDisabled),
    Separator(),
    Item("actionCut", "Cut", QKeySequence::Cut, kDisabled),
    Item("actionCopy", "Copy", QKeySequence::Copy, kDisabled),
    Item("actionPaste", "Paste", QKeySequence::Paste, kDisabled),
    Item("actionPasteInto", "Paste Into", "Ctrl+Shift+V", kDisabled),
    Item("actionDelete", "Delete", kDisabled),
    Separator(),
    Item("actionDuplicate", "Duplicate", "Ctrl+D", kDisabled),
    Item("actionSelect_All", "Select All", "Ctrl+A", kDisabled),
    Separator(),
    Item("actionObject_Info", "Object Info...", kDisabled),
    Item("actionPlace_Object_In_Window", "Show Object In Separate Window", kDisabled),
    Separator(),
    Submenu("menuAnnotations"),
    Submenu("menuArrange_Object"),
};

const MenuItemSpec k_menuAnnotations[] = {
    Item("actionScaleBar", "Add Scale Bar", kDisabled),
    Separator(),
    Item("actionAddLineAnnotation", "Add Line Annotation", kDisabled),
    Item("actionAddArrowAnnotation", "Add Arrow Annotation", kDisabled),
    Item("actionAddDoubleArrowAnnotation", "Add Double Arrow Annotation", kDisabled),
    Separator(),
    Item("actionAddRectAnnotation", "Add Rect Annotation", kDisabled),
    Item("actionAddOvalAnnotation", "Add Oval Annotation", kDisabled),
    Item("actionCircleAnnotation", "Add Circle Annotation", kDisabled),
    Separator(),
    Item("actionRemove_Annotations", "Remove Annotations", kDisabled),
};

const MenuItemSpec k_menuArrange_Object[] = {
    Item("actionBring_To_Front", "Bring To Front", kDisabled),
    Item("actionBring_Forward", "Bring Forward", kDisabled),
    Item("actionSend_To_Back", "Send To Back", kDisabled),
    Item("actionSend_Backward", "Send Backward", kDisabled),
};

const MenuItemSpec k_menuOptions[] = {
    Item("actionLive_Microscope_Control", "Live Microscope Control...", "Ctrl+Shift+L", 0),
    Separator(),
    Item("actionAutomatic_Erase", "Automatically Erase Display", "Ctrl+E", kCheckable),
    Item("actionAtom_Overlay", "Overlay Atoms", "Ctrl+L", kCheckable),
    Separator(),
    Item("actionMontage", "Montage...", "Ctrl+Shift+M", 0),
    Item("actionMagnification", "Create Image of Fixed Size/Magnification...", kCheckable),
    Separator(),
    Item("actionSlice_Method", "Slice Method..."),
    Separator(),
    Item("actionShowMicroscopes", "Show Microscopes..."),
    Item("actionScattering_Factors", "Scattering Factors Parameter Fit..."),
    Item("actionEdit_Scattering_Factors", "Show Scattering Factors..."),
    Separator(),
    Item("actionConvertToMonoclinic", "Convert Crystal Cell to Monoclinic"),
    Separator(),
    Item("actionUnitcell_Is_Entire_Specimen", "Unit Cell is Entire Specimen", kCheckable),
    Item("actionModify_Specimen_Bounds", "Modify Specimen Bounds..."),
};

const MenuItemSpec k_menuCommands[] = {
    Item("actionErase_Display", "Erase Display Window", "Ctrl+Alt+E", 0),
    Separator(),
    Item("actionDraw_Atomic_Model", "Draw Atomic Model...", "Ctrl+U", 0),
    Item("actionDraw_CTF", "Draw CTF - Sin(Chi)"),
    Item("actionDraw_2D_CTF", "Draw 2D CTF"),
    Item("actionDraw_Pendellossung_Plots", "Draw Pendellösung Plots..."),
    Separator(),
    Item("actionDefine_Phasegratings", "Define Phasegratings..."),
    Item("actionStack_Phasegratings", "Stack Phasegratings..."),
    Separator(),
    Item("actionSlice_Unit_Cell", "Slice Unit Cell..."),
};

const MenuItemSpec k_menuParameters[] = {
    Item("actionShow_Main_Parameters", "Show All Simulation Parameters..."),
    Separator(),
    Item("actionEditCrystalStructure", "Show Crystal Structure..."),
    Item("actionEditSpecimen", "Show Specimen Parameters..."),
    Item("actionEditMicroscope", "Show Microscope Parameters..."),
};

const MenuItemSpec k_menuCalculate[] = {
    Item("actionFull_Calculation", "Full Calculation"),
    Item("actionCalculate_Projected_Potentials", "Projected Potential(s)"),
    Item("actionCalculate_ExitWavefunctions", "'Exit' Wavefunction(s)"),
    Item("actionCalculate_Images", "Image(s) (Normal Calculation)"),
    Separator(),
    Item("actionCalculate_Imageplane_Wavefunctions", "Image-Plane Wavefunction(s)"),
    Item("actionCalculate_Incoherent_Images", "Image(s) (incoherent summation)..."),
    Item("actionCalculate_Frozen_Phonon_Images", "Image(s) (frozen phonons)..."),
    Item("actionCalculate_WPO_Images", "Weak Phase Object Images..."),
    Separator(),
    Item("actionCalculate_Tomography_Series", "Tomography Tilt Series..."),
    Separator(),
    Item("actionCalculate_Ring_Pattern", "Ring Pattern..."),
    Item("actionCalculate_SAD_Pattern", "Kinematical SAD Pattern..."),
    Item("actionCalculate_Integrated_Diffraction_Pattern", "Integrated Diffraction Pattern..."),
    Item("actionCalculate_Kinematical_CBED_PAttern", "Kinematical CBED Pattern..."),
    Item("actionCalculate_CBED_Pattern", "CBED Pattern..."),
    Item("actionCalculate_STEM_Images", "STEM Image(s)..."),
};

const MenuItemSpec k_menuTables[] = {
    Item("actionReciprocal_Space_Info", "Reciprocal Space Info..."),
    Item("actionSpacing_Angle_Calculator", "Spacing && Angle Calculator..."),
    Separator(),
    Item("actionSearch_For_angle", "Search for Angle..."),
};

const MenuItemSpec k_menuQuantitative[] = {
    Item("actionLoad_Experimental_Image", "Load Experimental Image..."),
    Item("actionLoad_Sigma_Image", "Load Standard Deviation Image..."),
    Separator(),
    Item("actionExperimental_Image_Front_Image", "Use Front Image as the Experimental Image"),
    Separator(),
    Item("actionCompare_2Images", "Compare Two Images..."),
    Separator(),
    Item("actionCompare_Image_Simulation", "Compare Image with Simulation...", kDisabled),
    Item("actionCompare_XW_Amplitude_Simulation", "Compare XW Amplitude with Simulation...", kDisabled),
    Item("actionCompare_XW_Phase_Simulation", "Compare XW Phase with Simulation...", kDisabled),
    Separator(),
    Item("actionRefine_Parameters", "Refine Parameters...", kDisabled),
    Item("actionRefine_Structure", "Refine Structure...", kDisabled),
    Separator(),
    Item("actionSymmetry_Transform_Calculator", "Symmetry Transform Calculator...", kDisabled),
};

const MenuItemSpec k_reconstructionMenu[] = {
    Item("actionAlign_Image_Series", "Align Image Series..."),
    Separator(),
    Item("actionGerchberg_Saxton", "Gerchberg-Saxton..."),
    Item("actionLow_Resolution_TIE_Method", "Low Resolution TIE Method..."),
    Item("actionShiske_Filter_Restoration", "Schiske Filter Restoration..."),
    Separator(),
    Item("actionAberration_Correction", "Aberration Correction...", kDisabled),
    Item("actionAnalyze_Aberrations", "Analyze Aberrations...", kDisabled),
    Separator(),
    Item("actionMax_Entropy_Deconvolution", "Max. Entropy Deconvolution...", kDisabled),
    Separator(),
    Item("actionShowDefaultMicroscope", "Default Microscope Settings..."),
};

const MenuItemSpec k_menuView[] = {
    Submenu("menuImage_Representation"),
    Submenu("menuColor_Mode"),
    Submenu("menuComplex_Display_Mode"),
    Separator(),
    Item("actionCreateTable", "Create Table From Image", kDisabled),
    Item("actionCreateLine_Plot", "Create Line Plots From Image", kDisabled),
    Item("actionCreateArgand_Plot", "Create Argand Plot From Image", kDisabled),
    Item("actionCreateSurfacePlot", "Create Surface Plot From Image", kDisabled),
};

const MenuItemSpec k_menuImage_Representation[] = {
    Item("actionViewAsRaster_Image", "Raster Image", kDisabled|kCheckable),
    Item("actionViewAsTable", "Table", kDisabled|kCheckable),
    Item("actionViewAsLine_Plot", "Line Plot(s)", kDisabled|kCheckable),
    Item("actionViewAsArgand_Plot", "Argand Plot(s)", kDisabled|kCheckable),
};

const MenuItemSpec k_menuColor_Mode[] = {
    Item("actionGrayscale", "Grayscale", kDisabled|kCheckable),
    Item("actionBlackbody_Pseudocolor", "Blackbody Pseudocolor", kDisabled|kCheckable),
    Item("actionRainbow_Pseudocolor", "Rainbow Pseudocolor", kDisabled|kCheckable),
};

const MenuItemSpec k_menuComplex_Display_Mode[] = {
    Item("complexModulus", "Modulus", kDisabled|kCheckable),
    Item("complexPhase", "Phase", kDisabled|kCheckable),
    Item("complexModulusSquare", "Modulus Square", kDisabled|kCheckable),
    Item("complexRealPart", "Real Part", kDisabled|kCheckable),
    Item("complexImaginaryPart", "Imaginary Part", kDisabled|kCheckable),
};

const MenuItemSpec k_menuImages[] = {
    Item("actionImage_Calculator", "Image Calculator"),
    Separator(),
    Item("actionFFT", "FFT", "Ctrl+F", kDisabled),
    // No shortcut: Ctrl+L is Overlay Atoms' (Options), and a key that two
    // items share triggers neither.
    Item("actionLinked_Fourier_Transform", "Linked Fourier Transform", kDisabled),
    Item("actionHanning_Masked_FFT", "Hanning Masked FFT", kDisabled),
    Item("actionSoft_Circular_Masked_FFT", "Soft Circular Masked FFT", kDisabled),
    Item("actionIFFT", "Inverse FFT", "Ctrl+I", kDisabled),
    Item("actionPower_Spectrum", "Power Spectrum", kDisabled),
    Separator(),
    Item("actionEdit_Masks", "Edit Mask...", kDisabled),
    Item("actionApply_Masks", "Apply Masks", kDisabled),
    Separator(),
    Submenu("menuFourier_Filters"),
    Submenu("menuSpatial_Filters"),
    Submenu("menuTransform"),
    Submenu("menuStatistics"),
    Item("actionCalibrate", "Calibrate...", kDisabled),
    Separator(),
    Submenu("menuExtract_From_Complex"),
    Separator(),
    Submenu("menuCorrelation_Convolution"),
    Submenu("menuAzimuthal_Average"),
    Separator(),
    Item("actionTemplate_Matching", "Template Matching...", kDisabled),
    Separator(),
    Submenu("menuPeak_Lattice_Analysis"),
    Item("actionAverage_Extract_Motif", "Average / Extract Motif...", kDisabled),
    Item("actionChange_Image_Origin", "Change Image Origin...", kDisabled),
    Separator(),
    Item("actionGeometric_Phase_Analysis", "Geometric Phase Analysis...", kDisabled),
    Item("actionDiffraction_Pattern_Quantification", "Diffraction Pattern Quantification...", kDisabled),
    Item("actionCrystallographic_Image_Processing", "Crystallographic Image Processing...", kDisabled),
    Separator(),
    Submenu("menuFindFocus"),
    Item("actionSTEMDriftCorrection", "STEM Drift Correction..."),
    Item("actionImageInfo", "Image Info"),
};

const MenuItemSpec k_menuFourier_Filters[] = {
    Submenu("menuWiener_Filters"),
    Submenu("menuBackground_Subtraction_Filters"),
    Separator(),
    Item("actionGaussian_Low_Pass_Filter", "Gaussian Low Pass Filter...", kDisabled),
    Item("actionGaussian_High_Pass_Filter", "Gaussian High Pass Filter...", kDisabled),
    Separator(),
    Item("actionAnnular_Low_Pass_Filter", "Annular Low Pass Filter...", kDisabled),
    Item("actionAnnular_High_Pass_Filter", "Annular High Pass Filter...", kDisabled),
};

const MenuItemSpec k_menuWiener_Filters[] = {
    Item("actionWienerFilterNormal", "Normal", kDisabled),
    Item("actionWienerFilterWeak", "Weak", kDisabled),
    Item("actionWienerFilterStrong", "Strong", kDisabled),
    Item("actionWienerFilterAdjustable", "Adjustable", kDisabled),
};

const MenuItemSpec k_menuBackground_Subtraction_Filters[] = {
    Item("actionBGSNormal", "Normal", kDisabled),
    Item("actionBGSWeak", "Weak", kDisabled),
    Item("actionBGSStrong", "Strong", kDisabled),
    Item("actionBGSAdjustable", "Adjustable...", kDisabled),
};

const MenuItemSpec k_menuSpatial_Filters[] = {
    Item("actionKernelConvolution", "Convolution...", kDisabled),
    Separator(),
    Item("actionSharpen", "Sharpen", kDisabled),
    Item("actionUnSharpMask", "Unsharp Mask...", kDisabled),
    Item("actionSmooth", "Smooth", kDisabled),
    Item("actionLaplacian", "Laplacian", kDisabled),
    Item("actionSobel", "Sobel", kDisabled),
    Separator(),
    Item("actionRemove_CCD_Defects", "Remove CCD Defects", kDisabled),
};

const MenuItemSpec k_menuTransform[] = {
    Item("actionInvert", "Invert", kDisabled),
    Separator(),
    Item("actionScale", "Scale...", kDisabled),
    Item("actionRotate", "Rotate...", kDisabled),
    Item("actionOversample", "Oversample...", kDisabled),
    Separator(),
    Item("actionRepeat", "Repeat...", kDisabled),
    Item("actionPad", "Pad...", kDisabled),
    Submenu("menuBin_Image"),
    Separator(),
    Item("actionFlip_about_Vertical_Axis", "Flip about Vertical Axis", kDisabled),
    Item("actionFlip_About_Horizontal_Axis", "Flip About Horizontal Axis", kDisabled),
    Item("actionRotate_90_Deg_Clockwise", "Rotate 90 Deg. Clockwise", kDisabled),
    Item("actionRotate_90_Deg_Counter_Clockwise", "Rotate 90 Deg. Counter Clockwise", kDisabled),
    Separator(),
    // No command code: the image windows connect it to their polar resampling.
    Item("actionPolar", "Function of (r,theta)...", kDisabled),
};

const MenuItemSpec k_menuBin_Image[] = {
    Item("actionBin2x2", "2 by 2", kDisabled|kTirelContext),
    Item("actionBin3x3", "3 by 3", kDisabled|kTirelContext),
    Item("actionBin4x4", "4 by 4", kDisabled|kTirelContext),
    Item("actionBinNxN", "N by N...", kDisabled|kTirelContext),
};

const MenuItemSpec k_menuStatistics[] = {
    Item("actionMin_and_Max", "Min and Max", kDisabled),
    Item("actionMean_and_Std_Dev", "Mean and Std. Dev.", kDisabled),
    Item("actionStatisticsAll", "All", kDisabled),
};

const MenuItemSpec k_menuExtract_From_Complex[] = {
    Item("actionReal_Part", "Real Part", kDisabled),
    Item("actionImaginary_Part", "Imaginary Part", kDisabled),
    Item("actionModulus", "Modulus", kDisabled),
    Item("actionModulus_Square", "Modulus Square", kDisabled),
    Item("actionPhase", "Phase", kDisabled),
};

const MenuItemSpec k_menuCorrelation_Convolution[] = {
    Item("actionAuto_Correlation", "Auto Correlation", kDisabled),
    Separator(),
    Item("actionCross_Correlation", "Cross Correlation...", kDisabled),
    Item("actionPhase_Correlation", "Phase Correlation...", kDisabled),
    Separator(),
    Item("actionConvolute", "Convolute...", kDisabled),
    Item("actionDeconvolute", "Deconvolute...", kDisabled),
    Separator(),
    Item("actionAlign_Two_Images", "Align Two Images...", kDisabled),
};

const MenuItemSpec k_menuAzimuthal_Average[] = {
    Item("action1D_Image", "1D Image", kDisabled),
    Item("action2D_Image_Split_Plane", "2D Image Split Plane", kDisabled),
    Item("action2D_Image", "2D Image", kDisabled),
};

const MenuItemSpec k_menuPeak_Lattice_Analysis[] = {
    Item("actionFind_Peaks", "Find Peaks...", "Ctrl+Shift+P", kDisabled),
    Item("actionAdd_Lattice", "Add Lattice", kDisabled),
    Item("actionEdit_Lattice", "Edit Lattice...", kDisabled),
    Item("actionFit_Lattice", "Fit Lattice...", kDisabled),
    Item("actionKeep_Only_Peak_at_Lattice_Points", "Keep Only Peak at Lattice Points...", kDisabled),
    Item("actionRemove_Peaks_at_Lattice_Points", "Remove Peaks at Lattice Points...", kDisabled),
    Item("actionAnalyze_Displacements_from_Lattice", "Analyze Displacements from Lattice...", kDisabled),
    Separator(),
    Item("actionRemove_Peaks_Outside_Selection", "Remove Peaks Outside Selection", kDisabled),
    Item("actionRemove_Peaks_Inside_Selection", "Remove Peaks Inside Selection", kDisabled),
    Separator(),
    Item("actionFit_Peaks_as_Single_Gaussians", "Fit Peaks as Single Gaussians...", kDisabled),
    Item("actionFit_Peaks_as_Pairs_of_Gaussians", "Fit Peaks as Pairs of Gaussians...", kDisabled),
    Separator(),
    Submenu("menuSave_Peaks"),
    Item("actionLoad_Peaks", "Load Peaks...", kDisabled),
};

const MenuItemSpec k_menuSave_Peaks[] = {
    Item("actionTab_Delimited_Text_File", "Tab Delimited Text File...", kDisabled),
    Item("actionQuorix_Structure_File", "Quorin Structure File...", kDisabled),
};

const MenuItemSpec k_menuFindFocus[] = {
    Item("actionFindFocusFromImage", "Find Focus From Image...", kDisabled),
    Item("actionFindFocusFromImageSeries", "Find Focus From Image Series..."),
};
struct MenuSpec {
  const char* name;
  const char* title;
  bool tirelContext;
  const MenuItemSpec* items;
  std::size_t count;
};

template <std::size_t N>
constexpr MenuSpec Menu(const char* name, const char* title, const MenuItemSpec (&items)[N], bool tirelContext = false) {
  return {name, title, tirelContext, items, N};
}
// The title belongs to the image-processing menus' translation context.
constexpr bool kTirelTitle = true;
// The recent-file submenus start empty: the File menu fills each with eight
// hidden entries.
constexpr MenuSpec EmptyMenu(const char* name, const char* title) { return {name, title, false, nullptr, 0}; }

const MenuSpec kMenus[] = {
    Menu("menuFILE", "File", k_menuFILE),
    Menu("menuExport_Raw_Data_As", "Export Raw Data As", k_menuExport_Raw_Data_As),
    Menu("menuImage_Stack", "Image Stack", k_menuImage_Stack),
    Menu("menuEdit", "Edit", k_menuEdit),
    Menu("menuAnnotations", "Annotations", k_menuAnnotations),
    Menu("menuArrange_Object", "Arrange Object", k_menuArrange_Object),
    Menu("menuOptions", "Options", k_menuOptions),
    Menu("menuCommands", "Commands", k_menuCommands),
    Menu("menuParameters", "Parameters", k_menuParameters),
    Menu("menuCalculate", "Calculate", k_menuCalculate),
    Menu("menuTables", "Tables", k_menuTables),
    Menu("menuQuantitative", "Quantitative", k_menuQuantitative),
    Menu("reconstructionMenu", "Reconstruction", k_reconstructionMenu),
    Menu("menuView", "View", k_menuView),
    Menu("menuImage_Representation", "Image Representation", k_menuImage_Representation),
    Menu("menuColor_Mode", "Color Mode", k_menuColor_Mode),
    Menu("menuComplex_Display_Mode", "Complex Display Mode", k_menuComplex_Display_Mode),
    Menu("menuImages", "Processing", k_menuImages),
    Menu("menuFourier_Filters", "Fourier Filters", k_menuFourier_Filters),
    Menu("menuWiener_Filters", "Wiener Filters", k_menuWiener_Filters),
    Menu("menuBackground_Subtraction_Filters", "Background Subtraction Filters", k_menuBackground_Subtraction_Filters),
    Menu("menuSpatial_Filters", "Spatial Filters", k_menuSpatial_Filters),
    Menu("menuTransform", "Transform", k_menuTransform),
    Menu("menuBin_Image", "Bin Image", k_menuBin_Image, kTirelTitle),
    Menu("menuStatistics", "Statistics", k_menuStatistics),
    Menu("menuExtract_From_Complex", "Extract From Complex", k_menuExtract_From_Complex),
    Menu("menuCorrelation_Convolution", "Correlation / Convolution", k_menuCorrelation_Convolution),
    Menu("menuAzimuthal_Average", "Azimuthal Average", k_menuAzimuthal_Average),
    Menu("menuPeak_Lattice_Analysis", "Peaks / Lattice Analysis", k_menuPeak_Lattice_Analysis),
    Menu("menuSave_Peaks", "Save peaks", k_menuSave_Peaks),
    Menu("menuFindFocus", "Focus Determination", k_menuFindFocus, kTirelTitle),
    EmptyMenu("menuOpen_RecentSimulation", "Recent Simulation Files"),
    EmptyMenu("menuOpen_RecentScript", "Recent Script Files"),
    EmptyMenu("menuOpen_Recent", "Recent Images"),
};

// Actions that a setup operation creates with the others of its menu but
// places in no menu; windows reach them by name.
struct HiddenActionSpec {
  const char* menu; // the top-level menu whose setup creates it
  const char* name;
  const char* text;
  unsigned flags;
};

const HiddenActionSpec kHiddenActions[] = {
    {"menuFILE", "actionRevert_to_Saved", "Revert to Saved", kDisabled},
    {"menuEdit", "actionAddTextAnnotation", "Add Text Annotation", kDisabled},
    {"menuOptions", "actionIntensity_Scaling", "Intensity Scaling...", 0},
    {"menuOptions", "actionCTF_Scaling", "CTF Scaling...", 0},
    {"menuOptions", "actionDiffraction_Patterns", "Diffraction Pattern Settings...", 0},
    {"menuParameters", "actionShow_Atom_Basis", "Show Atom Basis...", 0},
    {"menuParameters", "actionShow_Symmetry_Operators", "Show Symmetry Operators...", 0},
    {"menuParameters", "actionShow_Atom_Coordinates", "Show Atom Coordinates...", 0},
    {"menuView", "actionViewAsSurfacePlot", "Surface Plot", kCheckable | kDisabled},
    {"menuView", "actionIndexed_Color", "Indexed Color", kCheckable | kDisabled},
    {"menuView", "actionRGB", "RGB", kCheckable | kDisabled},
};

const MenuSpec* FindMenuSpec(const char* name) {
  for (const MenuSpec& spec : kMenus) {
    if (std::strcmp(spec.name, name) == 0) return &spec;
  }
  return nullptr;
}

QString Translated(const char* text, bool tirelContext) {
  return QCoreApplication::translate(tirelContext ? "TTirelApplication" : "TQuorinApplication", text);
}

} // namespace

QAction* TQuorinApplication::MakeMenuAction(const char* name, const char* text, const char* shortcut, int standardKey,
                                            unsigned flags) {
  auto* action = new QAction(this);
  mMenuActions.insert(action);
  action->setObjectName(name);
  if (text && *text) action->setText(Translated(text, flags & kTirelContext));
  if (shortcut)
    action->setShortcut(QKeySequence(Translated(shortcut, flags & kTirelContext), QKeySequence::PortableText));
  else if (standardKey != QKeySequence::UnknownKey)
    action->setShortcut(QKeySequence(QKeySequence::StandardKey(standardKey)));
  if (flags & kCheckable) action->setCheckable(true);
  if (flags & kDisabled) action->setEnabled(false);
  return action;
}

QMenu* TQuorinApplication::BuildMenu(const char* name, QWidget* parent) {
  const MenuSpec* spec = FindMenuSpec(name);
  if (!spec) return nullptr;
  auto* menu = new QMenu(parent);
  menu->setObjectName(spec->name);
  menu->setTitle(Translated(spec->title, spec->tirelContext));
  for (std::size_t i = 0; i < spec->count; ++i) {
    const MenuItemSpec& item = spec->items[i];
    switch (item.kind) {
    case MenuItemSpec::Separator: menu->addSeparator(); break;
    case MenuItemSpec::Submenu:
      if (QMenu* submenu = BuildMenu(item.name, menu)) menu->addMenu(submenu);
      break;
    case MenuItemSpec::Action:
      menu->addAction(MakeMenuAction(item.name, item.text, item.shortcut, item.standardKey, item.flags));
      break;
    }
  }
  WatchMenuState(menu);
  return menu;
}

QMenu* TQuorinApplication::BuildTopLevelMenu(const char* name) {
  QMenu* menu = BuildMenu(name, mMenuBar);
  for (const HiddenActionSpec& hidden : kHiddenActions) {
    if (std::strcmp(hidden.menu, name) == 0)
      MakeMenuAction(hidden.name, hidden.text, nullptr, QKeySequence::UnknownKey, hidden.flags);
  }
  mMenuBar->addMenu(menu);
  return menu;
}

void TQuorinApplication::setupFileMenu() {
  QMenu* file = BuildTopLevelMenu("menuFILE");
  // Eight hidden entries per recent-file list, each connected to the slot
  // that opens its kind of file.
  struct RecentList {
    const char* menu;
    QList<QAction*>* entries;
    void (TQuorinApplication::*open)();
    void (TQuorinApplication::*update)();
  };
  const RecentList lists[] = {
      {"menuOpen_RecentSimulation", &mRecentStructureActions, &TQuorinApplication::openRecentStructureFile,
       &TQuorinApplication::updateRecentStructureFileActions},
      {"menuOpen_RecentScript", &mRecentScriptActions, &TQuorinApplication::openRecentScriptFile,
       &TQuorinApplication::updateRecentScriptFileActions},
      {"menuOpen_Recent", &mRecentImageActions, &TQuorinApplication::openRecentImageFile,
       &TQuorinApplication::updateRecentImageFileActions},
  };
  for (const RecentList& list : lists) {
    QMenu* recent = file->findChild<QMenu*>(list.menu);
    for (int i = 0; i < kMaxRecentFiles; ++i) {
      auto* action = new QAction(this);
      mMenuActions.insert(action);
      action->setVisible(false);
      if (list.open) {
        connect(action, &QAction::triggered, this, list.open);
        MarkDirectSlot(action);
      }
      recent->addAction(action);
      *list.entries << action;
    }
    (this->*list.update)();
  }
  // The lists change while the program runs (files opened or saved): show
  // them as stored whenever the File menu opens.
  connect(file, &QMenu::aboutToShow, this, [this] {
    updateRecentStructureFileActions();
    updateRecentScriptFileActions();
    updateRecentImageFileActions();
  });
}

namespace {

void FillRecentActions(const char* key, const QList<QAction*>& actions) {
  const QStringList paths = QSettings().value(key).toStringList();
  const int shown = std::min<int>(int(paths.size()), int(actions.size()));
  for (int i = 0; i < actions.size(); ++i) {
    QAction* action = actions[i];
    if (i < shown) {
      // A literal '&' in a file name is doubled, or the menu would take it as a mnemonic.
      action->setText(TQuorinApplication::tr("&%1 %2")
                          .arg(i + 1)
                          .arg(TQuorinApplication::strippedName(paths[i]).replace(QLatin1Char('&'), QStringLiteral("&&"))));
      action->setData(paths[i]);
      action->setVisible(true);
    } else {
      action->setVisible(false);
    }
  }
}

QString PathOfSendingAction(QObject* sender) {
  auto* action = qobject_cast<QAction*>(sender);
  return action ? action->data().toString() : QString();
}

} // namespace

QString TQuorinApplication::strippedName(const QString& path) { return QFileInfo(path).fileName(); }

void TQuorinApplication::updateRecentImageFileActions() { FillRecentActions("recentFileList", mRecentImageActions); }
void TQuorinApplication::updateRecentStructureFileActions() {
  FillRecentActions("recentStructureFileList", mRecentStructureActions);
}
void TQuorinApplication::updateRecentScriptFileActions() {
  FillRecentActions("recentScriptFileList", mRecentScriptActions);
}

// The stored list changes when the file opens; the submenu shows the new
// order when it is next rebuilt (the File menu rebuilds it as it opens).
void TQuorinApplication::openRecentImageFile() { loadImageFile(PathOfSendingAction(sender())); }
void TQuorinApplication::openRecentStructureFile() { loadStructureFile(PathOfSendingAction(sender())); }
void TQuorinApplication::openRecentScriptFile() { loadScriptFile(PathOfSendingAction(sender())); }

void TQuorinApplication::setupEditMenu() { BuildTopLevelMenu("menuEdit"); }
void TQuorinApplication::setupOptionsMenu() { BuildTopLevelMenu("menuOptions"); }
void TQuorinApplication::setupCommandsMenu() { BuildTopLevelMenu("menuCommands"); }
void TQuorinApplication::setupParametersMenu() { BuildTopLevelMenu("menuParameters"); }
void TQuorinApplication::setupCalculateMenu() { BuildTopLevelMenu("menuCalculate"); }
void TQuorinApplication::setupTablesMenu() { BuildTopLevelMenu("menuTables"); }
void TQuorinApplication::setupQuantitativeMenu() { BuildTopLevelMenu("menuQuantitative"); }
void TQuorinApplication::setupExitWaveReconstructionMenu() { BuildTopLevelMenu("reconstructionMenu"); }
void TQuorinApplication::setupViewMenu() { BuildTopLevelMenu("menuView"); }

void TQuorinApplication::setupImageMenu() {
  QMenu* processing = BuildTopLevelMenu("menuImages");
  // A second "Image Stack" submenu, shown nowhere: windows that look for
  // menuImage_Stack under the Processing menu find this one.
  auto* stack = new QMenu(processing);
  stack->setObjectName("menuImage_Stack");
  stack->setTitle(Translated("Image Stack", true));
}

QAction* TQuorinApplication::FindAction(const char* name) const {
  return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

QString TQuorinApplication::CommandText(unsigned int code) const {
  for (std::size_t i = 0; i < CommandCodeCount(); ++i) {
    const CommandCodeEntry& entry = CommandCodeTable()[i];
    if (CommandCodeValue(entry) != code || !entry.object || !*entry.object) continue;
    if (const QAction* action = FindAction(entry.object)) {
      QString text = action->text().remove(QLatin1Char('&'));
      if (text.endsWith(QLatin1String("..."))) text.chop(3);
      return text;
    }
  }
  return QString();
}

QMenu* TQuorinApplication::FindMenu(const char* name) const {
  return mMenuBar ? mMenuBar->findChild<QMenu*>(QString::fromLatin1(name)) : nullptr;
}
