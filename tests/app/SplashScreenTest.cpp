// The splash screen of the start and the about item.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSplashScreen>
#include <QSysInfo>
#include <QTimer>

#include "gui/QuorinGlobals.h"
#include "app/TQuorinApplication.h"
#include "app/TSplashScreen.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"

namespace {

// Light pixels of the picture drawn around the version line's place.
int WhitePixelsNearVersionLine(QSplashScreen* splash) {
  const QImage picture = splash->grab().toImage();
  int white = 0;
  for (int y = kSplashVersionY - 14; y <= kSplashVersionY + 3; ++y)
    for (int x = kSplashVersionX; x < kSplashVersionX + 160; ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++white;
    }
  return white;
}

} // namespace

TEST(SplashScreen, ShowsTheVersionAndTheArchitectureAtItsPlace) {
  TQuorinApplication* app = TestApplication();
  QSplashScreen* splash = app->splashScreen();
  ASSERT_NE(splash, nullptr);
  EXPECT_GE(splash->pixmap().width(), 600);
  EXPECT_GE(splash->pixmap().height(), 400);
  EXPECT_EQ(splash->pos(), QPoint(150, 150));
  EXPECT_EQ(SplashVersionText(), "Version 3.2.10 (" + QSysInfo::currentCpuArchitecture() + ")");
  app->showAboutScreen();
  SaveScreenshot(splash, "splash_screen");
  EXPECT_GT(WhitePixelsNearVersionLine(splash), 40);

  // Without a version (major 0) no line is drawn.
  const qint32 major = gOurVersionNumberMajor;
  gOurVersionNumberMajor = 0;
  EXPECT_EQ(SplashVersionText(), "");
  EXPECT_EQ(WhitePixelsNearVersionLine(splash), 0);
  gOurVersionNumberMajor = major;
}

TEST(SplashScreen, HiddenByItsTimerOrAClickAndShownAgainByAbout) {
  TQuorinApplication* app = TestApplication();
  QSplashScreen* splash = app->splashScreen();
  ASSERT_NE(splash, nullptr);
  auto* timer = app->findChild<QTimer*>("splashTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 3000);
  EXPECT_TRUE(timer->isSingleShot());

  app->showAboutScreen();
  ASSERT_TRUE(splash->isVisible());
  // The timer running out (made immediate here) hides it.
  timer->setInterval(0);
  timer->start();
  for (int i = 0; i < 20 && splash->isVisible(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  timer->setInterval(3000);
  EXPECT_FALSE(splash->isVisible());

  // The about item shows the same splash screen again; a click hides it.
  // It never takes the focus from the window the commands act on.
  QWidget front;
  front.show();
  front.activateWindow();
  for (int i = 0; i < 20 && QApplication::activeWindow() != &front; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(QApplication::activeWindow(), &front);
  app->aboutAction->trigger();
  EXPECT_TRUE(splash->isVisible());
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &front);
  EXPECT_TRUE(app->aboutAction->isEnabled());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), splash->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(splash, &press);
  EXPECT_FALSE(splash->isVisible());
  // The timer firing later changes nothing visible.
  app->hideAboutScreen();
  EXPECT_FALSE(splash->isVisible());

  // Escape in the front window hides it too, and still reaches the window.
  struct KeyWindow : QWidget {
    int escapes = 0;
    void keyPressEvent(QKeyEvent* event) override { escapes += event->key() == Qt::Key_Escape; }
  } keys;
  keys.show();
  app->aboutAction->trigger();
  ASSERT_TRUE(splash->isVisible());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&keys, &escape);
  EXPECT_FALSE(splash->isVisible());
  EXPECT_EQ(keys.escapes, 1);
}
