#include "app/CancelKey.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "core/numeric/Abort.h"
#include "core/progress/RunningCalculations.h"

bool IsCancelKey(const QKeyEvent& event) {
  return event.key() == Qt::Key_Period && (event.modifiers() & Qt::ControlModifier);
}

bool TCancelKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && CalculationRunning() &&
      IsCancelKey(*static_cast<QKeyEvent*>(event))) {
    if (type == QEvent::KeyPress) gAbort = true;
    event->accept();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void InstallCancelKeyFilter() {
  static QObject* installedOn = nullptr;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || installedOn == app) return;
  installedOn = app;
  app->installEventFilter(new TCancelKeyFilter(app));
}
