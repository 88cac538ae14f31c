#pragma once
// Helpers of the crystal editor tests: screenshots kept in
// QUORIN_SCREENSHOT_DIR, acting on the modal dialog a call is about to run,
// a scripted colour dialog and the texts of a table's cells.

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

class QTableWidget;
class QWidget;

// Saves a picture of the widget as <name>.png in QUORIN_SCREENSHOT_DIR when
// that names a folder (the widget is shown first).
void SaveEditorScreenshot(QWidget* widget, const QString& name);

// Runs act on the next modal widget once it is up (the call that opens it
// runs its event loop meanwhile).
void WhenModal(std::function<void(QWidget*)> act);

// The colour dialog of the editors answers with the scripted colour, or is
// cancelled when none is scripted; counts how often it was opened.
class ScriptedColorDialog {
public:
  explicit ScriptedColorDialog(QColor answer = QColor());
  ~ScriptedColorDialog();
  static int opened;
  static QColor answer;
};

// The display texts of one column, row by row.
QStringList ColumnTexts(const QTableWidget* table, int column);
