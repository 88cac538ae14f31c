#pragma once
// The peak propagation window ("Analyze Propagate Wave"): a wave and its
// peaks from an image window. The image pane shows the wave with its peaks
// and finds, fits and filters them; "Propagate Wave" takes the wave through
// a focus series from the starting to the ending focus and the plot beside
// it shows every peak's values in the complex plane; the analysis buttons
// fit circles, the common point, separations and focus offsets.
//
// One numbering: peak k is entry k of the pane's peak list (GetPeak(k)),
// row k of the values, entry k of every per-peak result and index k of
// every slPk and dlPk the window, the list and the plot exchange.
//
// Controls by item number (TDialogResponder): 0 voltage, 1 sampling,
// 2 start, 3 end, 5 step, 6 averaging radius, 7 plot all, 8 propagate,
// 11 find peaks, 12 extract motif, 13 peaks at lattice points, 14 use motif,
// 15 min XCF, 16 status, 17 analysis group, 21 fit circles, 22 histogram,
// 25 separations, 26 fit cosines, 27 common point from cosines, 28 cosine
// peaks to the common point, 29 fitted peaks only, 30 click to set,
// 31 common point text, 32 set to 1,0, 33 find common point, 34 set to
// estimate, 35 fit to common point, 36 centre circle, 37 focus variation,
// 38 focus plot, 39-42 show switches, 43 save, 44 log, 45 show circles,
// 46 use clicked estimate, 47 initial estimates.

#include <memory>

#include "analysis/propagation/ColumnPropagation.h"
#include "analysis/ui/PropagationAnalysisControls.h"
#include "analysis/ui/TPropagateColumnsWidget.h"
#include "core/messaging/Commander.h"
#include "gui/TWindow.h"
#include "simulation/ui/setup/TDialogResponder.h"

class QCloseEvent;
class QKeyEvent;
class TImage;
class TImage3D;
class TImageWidget;
class TPeakList;
class TPropagateImageWidget;
class TPropagatePeaksWidget;

class TPropagatePeaksWindow : public TWindow, public TDialogResponder, public TCommander,
                              private ColumnPropagationDisplay {
  Q_OBJECT

public:
  // The wave (copied) and its peaks (copied into the image pane; may be null).
  TPropagatePeaksWindow(TImage* wave, TPeakList* peaks);
  // A table of propagated values (one row per peak: the position, then the
  // value at every focus), its focus step and the wave; no peak list.
  TPropagatePeaksWindow(TImage* data, float focusStep, TImage* wave);
  ~TPropagatePeaksWindow() override;

  bool handleCommand(int item) override;
  // The menu codes the window answers keep the state its menu handlers set.
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;
  using TWindow::GetCommandStatus;
  // slPk selects peak k (-1 none); dlPk removes peak k from the analysis
  // (its sender has removed it from the list already).
  bool ListenToMessage(TMessage& message) override;
  using TWindow::ListenToMessage;
  void ResetPanAndZoom() override;

  // The pane's peak list (the window's list), or null.
  TPeakList* PeakList() const { return mPeakList; }
  TColumnPropagation& Analysis() { return mAnalysis; }
  QWidget* Control(int item) const;
  TPropagateImageWidget* ImageWidget() const { return mImageWidget; }
  TPropagatePeaksWidget* PeaksWidget() const { return mPeaksWidget; }
  const TImage* PeakMotif() const { return mPeakMotif.get(); }
  // Removes peak k from the list and from every per-peak result; nothing
  // for k out of range.
  void DeletePeak(int k);

  PropagationPlotSwitches mSwitches;
  int mSelectedPeak = -1;

public Q_SLOTS:
  void doFindPeaks();
  void doFitPeaksAsSingleGaussians();
  void doFitPeaksAsDoubleGaussians();
  void doAddLattice();
  void doEditLattice();
  void doFitLattice();
  void doKeepPeaksAtLattice();
  void doKeepPeaksNotAtLattice();
  void doKeepPeaksInSelection();
  void doKeepPeaksNotInSelection();
  void doSavePeaksToStructureFile();
  void doSavePeaksToTextFile();
  void doLoadPeaksFromTextFile();
  void doFindPeaksAtLatticePoints();
  void on_actionViewMenuAboutToShow() override;
  void on_actionImageMenuAboutToShow() override;
  void on_actionColorModeMenuAboutToShow() override;
  void doCalibrate();
  void doShowImageInfo();
  void displayImageModulus();
  void displayImagePhase();
  void displayImageModulusSquare();
  void displayImageRealPart();
  void displayImageImaginaryPart();
  void doSetGrayScalePalette();
  void doSetBlackBodyPalette();
  void doSetRainbowPalette();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void buildForm();
  void setMappings();
  void setUpPanes(TImage* wave);
  void placeWindow();
  // What the pane shows between propagations: the volume's section or the wave.
  TImage* restingImage() const;
  // Takes the pane's current peak list as the window's: the plot's peaks,
  // the messages, the columns' positions.
  void adoptPaneList();
  // adoptPaneList when the pane holds another list than the window's (a
  // pane command or the pane's own tools replaced it).
  void followPaneList();
  void plotFollowsDeletion();
  // Whether row i of the values is peak i of the list for every i, the row
  // `skipped` (a peak the list has dropped already) left out.
  bool valuesFollowList(int skipped = -1) const;
  // The list changed under propagated values (a fit, a file, a filter, a
  // peak placed by hand): the values and results go and the window waits
  // for the next propagation.
  void dropStaleValues();
  // The slot of a menu code, or false for a code the window does not take.
  bool handleMenuCode(unsigned int code);
  void enable(std::initializer_list<int> items);
  void disable(std::initializer_list<int> items);
  void showPoint(const ComplexPlanePoint& point);
  PeakSeriesSettings readSeries();

  void setStatus(const QString& text) override;
  void showWave(TImage* image) override;
  void openProgress(const QString& title) override;
  void setProgress(int percent) override;
  void closeProgress() override;
  void repaintPlot() override;
  int plotWidth() const override;
  int plotHeight() const override;
  void setPlotRanges(const float (&home)[4], const float (&view)[4]) override;
  bool optionKeyDown() const override;
  void openLog() override;

  // Fit Circles, the first of the analysis controls.
  static constexpr int kFirstAnalysisItem = 21;

  TColumnPropagation mAnalysis;
  PropagationAnalysisControls mControls;
  std::unique_ptr<TImage> mWave;
  // A copy of the volume when the wave is a section of one: the pane shows
  // its section, so that Find Peaks searches the volume.
  std::unique_ptr<TImage3D> mVolume;
  std::unique_ptr<TImage> mPeakMotif;
  TPeakList* mPeakList = nullptr;  // the image pane's, drawn and owned there
  TPropagateImageWidget* mImageWidget = nullptr;
  TPropagatePeaksWidget* mPeaksWidget = nullptr;
  TImageWidget* mPeakMotifWidget = nullptr;
  bool mCloseRequested = false;
  bool mValuesFromList = false;  // the values were propagated at the list's peaks
};

// Makes the image window's 'ApPk' open this window.
void InstallPeakPropagationWindow();
