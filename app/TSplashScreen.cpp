#include "app/TSplashScreen.h"

#include <QPainter>
#include <QSysInfo>

#include "app/QuorinGlobals.h"

TSplashScreen::TSplashScreen(const QPixmap& picture, Qt::WindowFlags flags) : QSplashScreen(picture, flags) {}

TSplashScreen::TSplashScreen(QWidget*, const QPixmap& picture, Qt::WindowFlags flags) : QSplashScreen(picture, flags) {}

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
