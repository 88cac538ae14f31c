#pragma once
// Helpers of the floating-panel and dialog tests.

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

// With QUORIN_SCREENSHOT_DIR naming a folder, saves a picture of the widget
// there as <name>.png (run under xvfb-run with QT_QPA_PLATFORM=xcb to see
// the real widgets).
inline void SaveScreenshot(QWidget* widget, const QString& name) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  widget->grab().save(QDir(folder).filePath(name + ".png"));
}

// Keeps a global panel pointer and puts it back at the end of a test.
class KeepGlobal {
public:
  explicit KeepGlobal(QWidget*& global) : mGlobal(global), mSaved(global) { global = nullptr; }
  ~KeepGlobal() { mGlobal = mSaved; }

private:
  QWidget*& mGlobal;
  QWidget* mSaved;
};

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>

// Runs answer on the next modal dialog as soon as it shows (the test then
// calls the function that runs the dialog). Gives up after two seconds.
inline void WhenDialogShows(std::function<void(QDialog*)> answer) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, answer]() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr && ++*tries < 400) return;
    timer->stop();
    timer->deleteLater();
    if (dialog) answer(dialog);
  });
  timer->start(5);
}

// Types path into a shown file dialog's name field as a user does, once the
// dialog is in front with the field focused, as the user sees it (its
// activation may still be waiting in the queue when the answer runs).
// selectFile is no answer: it leaves a focused name field alone, so the
// dialog would keep the name it proposed. False when the dialog has no
// name field.
inline bool TypeFileName(QFileDialog* dialog, const QString& path) {
  QApplication::processEvents();
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (name == nullptr) return false;
  name->setText(path);
  return true;
}
