#include "gui/SaveFileDialog.h"

#include <QDir>
#include <QFileDialog>

#include "gui/QuorinGlobals.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/SaveFileChooser.h"

void InstallSaveFileDialog() {
  SetSaveFileChooser([](const QString& prompt, const QString& proposedName, unsigned kind) {
    const QString folder = gTheScriptFilePath.isEmpty() ? QDir::currentPath() : gTheScriptFilePath;
    const QString filter = kind == FourCharCode("TEXT") ? QStringLiteral("Text files (*.txt);;All files (*)")
                                                       : QStringLiteral("All files (*)");
    gShowingOpenFileDialog = true;
    const QString path = QFileDialog::getSaveFileName(nullptr, prompt, QDir(folder).filePath(proposedName), filter);
    gShowingOpenFileDialog = false;
    return path;
  });
}
