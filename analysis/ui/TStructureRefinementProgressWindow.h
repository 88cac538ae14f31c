#pragma once
// The progress window of a structure refinement run: the current model, the
// current computed image and the experimental target side by side, a live
// graph of the matching energy against the trial count, the temperature,
// energies, loop count, file names and status. Its buttons stop the run,
// ask for a bond-energy minimisation, save the settings file, save the
// refined structure (and open it) and dismiss the window, which cannot be
// closed while the run goes on. The window holds the refinement while it is
// open and owns the images it shows once the run hands them over.

#include <QPointer>

#include <memory>

#include "analysis/refinement/RefinementRun.h"
#include "analysis/ui/TRunningChiSquareWindow.h"
#include "gui/TWindow.h"

class CCrystalWidget;
class QLabel;
class QPushButton;
class QRadioButton;
class TImageWidget;
class TQuorixDataObject;

// The running graph of the window: white with its frame and its message
// until two points have come.
class TLiveGraphWidget : public TChiSquareGraphWidget {
  Q_OBJECT

public:
  explicit TLiveGraphWidget(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};

class TStructureRefinementProgressWindow : public TWindow, public StructureRefinementProgress {
  Q_OBJECT

public:
  TStructureRefinementProgressWindow(std::shared_ptr<TStructureRefinement> refinement, QWidget* parent);
  ~TStructureRefinementProgressWindow() override;

  // ---- what the run posts ----
  void setWindowTitle(const QString& title) override;
  void setRunning() override;
  void setStatus(const QString& text) override;
  void postTemperature(const QString& text) override;
  void setEnergy(const QString& text) override;
  void postIteration(int loops) override;
  void postChiSquare(int n, double value) override;
  void postBondPotential(double value) override;
  void postBondValenceSum(double value) override;
  void setLiveGraphMessage(const QString& text) override;
  void setCrystal(CCrystal* crystal) override;
  void setExperimentalImage(std::shared_ptr<TImage> image) override;
  void setCalculatedImage(std::shared_ptr<TImage> image) override;
  void updateCalculatedImage() override;
  void updateCrystal() override;
  void setSparseImage(const TImage* image) override;
  void setLogFileName(const QString& path) override;
  void setMovieFileName(const QString& path) override;
  void setStopped() override;
  void showModulus() override;
  void showPhase() override;
  QImage grabFrame() override;

  // The default name of the settings file: the structure file's with
  // "_ref.txt" in place of its suffix.
  static QString SettingsFileName(const QString& structurePath);

  TLiveGraphWidget* LiveGraph() const { return chiSquareDisplay; }
  CCrystalWidget* ModelView() const { return crystalView; }
  TImageWidget* CalculatedView() const { return calculatedView; }
  TImageWidget* ExperimentalView() const { return experimentalView; }
  int DisplayMode() const { return displayMode; }

public Q_SLOTS:
  void showReal();
  void showImaginary();
  void saveCrystal();
  void saveFinalSparseImage();
  void stop();
  void done();
  void runMinimizeBondEnergy();
  void saveSettings();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void setDisplayMode(int mode);
  void applyDisplayMode(TImage* image);
  bool saveSparseImage();
  static bool doubleClickInModel(TObject* object, QMouseEvent* event, int tool);

  bool canceled = false, modelSaved = false, sparseSaved = false, finalMade = false;
  std::unique_ptr<TQuorixDataObject> finalDocument;
  std::shared_ptr<TStructureRefinement> refinement;
  CCrystal* crystal = nullptr;
  std::shared_ptr<TImage> calculatedImage, experimentalImage;
  std::unique_ptr<TImage> sparseImage;
  TLiveGraphWidget* chiSquareDisplay = nullptr;
  CCrystalWidget* crystalView = nullptr;
  TImageWidget *calculatedView = nullptr, *experimentalView = nullptr;
  QPushButton *stopCalculation = nullptr, *minimizeBondEnergy = nullptr, *saveSettingsButton = nullptr,
              *saveModel = nullptr, *dismiss = nullptr;
  QRadioButton *showModulusButton = nullptr, *showPhaseButton = nullptr, *showRealButton = nullptr,
               *showImaginaryButton = nullptr;
  QLabel *temperature = nullptr, *energy = nullptr, *logFileName = nullptr, *movieFileName = nullptr,
         *imageEnergy = nullptr, *cycleNumber = nullptr, *bondPotential = nullptr, *bondValenceSum = nullptr,
         *status = nullptr;
  QString logFilePath, movieFilePath, structureFileName;
  int displayMode = 1;
};

// Shows a refinement's progress window with the buttons along its bottom on
// the screen, in front.
void ShowRefinementProgressWindow(QWidget* window);

// Makes the progress windows of structure refinement runs and the settings
// dialog before them; Refine Structure... is offered from then on.
void InstallStructureRefinementWindows();
