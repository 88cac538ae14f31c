#include "display/view3d/ui/TImage3DVolumeDisplay.h"

#include <QCustom3DLabel>
#include <QCustom3DVolume>
#include <QLabel>
#include <QOpenGLContext>
#include <QPixmap>
#include <QRadioButton>
#include <QSlider>
#include <Q3DCamera>
#include <Q3DInputHandler>
#include <Q3DScatter>
#include <Q3DTheme>
#include <QValue3DAxis>

#include <algorithm>

#include "display/view3d/SurfaceData.h"
#include "display/view3d/ui/TImage3DVolumeDisplayWindow.h"
#include "image/TArray3D.h"
#include "image/TImage3D.h"

using view3d::DetailLevel;

namespace {

int levelIndex(DetailLevel level) { return level == DetailLevel::Low ? 0 : level == DetailLevel::Medium ? 1 : 2; }

} // namespace

TImage3DVolumeDisplay::TImage3DVolumeDisplay(Q3DScatter* graph_, TImage3D* image, TImage3DVolumeDisplayWindow* owner)
    : image3D(image), window(owner), graph(graph_) {
  const TArray3D& data = *image3D->array;
  for (DetailLevel level : {DetailLevel::Low, DetailLevel::Medium, DetailLevel::High})
    sizes[levelIndex(level)] = view3d::DetailSize(data.nx, data.ny, data.nz, level);
  textureLevels.range = view3d::DisplayedRange(data, data.isComplex ? complexDisplayMode : 0);
  if (window) {
    window->setMaxValue(textureLevels.range.maximum);
    window->setMinValue(textureLevels.range.minimum);
  }
  lookupTable = view3d::LookupTable(contrast, brightness);
  connect(&timer, &QTimer::timeout, this, &TImage3DVolumeDisplay::handleTimeout);
  if (!graph) return;

  graph->activeTheme()->setType(Q3DTheme::ThemeQt);
  graph->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
  graph->scene()->activeCamera()->setCameraPreset(Q3DCamera::CameraPresetFront);
  graph->setOrthoProjection(true);
  graph->activeTheme()->setBackgroundEnabled(false);
  graph->activeTheme()->setLabelBorderEnabled(false);
  // The axis numbers at the size the surface plot gives them (the theme's
  // own font drew them about 5 px high).
  SetLegibleAxisLabels(*graph->activeTheme());
  if (auto* input = qobject_cast<Q3DInputHandler*>(graph->activeInputHandler())) input->setZoomAtTargetEnabled(false);
  graph->scene()->activeCamera()->setMaxZoomLevel(300.0f);

  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (context && context->isOpenGLES()) {
    auto* label = new QCustom3DLabel;
    label->setText(QStringLiteral("QCustom3DVolume is not supported with OpenGL ES2"));
    label->setPosition(QVector3D(0.0f, 0.5f, 0.0f));
    label->setScaling(QVector3D(1.5f, 1.5f, 0.0f));
    label->setPositionAbsolute(true);
    label->setFacingCamera(true);
    graph->addCustomItem(label);
    return;
  }

  graph->axisX()->setRange(0.0f, float(data.nx));
  graph->axisY()->setRange(0.0f, float(data.ny));
  graph->axisZ()->setRange(0.0f, float(data.nz));
  // The numbers turn to face the camera: from the front the x and z axes'
  // numbers would otherwise lie edge-on in the floor of the box.
  for (QValue3DAxis* axis : {graph->axisX(), graph->axisY(), graph->axisZ()}) {
    axis->setSegmentCount(5);
    axis->setLabelAutoRotation(90.0f);
  }
  // The graph draws texture row 0 at the top of the box; the Y axis counts
  // down with it, as image rows do, so that the grid reads each voxel's own
  // coordinates.
  graph->axisY()->setReversed(true);

  // The first level that exists is built whole; the finer ones follow on the timer.
  int built = -1;
  for (int i = 0; i < 3 && built < 0; ++i)
    if (sizes[i].exists()) built = i;
  if (built < 0) return;  // a side under 4: only the empty axis box
  shownLevel = built == 0 ? DetailLevel::Low : built == 1 ? DetailLevel::Medium : DetailLevel::High;

  volume = new QCustom3DVolume;
  auto extent = [](QValue3DAxis* axis) { return axis->max() - axis->min(); };
  auto centre = [](QValue3DAxis* axis) { return 0.5f * (axis->max() + axis->min()); };
  volume->setScalingAbsolute(false);
  volume->setScaling(QVector3D(extent(graph->axisX()), extent(graph->axisY()), extent(graph->axisZ())));
  volume->setPosition(QVector3D(centre(graph->axisX()), centre(graph->axisY()), centre(graph->axisZ())));
  rebuild(shownLevel);
  volume->setTextureFormat(QImage::Format_Indexed8);
  giveTexture(shownLevel);
  adjustCurrentColorTable();
  volume->setSliceFrameGaps(QVector3D(0.01f, 0.01f, 0.01f));
  volume->setSliceFrameThicknesses(QVector3D(0.0025f, 0.0025f, 0.0025f));
  volume->setSliceFrameWidths(QVector3D(0.0025f, 0.0025f, 0.0025f));
  volume->setDrawSliceFrames(false);
  for (int axis = 0; axis < 3; ++axis) {
    const int n = axis == 0 ? data.nx : axis == 1 ? data.ny : data.nz;
    sliceIndex[axis] = std::min(n / 4, (axis == 0 ? sizes[built].width : axis == 1 ? sizes[built].height : sizes[built].depth) - 1);
  }
  handleSlicingChanges();
  volume->setUseHighDefShader(true);
  graph->addCustomItem(volume);

  const int mediumDone = built >= 1 ? sizes[1].depth : 0;
  const int highDone = built == 2 ? sizes[2].depth : 0;
  build = std::make_unique<view3d::BackgroundBuild>(
      sizes[1], sizes[2], mediumDone, highDone, [this](DetailLevel level, int start, int count) {
        return view3d::BuildTexturePlanes(*image3D->array, sizes[levelIndex(level)], start, count, textureLevels,
                                          complexDisplayMode, textureOf(level));
      });
  timer.start(0);
}

TImage3DVolumeDisplay::~TImage3DVolumeDisplay() { timer.stop(); }

std::vector<unsigned char>& TImage3DVolumeDisplay::textureOf(DetailLevel level) { return textures[levelIndex(level)]; }

const std::vector<unsigned char>& TImage3DVolumeDisplay::texture(DetailLevel level) const {
  return textures[levelIndex(level)];
}

view3d::TextureSize TImage3DVolumeDisplay::detailSize(DetailLevel level) const { return sizes[levelIndex(level)]; }

void TImage3DVolumeDisplay::handleTimeout() {
  if (!build) {
    timer.stop();
    return;
  }
  const auto step = build->Tick();
  auto caption = [](const char* name, const view3d::TextureSize& s) {
    return QString("%1 (%2x%3x%4)").arg(name).arg(s.width).arg(s.height).arg(s.depth);
  };
  if (step == view3d::BackgroundBuild::Step::MediumReady && mediumDetailButton) {
    mediumDetailButton->setEnabled(true);
    mediumDetailButton->setText(caption("Medium", sizes[1]));
  } else if (step == view3d::BackgroundBuild::Step::HighReady && highDetailButton) {
    highDetailButton->setEnabled(true);
    highDetailButton->setText(caption("High", sizes[2]));
  }
  if (!build->running()) timer.stop();
}

DetailLevel TImage3DVolumeDisplay::currentLevel() const {
  if (mediumDetailButton && mediumDetailButton->isChecked() && sizes[1].exists()) return DetailLevel::Medium;
  if (highDetailButton && highDetailButton->isChecked() && sizes[2].exists()) return DetailLevel::High;
  if (sizes[0].exists()) return DetailLevel::Low;
  return shownLevel;
}

void TImage3DVolumeDisplay::rebuild(DetailLevel level) {
  const view3d::TextureSize& size = sizes[levelIndex(level)];
  if (!size.exists()) return;
  view3d::BuildTexturePlanes(*image3D->array, size, 0, size.depth, textureLevels, complexDisplayMode, textureOf(level));
}

void TImage3DVolumeDisplay::giveTexture(DetailLevel level) {
  if (!volume) return;
  const view3d::TextureSize& size = sizes[levelIndex(level)];
  const std::vector<unsigned char>& bytes = textureOf(level);
  volume->setTextureWidth(size.width);
  volume->setTextureHeight(size.height);
  volume->setTextureDepth(size.depth);
  // The volume owns the list it is given.
  volume->setTextureData(new QList<uchar>(bytes.begin(), bytes.end()));
  shownLevel = level;
}

void TImage3DVolumeDisplay::toggleDetail(DetailLevel level, bool on) {
  if (!on || !volume || !sizes[levelIndex(level)].exists()) return;
  rebuild(level);
  giveTexture(level);
  adjustCurrentColorTable();
  renderSlices();
}

void TImage3DVolumeDisplay::updateDisplay() {
  if (!volume) return;
  const DetailLevel level = currentLevel();
  rebuild(level);
  giveTexture(level);
  renderSlices();
}

void TImage3DVolumeDisplay::setComplexDisplayMode(int mode) {
  if (mode == complexDisplayMode || !image3D->array->isComplex) return;
  complexDisplayMode = mode;
  textureLevels.range = view3d::DisplayedRange(*image3D->array, mode);
  if (!volume) return;
  updateDisplay();
  adjustCurrentColorTable();
  renderSlices();
}

void TImage3DVolumeDisplay::setBlackLevel(double x) {
  const double lo = textureLevels.range.minimum, hi = textureLevels.range.maximum;
  if (!(lo < x && x < hi)) return;
  const int p = int((x - lo) * 100.0 / (hi - lo));
  if (p < textureLevels.whitePercent) textureLevels.blackPercent = p;
}

void TImage3DVolumeDisplay::setWhitelevel(double x) {
  const double lo = textureLevels.range.minimum, hi = textureLevels.range.maximum;
  if (!(lo < x && x < hi)) return;
  const int p = int((x - lo) * 100.0 / (hi - lo));
  if (p > textureLevels.blackPercent) textureLevels.whitePercent = p;
}

// ---- look-up and colour tables ------------------------------------------------------------------

void TImage3DVolumeDisplay::lookupChanged() {
  lookupTable = view3d::LookupTable(contrast, brightness);
  adjustCurrentColorTable();
  renderSlices();
}

void TImage3DVolumeDisplay::setBrightnessValue(int value) {
  brightness = value / 100.0;
  lookupChanged();
}

void TImage3DVolumeDisplay::setContrastValue(int value) {
  contrast = view3d::ContrastOfSlider(value, contrast);
  lookupChanged();
}

void TImage3DVolumeDisplay::invertLUT() {
  contrast = -contrast;
  lookupChanged();
}

void TImage3DVolumeDisplay::resetLUT() {
  brightness = 0.5;
  contrast = 1.0;
  lookupChanged();
}

void TImage3DVolumeDisplay::toggleColorTable(int table, bool on) {
  if (!on || !volume) return;
  currentColorTable = table;
  adjustCurrentColorTable();
  renderSlices();
}

void TImage3DVolumeDisplay::toggleTransparentBlackWhiteLevels(bool on) {
  transparentLevels = on;
  adjustCurrentColorTable();
}

void TImage3DVolumeDisplay::adjustCurrentColorTable() {
  firstOpaqueIndex = transparentLevels ? 1 : 0;
  lastOpaqueIndex = transparentLevels ? 254 : 255;
  applyOutputTable();
}

void TImage3DVolumeDisplay::applyOutputTable() {
  const auto base = view3d::BaseColorTable(currentColorTable, firstOpaqueIndex, lastOpaqueIndex);
  const auto shown = window ? window->shownOutputColors() : view3d::BaseColorTable(1);
  outputColorTable = view3d::OutputColorTable(shown, lookupTable, base);
  if (volume) volume->setColorTable(QList<QRgb>(outputColorTable.begin(), outputColorTable.end()));
}

void TImage3DVolumeDisplay::outputColorTableChanged() {
  applyOutputTable();
  renderSlices();
}

// ---- slicing ------------------------------------------------------------------------------------

void TImage3DVolumeDisplay::handleSlicingChanges() {
  if (!volume) return;
  const bool any = sliceOn[0] || sliceOn[1] || sliceOn[2];
  volume->setDrawSlices(any);
  volume->setSliceIndexX(!any || sliceOn[0] ? sliceIndex[0] : -1);
  volume->setSliceIndexY(!any || sliceOn[1] ? sliceIndex[1] : -1);
  volume->setSliceIndexZ(!any || sliceOn[2] ? sliceIndex[2] : -1);
}

void TImage3DVolumeDisplay::sliceX(int state) { sliceOn[0] = state != 0; handleSlicingChanges(); }
void TImage3DVolumeDisplay::sliceY(int state) { sliceOn[1] = state != 0; handleSlicingChanges(); }
void TImage3DVolumeDisplay::sliceZ(int state) { sliceOn[2] = state != 0; handleSlicingChanges(); }

void TImage3DVolumeDisplay::renderSlice(int axis) {
  if (!volume || !sliceSliders[axis]) return;
  const TArray3D& data = *image3D->array;
  const int n = axis == 0 ? data.nx : axis == 1 ? data.ny : data.nz;
  const int side = axis == 0 ? volume->textureWidth() : axis == 1 ? volume->textureHeight() : volume->textureDepth();
  const int index = view3d::SliceIndex(sliceSliders[axis]->value(), n, side);
  if (index < 0) return;
  sliceIndex[axis] = index;
  const Qt::Axis qtAxis = axis == 0 ? Qt::XAxis : axis == 1 ? Qt::YAxis : Qt::ZAxis;
  if (axis == 0 && volume->sliceIndexX() != -1) volume->setSliceIndexX(index);
  if (axis == 1 && volume->sliceIndexY() != -1) volume->setSliceIndexY(index);
  if (axis == 2 && volume->sliceIndexZ() != -1) volume->setSliceIndexZ(index);
  if (sliceLabels[axis]) sliceLabels[axis]->setPixmap(QPixmap::fromImage(volume->renderSlice(qtAxis, index)));
}

void TImage3DVolumeDisplay::adjustSliceX(int) { renderSlice(0); }
void TImage3DVolumeDisplay::adjustSliceY(int) { renderSlice(1); }
void TImage3DVolumeDisplay::adjustSliceZ(int) { renderSlice(2); }

void TImage3DVolumeDisplay::renderSlices() {
  for (int axis = 0; axis < 3; ++axis) renderSlice(axis);
}

void TImage3DVolumeDisplay::setSliceSliders(QSlider* x, QSlider* y, QSlider* z) {
  sliceSliders[0] = x;
  sliceSliders[1] = y;
  sliceSliders[2] = z;
  const TArray3D& data = *image3D->array;
  x->setValue(data.nx / 2);
  y->setValue(data.ny / 2);
  z->setValue(data.nz / 2);
}

void TImage3DVolumeDisplay::setSliceLabels(QLabel* x, QLabel* y, QLabel* z) {
  sliceLabels[0] = x;
  sliceLabels[1] = y;
  sliceLabels[2] = z;
  renderSlices();
}

void TImage3DVolumeDisplay::setDrawSliceFrames(int state) {
  if (volume) volume->setDrawSliceFrames(state != 0);
}

void TImage3DVolumeDisplay::toggleShowGrid(int state) {
  if (!graph) return;
  Q3DTheme* theme = graph->activeTheme();
  theme->setGridEnabled(state != 0);
  QColor colour = theme->labelTextColor();
  colour.setAlpha(state != 0 ? 255 : 0);
  theme->setLabelTextColor(colour);
}
