#include "image/ui/dialogs/ImageFileDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/formats/ImageDispatch.h"
#include "image/formats/ImageImport.h"
#include "image/formats/ImageWriters.h"
#include "image/formats/ReadFailureMessages.h"

namespace {

bool isStackOrSectionImage(TImage* image) {
  const uint32_t type = image->GetType();
  return type == FourCharCode("stkI") || type == FourCharCode("sect");
}

QString rememberedFolder() { return QSettings().value(kImageOpenDirectoryKey).toString(); }

bool askScale(const QString& question) {
  QMessageBox box(QMessageBox::Question, QString(), question);
  QPushButton* scale = box.addButton(QObject::tr("Scale"), QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(scale);
  box.exec();
  return box.clickedButton() == scale;
}

bool askReplaceMATLAB(const QString&) {
  QMessageBox box(QMessageBox::Question, QString(),
                  QObject::tr("The file already exists. \nDo you want to replace the file \nor append the image to the file?"));
  QPushButton* replace = box.addButton(QObject::tr("Replace"), QMessageBox::AcceptRole);
  box.addButton(QObject::tr("Append"), QMessageBox::RejectRole);
  box.exec();
  return box.clickedButton() == replace;
}

bool askOverwriteHDF(const QString&) {
  return QMessageBox::question(nullptr, QString(), QObject::tr("The file already exists. \nDo you want to overwrite the file?"),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Before an HDF5 file or MAT-file of one image of a stack or volume: what it
// would keep, and the kind that holds them all.
bool askKeepOnlyTheShownImage(const QString& path, const QString& kept) {
  QMessageBox box(QMessageBox::Warning, QObject::tr("Save"),
                  QObject::tr("%1 holds one image: it would keep only %2.\nAn MRC File holds every image.")
                      .arg(QFileInfo(path).fileName(), kept));
  QPushButton* anyway = box.addButton(QObject::tr("Save Anyway"), QMessageBox::AcceptRole);
  box.setDefaultButton(box.addButton(QMessageBox::Cancel));
  box.exec();
  return box.clickedButton() == anyway;
}

} // namespace

std::unique_ptr<QFileDialog> MakeImageOpenDialog(QWidget* parent) {
  auto dialog = std::make_unique<QFileDialog>(parent, QObject::tr("Open Image File"), rememberedFolder(),
                                              QString::fromLatin1(kImageOpenFilter));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setViewMode(QFileDialog::Detail);
  return dialog;
}

namespace {
// The file chosen in the open dialog, empty when none was chosen or it
// cannot be opened (after a message naming it, also in the log).
QString chooseImageFile() {
  std::unique_ptr<QFileDialog> dialog = MakeImageOpenDialog();
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return QString();
  const QString file = dialog->selectedFiles().first();
  if (file.isEmpty()) return QString();
  QFile test(file);
  if (!test.open(QIODevice::ReadOnly)) {
    ReportFileFailure(QStringLiteral("Error reading %1: %2").arg(file, test.errorString()));
    return QString();
  }
  test.close();
  RememberImageFolder(file);
  return file;
}
} // namespace

TImage* ReadImageFromFile(bool) {
  const QString file = chooseImageFile();
  return file.isEmpty() ? nullptr : ReadImageFromFile(file);
}

TImage* ImportImage() { return ReadImageFromFile(true); }

std::vector<TImage*> ImportImages() {
  const QString file = chooseImageFile();
  return file.isEmpty() ? std::vector<TImage*>{} : ReadImagesFromFile(file);
}

TObjectWindow* OpenImage() {
  TImage* image = ReadImageFromFile(true);
  if (image == nullptr) return nullptr;
  image->Display(nullptr, nullptr);
  image->mModified = false;
  return image->GetWindow();
}

QString DefaultSuffixForImageFilter(const QString& filter, const QString& currentSuffix) {
  // label in the filter, suffix text that already fits, suffix set
  static const char* const rows[][3] = {{"TIFF", "tif", "tif"}, {"MRC", "mrc", "mrc"},     {"EBN", "ebn", "ebn"},
                                        {"Binary", "raw", "raw"}, {"MAL", "dat", "dat"},   {"HDF", "emd", "hdf"},
                                        {"MATLAB", "mat", "mat"}, {"ASCII", "txt", "txt"}};
  for (const auto& row : rows) {
    if (!filter.contains(QLatin1String(row[0]), Qt::CaseInsensitive)) continue;
    if (currentSuffix.contains(QLatin1String(row[1]), Qt::CaseInsensitive)) return QString();
    return QString::fromLatin1(row[2]);
  }
  return QString();
}

std::unique_ptr<QFileDialog> MakeImageSaveDialog(TImage* image, QWidget* parent) {
  const bool stack = isStackOrSectionImage(image);
  const QString name = image->GetName().isEmpty() ? QStringLiteral("untitled") : image->GetName();
  const QString folder = rememberedFolder();
  const QString proposed =
      (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + name + (stack ? QStringLiteral(".mrc") : QStringLiteral(".tif"));
  auto dialog = std::make_unique<QFileDialog>(parent, QObject::tr("Save Image As"), proposed);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setViewMode(QFileDialog::Detail);
  dialog->setDefaultSuffix(stack ? QStringLiteral("mrc") : QStringLiteral("tif"));
  dialog->setNameFilters(ImageSaveFilters(image->mFourierOfRealImage));
  dialog->setLabelText(QFileDialog::FileType, QObject::tr("Image Format"));
  QFileDialog* d = dialog.get();
  // The file name takes the extension of the newly chosen kind.
  QObject::connect(d, &QFileDialog::filterSelected, d, [d](const QString& filter) {
    const int kind = ImageSaveKindFor(filter, QString());
    const QString extension = ImageFileKindExtension(kind);
    if (extension.isEmpty()) return;
    d->setDefaultSuffix(extension.mid(1));
    const QStringList chosen = d->selectedFiles();
    if (!chosen.isEmpty()) d->selectFile(QFileInfo(FixImageFileSuffix(chosen.first(), kind)).fileName());
  });
  dialog->selectNameFilter(ImageFileKindName(stack ? kMRCFile : kFloatTiffFile));
  dialog->selectFile(QFileInfo(proposed).fileName());
  return dialog;
}

bool RunImageSaveDialog(TImage* image) {
  if (image == nullptr) return false;
  std::unique_ptr<QFileDialog> dialog = MakeImageSaveDialog(image);
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return false;
  if (!SaveImageToChosenFile(image, files.first(), dialog->selectedNameFilter())) return false;
  // The next save dialog, and Open Image, start in the folder used last.
  RememberImageFolder(files.first());
  return true;
}

void SaveImage(TImage* image) { RunImageSaveDialog(image); }

void InstallImageFileDialogs() {
  ImageSaveHooks hooks = GetImageSaveHooks();
  hooks.scaleQuestion = askScale;
  hooks.saveDialog = RunImageSaveDialog;
  hooks.replaceMATLABFile = askReplaceMATLAB;
  hooks.overwriteHDFFile = askOverwriteHDF;
  hooks.keepOnlyTheShownImage = askKeepOnlyTheShownImage;
  SetImageSaveHooks(hooks);
}
