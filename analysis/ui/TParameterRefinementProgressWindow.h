#pragma once
// The progress window of a microscope-parameter refinement: the experimental
// image and the current computed image side by side, the refined parameters
// and their current values, temperature, cost, a live graph of the accepted
// costs, the log and movie file names and the run's status. Stop only asks
// the run to stop; the window can be closed, dismissed or saved from only
// once the run has returned. It holds the refinement and the images it shows.

#include <memory>

#include "analysis/refinement/MicroscopeRefinementRun.h"
#include "gui/TWindow.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TImageWidget;
class TLiveGraphWidget;

class TParameterRefinementProgressWindow : public TWindow, public ParameterRefinementProgress {
  Q_OBJECT

public:
  TParameterRefinementProgressWindow(std::shared_ptr<TMicroscopeRefinement> refinement, QWidget* parent);
  ~TParameterRefinementProgressWindow() override;

  // ---- what the run posts ----
  void setWindowTitle(const QString& title) override;
  void setRunning() override;
  void setStatus(const QString& text) override;
  void postTemperature(const QString& text) override;
  void setEnergy(const QString& text) override;
  void setEnergy(float value);
  void setThickness(const QString& text) override;
  void setFocus(const QString& text) override;
  void setCs(const QString& text) override;
  void setDivergence(const QString& text) override;
  void setSpreadOfFocus(const QString& text) override;
  void setCrystalTilt(const QString& text) override;
  void setLaueHK(const QString& text) override;
  void setLaueHKL(const QString& text) override;
  void setTwoFoldAstigmatismMagnitude(const QString& text) override;
  void setTwoFoldAstigmatismAngle(const QString& text) override;
  void setThreeFoldAstigmatismMagnitude(const QString& text) override;
  void setThreeFoldAstigmatismAngle(const QString& text) override;
  void postChiSquare(int n, double value) override;
  void setExperimentalImage(std::shared_ptr<TImage> image) override;
  void setCalculatedImage(std::shared_ptr<TImage> image) override;
  void updateCalculatedImage() override;
  void setLogFileName(const QString& path) override;
  void setMovieFileName(const QString& path) override;
  void setStopped() override;
  void runEnded() override;
  QImage grabFrame() override;

  TLiveGraphWidget* LiveGraph() const { return chiSquareDisplay; }
  const QString& LogFilePath() const { return logFilePath; }
  const QString& MovieFilePath() const { return movieFilePath; }
  TMicroscopeRefinement* Refinement() const { return refinement.get(); }

public Q_SLOTS:
  void saveRefinementParameters();
  void stop();
  void done();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void initialize();
  void setLabel(QLabel* label, const QString& text);

  std::shared_ptr<TMicroscopeRefinement> refinement;
  std::shared_ptr<TImage> calculatedImage, experimentalImage;
  QString logFilePath, movieFilePath;
  bool running = false;
  TImageWidget *experimentalView = nullptr, *calculatedView = nullptr;
  TLiveGraphWidget* chiSquareDisplay = nullptr;
  QPushButton *stopCalculation = nullptr, *saveParameters = nullptr, *dismiss = nullptr;
  QCheckBox *CBThickness = nullptr, *CBDefocus = nullptr, *CBCrystalTilt = nullptr, *CBcs = nullptr,
            *CBdivergence = nullptr, *CBdelta = nullptr, *CBastigmatism = nullptr, *CBthreeFoldAstigmatism = nullptr;
  QLabel *thickness = nullptr, *defocus = nullptr, *crystalTilt = nullptr, *cs = nullptr, *divergence = nullptr,
         *spreadOfFocus = nullptr, *laueCircleHK = nullptr, *laueCircleHKL = nullptr, *twoFoldMagnitude = nullptr,
         *twoFoldAngle = nullptr, *threeFoldMagnitude = nullptr, *threeFoldAngle = nullptr, *temperature = nullptr,
         *energy = nullptr, *logFileName = nullptr, *movieFileName = nullptr, *status = nullptr;
};

// Makes the settings dialog and the progress windows of microscope-parameter
// refinements; Refine Parameters... is offered from then on.
void InstallParameterRefinementWindows();
