// The volume view window: its docks, the black and white levels, slice
// extraction, and (with OpenGL) the detail levels built in the background.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QCustom3DVolume>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <Q3DCamera>
#include <Q3DScatter>
#include <QScatter3DSeries>
#include <QScatterDataProxy>
#include <QSet>
#include <QMouseEvent>
#include <QValue3DAxis>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "display/view3d/ui/GraphContext.h"
#include "display/view3d/VolumeTexture.h"
#include "display/view3d/ui/TImage3DVolumeDisplay.h"
#include "display/view3d/ui/TImage3DVolumeDisplayWindow.h"
#include "gui/TImageControlDockWidget.h"
#include "gui/TLUTDisplay.h"
#include "image/ImagePalette.h"
#include "image/ImageWindowHooks.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

float VolumeVoxel(int x, int y, int z) { return float(x + 100 * y + 10000 * z); }

std::unique_ptr<TImage3D> RampImage3D(int nx, int ny, int nz) {
  auto volume = std::make_unique<TImage3D>(nx, ny, nz, RealArraySpace, 90.0f);
  TArray3D& a = *volume->array;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) a.data[view3d::VoxelNumber(a, x, y, z)] = VolumeVoxel(x, y, z);
  volume->name = "ramp";
  return volume;
}

// The images the window shows, kept by the test.
class Shown {
public:
  Shown() {
    RegisterImageWindowMaker(kDisplayRaster, [this](TImage* image) -> TObjectWindow* {
      images.emplace_back(image);
      return nullptr;
    });
  }
  ~Shown() { RegisterImageWindowMaker(kDisplayRaster, {}); }
  std::vector<std::unique_ptr<TImage>> images;
};

float SlicePixel(const TImage& image, int c, int r) { return image.mData[size_t(r) * image.Width() + c]; }

class VolumeWindowTest : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
  std::unique_ptr<TImage3DVolumeDisplayWindow> Open(TImage3D* volume) {
    return std::make_unique<TImage3DVolumeDisplayWindow>(volume);
  }
};

struct Blob {
  int x, y, z;
  double sigma, height;
};

// Gaussian blobs of different size and height in a zero background.
std::unique_ptr<TImage3D> BlobImage3D(int n, std::initializer_list<Blob> blobs) {
  auto volume = std::make_unique<TImage3D>(n, n, n, RealArraySpace, 90.0f);
  TArray3D& a = *volume->array;
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        double v = 0.0;
        for (const Blob& b : blobs) {
          const double r2 = double((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y) + (z - b.z) * (z - b.z));
          v += b.height * std::exp(-r2 / (2.0 * b.sigma * b.sigma));
        }
        a.data[view3d::VoxelNumber(a, x, y, z)] = float(v);
      }
  volume->name = "blobs";
  return volume;
}

// Where the graph draws a point of data coordinates: the centre of a
// marker put there, drawn alone.
QPointF GraphPlaceOf(Q3DScatter& graph, QCustom3DVolume& volume, QVector3D point, QSize size) {
  auto* series = new QScatter3DSeries;
  series->setBaseColor(Qt::blue);
  series->setItemSize(0.1f);
  series->dataProxy()->addItem(QScatterDataItem(point));
  graph.addSeries(series);
  volume.setVisible(false);
  const QImage picture = graph.renderToImage(0, size);
  volume.setVisible(true);
  graph.removeSeries(series);
  delete series;
  double sx = 0, sy = 0;
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y);
      if (qBlue(c) > 120 && qRed(c) < 80 && qGreen(c) < 80) {
        sx += x;
        sy += y;
        ++count;
      }
    }
  return count ? QPointF(sx / count, sy / count) : QPointF(-1, -1);
}

// A voxel of the volume drawn there: darker than the background and the grid.
bool DrawnAt(const QImage& picture, QPointF place) {
  if (!picture.valid(place.toPoint())) return false;
  const QRgb c = picture.pixel(place.toPoint());
  return std::max({qRed(c), qGreen(c), qBlue(c)}) < 100;
}

bool HaveVolumeOpenGL() {
  if (!GraphPlatformCanDraw()) return false;
  Q3DScatter probe;
  return GraphCanDraw(probe);
}

} // namespace

TEST_F(VolumeWindowTest, DocksAndTheirControls) {
  auto volume = RampImage3D(64, 32, 16);
  auto window = Open(volume.get());
  EXPECT_EQ(window->windowTitle().contains("ramp: 3D Volume Display"), true) << window->windowTitle().toStdString();
  TImageControlDockWidget* dock = window->controlDock();
  EXPECT_EQ(dock->windowTitle(), "Display Control");
  EXPECT_EQ(dock->minimumWidth(), 210);
  EXPECT_EQ(dock->maximumWidth(), 212);
  EXPECT_EQ(dock->minimumHeight(), 720);
  EXPECT_EQ(dock->features(), QDockWidget::NoDockWidgetFeatures);
  EXPECT_EQ(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
  EXPECT_FALSE(window->control<QComboBox>("complexDisplayMode")->isEnabled());
  // The range of the data in the limit labels and fields.
  EXPECT_EQ(window->control<QLineEdit>("MaxDisplayIntensityValue")->text(), QString::number(VolumeVoxel(63, 31, 15), 'g', 6));
  EXPECT_EQ(window->control<QLineEdit>("MinDisplayIntensityValue")->text(), "0");

  // displayLUT follows brightness and contrast, and the inversion.
  TLUTDisplay* lut = dock->displayLUT();
  Q_EMIT window->control<QSlider>("brightnessSlider")->sliderMoved(70);
  Q_EMIT window->control<QSlider>("contrastSlider")->sliderMoved(80);
  EXPECT_NEAR(lut->Brightness(), 0.7f, 1e-6);
  EXPECT_NEAR(lut->Contrast(), ContrastOfSlider(80), 1e-4);
  EXPECT_NEAR(window->display()->contrastValue(), 80 / 20.001, 1e-9);
  window->control<QPushButton>("invertColorTable")->click();
  EXPECT_LT(lut->Contrast(), 0.0f);
  EXPECT_LT(window->display()->contrastValue(), 0.0);
  window->control<QPushButton>("resetColorTable")->click();
  EXPECT_NEAR(lut->Brightness(), 0.5f, 1e-6);
  EXPECT_DOUBLE_EQ(window->display()->contrastValue(), 1.0);
  EXPECT_EQ(window->control<QSlider>("contrastSlider")->value(), 50);
}

TEST_F(VolumeWindowTest, LevelSlidersAndTypedLevels) {
  auto volume = RampImage3D(20, 10, 10);  // values 0 .. 90919
  auto window = Open(volume.get());
  auto* black = window->control<QSlider>("minIntensitySlider");
  auto* white = window->control<QSlider>("maxIntensitySlider");
  const double max = VolumeVoxel(19, 9, 9);

  window->whiteLevelMoved(40);
  window->blackLevelMoved(50);  // pushed past white: one short of it
  EXPECT_EQ(black->value(), 39);
  EXPECT_DOUBLE_EQ(window->blackPercent(), 39.0);
  EXPECT_EQ(window->display()->levels().blackPercent, 39);
  window->whiteLevelMoved(10);  // and white below black: one above it
  EXPECT_EQ(white->value(), 40);

  // Typed levels: a value in range moves its slider to the nearest percent.
  window->blackLevelEdited(QString::number(0.2 * max));
  EXPECT_EQ(black->value(), 20);
  EXPECT_EQ(window->display()->levels().blackPercent, 20);
  // A white level below the minimum changes nothing.
  window->whiteLevelEdited("-5");
  EXPECT_EQ(white->value(), 40);
  // Between the minimum and the black level: the slider goes to black + 1,
  // the display keeps its white level.
  window->whiteLevelEdited(QString::number(0.1 * max));
  EXPECT_EQ(white->value(), 21);
  EXPECT_EQ(window->display()->levels().whitePercent, 40);
  // Text that is not a number is refused, not read as 0.
  for (const char* text : {"abc", "", "1e"}) {
    window->blackLevelEdited(text);
    window->whiteLevelEdited(text);
  }
  EXPECT_EQ(black->value(), 20);
  EXPECT_EQ(white->value(), 21);
  EXPECT_EQ(window->display()->levels().blackPercent, 20);
}

TEST_F(VolumeWindowTest, ExtractedSlices) {
  Shown shown;
  auto volume = RampImage3D(64, 32, 16);
  auto window = Open(volume.get());
  // Colour table 2 in the output scale: the slice takes it as its palette.
  window->control<QRadioButton>("selectColorTable2")->setChecked(true);
  window->control<QSlider>("sliceXSlider")->setValue(10);
  window->control<QPushButton>("extractXSlice")->click();
  window->control<QSlider>("sliceYSlider")->setValue(3);
  window->control<QPushButton>("extractYSlice")->click();
  ASSERT_EQ(shown.images.size(), 2u);
  const TImage& x = *shown.images[0];
  EXPECT_EQ(x.Width(), 16);
  EXPECT_EQ(x.Height(), 32);
  EXPECT_EQ(SlicePixel(x, 5, 7), VolumeVoxel(10, 7, 5));
  EXPECT_EQ(x.GetName(), "Image: Slice at X = 10");
  ASSERT_NE(x.GetPalette(), nullptr);
  const auto table2 = view3d::BaseColorTable(2);
  const auto shownColours = window->shownOutputColors();
  EXPECT_EQ(shownColours[84], table2[84]);
  ASSERT_NE(x.GetPalette()->colours, nullptr);
  ASSERT_EQ(x.GetPalette()->colours->size(), 256);
  EXPECT_EQ(x.GetPalette()->colours->at(84) & 0xFFFFFF, table2[84] & 0xFFFFFF);
  EXPECT_EQ(x.GetPalette()->colours->at(200) & 0xFFFFFF, table2[200] & 0xFFFFFF);
  const TImage& y = *shown.images[1];
  EXPECT_EQ(y.Width(), 64);
  EXPECT_EQ(y.Height(), 16);
  EXPECT_EQ(SlicePixel(y, 9, 0), VolumeVoxel(9, 3, 15));

  // A complex volume: the combo box chooses the quantity and the name.
  auto complex = std::make_unique<TImage3D>(8, 4, 4, ComplexArraySpace, 90.0f);
  for (int64_t i = 0; i < complex->array->count; ++i) {
    complex->array->data[2 * i] = std::cos(0.3f * float(i));
    complex->array->data[2 * i + 1] = std::sin(0.3f * float(i));
  }
  auto complexWindow = Open(complex.get());
  EXPECT_TRUE(complexWindow->control<QComboBox>("complexDisplayMode")->isEnabled());
  complexWindow->control<QComboBox>("complexDisplayMode")->setCurrentIndex(1);
  complexWindow->control<QSlider>("sliceXSlider")->setValue(2);
  complexWindow->control<QPushButton>("extractXSlice")->click();
  ASSERT_EQ(shown.images.size(), 3u);
  EXPECT_EQ(shown.images[2]->GetName(), "Image Phase: Slice at X = 2");
  for (int i = 0; i < 16; ++i) {
    EXPECT_LE(std::fabs(shown.images[2]->mData[i]), float(M_PI) + 1e-6f);
  }
}

TEST_F(VolumeWindowTest, DetailLevelsBuildInTheBackground) {
  if (!HaveVolumeOpenGL()) GTEST_SKIP() << "no OpenGL context (run under xvfb-run -a with QT_QPA_PLATFORM=xcb)";
  auto volume = RampImage3D(100, 100, 100);
  auto window = Open(volume.get());
  TImage3DVolumeDisplay* display = window->display();
  ASSERT_NE(display->volumeItem(), nullptr);
  auto* low = window->control<QRadioButton>("textureDetailLow");
  auto* medium = window->control<QRadioButton>("textureDetailMedium");
  auto* high = window->control<QRadioButton>("textureDetailHigh");
  EXPECT_EQ(low->text(), "Low (24x24x24)");
  EXPECT_TRUE(low->isChecked());
  EXPECT_EQ(display->volumeItem()->textureWidth(), 24);
  // The timer driven by hand.
  int mediumTick = 0, highTick = 0;
  for (int tick = 1; tick <= 200 && (!mediumTick || !highTick); ++tick) {
    display->handleTimeout();
    if (!mediumTick && medium->isEnabled()) mediumTick = tick;
    if (!highTick && high->isEnabled()) highTick = tick;
  }
  EXPECT_EQ(mediumTick, 25);
  EXPECT_EQ(highTick, 25 + 101);
  EXPECT_EQ(medium->text(), "Medium (48x48x48)");
  EXPECT_EQ(high->text(), "High (100x100x100)");
  EXPECT_FALSE(display->timerRunning());
  // The background-built medium level equals one built whole.
  std::vector<unsigned char> whole;
  view3d::BuildTexturePlanes(*volume->array, display->detailSize(view3d::DetailLevel::Medium), 0, 48,
                             display->levels(), 0, whole);
  EXPECT_EQ(display->texture(view3d::DetailLevel::Medium), whole);
  high->setChecked(true);
  EXPECT_EQ(display->volumeItem()->textureWidth(), 100);
  // Slicing along X: the plane follows the slider in texture coordinates.
  window->control<QCheckBox>("sliceXCheckBox")->setChecked(true);
  window->control<QSlider>("sliceXSlider")->setValue(70);
  EXPECT_EQ(display->volumeItem()->sliceIndexX(), 70);
  EXPECT_EQ(display->volumeItem()->sliceIndexY(), -1);
}

TEST_F(VolumeWindowTest, BlobsAreDrawnWhereTheAxesPlaceThemAndTheViewTurns) {
  if (!HaveVolumeOpenGL()) GTEST_SKIP() << "no OpenGL context (run under xvfb-run -a with QT_QPA_PLATFORM=xcb)";
  // Three blobs of different size and height, at different heights (y).
  const Blob blobs[] = {{8, 8, 16, 2.5, 1.0}, {24, 8, 16, 3.5, 0.6}, {16, 24, 16, 3.0, 0.3}};
  auto volume = BlobImage3D(32, {blobs[0], blobs[1], blobs[2]});
  auto window = Open(volume.get());
  TImage3DVolumeDisplay* display = window->display();
  Q3DScatter* graph = window->scatter();
  ASSERT_NE(graph, nullptr);
  ASSERT_NE(display->volumeItem(), nullptr);
  auto* high = window->control<QRadioButton>("textureDetailHigh");
  for (int tick = 0; tick < 100 && !high->isEnabled(); ++tick) display->handleTimeout();
  high->setChecked(true);
  // The background cut away: transparent end indices, black at 10 %.
  window->control<QCheckBox>("rescaleColorTable")->click();
  window->blackLevelMoved(10);
  window->control<QPushButton>("update")->click();

  // The slice pictures show the data's grey levels inside the blobs.
  const QImage slice = window->control<QLabel>("sliceZLabel")->pixmap().toImage();
  QSet<QRgb> shades;
  for (int y = 0; y < slice.height(); ++y)
    for (int x = 0; x < slice.width(); ++x)
      if (qAlpha(slice.pixel(x, y)) == 255) shades.insert(slice.pixel(x, y));
  EXPECT_GT(shades.size(), 20);

  // Seen from the front: each blob where a point at its coordinates is
  // drawn, and the background between them.
  graph->scene()->activeCamera()->setCameraPosition(0.0f, 0.0f);
  const QSize size(400, 400);
  const QImage front = graph->renderToImage(0, size);
  auto drawnAt = [&](int x, int y) {
    SCOPED_TRACE(QString("at x %1, y %2").arg(x).arg(y).toStdString());
    const QPointF place = GraphPlaceOf(*graph, *display->volumeItem(), QVector3D(float(x), float(y), 16.0f), size);
    EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(size)).contains(place));
    return DrawnAt(front, place);
  };
  for (const Blob& b : blobs) EXPECT_TRUE(drawnAt(b.x, b.y)) << "blob at x " << b.x << ", y " << b.y;
  EXPECT_FALSE(drawnAt(16, 8));
  EXPECT_FALSE(drawnAt(12, 16));
  EXPECT_FALSE(drawnAt(8, 24));  // where a view upside down puts the first blob

  // A drag with the right button turns the view, as the graph's input
  // handler has it; the picture changes with it.
  QWindow* view = graph;
  const float turnBefore = graph->scene()->activeCamera()->xRotation();
  auto send = [view](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(x, 200), view->mapToGlobal(QPointF(x, 200)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
  };
  send(QEvent::MouseButtonPress, 100, Qt::RightButton, Qt::RightButton);
  for (int x = 110; x <= 200; x += 10) send(QEvent::MouseMove, x, Qt::NoButton, Qt::RightButton);
  send(QEvent::MouseButtonRelease, 200, Qt::RightButton, Qt::NoButton);
  EXPECT_NE(graph->scene()->activeCamera()->xRotation(), turnBefore);
  EXPECT_NE(graph->renderToImage(0, size), front);
}
