#pragma once
// The document window of a volume rendering: its own copy of a volume (or of
// a stack as a volume) shown by a TImage3DVolumeDisplay, the "Display
// Control" dock on the right (colour scales, brightness and contrast, black
// and white levels, complex mode, texture detail, colour table, grid) and the
// "Slice Display" dock on the left (per axis: slicing, a slider, the slice
// picture and "Extract Slice", which opens the slice as an image).

#include <QList>
#include <QRgb>

#include <array>
#include <memory>

#include "gui/TWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class Q3DScatter;
class TColorTableDisplayFrame;
class TColorTableFrame;
class TImage3D;
class TImage3DVolumeDisplay;
class TImageControlDockWidget;
class TImageStack;

class TImage3DVolumeDisplayWindow : public TWindow {
  Q_OBJECT

public:
  explicit TImage3DVolumeDisplayWindow(TImage3D* source, QWidget* parent = nullptr);
  explicit TImage3DVolumeDisplayWindow(TImageStack* source, QWidget* parent = nullptr);
  ~TImage3DVolumeDisplayWindow() override;

  // The data range the display reports.
  void setMaxValue(double value);
  void setMinValue(double value);
  // The 256 colours the output scale shows now (rotation and painting included).
  std::array<QRgb, 256> shownOutputColors() const;

  TImage3DVolumeDisplay* display() const { return volumeDisplay.get(); }
  // The graph; null when there is no OpenGL context to draw it with.
  Q3DScatter* scatter() const { return graph; }
  TImage3D* volume() const { return image3D.get(); }
  TImageControlDockWidget* controlDock() const { return displayControl; }
  double blackPercent() const { return blackLevelPercent; }
  double whitePercent() const { return whiteLevelPercent; }
  // A child control by object name.
  template <class T> T* control(const char* name) const { return findChild<T*>(name); }

public Q_SLOTS:
  void blackLevelMoved(int percent);
  void whiteLevelMoved(int percent);
  // Typed levels; text that is not a number is refused with a message.
  void blackLevelEdited(const QString& text);
  void whiteLevelEdited(const QString& text);
  void displayBlackLevel(double value);
  void displayWhiteLevel(double value);
  void updateVolumeDisplay();
  void toggleColorTable1(bool on) { toggleColorTable(1, on); }
  void toggleColorTable2(bool on) { toggleColorTable(2, on); }
  void toggleColorTable3(bool on) { toggleColorTable(3, on); }
  void invertLUT();
  void resetLUT();
  void extractXSlice() { extractSlice(0); }
  void extractYSlice() { extractSlice(1); }
  void extractZSlice() { extractSlice(2); }
  void on_actionFileMenuAboutToShow() override;

public:
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;
  // Save Window: the graph at its size in device pixels as a picture file.
  void doCommandSaveScreen() override;
  // Print: the graph's frame on one page.
  void doCommandPrint() override;

private:
  void setup(const QString& sourceName);
  void setupColorTables();
  QWidget* buildControlPanel();
  QWidget* buildSlicePanel();
  void connectControls();
  void toggleColorTable(int table, bool on);
  void extractSlice(int axis);
  bool readLevel(const QString& text, const char* field, double& value);

  std::unique_ptr<TImage3D> image3D;
  TImageControlDockWidget* displayControl = nullptr;
  std::unique_ptr<TImage3DVolumeDisplay> volumeDisplay;
  QWidget* container = nullptr;
  Q3DScatter* graph = nullptr;
  TColorTableFrame* inputScale = nullptr;
  TColorTableDisplayFrame* outputScale = nullptr;
  TColorTableFrame* colorScale = nullptr;
  TColorTableFrame* pickColorsFrame = nullptr;
  int currentColorTable = 1;
  double minimumValue = 0.0, maximumValue = 1.0;
  double blackLevel = 0.0, whiteLevel = 1.0;
  double blackLevelPercent = 0.0, whiteLevelPercent = 100.0;
  QList<QRgb> colorTable1, colorTable2, colorTable3, inputColorTable, outputColorTable;
};
