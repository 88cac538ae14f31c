#include "DrawingTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_core_drawing";
  static char* argv[] = {name, nullptr};
  // Left to the end of the process: a QApplication destroyed among the static
  // objects at exit takes the pointing device that mouse events made with it
  // after the platform has gone, and crashes.
  new QApplication(argc, argv);
}

QImage WhiteCanvas(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

QImage Render(const std::function<void(QPainter&)>& paint, int width, int height) {
  EnsureApplication();
  QImage image = WhiteCanvas(width, height);
  QPainter p(&image);
  paint(p);
  p.end();
  return image;
}

bool IsWhite(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(255, 255, 255); }

QRect InkBounds(const QImage& image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!IsWhite(image, x, y)) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

void SaveScreenshot(const QImage& image, const QString& name) {
  const QString dir = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  image.save(QDir(dir).filePath(name + ".png"));
}

QString UseTemporarySettings() {
  EnsureApplication();
  static QTemporaryDir folder;
  static bool set = false;
  if (!set) {
    QCoreApplication::setOrganizationName("veltroimaging");
    QCoreApplication::setApplicationName("Quorin");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    set = true;
  }
  return QSettings().fileName();
}
