#include "image/hdf5/HDFImport.h"

#include <QFileInfo>
#include <QMutex>

#include "core/numeric/Messages.h"
#include "image/hdf5/HDFFileContent.h"
#include "image/hdf5/HDFProbe.h"
#include "image/hdf5/VeloxEMD.h"
#include "image/formats/ImageImport.h"

namespace {
QMutex gOpenerMutex;
HDFInspectorOpener gOpener;
} // namespace

void SetHDFInspectorOpener(HDFInspectorOpener opener) {
  QMutexLocker lock(&gOpenerMutex);
  gOpener = std::move(opener);
}

namespace {

std::vector<TImage*> importVeloxFile(const QString& path) {
  const VeloxDecodedFile f = DecodeVeloxEMDFile(path);
  if (!f.log.isEmpty()) Report(f.log);
  if (!f.ok) {
    PutMessage(f.error);
    return {};
  }
  std::vector<TImage*> images = MakeResultsFromDecoded(f, path, kRawFloatImageFile);
  if (!f.refused.isEmpty()) PutMessage(VeloxRefusalMessage(QFileInfo(path).fileName(), f.refused));
  return images;
}

} // namespace

TImage* ImportHDFFile(const QString& path) { return FirstImportResult(ImportHDFFileImages(path), path); }

std::vector<TImage*> ImportHDFFileImages(const QString& path) {
  if (path.isEmpty()) return {};
  HDFInspectorOpener opener;
  {
    QMutexLocker lock(&gOpenerMutex);
    opener = gOpener;
  }
  QString error;
  // A file the HDF5 library fails on is refused before this process touches it.
  if (!ProbeHDFFile(path, &error)) {
    PutMessage(error);
    return {};
  }
  if (IsVeloxEMDFile(path)) return importVeloxFile(path);
  // Without a window the listing describes every object in the log.
  HDFFileContent* content = ListHDFFile(path, !opener, &error);
  if (!content) {
    if (!error.isEmpty()) PutMessage(error);
    return {};
  }
  if (opener)
    opener(content);
  else
    delete content;
  return {};
}
