#include "image/hdf5/HDFImport.h"

#include <QMutex>

#include "core/numeric/Messages.h"
#include "image/hdf5/HDFFileContent.h"
#include "image/hdf5/HDFProbe.h"

namespace {
QMutex gOpenerMutex;
HDFInspectorOpener gOpener;
} // namespace

void SetHDFInspectorOpener(HDFInspectorOpener opener) {
  QMutexLocker lock(&gOpenerMutex);
  gOpener = std::move(opener);
}

TImage* ImportHDFFile(const QString& path) {
  if (path.isEmpty()) return nullptr;
  HDFInspectorOpener opener;
  {
    QMutexLocker lock(&gOpenerMutex);
    opener = gOpener;
  }
  QString error;
  // A file the HDF5 library fails on is refused before this process touches it.
  if (!ProbeHDFFile(path, &error)) {
    PutMessage(error);
    return nullptr;
  }
  // Without a window the listing describes every object in the log.
  HDFFileContent* content = ListHDFFile(path, !opener, &error);
  if (!content) {
    if (!error.isEmpty()) PutMessage(error);
    return nullptr;
  }
  if (opener)
    opener(content);
  else
    delete content;
  return nullptr;
}
