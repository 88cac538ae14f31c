// The application's commands that bring documents in: Open Image and the
// loaders of the recent-file menus, the recent lists themselves, New Image,
// Paste as a new image, the HDF5 listing and the save dialogs' file-type
// slot.

#include "gui/GuiMessageSink.h"
#include "analysis/ImageAlignment.h"
#include "analysis/reconstruction/SeriesAlignment.h"
#include "image/ui/analysis/TAlignImageSeriesDialog.h"
#include "analysis/TIERecord.h"
#include "image/ui/analysis/StackSeriesDialogs.h"
#include "image/TImageStack.h"
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

#include "app/CIFDirectory.h"
#include "app/CifDump.h"
#include "core/numeric/OpenFileChooser.h"
#include "display/ui/TVideoPlayer.h"
#include "display/ui/TVideoWindow.h"
#include "simulation/document/OpenStructureDocument.h"
#include "gui/NewImageDialog.h"
#include "gui/QuorinGlobals.h"
#include "script/ui/editor/TScriptWindow.h"
#include "core/files/ScriptFolder.h"
#include "gui/RecentFiles.h"
#include "gui/TClipBoard.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "gui/TWindow.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/files/FileKinds.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/ui/dialogs/ImageFileDialogs.h"
#include "image/formats/ImageDispatch.h"
#include "image/formats/ImageImport.h"
#include "simulation/multislice/ResultFileImages.h"
#include "image/formats/ReadFailureMessages.h"
#include "image/hdf5/HDFListing.h"

namespace {

constexpr const char* kRecentImages = "recentFileList";
constexpr const char* kRecentStructures = "recentStructureFileList";
constexpr const char* kRecentScripts = "recentScriptFileList";

QString HomeFolder() { return QStandardPaths::writableLocation(QStandardPaths::HomeLocation); }

// The folder stored under key, or the home folder when there is none.
QString StoredFolder(const char* key) {
  const QString folder = QSettings().value(key).toString();
  return folder.isEmpty() ? HomeFolder() : folder;
}

// Simulation result files (potentials, exit waves, images) open as images or
// stacks through the simulation's own reader.
bool IsSimulationResultFile(const QString& path) { return FileKindOfPath(path) == FileKind::SimulationResult; }

// HDF5, EMD and MAT-files open in the HDF5 inspector, which reports for itself.
bool IsHDFKindFile(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  for (const char* word : {"emd", "mat", "hdf", "h5"})
    if (suffix.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
  return false;
}

// A recent entry whose file has gone: the message, and the entry leaves
// its list (written out at once). True when the file is gone.
bool RefuseVanishedRecentFile(const QString& path, const char* key) {
  if (QFileInfo::exists(path)) return false;
  ReportFileFailure(QStringLiteral("The file no longer exists at the specified location:\n%1").arg(path));
  RemovePathFromRecentList(key, path);
  return true;
}

} // namespace

// ---- recent lists -----------------------------------------------------------------------------

void TQuorinApplication::setCurrentImageFile(const QString& path) { PutPathAtHeadOfRecentList(kRecentImages, path); }
void TQuorinApplication::setCurrentStructureFile(const QString& path) {
  PutPathAtHeadOfRecentList(kRecentStructures, path);
}
void TQuorinApplication::setCurrentScriptFile(const QString& path) { PutPathAtHeadOfRecentList(kRecentScripts, path); }

// ---- loading by path --------------------------------------------------------------------------

int TQuorinApplication::openImageFile(const QString& path, bool reportFailure) {
  QSettings().setValue("images/opendirectory", QFileInfo(path).absolutePath());
  if (IsSimulationResultFile(path)) {
    // The reader reports its own failures.
    if (!DisplaySimulationOutput(path)) return 0;
    setCurrentImageFile(QFileInfo(path).absoluteFilePath());
    return 1;
  }
  const unsigned long long messagesBefore = MessagesPut();
  const std::vector<TImage*> images = ReadImagesFromFile(path);
  if (images.empty()) {
    // A reader that said why the file gave nothing gets no second box, and
    // a read the user cancelled none at all.
    if (reportFailure && !IsHDFKindFile(path) && MessagesPut() == messagesBefore && !LastImageReadWasCancelled())
      PutMessage(QStringLiteral("Encountered an error reading the file %1").arg(QFileInfo(path).fileName()));
    return 0;
  }
  // Each image knows its file already (a later Save writes back to it).
  ShowImportedImages(images);
  setCurrentImageFile(QFileInfo(path).absoluteFilePath());
  return int(images.size());
}

void TQuorinApplication::loadImageFile(const QString& path) {
  if (path.isEmpty() || RefuseVanishedRecentFile(path, kRecentImages)) {
    if (!path.isEmpty()) updateRecentImageFileActions();
    return;
  }
  openImageFile(path, false);
  SetCurrentTool(kPointerTool);
}

void TQuorinApplication::loadStructureFile(const QString& path) {
  if (path.isEmpty() || RefuseVanishedRecentFile(path, kRecentStructures)) {
    if (!path.isEmpty()) updateRecentStructureFileActions();
    return;
  }
  openStructureFile(path);
}

bool TQuorinApplication::openStructureFile(const QString& path) {
  QSettings settings;
  if (gTheScriptFilePath.isEmpty()) gTheScriptFilePath = settings.value("simulation/opendirectory").toString();
  settings.setValue("simulation/opendirectory", QFileInfo(path).absolutePath());
  // The document opens in a structure display window (OpenStructureDocument).
  if (!OpenStructureDocument(path)) return false;
  setCurrentStructureFile(QFileInfo(path).absoluteFilePath());
  return true;
}

void TQuorinApplication::doCommandOpenStructureFile() {
  const QString path =
      QFileDialog::getOpenFileName(nullptr, tr("Open Structure File"), StoredFolder("simulation/opendirectory"),
                                   tr("Structure Files (*.at *.cif *.xyz *.lay *ems *pdb)"));
  loadStructureFile(path);
}

void TQuorinApplication::loadScriptFile(const QString& path) {
  if (path.isEmpty() || RefuseVanishedRecentFile(path, kRecentScripts)) {
    if (!path.isEmpty()) updateRecentScriptFileActions();
    return;
  }
  QSettings().setValue("scripting/opendirectory", QFileInfo(path).absolutePath());
  // An unreadable file says so (OpenScriptWindow) and keeps its entry.
  if (OpenScriptWindow(path)) {
    setCurrentScriptFile(QFileInfo(path).absoluteFilePath());
    updateRecentScriptFileActions();
  }
  SetCurrentTool(kPointerTool);
}

void TQuorinApplication::doCommandNewScriptFile() { OpenNewScriptWindow(); }

void TQuorinApplication::doCommandOpenScriptFile() {
  gShowingOpenFileDialog = true;
  const QString path =
      QFileDialog::getOpenFileName(nullptr, tr("Open Script File..."), StoredFolder("images/opendirectory"),
                                   tr("Script Files (*.txt *.s *.rtf)"));
  gShowingOpenFileDialog = false;
  if (path.isEmpty()) return;
  QSettings().setValue("images/opendirectory", QFileInfo(path).absolutePath());
  loadScriptFile(path);
}

// ---- commands ---------------------------------------------------------------------------------

void TQuorinApplication::doCommandOpenImage() {
  std::unique_ptr<QFileDialog> dialog = MakeImageOpenDialog();
  dialog->setDirectory(StoredFolder("images/opendirectory"));
  const bool chosen = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
  const QString path = chosen ? dialog->selectedFiles().first() : QString();
  dialog.reset();
  if (path.isEmpty()) return;
  if (openImageFile(path, true) > 0) {
    updateRecentImageFileActions();
  }
  SetCurrentTool(kPointerTool);
}

void TQuorinApplication::doCommandNewImage() {
  if (TImage* image = RunNewImageDialog(&gCreateNewImageRec)) image->Display(nullptr, nullptr);
}

void TQuorinApplication::doCommandNewImageStack() {
  TIERecord record;
  {
    TRunCreateImageStackDialog dialog(&record, nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  TImageStack* stack = CreateImageStack(&record);
  if (!stack) return;
  stack->Display();
  if (stack->mWindow == nullptr) delete stack;
}

void TQuorinApplication::doCommandAlignImageSeries() {
  TIERecord record;
  {
    TAlignImageSeriesDialog dialog(&record, nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  AlignImageSeries(&record);
}

void TQuorinApplication::doCommandPaste() {
  // One document window in front of nothing else pastes by itself.
  if (qWindowList.size() == 1 && qWindowList.first()->GetWindowType() != FourCharCode("logW")) return;
  // The oldest object on the clipboard, when it is an image; others are ignored.
  TObject* oldest = ClipboardImageToPaste();
  if (!oldest) return;
  auto* image = new TImage(*static_cast<TImage*>(oldest));
  image->SetSurveyMode(kSurveyEntireImage);
  image->SetName("untitled");
  image->Display(nullptr, nullptr);
}

void TQuorinApplication::doCommandPlayMovie() {
  const QString folder = StoredFolder("moviefile/opendirectory");
  QString path;
  if (!ChooseOpenFileIn(tr("Open Movie"), folder, QString(), path) || path.isEmpty()) return;
  TVideoWindow* window = nullptr;
  try {
    window = new TVideoWindow(path);
  } catch (const std::exception& error) {
    ShowMessageBox(nullptr, QMessageBox::Critical, tr("Video Import Failed"),
                          tr("Failure to import video file:\n%1").arg(QString::fromUtf8(error.what())));
    return;
  }
  QSettings().setValue("moviefile/opendirectory", folder);
  window->show();
  window->player()->play();
}

void TQuorinApplication::doCommandOpenLogWindow() { OpenLogWindow(); }

void TQuorinApplication::doCommandParseHDFFile() {
  const QString path = QFileDialog::getOpenFileName(nullptr, tr("Open HDF File"), StoredFolder("images/opendirectory"),
                                                    tr("Text Files (*.emd *.hdf *.h5 *.h4)"));
  if (path.isEmpty()) return;
  QString error;
  const QString listing = DescribeHDFFileStructure(path, &error);
  if (!error.isEmpty()) {
    PutMessage(error);
    return;
  }
  OpenLogWindow();
  Report(listing);
}

void TQuorinApplication::doCommandDumpCIFFile() {
  const QString path = QFileDialog::getOpenFileName(nullptr, tr("Open CIF File"),
                                                    StoredFolder("structurefile/opendirectory"),
                                                    tr("Text Files (*.cif)"));
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage(QStringLiteral("Unable to open file: ") + file.errorString());
    return;
  }
  file.close();
  QString chosen = path;
  dumpCifFile(chosen);
}

void TQuorinApplication::dumpCifFile(QString& path) { DumpCifFile(path, cifDirectoryPath(), OpenLogWindow); }

void TQuorinApplication::imageFileTypeChanged(const QString& filter) {
  auto* dialog = qobject_cast<QFileDialog*>(sender());
  if (!dialog || dialog->selectedFiles().isEmpty()) return;
  const QString suffix = QFileInfo(dialog->selectedFiles().first()).suffix();
  const QString wanted = DefaultSuffixForImageFilter(filter, suffix);
  if (wanted.isEmpty()) return;
  dialog->setDefaultSuffix(wanted);
  dialog->update();
}
