// The window of a tomography model: what it is made of, the turns of the
// mouse and the keys, the wheel's zoom, the context menu, and what it draws
// where an OpenGL context is at hand (QUORIN_SCREENSHOT_DIR keeps the picture).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <vector>

#include "display/view3d/BackPropagatedPeaks.h"
#include "display/view3d/TBigBangObject.h"
#include "display/view3d/ui/GraphContext.h"
#include "display/view3d/ui/TBigBangWindow.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak3D.h"
#include "tests/app/AppTestEnvironment.h"

namespace big_bang_window_test {

// 40 × 40 × 20 voxels of 0.5 Å (a cell of 20 × 20 × 10 Å) holding four
// columns stretched along z.
std::unique_ptr<TImage3D> Columns() {
  struct Column {
    float x, y, z, height;
  };
  const Column columns[] = {{10, 10, 10, 0.2f}, {30, 12, 8, 0.17f}, {20, 28, 11, 0.22f}, {12, 30, 9, 0.15f}};
  auto volume = std::make_unique<TImage3D>(40, 40, 20, RealArraySpace, 0.0f);
  for (int z = 0; z < 20; ++z)
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        double v = 0.0;
        for (const Column& c : columns)
          v += c.height * std::exp(-((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)) / 2.0 -
                                   (z - c.z) * (z - c.z) / (2.0 * 4.0));
        volume->array->data[x + 40 * (y + 40 * size_t(z))] = float(v);
      }
  volume->samplingX = volume->samplingY = volume->samplingZ = 0.5f;
  volume->calibrationUnit = uint32_t(kAngstrom);
  return volume;
}

std::unique_ptr<TBigBangObject> Model(TImage3D* volume) {
  std::unique_ptr<TListArray<TPeak3D>> peaks(AnalyzeBackPropagatedExitWave(volume));
  EXPECT_EQ(peaks->count, 4);
  auto model = std::make_unique<TBigBangObject>(peaks.get(), 20.0f, 20.0f, 10.0f);
  model->SetSlices(volume, 0.5f, 1.2f);
  return model;
}

class BigBangWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    mVolume = Columns();
    mModel = Model(mVolume.get());
  }

  static void send(QWidget* w, QEvent* e) { QApplication::sendEvent(w, e); }
  static void drag(QWidget* w, Qt::MouseButton button, QPoint from, QPoint to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), button, button, Qt::NoModifier);
    send(w, &press);
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
    send(w, &move);
  }
  static void key(QWidget* w, int code, Qt::KeyboardModifiers modifiers) {
    QKeyEvent e(QEvent::KeyPress, code, modifiers);
    send(w, &e);
  }
  static bool wheel(QWidget* w, int delta) {
    QWheelEvent e(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    e.ignore();
    send(w, &e);
    return e.isAccepted();
  }
  static bool near(const QMatrix4x4& a, const QMatrix4x4& b) {
    for (int i = 0; i < 16; ++i)
      if (std::fabs(a.constData()[i] - b.constData()[i]) > 1e-5f) return false;
    return true;
  }

  std::unique_ptr<TImage3D> mVolume;
  std::unique_ptr<TBigBangObject> mModel;
};

TEST_F(BigBangWindowTest, WindowHoldsTheModelAndItsCrystal) {
  TBigBangWindow window(mModel.get());
  EXPECT_EQ(window.GetWindowType(), FourCharCode("glWn"));
  EXPECT_EQ(mModel->GetWindow(), &window);
  EXPECT_EQ(window.centralWidget(), window.view());
  ASSERT_NE(window.crystal(), nullptr);
  EXPECT_EQ(window.view()->crystal(), window.crystal());
  EXPECT_FLOAT_EQ(window.view()->viewSize(), 16.0f);
  EXPECT_TRUE(window.view()->showModel());
  EXPECT_TRUE(window.view()->showCrystal());
  EXPECT_FALSE(window.isVisible());

  // The model's Display opens a window of its own, titled and shown.
  InstallBigBangWindow();
  mModel->Display();
  auto* shown = dynamic_cast<TBigBangWindow*>(mModel->GetWindow());
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown, &window);
  EXPECT_EQ(shown->windowTitle(), "Back Propagated Flux Maxima");
  EXPECT_TRUE(shown->isVisible());
  delete shown;
}

TEST_F(BigBangWindowTest, MouseKeysAndWheelTurnAndZoomTheView) {
  TBigBangWindow window(mModel.get());
  window.resize(400, 300);
  TBigBangGLWidget* view = window.view();
  view->resize(400, 300);
  // A left drag over the whole height turns 180° about x; across half the
  // width 90° about y. A right drag turns about z instead of y.
  drag(view, Qt::LeftButton, {0, 0}, {200, 300});
  EXPECT_FLOAT_EQ(view->angle(0), 180.0f);
  EXPECT_FLOAT_EQ(view->angle(1), 90.0f);
  drag(view, Qt::RightButton, {0, 0}, {100, 0});
  EXPECT_FLOAT_EQ(view->angle(1), 90.0f);
  EXPECT_FLOAT_EQ(view->angle(2), 45.0f);

  const struct {
    int key;
    bool alt;
    float angle;
    QVector3D axis;
  } keys[] = {{Qt::Key_Left, false, -1, {0, 1, 0}}, {Qt::Key_Right, false, 1, {0, 1, 0}},
              {Qt::Key_Up, false, 1, {1, 0, 0}},    {Qt::Key_Down, false, -1, {1, 0, 0}},
              {Qt::Key_Left, true, 1, {0, 0, 1}},   {Qt::Key_Right, true, -1, {0, 0, 1}},
              {Qt::Key_Up, true, -1, {0, 0, 1}},    {Qt::Key_Down, true, 1, {0, 0, 1}}};
  for (const auto& k : keys) {
    const QMatrix4x4 before = view->viewMatrix();
    QMatrix4x4 expected = before;
    expected.rotate(k.angle, k.axis);
    key(view, k.key, k.alt ? Qt::AltModifier : Qt::NoModifier);
    EXPECT_TRUE(near(view->viewMatrix(), expected)) << k.key << " alt " << k.alt;
  }
  const QMatrix4x4 turned = view->viewMatrix();
  key(view, Qt::Key_A, Qt::NoModifier);
  EXPECT_TRUE(near(view->viewMatrix(), turned));

  // One notch zooms by 1.2^0.5; a delta of 5 is accepted and does nothing.
  EXPECT_TRUE(wheel(view, 120));
  QMatrix4x4 zoomed = turned;
  zoomed.scale(float(std::pow(1.2, 0.5)));
  EXPECT_TRUE(near(view->viewMatrix(), zoomed));
  EXPECT_TRUE(wheel(view, 5));
  EXPECT_TRUE(near(view->viewMatrix(), zoomed));
  // Without a crystal the wheel is not the view's.
  view->setCrystal(nullptr);
  EXPECT_FALSE(wheel(view, 240));
  EXPECT_TRUE(near(view->viewMatrix(), zoomed));
}

TEST_F(BigBangWindowTest, ContextMenuEntries) {
  TBigBangWindow window(mModel.get());
  TBigBangGLWidget* view = window.view();
  std::unique_ptr<QMenu> menu(view->makeContextMenu());
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QString("-") : a->text());
  EXPECT_EQ(texts, QStringList({"Save...", "Display Crystal", "-", "Create Image from View", "-", "Display Centroids",
                                "Display Atoms"}));
  const QList<QAction*> actions = menu->actions();
  for (int i : {0, 1, 3}) EXPECT_FALSE(actions[i]->isEnabled()) << i;
  EXPECT_TRUE(actions[5]->isChecked());
  EXPECT_TRUE(actions[6]->isChecked());
  actions[5]->trigger();
  EXPECT_FALSE(view->showModel());
  actions[6]->trigger();
  EXPECT_FALSE(view->showCrystal());
  menu.reset(view->makeContextMenu());
  EXPECT_FALSE(menu->actions()[5]->isChecked());
  EXPECT_FALSE(menu->actions()[6]->isChecked());
}

// Pixels that are not the cleared background.
int Drawn(const QImage& picture) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (qGray(picture.pixel(x, y)) > 20) ++count;
  return count;
}

TEST_F(BigBangWindowTest, DrawsTheModelAndItsCrystal) {
  if (!GraphPlatformCanDraw()) GTEST_SKIP() << "no OpenGL windows on the offscreen platform";
  TBigBangWindow window(mModel.get());
  window.resize(640, 520);
  window.setWindowTitle("Back Propagated Flux Maxima");
  window.show();
  QApplication::processEvents();
  TBigBangGLWidget* view = window.view();
  // The offscreen platform hands out no context to an OpenGL widget.
  if (!view->isValid() || !view->context() || !view->context()->isValid())
    GTEST_SKIP() << "no OpenGL context on this platform";
  QImage picture;
  // Tilted, so the columns show their length.
  drag(view, Qt::LeftButton, {0, 0}, {view->width() / 9, -view->height() / 6});
  picture = view->grabFramebuffer();
  if (const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR"); !keep.isEmpty()) {
    QDir().mkpath(keep);
    picture.save(QDir(keep).filePath("big_bang_model.png"));
  }
  const int all = Drawn(picture);
  EXPECT_GT(all, 2000);
  // Without the slices and the cell only the atoms remain; without those too
  // the background is clear.
  std::unique_ptr<QMenu> menu(view->makeContextMenu());
  menu->actions()[5]->trigger();
  const int atoms = Drawn(view->grabFramebuffer());
  EXPECT_LT(atoms, all);
  menu.reset(view->makeContextMenu());
  menu->actions()[6]->trigger();
  EXPECT_EQ(Drawn(view->grabFramebuffer()), 0);
}

}  // namespace big_bang_window_test
