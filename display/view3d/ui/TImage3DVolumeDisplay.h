#pragma once
// The engine of the 3-D volume view: a direct volume rendering of a TImage3D
// in a scatter graph holding one volume item. Voxels map to 8-bit texture
// indices through the black and white levels; the indices are coloured by
// the window's output scale through the brightness/contrast look-up table.
// The low detail level is built at once, the medium and high levels a few
// planes per tick of a zero-interval timer.

#include <QObject>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

#include "display/view3d/VolumeTexture.h"

class QCustom3DVolume;
class QLabel;
class QRadioButton;
class QSlider;
class TImage3D;
class TImage3DVolumeDisplayWindow;
class Q3DScatter;

class TImage3DVolumeDisplay : public QObject {
  Q_OBJECT

public:
  // graph may be null (no OpenGL): then only the levels are kept.
  TImage3DVolumeDisplay(Q3DScatter* graph, TImage3D* image3D, TImage3DVolumeDisplayWindow* window);
  ~TImage3DVolumeDisplay() override;

  void setMediumDetailRB(QRadioButton* button) { mediumDetailButton = button; }
  void setHighDetailRB(QRadioButton* button) { highDetailButton = button; }
  void setSliceSliders(QSlider* x, QSlider* y, QSlider* z);
  void setSliceLabels(QLabel* x, QLabel* y, QLabel* z);

  // Accepted only inside the shown quantity's range and short of the other level.
  void setBlackLevel(double value);
  void setWhitelevel(double value);
  void updateDisplay();
  void toggleColorTable1(bool on) { toggleColorTable(1, on); }
  void toggleColorTable2(bool on) { toggleColorTable(2, on); }
  void toggleColorTable3(bool on) { toggleColorTable(3, on); }

  view3d::TextureSize detailSize(view3d::DetailLevel level) const;
  const std::vector<unsigned char>& texture(view3d::DetailLevel level) const;
  const view3d::TextureLevels& levels() const { return textureLevels; }
  const std::array<int, 256>& lookup() const { return lookupTable; }
  const std::array<QRgb, 256>& outputColors() const { return outputColorTable; }
  double contrastValue() const { return contrast; }
  int complexMode() const { return complexDisplayMode; }
  QCustom3DVolume* volumeItem() const { return volume; }
  bool timerRunning() const { return timer.isActive(); }

public Q_SLOTS:
  void sliceX(int state);
  void sliceY(int state);
  void sliceZ(int state);
  void adjustSliceX(int value);
  void adjustSliceY(int value);
  void adjustSliceZ(int value);
  void toggleLowDetail(bool on) { toggleDetail(view3d::DetailLevel::Low, on); }
  void toggleMediumDetail(bool on) { toggleDetail(view3d::DetailLevel::Medium, on); }
  void toggleHighDetail(bool on) { toggleDetail(view3d::DetailLevel::High, on); }
  void setComplexDisplayMode(int mode);
  void setDrawSliceFrames(int state);
  void toggleTransparentBlackWhiteLevels(bool on);
  void setBrightnessValue(int value);
  void setContrastValue(int value);
  void toggleShowGrid(int state);
  void outputColorTableChanged();
  void handleTimeout();
  void invertLUT();
  void resetLUT();

private:
  void toggleDetail(view3d::DetailLevel level, bool on);
  void toggleColorTable(int table, bool on);
  view3d::DetailLevel currentLevel() const;
  void rebuild(view3d::DetailLevel level);
  void giveTexture(view3d::DetailLevel level);
  void adjustCurrentColorTable();
  void applyOutputTable();
  void lookupChanged();
  void handleSlicingChanges();
  void renderSlices();
  void renderSlice(int axis);
  std::vector<unsigned char>& textureOf(view3d::DetailLevel level);

  TImage3D* image3D;
  TImage3DVolumeDisplayWindow* window;
  Q3DScatter* graph;
  QCustom3DVolume* volume = nullptr;
  view3d::TextureSize sizes[3];
  std::vector<unsigned char> textures[3];
  view3d::DetailLevel shownLevel = view3d::DetailLevel::Low;
  view3d::TextureLevels textureLevels;
  double brightness = 0.5;
  double contrast = 1.0;
  std::array<int, 256> lookupTable{};
  std::array<QRgb, 256> outputColorTable{};
  int currentColorTable = 1;
  int firstOpaqueIndex = 0, lastOpaqueIndex = 255;
  int complexDisplayMode = view3d::kShowModulus;
  bool transparentLevels = false;
  bool sliceOn[3] = {false, false, false};
  int sliceIndex[3] = {0, 0, 0};
  QRadioButton* mediumDetailButton = nullptr;
  QRadioButton* highDetailButton = nullptr;
  QSlider* sliceSliders[3] = {nullptr, nullptr, nullptr};
  QLabel* sliceLabels[3] = {nullptr, nullptr, nullptr};
  QTimer timer;
  std::unique_ptr<view3d::BackgroundBuild> build;
};
