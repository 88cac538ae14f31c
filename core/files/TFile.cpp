#include "core/files/TFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include "core/numeric/Messages.h"

TFile::TFile(const QString& path)
    : mFile(std::make_unique<QFile>(path)), mBaseName(QFileInfo(path).completeBaseName()), mPath(path) {}

void TFile::create(const QString& path) {
  Close();
  mFile = std::make_unique<QFile>(path);
}

bool TFile::open(const QString& path, FileOpenMode mode) {
  if (!path.isEmpty() && !mFile) mFile = std::make_unique<QFile>(path);
  if (!mFile) return false;
  return openFile(mode, QFileInfo(mFile->fileName()).fileName());
}

bool TFile::open(FileOpenMode mode) {
  if (!mFile) return false;
  return openFile(mode, mBaseName.isEmpty() ? QFileInfo(mFile->fileName()).fileName() : mBaseName);
}

bool TFile::openFile(FileOpenMode mode, const QString& shownName) {
  Close();
  if (mode == kWriteOnly) {
    const QFileInfo info(mFile->fileName());
    if (info.exists() && !(mFile->permissions() & QFileDevice::WriteUser)) {
      ReportOnItsOwnLine(QStringLiteral("You do not have the permission to modify existing file ") + shownName +
                         QStringLiteral("\n"));
      return false;
    }
  }
  const QIODevice::OpenMode how = mode == kWriteOnly ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadOnly;
  if (!mFile->open(how)) {
    ReportOnItsOwnLine(QStringLiteral("Unable to open file: ") + mFile->errorString() + QStringLiteral("\n"));
    return false;
  }
  mSize = mFile->size();
  mWritable = mode == kWriteOnly;
  mIsOpen = true;
  return true;
}

std::FILE* TFile::fopen(FileOpenMode mode) {
  if (mode != kReadOnly && mode != kWriteOnly) return mHandle;
  Close();
  const QByteArray name = mPath.toUtf8();
  mHandle = std::fopen(name.constData(), mode == kWriteOnly ? "wb" : "rb");
  if (!mHandle) return nullptr;
  mSize = QFileInfo(mPath).size();
  mWritable = mode == kWriteOnly;
  mIsOpen = true;
  return mHandle;
}

void TFile::Close() {
  if (mHandle) {
    std::fclose(mHandle);
    mHandle = nullptr;
  } else if (mFile && mFile->isOpen()) {
    mFile->close();
  }
  mIsOpen = false;
  mWritable = false;
}

bool TFile::readFile(QByteArray& contents, bool& opened) {
  opened = false;
  if (!mFile) return false;
  QFile reader(mFile->fileName());
  if (!reader.open(QIODevice::ReadOnly)) {
    ReportOnItsOwnLine(QStringLiteral("Unable to open file: ") + reader.errorString() + QStringLiteral("\n"));
    return false;
  }
  opened = true;
  mSize = reader.size();
  QByteArray bytes = reader.readAll();
  if (bytes.size() != mSize) {
    PutMessage(QStringLiteral("Error reading ") + reader.fileName());
    return false;
  }
  contents = std::move(bytes);
  return true;
}

bool TFile::readLine(QByteArray& line) {
  if (!mFile) mFile = std::make_unique<QFile>(mPath);
  if ((!mIsOpen || mWritable) && !openFile(kReadOnly, QFileInfo(mFile->fileName()).fileName())) return false;
  if (mHandle || mFile->atEnd()) return false;
  QByteArray read = mFile->readLine();
  if (read.endsWith('\n')) read.chop(1);
  if (read.endsWith('\r')) read.chop(1);
  line = std::move(read);
  return true;
}

int64_t TFile::write(const char* data, int64_t n) {
  if (!mIsOpen || !mWritable || n < 0) return 0;
  int64_t written = 0;
  bool reached = false;
  if (mHandle) {
    written = int64_t(std::fwrite(data, 1, size_t(n), mHandle));
    reached = written == n && std::fflush(mHandle) == 0;
  } else {
    written = mFile->write(data, n);
    reached = written == n && mFile->flush();
  }
  if (reached) return written;
  const QString reason = mHandle ? QString::fromLocal8Bit(std::strerror(errno)) : mFile->errorString();
  ReportOnItsOwnLine(QStringLiteral("Error writing ") + FilePath() + QStringLiteral(": ") + reason + QStringLiteral("\n"));
  return 0;
}
