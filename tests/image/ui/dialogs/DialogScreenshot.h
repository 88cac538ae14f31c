#pragma once
// Saves a picture of a shown dialog to $QUORIN_SCREENSHOT_DIR/<name>.png when
// that variable is set, so that a person can look at the layout.

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <QtGlobal>

inline void SaveDialogScreenshot(QWidget& dialog, const char* name) {
  const QByteArray dir = qgetenv("QUORIN_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  dialog.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString(name) + ".png"));
}
