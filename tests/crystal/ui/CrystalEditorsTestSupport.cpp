#include "tests/crystal/ui/CrystalEditorsTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTableWidget>
#include <QTimer>

#include "crystal/ui/CrystalEditorSupport.h"

void SaveEditorScreenshot(QWidget* widget, const QString& name) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (folder.isEmpty() || !widget) return;
  QDir().mkpath(folder);
  widget->show();
  widget->raise();
  QApplication::processEvents();
  widget->grab().save(QDir(folder).filePath(name + ".png"));
}

void WhenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      WhenModal(act);
      return;
    }
    act(modal);
  });
}

int ScriptedColorDialog::opened = 0;
QColor ScriptedColorDialog::answer;

ScriptedColorDialog::ScriptedColorDialog(QColor color) {
  opened = 0;
  answer = color;
  SetColorChooser([](const QColor&, QWidget*, QColor* chosen) {
    ++opened;
    if (!answer.isValid()) return false;
    *chosen = answer;
    return true;
  });
}

ScriptedColorDialog::~ScriptedColorDialog() { SetColorChooser(nullptr); }

QStringList ColumnTexts(const QTableWidget* table, int column) {
  QStringList texts;
  for (int row = 0; row < table->rowCount(); ++row) {
    const QTableWidgetItem* item = table->item(row, column);
    texts.append(item ? item->text() : QString());
  }
  return texts;
}
