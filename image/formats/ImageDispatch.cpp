#include "image/formats/ImageDispatch.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

#include <cmath>
#include <cstring>
#include <new>

#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/Random.h"
#include "image/TImage.h"

namespace {

QMutex gFolderHookMutex;
std::function<void(const QString&)> gFolderHook;

// Copies at most 511 characters of src into a 512-byte buffer.
void copyLimited(const char* src, size_t length, char* out) {
  const size_t n = std::min<size_t>(length, 511);
  std::memcpy(out, src, n);
  out[n] = '\0';
}

} // namespace

TImage* createNewImage(CreateNewImageRec* rec) {
  if (rec == nullptr) return nullptr;
  const int w = rec->width, h = rec->height;
  if (w < 1 || h < 1) {
    PutMessage(QStringLiteral("Cannot create an image of %1 x %2 pixels").arg(w).arg(h));
    return nullptr;
  }
  if (rec->content == 3 && (rec->gridSpacingX < 1 || rec->gridSpacingY < 1)) {
    PutMessage("The grid spacing must be at least one pixel");
    return nullptr;
  }
  const bool complex = rec->complexData != 0;
  TImage* image = nullptr;
  try {
    image = new TImage(w, h, complex ? ComplexFloatData : FloatData, nullptr, 90.0f);
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("creating a new image of %1 x %2 pixels").arg(w).arg(h));
    return nullptr;
  }
  float* d = image->GetArray()->data;
  const int stride = complex ? 2 : 1;
  const char* name = nullptr;
  switch (rec->content) {
  case 1:
    for (int64_t i = 0; i < int64_t(w) * h; ++i) {
      d[stride * i] = rec->realValue;
      if (complex) d[2 * i + 1] = rec->imaginaryValue;
    }
    name = "Constant";
    break;
  case 2: {
    const int cx = w / 2, cy = h / 2;
    const double s2 = double(rec->sigmaGaussian) * rec->sigmaGaussian;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double r2 = double(x - cx) * (x - cx) + double(y - cy) * (y - cy);
        if (r2 <= 25.0 * s2 && s2 > 0.0) d[stride * (int64_t(y) * w + x)] = float(rec->heightGaussian * std::exp(-r2 / s2));
        else if (r2 == 0.0) d[stride * (int64_t(y) * w + x)] = rec->heightGaussian;
      }
    name = "Gaussian";
    break;
  }
  case 3:
    for (int y = 0; y < h; y += rec->gridSpacingY)
      for (int x = 0; x < w; x += rec->gridSpacingX) d[stride * (int64_t(y) * w + x)] = 1.0f;
    name = "Grid";
    break;
  case 4:
    InitializeRandomNumberGenerator();
    for (int64_t i = 0; i < int64_t(w) * h * stride; ++i) d[i] = float(ran1());
    name = "Random";
    break;
  default: break;
  }
  image->GetArray()->InvalidateStatistics();
  if (name) image->SetName(name);
  return image;
}

void SetImageFolderHook(std::function<void(const QString&)> hook) {
  QMutexLocker lock(&gFolderHookMutex);
  gFolderHook = std::move(hook);
}

void RememberImageFolder(const QString& filePath) {
  const QString folder = QFileInfo(filePath).absolutePath();
  QSettings().setValue(kImageOpenDirectoryKey, folder);
  std::function<void(const QString&)> hook;
  {
    QMutexLocker lock(&gFolderHookMutex);
    hook = gFolderHook;
  }
  if (hook) hook(folder);
}

void FileName(const char* path, char* out) {
  char buf[512];
  copyLimited(path, std::strlen(path), buf);
  const char* slash = std::strrchr(buf, '/');
  const char* name = slash ? slash + 1 : buf;
  copyLimited(name, std::strlen(name), out);
}

void FileBaseName(const char* path, char* out) {
  char buf[512];
  copyLimited(path, std::strlen(path), buf);
  if (char* dot = std::strrchr(buf, '.')) *dot = '\0';
  FileName(buf, out);
}

void FileBasePath(const char* path, char* out) {
  char buf[512];
  copyLimited(path, std::strlen(path), buf);
  if (char* slash = std::strrchr(buf, '/')) *slash = '\0';
  copyLimited(buf, std::strlen(buf), out);
}

int FSReadImageTiffFile(QString&) { return 0; }
