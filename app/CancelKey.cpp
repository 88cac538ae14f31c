#include "app/CancelKey.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "core/numeric/Abort.h"
#include "core/progress/RunningCalculations.h"
#include "script/interpreter/InterpreterState.h"

bool IsCancelKey(const QKeyEvent& event) {
  return event.key() == Qt::Key_Period && (event.modifiers() & Qt::ControlModifier);
}

bool TCancelKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && (CalculationRunning() || ScriptIsRunning() || WorkUnderWay()) &&
      IsCancelKey(*static_cast<QKeyEvent*>(event))) {
    // A running script stops too, whichever window is in front.
    if (type == QEvent::KeyPress && !RequestScriptStop()) gAbort = true;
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
