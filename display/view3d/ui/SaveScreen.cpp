#include "display/view3d/ui/SaveScreen.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include "core/numeric/Messages.h"

namespace {

QString AskSaveScreen(QWidget* parent, const QString& suggested, QString* selectedFilter) {
  return QFileDialog::getSaveFileName(parent, QObject::tr("Save Screen As"), suggested,
                                      QObject::tr("TIFF Image (*.tif);;PNG Image (*.png);;JPEG Image (*.jpg)"),
                                      selectedFilter);
}

}  // namespace

SaveScreenQuestion gSaveScreenQuestion = AskSaveScreen;

QString SuggestedScreenPath(const QString& title) {
  const QString folder = QSettings().value("images/opendirectory").toString();
  QString name = title;
  if (title.contains(':')) name = title.section(':', 1, -1, QString::SectionSkipEmpty);
  return folder + "/" + name.trimmed();
}

std::optional<ScreenFile> ScreenFileFor(const QString& chosen, const QString& selectedFilter) {
  const QString suffix = QFileInfo(chosen).suffix().toLower();
  if (suffix == "png") return ScreenFile{chosen, "PNG"};
  if (suffix == "tif" || suffix == "tiff") return ScreenFile{chosen, "TIFF"};
  if (suffix == "jpg" || suffix == "jpeg") return ScreenFile{chosen, "JPG"};
  const auto withSuffix = [&](const char* extension) { return suffix.isEmpty() ? chosen + extension : chosen; };
  if (selectedFilter.contains("PNG")) return ScreenFile{withSuffix(".png"), "PNG"};
  if (selectedFilter.contains("TIFF")) return ScreenFile{withSuffix(".tif"), "TIFF"};
  if (selectedFilter.contains("JPEG")) return ScreenFile{withSuffix(".jpg"), "JPG"};
  return std::nullopt;
}

bool WriteScreenFile(const QImage& frame, const ScreenFile& file) {
  QSaveFile out(file.path);
  const bool written = !frame.isNull() && out.open(QIODevice::WriteOnly) &&
                       frame.save(&out, file.format.constData()) && out.commit();
  if (!written) {
    out.cancelWriting();
    PutMessage(QString("Error writing %1").arg(QFileInfo(file.path).fileName()));
  }
  return written;
}

bool SaveScreen(QWidget* window, const QString& title, const std::function<QImage()>& grab) {
  QString filter;
  const QString chosen = gSaveScreenQuestion(window, SuggestedScreenPath(title), &filter);
  if (chosen.isEmpty()) return false;
  const auto file = ScreenFileFor(chosen, filter);
  if (!file) {
    PutMessage(QString("Error writing %1: no image format").arg(QFileInfo(chosen).fileName()));
    return false;
  }
  return WriteScreenFile(grab(), *file);
}
