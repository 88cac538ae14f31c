#pragma once
// The image windows as the rest of the program meets them: the start-up
// registration (TImage::Display opens image windows through the window
// maker registered here, and images read from files reach them through the
// readers' display hook), the dialogs the windows ask through (replaceable,
// so tests answer them), and the window's choice of file format by name.

#include <QRect>
#include <QString>
#include <functional>

#include <memory>

class QWidget;
class TImage;
class TImageStack;
class TImageWindow;
class TSelection;

// Registers the image window as the window of raster images and as the
// display of images read from files, and the image's context menu and the
// floating panels' hooks. Called once by the program before its windows open.
void InstallImageWindows();
// Connects the script builtins that talk to the user and draw annotations
// to the dialogs, the log window, the key flags and the windows
// (InstallImageWindows does it).
void InstallScriptApplicationHosts();
// Connects the script's correlation and alignment builtins to the image
// analysis (InstallImageWindows does it).
void InstallScriptAnalysisHosts();
// Installs the wave optics and the aberration search that scripts reach
// (InstallImageWindows does it).
void InstallScriptWaveOpticsHosts();
// Connects the menu entries without a command code that the front image
// window performs through a slot (Function of (r,theta)); their states come
// from the window's menu handlers. Needs the application object; each
// image window calls it, and it connects once.
void ConnectImageMenuSlots();

// The questions the image windows ask. An empty member is the real dialog.
struct ImageWindowDialogs {
  // "Save changes?": returns QMessageBox::Save, Discard or Cancel.
  std::function<int(QWidget* parent, const QString& text)> askToSave;
  // The Save As dialog: false when cancelled; else the file and the filter.
  std::function<bool(TImageWindow* window, QString& path, QString& filter)> chooseSaveAs;
  // The Save Screen dialog: the chosen file (empty when cancelled) and filter.
  std::function<QString(QWidget* parent, const QString& start, QString& filter)> chooseSaveScreen;
  // Copying a stack's image: 0 the displayed image, 1 the whole stack, -1 Cancel.
  std::function<int(QWidget* parent)> chooseCopyWhat;
  // "Save File as MRC File..." of a volume, starting at the proposed path:
  // the chosen file, empty when cancelled.
  std::function<QString(QWidget* parent, const QString& proposed)> chooseVolumeSaveFile;
  // A file-backed stack under an image command: 1 the whole stack (into a
  // new MRC file), 0 the shown image only, -1 Cancel.
  std::function<int(QWidget* parent)> chooseStackProcessing;
  // The save dialogs of the stack commands (title, filter, suffix and the
  // proposed path): the chosen file, empty when cancelled.
  std::function<QString(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                        const QString& proposed)>
      chooseStackSaveFile;
  // The extraction dialog on the record: false when cancelled.
  std::function<bool(struct ExtractStackRecord& record, QWidget* parent)> editExtraction;
  // The stack alignment options on the record: false when cancelled.
  std::function<bool(struct TIERecord& record, QWidget* parent)> editAlignment;
};
void SetImageWindowDialogs(const ImageWindowDialogs& dialogs);

int AskToSaveChanges(QWidget* parent, const QString& text);
bool ChooseSaveAsFile(TImageWindow* window, QString& path, QString& filter);
QString ChooseSaveScreenFile(QWidget* parent, const QString& start, QString& filter);
int ChooseCopyWhat(QWidget* parent);
QString ChooseVolumeSaveFile(QWidget* parent, const QString& proposed);
int ChooseStackProcessing(QWidget* parent);
QString ChooseStackSaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                            const QString& proposed);
bool EditExtraction(struct ExtractStackRecord& record, QWidget* parent);
bool EditAlignment(struct TIERecord& record, QWidget* parent);

// The file kind (ImageFileType) Save As writes for the filter and suffix
// chosen (case ignored), 0 for none; and the extension a filter stands for
// in the dialog ("" for none).
int SaveKindForFilter(const QString& filter, const QString& suffix);
QString SaveExtensionForFilter(const QString& filter);

// Tests size their windows against a fixed screen (an invalid rectangle
// returns to the real one).
void SetScreenRectOverride(const QRect& rect);
QRect ScreenRectOverride();

// The crystallographic windows the 'xprc' command opens on an even-sized
// copy of the image, which they take over: the Fourier analysis window, and
// with Alt (Option) held the image processing window. Installed by the
// application; without the first the command is not offered.
struct CrystallographicWindowOpeners {
  std::function<void(TImage* copy)> fourierAnalysis;
  std::function<void(TImage* copy)> imageProcessing;
  // The geometric phase analysis ('GPhs') on the same copy; the opener
  // keeps nothing of it.
  std::function<void(TImage* copy)> geometricPhaseAnalysis;
  // The diffraction-pattern quantification ('QDfP') on the window's image,
  // of which the window makes its own copy.
  std::function<void(TImage* image)> diffractionQuantification;
  // "Align Using Fourier Peak Phases..." of a stack image's context menu, on
  // the stack (the window copies what it reads).
  std::function<void(TImageStack* stack)> phaseAlignStack;
};
void SetCrystallographicWindowOpeners(const CrystallographicWindowOpeners& openers);
bool CrystallographicProcessingAvailable();
bool GeometricPhaseAnalysisAvailable();
bool DiffractionQuantificationAvailable();
// The phase alignment of the stack, when installed; false otherwise.
bool OpenPhaseAlignment(TImageStack* stack);
bool PhaseAlignmentAvailable();
// The single-image focus search of "Find Focus From Image..." ('fndf'), on
// a copy of the window's selected rectangle or whole image, which it takes
// over. Installed by the application; without it the command is not
// offered. It is offered for a real image in real space or a complex
// Fourier transform, not for a section.
void SetFocusFromImageSearch(std::function<void(TImage* copy)> search);
bool FocusFromImageSearchAvailable();
bool FindFocusPossible(TImageWindow& window);
// The copy the crystallographic windows and the phase analysis work on,
// named as the image: the selection's rectangle with each odd side grown by
// one pixel (or moved back at the border; pixels outside a polygon or oval
// selection zeroed), else the whole square image or its centred square.
std::unique_ptr<TImage> EvenSizedRegionCopy(TImage* image, TSelection* selection);
