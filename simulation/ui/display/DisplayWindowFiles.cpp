// Saving the document of a structure display window and exporting its
// crystal as PDB, CIF or XYZ.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include <memory>

#include "gui/TWindowApplication.h"
#include "core/numeric/Messages.h"
#include "crystal/TCrystal.h"
#include "simulation/ui/display/DisplayWindowExport.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"

namespace {

// The writer of an export filter, with the suffix its file must carry.
struct ExportKind {
  const char* filter;
  const char* suffix;
};
const ExportKind kExportKinds[] = {{"CIF File", "cif"}, {"XYZ File", "xyz"}, {"PDB File", "pdb"}};

}  // namespace

// The file an export writes: the chosen name when its suffix already holds
// the kind's, else the same base name with the kind's suffix; empty for a
// filter that names no kind.
QString ExportFilePath(const QString& chosen, const QString& filter, QString* kind) {
  const QFileInfo info(chosen);
  for (const ExportKind& entry : kExportKinds) {
    if (!filter.contains(QLatin1String(entry.filter), Qt::CaseInsensitive)) continue;
    if (kind) *kind = QString::fromLatin1(entry.suffix);
    if (info.suffix().contains(QLatin1String(entry.suffix), Qt::CaseInsensitive)) return chosen;
    return info.absolutePath() + "/" + info.completeBaseName() + "." + entry.suffix;
  }
  return QString();
}

// Writes the crystal as the kind ("cif", "xyz" or "pdb"); false (after the
// writer's message) when the file was not written.
bool ExportCrystal(TCrystal& crystal, QString path, const QString& kind) {
  if (kind == QLatin1String("cif")) return crystal.SaveAsCIFFile(path);
  if (kind == QLatin1String("xyz")) return crystal.SaveAsXYZFile(path);
  if (kind == QLatin1String("pdb")) return crystal.saveToPDBFIle(path);
  return false;
}

TQuorixDataObject* (*TDisplayWindow::readSavedDocument)(const QString&) = [](const QString& path) {
  return new TQuorixDataObject(path);
};

void TDisplayWindow::doCommandSave() {
  if (!mDocument) return;
  // Written once a running calculation of the document has ended.
  if (deferUntilCalculationEnds(mSaveWaits, &TDisplayWindow::doCommandSave)) return;
  if (mDocument->mFilePath.isEmpty()) {
    doCommandSaveAs();
    return;
  }
  if (mDocument->Save()) setModified(false);
}

void TDisplayWindow::doCommandSaveAs() {
  if (!mDocument) return;
  // Saving under a new name replaces the document a running calculation
  // uses: the file is asked for once the calculation has ended.
  if (deferUntilCalculationEnds(mSaveAsWaits, &TDisplayWindow::doCommandSaveAs)) return;
  if (!mDocument->SaveAs()) return;
  const QString path = mDocument->mFilePath;
  // The saved file is read back as the new document; the old one is given
  // up only once that worked, so a file that does not read back loses
  // nothing shown here.
  std::unique_ptr<TQuorixDataObject> reread;
  try {
    reread.reset(readSavedDocument(path));
  } catch (const char*) {
  } catch (const std::exception&) {
  }
  if (!reread) {
    PutMessage(QStringLiteral("The structure was saved to %1, but reading it back failed; the window keeps the "
                              "document it showed")
                   .arg(QFileInfo(path).fileName()));
    mDocument->mModified = false;
    return;
  }
  // The run settings (STEM, tilt series, CBED) go on with the new name.
  if (reread->mSimulation && mDocument->mSimulation) reread->mSimulation->TakeRunSettings(*mDocument->mSimulation);
  RemoveAllListeners();
  TQuorixDataObject* old = mDocument;
  mDocument = nullptr;
  mSimulation = nullptr;
  old->mDisplayWindow = nullptr;
  delete old;
  SetDataObject(reread.release());
  mDocument->mModified = false;
  setModified(false);
  setCurrentStructureFile(path);
  updateRecentStructureFileActions();
  UpdateWindow();
}

void TDisplayWindow::doCommandExportAs() {
  if (!mDocument || !mDocument->mCrystal) return;
  QString folder = QSettings().value("simulation/opendirectory").toString();
  if (folder.isEmpty()) folder = QDir::homePath();
  QFileDialog dialog(this, tr("Export Structure As"),
                     folder + "/" + QString::fromLatin1(mDocument->mCrystal->mName));
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setDefaultSuffix(QStringLiteral("at"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({QStringLiteral("PDB File"), QStringLiteral("CIF File"), QStringLiteral("XYZ File")});
  dialog.selectNameFilter(QStringLiteral("PDB File"));
  connect(&dialog, &QFileDialog::filterSelected, this, &TDisplayWindow::fileSaveTypeChanged);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().first();
  if (chosen.isEmpty()) return;
  QString kind;
  const QString path = ExportFilePath(chosen, dialog.selectedNameFilter(), &kind);
  if (path.isEmpty()) return;
  ExportCrystal(*mDocument->mCrystal, path, kind);
}

void TDisplayWindow::fileSaveTypeChanged(const QString& filter) {
  auto* dialog = qobject_cast<QFileDialog*>(sender());
  if (!dialog || dialog->selectedFiles().isEmpty()) return;
  QString suffix;
  if (filter.contains("Quorin", Qt::CaseInsensitive) || filter.contains("Structure", Qt::CaseInsensitive))
    suffix = "at";
  else if (filter.contains("CIF", Qt::CaseInsensitive))
    suffix = "cif";
  else if (filter.contains("XYZ", Qt::CaseInsensitive))
    suffix = "xyz";
  else if (filter.contains("PDB", Qt::CaseInsensitive))
    suffix = "pdb";
  else
    return;
  const QString current = QFileInfo(dialog->selectedFiles().first()).suffix();
  if (current.contains(suffix, Qt::CaseInsensitive)) return;
  dialog->setDefaultSuffix(suffix);
  dialog->update();
}
