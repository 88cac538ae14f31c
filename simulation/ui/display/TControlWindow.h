#pragma once
// The output control window ("Display"): a small floating panel, made once
// at start-up and placed under the tool palette, through which the user
// takes the results of the current simulation out of its result files:
// projected potentials, exit waves, their diffraction patterns and images,
// in real space or Fourier transformed. A source button (Potential, Exit
// Wave, Diffr. Patt, Image) with its prompt chooses the output (Option/Alt
// on Exit Wave asks for the complex representation, on Image takes the
// image-plane wave), Fourier Transform asks for the transform, Display
// shows the outputs in the structure display window (montages, a 3-D
// volume for "Select All", fixed-size images in windows of their own) and
// "->FIle" writes them to files; Cancel clears the selection.
//
// It lives above the application (the palette, the prompts, the image
// panel) and the structure display window, so in this library; the
// application makes it through the maker that InstallControlWindow sets.
// "->FIle" writes through the simulation's output export
// (simulation/ui/output/SimulationOutputExport.h); tests replace it with
// SetControlWindowFileExport. Interface thread only.

#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>

class QCloseEvent;
class QLineEdit;
class ControlWindowDisplayArea;
class QMouseEvent;
class TControlWindow;
class TDisplayWindow;
class TSimulation;

// A source button (role 0 potential, 1 exit wave, 2 diffraction pattern,
// 3 image): a press toggles it and tells the window, with the Alt key.
class TSourcePushButton : public QPushButton {
  Q_OBJECT

public:
  using QPushButton::QPushButton;
  TControlWindow* mWindow = nullptr;
  int mRole = -1;

protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// An operation button (4 Fourier transform, 5 display, 6 file, 7 cancel).
class TOperandPushButton : public QPushButton {
  Q_OBJECT

public:
  using QPushButton::QPushButton;
  TControlWindow* mWindow = nullptr;
  int mRole = -1;
};

// The tool-button twins, not placed on the form.
class TSourceButton : public QToolButton {
  Q_OBJECT

public:
  using QToolButton::QToolButton;
  TControlWindow* mWindow = nullptr;
  int mRole = -1;

protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class TOperandButton : public QToolButton {
  Q_OBJECT

public:
  using QToolButton::QToolButton;
  TControlWindow* mWindow = nullptr;
  int mRole = -1;
};

// The questions the window asks; tests answer them directly. Each member
// left empty asks the user with the program's dialog.
struct ControlWindowPrompts {
  // "Display which ... (total of %d) " with the "Select All" box: the 1-based
  // index and the box; false when cancelled.
  std::function<bool(const char* first, const char* second, int& index, bool& all)> objectToDisplay;
  // The diffraction-pattern prompt: the 1-based index (the value passed in
  // on Cancel).
  std::function<int(const char* message, int value)> integer;
  // The complex representation of an exit wave (0 complex, 1 intensity,
  // 2 amplitude, 3 phase), given the current one.
  std::function<short(short current)> complexType;
};
ControlWindowPrompts SetControlWindowPrompts(ControlWindowPrompts prompts);

// The "->FIle" action: writes the window's selection of the simulation to
// files (by default ExportSimulationOutputs on the window's grid of
// outputs; empty: nothing). Returns the previous action.
using ControlWindowFileExport = std::function<void(TControlWindow& window, TSimulation& simulation)>;
ControlWindowFileExport SetControlWindowFileExport(ControlWindowFileExport exporter);

class TControlWindow : public QWidget {
  Q_OBJECT

public:
  // The roles of the window's buttons (and of the output panels' twins):
  // their indices in mButtons.
  enum Role { kPotential = 0, kExitWave, kDiffractionPattern, kImage, kFourier, kDisplay, kFile, kCancel };

  explicit TControlWindow(QWidget* parent = nullptr);
  ~TControlWindow() override;

  // Reads the two unit-cell fields (no number counts as 0), clamps each to
  // 1..100, stores and returns them.
  void getNumberOfUnitCells(int& x, int& y);
  // The complex-output dialog on the current choice, 200 pixels right of
  // its place; its answer (after Cancel the choice passed in).
  short GetComplexTypeInput(short type);
  // Unchecks the source buttons; no source, no display type.
  void DeselectCurrentDisplayObject();

  // The four sources; alternate: the Option (Alt) key was held.
  void selectPotential(bool alternate);
  void selectExitWave(bool alternate);
  void selectDiffractionPattern(bool alternate);
  void selectImage(bool alternate);
  // Display with the outputs put into the area (null: the structure display
  // window of the simulation's document, else the front one); the output
  // panels of the simulation display windows give their widget.
  void selectDisplayIn(ControlWindowDisplayArea* area);

  // ---- the window's state, in order ----
  bool mAlternate = false;
  int16_t mSource = -1;  // 0 potential, 1 exit wave, 2 diffraction pattern, 3 image
  int16_t mIndex = 0;    // chosen output, from 0
  int16_t mComplexType = 0;
  int16_t mFileCounter = 0;
  bool mAutoAdvance = true;
  int16_t mFilterIndex = 0;
  int16_t mLastImage = -1;
  int16_t mLastExitWave = -1;
  int16_t mLastPotential = -1;
  int32_t mFileFormat = 4;
  int32_t mDisplayType = 0;  // 1 potential, 2-5 exit wave, 6 image, 7-10 image-plane wave
  int32_t mFourier = 0;
  int32_t mPrintOption = 3;
  int16_t mUnitCellsX = 1, mUnitCellsY = 1;
  float mZoom = 1.0f;
  bool mSelectAll = false;
  // In role order: potential, exitWave, diffractionPattern, image,
  // fourierTransform, display, file, cancel.
  QPushButton* mButtons[8] = {};
  QLineEdit* numX = nullptr;
  QLineEdit* numY = nullptr;

public Q_SLOTS:
  void selectFourierTransform(bool checked);
  void selectDisplay(bool checked);
  void selectFile(bool checked);
  void selectCancel(bool checked);

protected:
  // Closed only while the application quits.
  void closeEvent(QCloseEvent* event) override;

private:
  void buildForm();
  // The tool tips of the operation buttons.
  void explainOperations();
  void placeUnderPalette();
  // The common steps of the four sources.
  void selectSource(int role, bool alternate);
  bool chooseIndex(int role, int count);
  void uncheckAll();
  // ControlWindowDisplay.cpp
  void displaySelection(TSimulation& simulation, ControlWindowDisplayArea& window);
};

// Makes the window (gControlWindow) when the application makes its floating
// panels, and installs the file export when one is given.
void InstallControlWindow();
