#include "tests/simulation/display/DisplayWindowTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "app/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "crystal/ui/CrystalWidgets.h"
#include "simulation/display/StructureDisplay.h"
#include "simulation/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "tests/support/TestPaths.h"

QString DisplayFixture(const QString& name) { return SourceTreePath("tests/simulation/display/fixtures/" + name); }

void EnsureStructureDisplayInstalled() {
  static bool installed = false;
  if (installed) return;
  InstallCrystalWidgets();
  InstallStructureDisplay();
  installed = true;
}

TDisplayWindow* OpenInDisplayWindow(const QString& path) {
  EnsureStructureDisplayInstalled();
  try {
    return ShowDocumentInNewDisplayWindow(new TQuorixDataObject(path));
  } catch (...) {
    return nullptr;
  }
}

void CloseAllDisplayWindows() {
  const QList<TWindow*> windows = qWindowList;
  for (TWindow* window : windows)
    if (auto* display = qobject_cast<TDisplayWindow*>(window)) {
      if (display->GetDataObject()) display->GetDataObject()->mModified = false;
      delete display;
    }
  QCoreApplication::processEvents();
}

void AnswerNextModal(std::function<void(QWidget*)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    timer->stop();
    timer->deleteLater();
    answer(modal);
  });
  timer->start();
}

int ShownObjectCount(TDisplayWindow* window) {
  TDisplayObjectList* list = window->GetDisplayList();
  int n = 0;
  while (list && list->GetListObject(n)) ++n;
  return n;
}
