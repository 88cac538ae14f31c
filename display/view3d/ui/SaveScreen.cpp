#include "display/view3d/ui/SaveScreen.h"

#include <QFileDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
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

bool AskPrint(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QObject::tr("Print Document"));
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

SaveScreenQuestion gSaveScreenQuestion = AskSaveScreen;
PrintQuestion gPrintQuestion = AskPrint;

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

bool PrintFrame(QWidget* parent, const std::function<QImage()>& grab,
                const std::function<QSize(const QImage&)>& reference,
                const std::function<QRect(const QImage&, QSize)>& target) {
  QPrinter printer(QPrinter::HighResolution);
  if (!gPrintQuestion(printer, parent)) return false;
  const QImage frame = grab();
  QPainter painter;
  if (!painter.begin(&printer)) {
    PutMessage("Error printing: the printer could not be started");
    return false;
  }
  const QSize size = reference(frame);
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel), page = printer.pageRect(QPrinter::DevicePixel);
  painter.translate(paper.x() + page.width() * 0.5, paper.y() + page.height() * 0.5);
  if (size.width() > 0 && size.height() > 0) {
    const double scale = std::min(page.width() / size.width(), page.height() / size.height());
    painter.scale(scale, scale);
  }
  painter.translate(-(size.width() / 2), -(size.height() / 2));
  painter.drawImage(target(frame, size), frame, QRect(QPoint(0, 0), frame.size()));
  painter.end();
  return true;
}
