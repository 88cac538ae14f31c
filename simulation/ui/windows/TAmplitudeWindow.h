#pragma once
// The Pendellösung window: the beams a multislice run stored, plotted
// against specimen thickness (TAmplitudeWidget), with the check list of
// reflections, amplitude or intensity, the phase switch and the export of
// the plotted values to a tab-separated text file. Opened by the simulation
// ('dppl') through the amplitude-window hook, which InstallSimulationWindows
// fills.

#include <memory>

#include "gui/TWindow.h"
#include "simulation/multislice/StoredAmplitudes.h"

class QCheckBox;
class QListWidget;
class QRadioButton;
class TAmplitudeWidget;

class TAmplitudeWindow : public TWindow {
  Q_OBJECT

public:
  // Copies what it keeps of the record (the plot its amplitudes as well);
  // the parent is not used.
  TAmplitudeWindow(const TAmplitudeDataRecord& record, QWidget* parent);
  ~TAmplitudeWindow() override;

  TAmplitudeWidget* plot() const { return mGraph; }
  QListWidget* reflectionList() const { return mList; }

public Q_SLOTS:
  // Writes the plotted values, all reflections, to a text file the user
  // chooses.
  void File();

private:
  struct Form;
  std::unique_ptr<Form> mForm;
  TAmplitudeDataRecord mRecord;
  QListWidget* mList = nullptr;
  TAmplitudeWidget* mGraph = nullptr;
  QRadioButton* mAmplitude = nullptr;
  QRadioButton* mIntensity = nullptr;
  QCheckBox* mPhase = nullptr;
};

// Opens the window on the record with the title and shows it.
TAmplitudeWindow* OpenAmplitudeWindow(const TAmplitudeDataRecord& record, const QString& title);
