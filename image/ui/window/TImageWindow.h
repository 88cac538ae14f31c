#pragma once
// TImageWindow: the document window of one image. It owns its image (for
// the shown image of a stack the whole stack, for the section of a volume
// the whole volume), shows it at a magnification and pan with the objects
// drawn over it, carries the window tag "A<n>" through which scripts find
// it, answers the image commands of the shared menus and sets their states,
// and asks before a modified image is closed.
//
// The view: screen = image × magnification + pan, with a shear for images
// whose axes are not orthogonal (gamma != 90). The image rectangle is where
// the image is drawn in window coordinates, recomputed by every repaint.
//
// Interface thread only.

#include <QList>
#include <QPointer>
#include <memory>
#include <QRect>
#include <QString>

#include "gui/TWindow.h"
#include "core/drawing/LineImageSource.h"
#include "core/messaging/Commander.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "image/ImageWindowHooks.h"
#include "image/ui/dialogs/ImageViewMapping.h"

class QFileDialog;
class QGestureEvent;
class QLabel;
class QPinchGesture;
class QPrinter;
class TImage;
class TLineTrace;
class TImage3D;
class TMask;
class TPeakList;
class TLattice;
struct ExtractMotifRecord;
class TPeakArray;

class TImageWindow : public TWindow,
                     public TCommander,
                     public TImageHost,
                     public TLineImageSource,
                     public TImageViewCoordinates {
  Q_OBJECT

public:
  // The window TImage::Display opens: the frame gives the size when the
  // image remembers a window position, the title the name part of the title.
  TImageWindow(TRect& frame, QString& title, TImage* image, TCommander* commander);
  // The window of a command's result: size, title and place from the image.
  TImageWindow(TImage* image, TCommander* commander);
  ~TImageWindow() override;

  TImage* GetImage() const { return mImage; }
  // Replaces the image (the old one is not deleted) without refreshing.
  void SetImagePointer(TImage* image) { mImage = image; }

  // ---- the image host side (TImage::Display and CloseWindow) ----
  void ShowHostedImage(TImage* image) override;
  void ReleaseImageAndClose() override;
  TImage* HostedImage() const override { return mImage; }

  // ---- what lines drawn over the image read of it ----
  void GetLineCalibration(int32_t& unit, float& factor) override;
  QString LineImageName() override;
  bool ShowRotatedCrop(float clockwiseDegrees, const QString& name) override;
  // Objects stay within the image rectangle.
  QRect GetContentRect() override { return mImageRect; }

  // ---- tags and numbers ----
  // Tag 0-499 ("A<n>"); a tag that another window holds gives the first free one.
  void AssignWindowTag(int n) override;
  void SetWindowTag(int n) override;
  // The number that tells untitled windows apart (0-99), -1 when none.
  int GetWindowNumber() const { return mWindowNumber; }
  void setNumberID();
  // The image's name, or for an image without one the name part of the
  // title ("untitled 2" of "A3 : untitled 2"): how Save and the question on
  // closing call it.
  QString ShownName() const;

  // ---- TWindow overrides ----
  void SetupMenuCallBacks() override;
  void SetFocus() override;
  bool isModified() const override;
  void setModified(bool modified) override;
  void DoUpdate() override;
  bool AttemptClose() override;
  bool SaveForClose() override;
  // A command of the window's own runs on its image (ImageWindowBusy): a
  // close stops one that takes a stop (under its time bar, a
  // reconstruction) after the save question, and waits for the end of one
  // that takes none (Align Stack, a stack loop).
  bool CloseStopsWork() const override { return mBusy > 0; }
  bool AskBeforeStoppingWork() override { return askToSaveChanges(); }
  bool WorkTakesAStop() const override { return mBusyWithoutStop == 0; }
  using TWindow::ListenToMessage;
  bool ListenToMessage(TMessage& message) override;
  QPixmap* getPixmap() override;
  void GetContentSize(int& width, int& height) const override;
  using TWindow::GetContentSize;
  void AddObject(TObject* object) override;
  bool handleCommand(int code) override;
  using TWindow::GetCommandStatus;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;

  // ---- view (ImageWindowView.cpp) ----
  // Sets the magnification of a new window and returns its size.
  TPoint GetIdealSize(TPoint& unused);
  // Re-fits the window to the image within the screen.
  void DoZoomOut();
  // Re-renders the image, marks the window modified, refreshes the panel.
  void UpdateImage(bool survey);
  // The window's content rendered off screen (even width and height).
  QImage qImage();
  QRect GetImageRect() const { return mImageRect; }
  // The rectangle stays until the next repaint recomputes it.
  void SetImageRect(const QRect& r) { mImageRect = r; }
  // Sets the magnification, keeping it within 1/1024 .. 1024 (false, and
  // nothing changed, outside).
  bool SetMagnificationInBounds(double magnification);
  // Whether the user chose the magnification (zoom tool, wheel, pinch,
  // SetMagnification, SizeAndPosition): resizing then keeps it instead of
  // fitting the image to the window. A fit (new window, DoZoomOut,
  // ResetPanAndZoom) clears it.
  bool MagnificationChosen() const { return mMagnificationChosen; }
  // The magnification as the window's corner read-out shows it: "Zoom 250%",
  // whole percents from 100% up, three significant digits below.
  static QString MagnificationText(double magnification);
  // The corner read-out, brought up to date by every repaint.
  QLabel* MagnificationReadout() const { return mMagnificationReadout; }

  // Window <-> image conversions: those of TImageViewCoordinates (in place),
  // which also serve the objects drawn over the image.
  void ScreenToObject(QPoint& p) override { WindowToImagePoint(p); }
  void ObjectToScreen(QPoint& p) override { ImageToWindowPoint(p); }
  void ScreenToObject(QPointF& p) override { WindowToImagePoint(p); }
  void ObjectToScreen(QPointF& p) override { ImageToWindowPoint(p); }
  void ScreenToObject(TRect& r) override { WindowToImageRect(r); }
  void ObjectToScreen(TRect& r) override { ImageToWindowRect(r); }
  void ScreenToObject(QRect& r) override { WindowToImageRect(r); }
  void ObjectToScreen(QRect& r) override { ImageToWindowRect(r); }
  void ScreenToObject(QRectF& r) override { WindowToImageRect(r); }
  void ObjectToScreen(QRectF& r) override { ImageToWindowRect(r); }
  void ScreenToObject(FPoint& p) override { WindowToImagePoint(p); }
  void ObjectToScreen(FPoint& p) override { ImageToWindowPoint(p); }
  void ScreenToObject(TPoint& p) override { WindowToImagePoint(p); }
  void ObjectToScreen(TPoint& p) override { ImageToWindowPoint(p); }
  void ScreenToObject(FRect& r) override { WindowToImageRect(r); }
  void ObjectToScreen(FRect& r) override { ImageToWindowRect(r); }
  using TObjectSurface::ObjectToScreen;
  using TObjectSurface::ScreenToObject;
  double ScreenToObjectX(double x) override;
  double ScreenToObjectY(double y) override;
  double ObjectToScreenX(double x) override;
  double ObjectToScreenY(double y) override;
  using TObjectSurface::ObjectToScreenX;
  using TObjectSurface::ObjectToScreenY;
  using TObjectSurface::ScreenToObjectX;
  using TObjectSurface::ScreenToObjectY;

  // ---- edit and file commands (ImageWindowEdit.cpp, ImageWindowSaving.cpp) ----
  void doCommandClear() override;
  void doCommandCut() override;
  void doCommandCopy() override;
  void doCommandPaste() override;
  void doCommandPasteInto() override;
  void doCommandDuplicate() override;
  // A scale bar of 1 nm (or 1 1/nm) in the middle of the image, selected;
  // "Image is not calibrated" for images in pixels or other units.
  virtual void AddScaleBar();
  void doCommandPrint() override;
  void doCommandSave() override;
  void doCommandSaveAs() override;
  void doCommandSaveScreen() override;
  // Save and Save As; true when the image was written (a cancel or a
  // failure leaves it modified, and so does a file kind that cannot hold the
  // image's values; Save of an image bound to such a file runs Save As).
  bool SaveImage();
  bool SaveImageAs();
  // Prints the window's content centred on the page, as large as it fits.
  void PrintTo(QPrinter* printer);
  // The Save As dialog, ready to run (the tests drive it).
  QFileDialog* MakeSaveAsDialog();
  // Saves with the file and filter a Save As dialog returned; false when
  // nothing was written.
  bool SaveAsChosen(const QString& path, const QString& filter);
  // Writes the screen picture with the file and filter chosen; false when
  // nothing was written.
  bool SaveScreenTo(const QString& path, const QString& filter);

  // ---- menu handlers (ImageWindowMenus.cpp) ----
  void on_actionFileMenuAboutToShow() override;
  void on_actionEditMenuAboutToShow() override;
  void on_actionViewMenuAboutToShow() override;
  void on_actionColorModeMenuAboutToShow() override;
  void on_actionReconstructionMenuAboutToShow() override;
  void on_actionImageMenuAboutToShow() override;
  void on_actionImageStackMenuAboutToShow() override;
  void on_actionQuantitativeMenuAboutToShow() override;
  virtual void on_actionDisplayTypeMenuAboutToShow();

  // The window's modifier flags, as the events set them.
  void SetModifierFlags(bool shift, bool option) {
    mShiftDown = shift;
    mOptionDown = option;
  }
  bool ShiftFlag() const { return mShiftDown; }
  bool AltFlag() const { return mOptionDown; }
  bool MetaFlag() const { return mControlDown; }

  // ---- mouse tools (ImageWindowTools.cpp) ----
  // The pointer tool's press and drag (both return true).
  virtual bool DoMouseDownPointerTool(QMouseEvent* event);
  virtual bool DoMouseMovedPointerTool(QMouseEvent* event);
  // Pans by the step from the last point to p.
  void DoHandTool(QPoint& p);
  // The magnifier's release at p: a zoom rectangle, else a click zoom.
  void DoMagnifyingGlass(QPoint& p);
  // Multiplies the magnification by factor keeping the image point under the
  // window point where it is (oblique axes too); false, and nothing changed,
  // when the result would leave 1/1024 .. 1024.
  bool ZoomAbout(QPointF windowPoint, double factor);
  // Moves the view so that the image rectangle follows the pan offset.
  void PlaceImageRect();
  // The object a gesture creates or drags, null between gestures.
  TObject* GetTargetObject() const { return mTargetObject; }

  // ---- keys, wheel, pinch and view setters (ImageWindowKeys.cpp) ----
  // Magnification 1, no pan, the window one pixel larger than the image.
  void ResetPanAndZoom() override;
  // Magnification m, no pan; the window takes the image's size at m, kept
  // within the available screen. A magnification outside 1/1024 .. 1024 is
  // ignored.
  void SetMagnification(float m);
  void SizeAndPosition(short x, short y, float m);
  // Window geometry from a rectangle whose right and bottom are exclusive.
  void SetWindowRect(TRect* r);
  void pinchTriggered(QPinchGesture* gesture) override;
  bool gestureEvent(QGestureEvent* event);

  // Motif averaging of this window's image with the record's peaks and
  // lattice: a complex image reduced first to what its display mode shows,
  // or averaged as complex values; the results open in new windows.
  void ExtractMotif(ExtractMotifRecord* record);
  void ExtractComplexMotif(ExtractMotifRecord* record);
  // While a command works on the window's image across event passes
  // (ImageWindowBusy) its commands are off and it does not close.
  bool IsBusy() const { return mBusy > 0; }

  // The class table of window numbers: entry k is 1 while a window holds k.
  static char tagID[100];

  // ---- image commands (ImageWindowFourierCommands.cpp, ImageWindowFilterCommands.cpp,
  // ---- ImageWindowStatisticsCommands.cpp; the pattern in ImageCommandPattern.h) ----
  // To be called whenever the selection was moved, resized or removed:
  // broadcasts "chsl" with the window and, when a follower registered
  // "Lfft", sends it the transform of the selection's rectangle (of the
  // whole shown image of a stack), or a null "Lfft" when the selection is gone.
  void selectionChanged();
  // Makes the rectangle (image pixels, kept within the image) the window's
  // rectangular selection, as a drag of the selection tool would, and tells
  // the listeners through selectionChanged.
  void SetSelectionRect(TRect& r);
  // The transform window of this window's whole-image link, or null.
  TImageWindow* LinkedTransformWindow() const;

public Q_SLOTS:
  void doSetGrayScalePalette();
  void doSetBlackBodyPalette();
  void doSetRainbowPalette();
  void doResetIndexedPalette();
  void doSetRGB() {}
  void displayImageModulus() { setComplexDisplayMode(1); }
  void displayImagePhase() { setComplexDisplayMode(2); }
  void displayImageModulusSquare() { setComplexDisplayMode(3); }
  void displayImageRealPart() { setComplexDisplayMode(4); }
  void displayImageImaginaryPart() { setComplexDisplayMode(5); }
  void doCommandViewAsRasterImage();
  // A thresholded 3-D surface of the section's volume or the image's stack.
  void doCommandThresholdVolume();
  // A table of a copy of the image, "Table from Image " + name, beside the window.
  void doCommandCreateTable();
  // Reconstruction > Aberration Correction... (AberrationCorrectionCommand.h).
  void doAberrationCorrection();
  // A copy of the image shown as line plots (complex line plots for
  // complex data) or as an Argand plot, in a graph window of its own.
  void doCommandCreateLinePlot();
  // A surface plot window on a copy of the image, under the image's name.
  void createSurfaceFromImage(TImage* image);
  void doCommandCreateArgandPlot();
  void doEditImage();
  void doPolar();
  void fileSaveTypeChanged(const QString& filter);
  // Fourier transforms and masks.
  void doCommandFFT();
  void doCommandIFFT();
  void doCommandLinked_Fourier_Transform();
  void doHanning_Masked_FFT();
  void doCircular_Masked_FFT();
  void doPowerSpectrum();
  // Opens the option window of the current object when it is a mask.
  void doEditmask();
  void doApplyMasks();
  // Fourier filters.
  void doWienerFilterNormal();
  void doWienerFilterWeak();
  void doWienerFilterStrong();
  void doWienerFilterAdjustable();
  void doBGSFilterNormal();
  void doBGSFilterWeak();
  void doBGSFilterStrong();
  void doBGSFilterAdjustable();
  void doGaussianLowPassFilter();
  void doGaussianHighPassFilter();
  void doAnnularLowPassFilter();
  void doAnnularHighPassFilter();
  // Statistics and rotational averages.
  void doReportMinMax();
  void doReportMeanStdDeviation();
  void doReportAllStatistics();
  // The ring-average profile of the image (or its selection) in a graph window.
  void doAzimuthalAve1D();
  void doAzimuthalAve2D();
  void doAzimuthalAve2DSplitPlane();
  // Export Raw Data As: the pixel values in the type named, without header.
  void doExportAs1ByteSigned();
  void doExportAs1ByteUnsigned();
  void doExportAs2ByteSigned();
  void doExportAs2ByteUnsigned();
  void doExportAs4ByteSigned();
  void doExportAs4ByteUnsigned();
  void doExportAs4ByteReal();
  void doExportAs8ByteComplex();
  // Spatial filters, geometry and binning, parts of complex images
  // (ImageWindowSpatialCommands.cpp, ImageWindowGeometryCommands.cpp).
  void doKernelConvolution();
  void doSharpen();
  void doCommandUnsharpMask();
  void doSmooth();
  void doLaplacian();
  void doSobel();
  void doRemoveCCDDefects();
  // Peaks: find them (criteria dialog) and keep those inside or outside the
  // selection. The window's peak list is its first 'pkLs' object.
  void doFindPeaks();
  void doKeepPeaksInSelection();
  void doKeepPeaksNotInSelection();
  // Gaussian fits of the peaks after their option dialogs ("No peaks to fit"
  // without a peak list); the fitted list replaces the window's.
  void doFitPeaksAsSingleGaussians();
  void doFitPeaksAsDoubleGaussians();
  // A peak text file read into a new peak list; the peak list written as a
  // text or a structure file.
  void doLoadPeaksFromTextFile();
  void doSavePeaksToTextFile();
  void doSavePeaksToStructureFile();
  TPeakList* GetPeakList() const;
  // Lattices (ImageWindowLattice.cpp): add one, edit and fit the first, keep
  // or remove the peaks at its points. The window's lattice is its first
  // 'latt' object.
  void doAddLattice();
  void doEditLattice();
  void doFitLattice();
  void doKeepPeaksAtLattice();
  void doKeepPeaksNotAtLattice();
  // Analyze Displacements from Lattice: the peaks (inside the selection's
  // rectangle, which is consumed) against the first lattice.
  void doAnalyzePeakDisplacements();
  // The dialog, then the lists, the file and the arrow window as it asks.
  void AnalyseDisplacements(TPeakArray* peaks, TLattice* lattice);
  TLattice* GetLattice() const;
  void doInvert();
  void doScale();
  void doRotate();
  void doOversample();
  void doRepeat();
  void doPad();
  void doBinImageBy2();
  void doBinImageBy3();
  void doBinImageBy4();
  void doBinImageByN();
  void doFlipAboutVerticalAxis();
  void doFlipAboutHorizontalAxis();
  void doRotateRight();
  void doRotateLeft();
  void extractImageRealPart();
  void extractImageImaginaryPart();
  void extractImageModulus();
  void extractImageModulusSquare();
  void extractImagePhase();
  // Correlation and convolution, origin, calibration and information
  // (ImageWindowCorrelationCommands.cpp).
  void doAutoCorrelate();
  void doCrossCorrelate();
  void doPhaseCorrelate();
  void doConvolution();
  void doDeConvolution();
  void doCommandChangeOrigin();
  void doChangeImageOrigin() { doCommandChangeOrigin(); }
  void doCalibrate();
  void doShowImageInfo() { doEditImage(); }
  // Alignment, template matching and motif averaging
  // (ImageWindowMotifCommands.cpp): Align Two Images (the second image's
  // origin shifted in two passes, the second pass's shift logged), Template
  // Matching (the selection, or the chosen image, correlated over this
  // window's image; the selection becomes the "template" image), the slot
  // form that leaves the selection, and Average / Extract Motif.
  void doAlignTwoImages();
  // The reconstructions of the selection's rectangle or the whole image
  // (ImageWindowReconstructionCommands.cpp): the potential of a complex exit
  // wave and the two maximum-entropy deconvolutions.
  void doPotentialReconstruction();
  // The aberration analysis window on a calibrated complex image.
  void doAberrationAnalysis();
  // The peak propagation window on the image and its first peak list
  // ('ApPk', sent by scripts; no menu item).
  void doAnalyzeWavePropagationAtPeaks();
  // Crystallographic processing of an even-sized copy ('xprc',
  // ImageWindowCrystallography.cpp).
  void doCrystallographicProcessing();
  // The back-propagation tomography window of a complex wave ('BprT').
  void doBackPropagateTomography();
  // 'GPhs': the geometric phase analysis window on the even-sized region copy.
  void doGeometricPhaseAnalysis();
  // 'QDfP': the diffraction-pattern quantification window on the image.
  void doDiffractionPatternQuantification();
  // 'fndf': the focus search on a copy of the selection or the image
  // (ImageWindowFocusCommand.cpp).
  void doFindFocus();
  void doWPOMaximumEntropyDeconvolution();
  void doMaximumEntropyDeconvolution();
  // The counter ImageWindowBusy keeps: the window takes no command and does
  // not close while it is above 0.
  int& busyCounter() { return mBusy; }
  // Of those, the scopes whose work takes no stop.
  int& busyWithoutStopCounter() { return mBusyWithoutStop; }
  void doCommandTemplateMatching();
  void doTemplateMatching();
  void doExtractMotif();
  // The commands of the stack the shown image belongs to
  // (ImageWindowStackCommands.cpp).
  void doAlignStack();
  void doAverageStack();
  void doSaveStackAsMRCFile();
  void doSaveStackAsRawFile();
  void doSaveStackAsTIFFFile();
  void doSaveStackAsMpegMovie();
  void doExtractRegionFromStack();
  // Movie recording of the stack the window pages through: one frame per
  // image, a frame every 100 ms (ImageWindowMovie.cpp). False when the
  // recorder could not be started (reported).
  bool startRecording(const QString& path);
  void recordNextVideoFrame();
  void stopRecording();
  bool IsRecording() const { return mRecording; }

Q_SIGNALS:
  void selectionChanged(TImageWindow* window);
  void maskChanged(TImageWindow* window);

protected:
  ImageViewMapping ViewMapping() const override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

private:
  // The save question of a modified image; false when the window stays.
  bool askToSaveChanges();
  // Writes the info panel's object read-out for this window: the selected
  // object, else the selection, else the image.
  void writeObjectReadOut();
  // Shift, Alt and Meta from a mouse event (Control counts as Alt: window
  // managers take Alt-drags) or from a key event.
  void readMouseModifiers(Qt::KeyboardModifiers modifiers);
  void readKeyModifiers(Qt::KeyboardModifiers modifiers);
  void pressWithTool(int tool, QPoint p, QMouseEvent* event);
  void dragWithTool(int tool, QMouseEvent* event);
  void releaseWithTool(int tool, QPoint r, QMouseEvent* event);
  void finishLine(unsigned int kind);
  // Ends the drag of a new line trace: keeps and links it, or removes it
  // when it is too short.
  void finishTrace();
  // Points a trace made, pasted or duplicated here at the window's image and
  // links the two: the trace hears chIM, the window the trace's cMrk.
  void adoptTrace(TLineTrace* trace);
  // The mask tools: a new mask of the tool's class becomes the current,
  // selected object, the window listens to it and it announces itself.
  // A new mask of the tool, selected and pressed; a spot lies on the press.
  void createMask(int tool, const QPoint& press);
  // A mask new on the window (made, copied or pasted): the window listens to
  // its changes and recombines its masks now.
  void adoptMask(TMask* mask);
  void showCursorReadOut(QPoint p);
  void showGestureInfo();
  // The Merge menu of a pasted floating image.
  void runMergeMenu(TObject* floating, QContextMenuEvent* event);
  // The window's own menu (Alt held).
  void runWindowMenu(QContextMenuEvent* event);
  // The image's size at magnification m (rounded), and m lowered so that
  // this size fits the available screen.
  QSize sizeAtMagnification(double m) const;
  double screenBoundMagnification(double m) const;

  void constructCommon(TImage* image, TCommander* commander);
  void placeNewWindow(bool firstConstructor, const TRect* frame);
  void keepFrameOnScreen();
  void setTitleFromTag(const QString& namePart);
  QString namePart() const;
  void setComplexDisplayMode(int mode);
  void applyPalette(void (*palette)(TImage*));
  // The copy of the selection's region (zero outside an oval or polygon
  // selection), or null without a selection.
  TImage* selectionCopy();
  // The even size the off-screen pictures use.
  QSize evenClientSize() const;
  void renderContent(QPainter& painter, const QRect& target);
  // The window follows a file written by Save or Save As: current file and
  // the recent-file list.
  void recordSavedFile(const QString& path);
  // The image commands' rows of the command table and their menu states
  // (false for a code that is not one of them).
  bool handleImageProcessingCommand(unsigned int code);
  bool imageProcessingCommandStatus(unsigned int code, bool& enabled);
  // The peak commands' rows and states (ImageWindowPeaks.cpp).
  bool handlePeakCommand(unsigned int code);
  bool peakCommandStatus(unsigned int code, bool& enabled);
  void replacePeakList(TPeakList* peaks);
  // Find Peaks on a section: the volume search, its peaks kept by the volume.
  void findVolumePeaks();
  // The volume whose section the window shows, or null.
  TImage3D* shownVolume() const;
  bool handleLatticeCommand(unsigned int code);
  bool latticeCommandStatus(unsigned int code, bool& enabled);
  void createLattice(QPoint press);
  // The raw-export rows and states (ImageWindowRawExport.cpp).
  bool handleRawExportCommand(unsigned int code);
  bool rawExportCommandStatus(unsigned int code, bool& enabled);
  void exportRawData(ImageDataType type);
  // The same for the spatial, geometric, complex-part, correlation, origin
  // and calibration commands.
  bool handleImageTransformCommand(unsigned int code);
  bool imageTransformCommandStatus(unsigned int code, bool& enabled);
  // The in-place update after the window's own image changed.
  void imageChangedInPlace();
  // The stack the window pages through was changed in place.
  void stackChangedInPlace();
  // The linked transforms' messages.
  void receiveLinkedTransform(TImage* transform, TCommander* sender);
  void receiveMaskChange();
  // The transform of the selection's rectangle, as the region link sends it.
  TImage* selectionTransform();
  void sendSelectionTransform();
  // The Gaussian and annular filters: their dialog, then the pattern.
  void runSpectrumFilter(unsigned int code);
  // The stack commands' rows and states.
  bool handleStackCommand(unsigned int code);
  bool stackCommandStatus(unsigned int code, bool& enabled);
  // The alignment, template and motif commands' rows and states.
  bool handleMotifCommand(unsigned int code);
  bool motifCommandStatus(unsigned int code, bool& enabled);
  // The reconstructions' rows and states.
  bool handleReconstructionCommand(unsigned int code);
  bool reconstructionCommandStatus(unsigned int code, bool& enabled);
  int mBusy = 0;
  int mBusyWithoutStop = 0;
  // The movie being recorded.
  std::unique_ptr<class TMovieRecorder> mRecorder;
  class QTimer* mFrameTimer = nullptr;
  int mFramesRecorded = 0;
  int mFramesToRecord = 0;
  bool mRecording = false;
  struct FourierLink;
  std::shared_ptr<FourierLink> mFourierLink;

  QRect mNormalGeometry = QRect(0, 0, -1, -1);
  TImage* mImage = nullptr;
  int mContentWidth = 0;
  int mContentHeight = 0;
  QRect mImageRect = QRect(0, 0, -1, -1);
  TObject* mTargetObject = nullptr;
  bool mRightDown = false;
  bool mCopiedThisDrag = false;
  int mWindowNumber = -1;
  bool mImageMaximised = false;
  bool mImageFullScreen = false;
  bool mMagnificationChosen = false;
  // On screen only: the pictures, printing and Save Screen leave it out.
  QLabel* mMagnificationReadout = nullptr;
  void showMagnification();
};

// Whether Paste Into can place the clipboard's first object on the image: a
// raster image smaller than it in both directions.
bool PasteIntoPossible(TImage* target);

// The image windows in order of creation.
QList<TImageWindow*> ImageWindows();
// The image window last made front, or null.
TImageWindow* CurrentFrontImageWindow();

// The image of the open image, graph or table window whose tag starts like
// the text (first 7 characters, upper case), or null.
TImage* FindImageWithWindowTag(const char* tag);
// The image of the open window whose image name, or file name, equals the
// text without regard to case; null when none.
TImage* FindImageWithWindowName(const char* name);

// Keep Only Peak at Lattice Points (keep) or Remove Peaks at Lattice
// Points: the tolerance asked for (0.15 lattice units proposed), then the
// list filtered. False when there is no lattice or list, or on Cancel.
bool FilterPeaksByLattice(TLattice* lattice, TPeakList* peaks, bool keep, QWidget* parent);

// The available geometry of the primary screen, and its inclusive size.
QRect screenRect();
void GetScreenSize(int& width, int& height);

// A 512 x 512 histogram of a million 2-D Gaussian displacements of rms 30.
void TestGaussianRandomNumbers();
