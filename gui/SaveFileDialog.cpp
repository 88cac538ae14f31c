#include "gui/SaveFileDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMargins>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

#include "gui/QuorinGlobals.h"
#include "core/files/ScriptFolder.h"
#include "gui/TWindowApplication.h"
#include "gui/WindowPlacement.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OpenFileChooser.h"
#include "core/numeric/SaveFileChooser.h"

namespace {

// Room for the frame the window manager adds once the dialog shows; its
// size is not known before. The dialog goes an edge's width inside the room
// it is given, so that whether the platform places the frame or the dialog
// itself at the point asked, the frame stays in that room.
constexpr QMargins kFrameAllowance(8, 32, 8, 8);
constexpr int kEdge = 8;

QRect ScreenAreaOf(QWidget* dialog) {
  QWidget* parent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QRect AreaClearOfPanels(const QRect& area) { return AreaClearOfFloatingPanels(area); }

} // namespace

void InstallSaveFileDialog() {
  SetSaveFileScriptFolder([] { return gTheScriptFilePath.isEmpty() ? QDir::currentPath() : gTheScriptFilePath; });
  SetSaveFileChooser([](const QString& prompt, const QString& proposedName, unsigned kind) {
    const QString start = SaveFileStartPath(proposedName, kind);
    QFileDialog dialog(nullptr, prompt, start, SaveFileFilter(kind));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!SaveFileSuffix(kind).isEmpty()) dialog.setDefaultSuffix(SaveFileSuffix(kind));
    // Structure writers may give the file another suffix than the one typed:
    // they ask about replacing the file they will write themselves.
    if (kind == FourCharCode("STRC")) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!QFileInfo(start).isDir()) dialog.selectFile(start);
    gShowingOpenFileDialog = true;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    gShowingOpenFileDialog = false;
    if (!accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
  });
  SetOpenFileChooser([](const QString& caption, const QString& folder, const QString& filter) {
    gShowingOpenFileDialog = true;
    const QString path = QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
    gShowingOpenFileDialog = false;
    return path;
  });
}

void PlaceClearOfFloatingPanels(QWidget* dialog) {
  if (!dialog || !dialog->isWindow()) return;
  const QRect area = ScreenAreaOf(dialog);
  if (area.isEmpty()) return;
  const QRect free = AreaClearOfPanels(area);
  if (!dialog->testAttribute(Qt::WA_Resized)) dialog->adjustSize();
  const int horizontal = kFrameAllowance.left() + kFrameAllowance.right();
  const int vertical = kFrameAllowance.top() + kFrameAllowance.bottom();
  const int width = std::max(dialog->minimumWidth(), std::min(dialog->width(), free.width() - horizontal));
  const int height = std::max(dialog->minimumHeight(), std::min(dialog->height(), free.height() - vertical));
  dialog->resize(width, height);
  QRect frame(0, 0, width + horizontal, height + vertical);
  QWidget* parent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  frame.moveCenter(parent && parent->isVisible() ? parent->frameGeometry().center() : free.center());
  frame.moveLeft(std::max(free.left(), std::min(frame.left(), free.right() + 1 - frame.width())));
  frame.moveTop(std::max(free.top(), std::min(frame.top(), free.bottom() + 1 - frame.height())));
  dialog->move(frame.topLeft() + QPoint(kEdge, kEdge));
}

bool ScreenPictureFormat(const QString& filter, const char** format, const char** suffix) {
  if (filter.contains("PNG"))
    *format = "PNG", *suffix = ".png";
  else if (filter.contains("TIFF"))
    *format = "TIFF", *suffix = ".tif";
  else if (filter.contains("JPEG"))
    *format = "JPG", *suffix = ".jpg";
  else
    return false;
  return true;
}

bool WriteScreenPicture(const QPixmap& picture, const QString& path, const char* format) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, format)) {
    PutMessage(QString("Error writing the picture \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

QString ChooseSaveScreenPath(QWidget* parent, const QString& start, QString* filter) {
  QFileDialog dialog(parent, QObject::tr("Save Screen As"), start, QString::fromLatin1(kSaveScreenFilters));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  PlaceClearOfFloatingPanels(&dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  if (filter) *filter = dialog.selectedNameFilter();
  return dialog.selectedFiles().first();
}
