#pragma once
// TDisplayWindow ('dspl'): the window of one structure document. It shows
// the document's specimen (a copy seen along the zone axis) or, for a
// layered document, its defined potentials as one 3-D image, and performs
// the commands that edit, calculate and inspect the document. Commands go
// first to the listeners of its commander (the document's crystal,
// specimen, microscope and simulation), then to its own table; dialogs and
// windows of later subsystems come in through the opener table
// (DisplayWindowOpeners.h).
//
// The front display window, gDisplayWindow, is the one created, clicked or
// activated last; the free functions below act on it. The window owns its
// document. Interface thread only.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>

#include "crystal/CrystalUi.h"
#include "gui/TWindow.h"
#include "core/messaging/Commander.h"

class QCloseEvent;
class QFileDialog;
class TImage;
class TImage3D;
struct TAtom;
class TQuorixDataObject;
class TRect;
class TSimulation;
class TSpecimen;

class TDisplayWindow : public TWindow, public TCommander, public StructureDocumentWindow {
  Q_OBJECT

public:
  explicit TDisplayWindow(TCommander* commander = nullptr);
  TDisplayWindow(TQuorixDataObject* document, TCommander* commander);
  // The frame is the rectangle (right and bottom exclusive).
  TDisplayWindow(TRect& frame, TCommander* commander);
  ~TDisplayWindow() override;

  // Attaches the document (the window owns it from then on) and shows it;
  // null only stores null.
  void SetDataObject(TQuorixDataObject* document);
  TQuorixDataObject* GetDataObject() const { return mDocument; }
  // The document's crystal and specimen take the PDB structure's positions.
  void UpdateDocumentFromPDB(PDBStructure& structure) override;
  TSimulation* GetSimulation() const { return mSimulation; }

  // Windows that refer to this window's document (the simulation windows):
  // they are closed before the window frees its document.
  void AddDocumentWindow(QWidget* window);

  // A fresh copy of the specimen, or of the crystal, with its caption.
  void DisplaySpecimen();
  void DisplayCrystal();
  // Copies the drawing styles of the atoms (the first of each atomic number)
  // into the document's crystal and specimen.
  void UpdateAtomStyles(TAtom* atoms, int count);
  // Removes every shown object and repaints.
  void Erase();
  // Deletes the objects that meet the rectangle, then repaints.
  void Erase(TRect& rect);
  void Update(TRect&) { UpdateWindow(); }
  // The shared menus set up for this window (as if it were in front for the
  // moment), then a repaint.
  void DoUpdate() override;

  bool atomOverlay() const { return mAtomOverlay; }
  // The area simulation outputs are laid out in: (0, 0, width, height).
  QRect ClientArea() const { return QRect(0, 0, width(), height()); }
  bool automaticErase() const { return mAutomaticErase; }
  void setAutomaticErase(bool on) { mAutomaticErase = on; }
  TObject* selectedObject() const { return mSelectedObject; }
  // The maximum g (1/A) entered for the reciprocal-space table, which its
  // opener reads.
  float reciprocalTableGMax() const { return mReciprocalTableGMax; }

  // ---- window framework ----
  void AddObject(TObject* object) override;
  void RemoveAllObjects() override;
  void DeselectAllObjects() override;
  void DeleteSelectedObjects() override;
  bool AttemptClose() override;
  bool SaveForClose() override;
  // The document's own flag: what the close question asks from, the mark
  // of the title and what Save clears.
  bool isModified() const override;
  void setModified(bool modified) override;
  bool CloseStopsWork() const override;
  bool ARunUsesItsDocument() const override { return calculationRunsForDocument(); }
  bool AskBeforeStoppingWork() override { return AttemptClose(); }
  using TWindow::ListenToMessage;
  bool ListenToMessage(TMessage& message) override;
  void SetupMenuCallBacks() override;

  // ---- commands (DisplayWindowCommands.cpp) ----
  // The menu state of a code: true when the window or a listener knows it,
  // with enabled and ticked set.
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* ticked) override;
  bool handleCommand(int code) override;

  // ---- menus (DisplayWindowMenus.cpp) ----
  void on_actionFileMenuAboutToShow() override;
  void on_actionEditMenuAboutToShow() override;
  void on_actionOptionsMenuAboutToShow() override;
  void on_actionCommandsMenuAboutToShow() override;
  void on_actionParametersMenuAboutToShow() override;
  void on_actionCalculateMenuAboutToShow() override;
  void on_actionTablesMenuAboutToShow() override;
  void on_actionQuantitativeMenuAboutToShow() override;
  void on_actionTextMenuAboutToShow() override;
  // Runs the handlers of the eight menus a document changes.
  void RunDocumentMenuHandlers();
  // Sets the palette's rotate or line-trace icon for the current object.
  void Activated();

  // ---- calculated results (DisplayWindowResults.cpp) ----
  // Each reads what the simulation stored last and shows one calculation
  // cell of it in this window: a single result as a simulated image, several
  // as an image stack (a 3-D image shown through its section image); images
  // and image-plane waves as one stack of all foci per thickness, one above
  // the other. Nothing without a simulation.
  void DisplayPotentials();
  void DisplayExitWaves();
  void DisplayImages();
  void DisplayImagePlaneWavefunctions();
  // Shows the object in this window, which takes it (with automatic erase
  // on, what was shown goes first).
  void AddDisplayObjectHere(TObject* object);
  // Objects added while a calculated result is being shown are that result:
  // they are kept with the status bit (kStatusPotentials ... kStatusImage-
  // PlaneWaves) the simulation holds while the result is calculated; 0 ends
  // the showing.
  void setShownResultBit(uint16_t bit) { mShownResultBit = bit; }
  // Keeps an object that shows a result of the bit, in the list that the
  // holder (this window, or a simulation window's display widget) draws;
  // nothing when the bit is 0 or the simulation does not count the result
  // as calculated (an output shown with the Option key).
  void recordShownResult(TObject* object, uint16_t bit, TDisplayObjectList* list, QWidget* holder);
  // Takes away the shown results, here and in the document's simulation
  // windows, that the simulation no longer counts as calculated (a parameter
  // they depend on changed, or a run that was to replace them failed or was
  // stopped), so no outdated picture stays on screen as if current. Runs
  // after every command of the window, which the simulation windows pass on.
  void RemoveOutdatedResults();

  // ---- images of the frozen-phonon, incoherent and weak-phase-object
  // calculations (DisplayWindowOutputs.cpp) ----
  // An image (calibrated and oriented by the engine), shown beside the
  // calculated images already there (each further result is moved by
  // 20, 20) and the views of the structure; with automatic erase on, it
  // replaces the other results the window showed (a diffraction pattern
  // with its labels). A 3-D image is shown
  // through its section image, a stack as a 3-D image of its images.
  void ShowCalculatedImage(TImage* image);
  void ShowCalculatedVolume(TImage3D* volume);

  // A layered document's "Defined Potentials" again, after its layers may
  // have changed: the one shown goes, the other shown objects stay.
  void ShowDefinedPotentialsAgain();
  // The montage of a weak-phase-object series: Begin erases the window when
  // automatic erase is on; each image goes to the next place of rows from
  // the top left; an image that no longer fits is refused (false, with a
  // message) and deleted.
  void BeginMontage();
  bool PlaceMontageImage(TImage* image);
  void EndMontage();

  // ---- clipboard and screen (DisplayWindowClipboard.cpp) ----
  // Each acts only while this is the front window. Copy and Cut take the
  // selected objects (a stack section its whole volume), Paste opens an
  // image, stack, volume or picture in a window of its own or adds copies
  // moved by 20, 20; Paste Into adds every object here.
  void doCommandCut() override;
  void doCommandCopy() override;
  void doCommandPaste() override;
  void doCommandPasteInto() override;
  void doCommandClear() override;
  void doCommandDuplicate() override;
  // A picture of the window's size (even width and height) on a
  // transparent ground showing the selected objects only.
  QImage qImage();
  // Removes the annotations, and the overlay marks of a shown crystal.
  void RemoveAnnotations() override;
  // Saves every shown object as a TIFF, PNG or JPEG picture; a file that
  // cannot be written is reported.
  void doCommandSaveScreen() override;
  // Asks for the file of Save Screen (the filter chosen into filter); tests
  // put their own chooser here.
  static QString (*saveScreenChooser)(QWidget* parent, const QString& start, QString* filter);

  // ---- saving (DisplayWindowFiles.cpp) ----
  void doCommandSave() override;
  void doCommandSaveAs() override;

  // Number of display windows alive (new windows cascade by it).
  static int numDisplayWindows;
  // Where closing reads the Shift and Option keys (the keyboard at the
  // moment of the close request); tests put their own reader here.
  static Qt::KeyboardModifiers (*closeModifiers)();
  // Reads the file Save As wrote as a new document (throws as the document
  // constructors do); tests put their own reader here.
  static TQuorixDataObject* (*readSavedDocument)(const QString& path);

public Q_SLOTS:
  // How the selected complex image is shown (nothing without a selected
  // image): modulus, phase, modulus squared, real and imaginary part.
  void displayImageModulus();
  void displayImagePhase();
  void displayImageModulusSquare();
  void displayImageRealPart();
  void displayImageImaginaryPart();

  void doCommandExportAs();
  void fileSaveTypeChanged(const QString& filter);
  void doCommandShowAngleTable();

  // The commands (as handleCommand with their codes).
  void doCommandFullCalculation();
  void doCommandCalculatePotential();
  void doCommandCalculateWavefunction();
  void doCommandCalculateImage();
  void doCommandCalculateImagePlaneWaves();
  void doCommandCalculateIncoherentlySummedImages();
  void doCommandCalculateFrozenPhononImages();
  void doCommandCalculateWPOImages();
  void doCommandCalculateTomographySeries();
  void doCommandCalculateRingPattern();
  void doCommandCalculateSADPattern();
  void doCommandCalculateIntegratedDiffractionPattern();
  void doCommandCalculateKinematicalCBEDPattern();
  void doCommandCalculateCBEDPAttern();
  void doCommandCalculateSTEMIMages();
  void doCommandToggleAutomaticErase();
  void doCommandToggleOverlayAtoms();
  void doCommandErase();
  void doCommandSetIntensityScaling();
  void doCommandDrawAtomicModel();
  void doCommandSliceUnitCell();
  void doCommandConvertToMonoclinic();

  void doCommandEditSelectedObject();
  void doCommandDisplayObjectInObjectWindow();
  void doCommandLiveMicroscope();
  void doCommandSetAsMonoLayer();
  void doCommandShowCTF();
  void doCommandShowBasisAtoms();
  void doCommandShowSymmetryOperators();
  void doCommandShowAtoms();
  void doCommandEditCrystalStructure();
  void doCommandTransformSymmops();

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // ---- input (DisplayWindowMouse.cpp) ----
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

public:
  bool gestureEvent(class QGestureEvent* event);
  void pinchTriggered(QPinchGesture* gesture) override;

protected:

private:
  // Removes the shown results other than the images of the running
  // calculation (a diffraction pattern with its labels, an earlier run's
  // images); the views of the structure stay.
  void removeEarlierResults();
  // A calculation starts in the window: the images it shows stand beside
  // each other, and replace those of earlier runs when automatic erase is on.
  void beginRun();
  // After the window's document is freed: the simulation of the display
  // window in front becomes current again, or the last one opened is activated.
  void handFrontToRemainingWindow();
  void construct(const QRect* frame);
  void showLayeredPotentials();
  // Shows a fresh copy of the specimen (0.7 of the window when scaled).
  void showFreshSpecimen(bool scaled, const char* caption = nullptr);
  // After a basis or operator edit: re-expands the unit cell and updates the
  // document.
  void reexpandCrystal(bool basisChanged);
  // Runs the code on the simulation or specimen; false without a document.
  bool forwardToSimulation(unsigned int code);
  bool forwardToSpecimen(unsigned int code);
  // While a calculation for the document runs, saving waits for its end
  // and says so; the run goes on. A run changes parts of the document for
  // its duration (a tilt series or a STEM scan its slice count), and Save As
  // replaces the document the run uses. True when the work was put off so.
  bool deferUntilCalculationEnds(bool& waiting, void (TDisplayWindow::*work)());
  // The close question's Save: false when the document is not on disk
  // (the Save As chooser cancelled, or the file not written).
  bool saveBeforeClosing();
  // A calculation uses the document or its crystal or specimen.
  bool calculationRunsForDocument() const;
  // The name of a calculation of the document, for the refusals of the
  // commands it holds off ("the calculation of \"Simulation: Si110\"").
  QString calculationName() const;
  // The Edit items on the shown objects (cut, delete, duplicate, paste,
  // select all, undo), which the run's results and views are among.
  static bool EditsTheShownObjects(unsigned int code);
  // True, after the refusal's line, for one of them while the document
  // calculates.
  bool refuseEditWhileCalculating(int code);
  // The save question of a close is open: the document's commands are
  // refused as while a calculation runs on it.
  bool mAskingToClose = false;
  // The close being handled came from the window system (its close box,
  // its menu, Alt+F4), where Alt held is its own key, not Option.
  bool mClosingFromTheWindowSystem = false;
  // Shift and Option at the close request (closeModifiers, Alt left out on
  // a close from the window system).
  Qt::KeyboardModifiers closeKeys() const;
  bool mSaveWaits = false;
  bool mSaveAsWaits = false;
  // A code of the opener table: runs the opener and its follow-up.
  bool runOpener(unsigned int code);
  void followUpOpener(unsigned int code, bool accepted, bool changed);
  QString titled(const char* prefix) const;
  // DisplayWindowClipboard.cpp: opens a copy of a shown image (a stack's
  // image with its whole stack, a section with its whole volume) in a window
  // of its own; false for an object that is no image.
  bool showImageInOwnWindow(TObject* object);
  // DisplayWindowMouse.cpp: the modifier flags of an event; the front-most
  // object at the point (the only one when there is one); the selection a
  // press makes; the hover read-out; the lone object made current.
  void readModifiers(Qt::KeyboardModifiers modifiers);
  TObject* objectAt(QPoint p) const;
  void selectFromPress(TObject* hit, int tool);
  void hover(QPoint p);
  void selectLoneObject();
  // DisplayWindowOutputs.cpp: the next free place of the montage.
  QPoint mMontageCursor;
  int mMontageRowHeight = 0;
  bool mShiftDeselected = false;
  bool mCopiedThisDrag = false;
  // DisplayWindowResults.cpp: the selected object when it is an image, and
  // how it shows complex pixels.
  class TImage* selectedImage() const;
  void setSelectedImageDisplayMode(int mode);
  int objectCount() const;

  TObject* mSelectedObject = nullptr;
  TQuorixDataObject* mDocument = nullptr;
  TSimulation* mSimulation = nullptr;
  bool mAtomOverlay = false;
  bool mAutomaticErase = true;
  float mReciprocalTableGMax = 2.0f;
  uint16_t mShownResultBit = 0;
  struct ShownResult {
    TObject* object;
    uint16_t bit;
    TDisplayObjectList* list;
    QPointer<QWidget> holder;
  };
  QList<ShownResult> mShownResults;
  // The images ShowCalculatedImage added since the window was last erased
  // or the last calculation began: the images of one calculation stand
  // beside each other.
  QList<TObject*> mCalculatedImages;
  QList<QPointer<QWidget>> mDocumentWindows;
};

// The unit-cell atom store a basis or operator edit gives a crystal of so
// many basis atoms and operators before the document is brought up to date:
// room for 200 atoms per basis atom, or for two per basis atom in a large
// structure with one operator.
int64_t UnitCellStoreCapacity(int64_t basisAtoms, int operators);

// The front display window, or null.
TDisplayWindow* FrontDisplayWindow();

// Free functions on the front display window; without one they do nothing
// (or answer false).
bool atomOverlay();
bool GetEraseMode();
void SetEraseMode(bool on);
void UpdateAtomStyles(TAtom* atoms, int count);
// Shows the object in the front display window, which takes it; without a
// front display window the object is deleted.
void AddDisplayObject(TObject* object);
// Appends the object to the application clipboard's list.
void AddObjectsToClipBoard(TObject* object);
