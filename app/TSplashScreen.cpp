#include "app/TSplashScreen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSysInfo>

#include "gui/QuorinGlobals.h"

// The splash screen never takes the focus: windows and commands that act on
// the active window keep working while it shows.
TSplashScreen::TSplashScreen(const QPixmap& picture, Qt::WindowFlags flags) : QSplashScreen(picture, flags) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  if (qApp) qApp->installEventFilter(this);
}

TSplashScreen::TSplashScreen(QWidget*, const QPixmap& picture, Qt::WindowFlags flags)
    : TSplashScreen(picture, flags) {}

QString SplashVersionText() {
  if (gOurVersionNumberMajor == 0) return {};
  return QString::asprintf("Version %d.%d.%d (%s)", gOurVersionNumberMajor, gOurVersionNumberMinor,
                           gOurVersionNumberIncremental, qPrintable(QSysInfo::currentCpuArchitecture()));
}

void TSplashScreen::drawContents(QPainter* painter) {
  QSplashScreen::drawContents(painter);
  const QString version = SplashVersionText();
  if (version.isEmpty()) return;
  QPen pen = painter->pen();
  pen.setColor(Qt::white);
  painter->setPen(pen);
  painter->setFont(font());
  painter->drawText(QPoint(kSplashVersionX, kSplashVersionY), version);
}

void TSplashScreen::mousePressEvent(QMouseEvent* event) { QSplashScreen::mousePressEvent(event); }

bool TSplashScreen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && isVisible() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    hide();
  return QSplashScreen::eventFilter(watched, event);
}
