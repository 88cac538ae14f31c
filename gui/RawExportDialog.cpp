#include "gui/RawExportDialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "image/formats/RawExport.h"

namespace {

RawExportFileChooser& installedChooser() {
  static RawExportFileChooser chooser;
  return chooser;
}

} // namespace

void SetRawExportFileChooser(RawExportFileChooser chooser) { installedChooser() = std::move(chooser); }

QString ChooseRawExportFile(QWidget* parent, const QString& proposed) {
  if (installedChooser()) return installedChooser()(parent, proposed);
  QFileDialog dialog(parent, QFileDialog::tr("Export Image As"), proposed,
                     QStringLiteral("Image Files ((*.dat *.ebn *.tif *.tiff *.mrc *.raw *.wav *.hdf *.h5 *txt)"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("raw"));
  dialog.selectFile(QFileInfo(proposed).fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

void ExportRawDataOf(QWidget* parent, TImage& image, ImageDataType type) {
  const QString path = ChooseRawExportFile(parent, ProposedRawExportPath(image));
  if (!path.isEmpty()) WriteRawExport(image, path, type);
}
