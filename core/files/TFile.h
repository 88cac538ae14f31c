#pragma once
// The file object of the script language: the path of a file and, while it
// is open, the file itself. For now the least the script values need: a
// closed file object, one for a path, and closing when it goes.

#include <QFile>
#include <QString>

#include <memory>

class TFile {
public:
  // A closed file object without a path.
  TFile() = default;
  // A closed file object for the path.
  explicit TFile(const QString& path) : mPath(path) {}
  ~TFile() { Close(); }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  const QString& Path() const { return mPath; }
  bool IsOpen() const { return mFile && mFile->isOpen(); }
  void Close() {
    if (mFile) mFile->close();
    mFile.reset();
  }

  QString mPath;
  std::unique_ptr<QFile> mFile;
};
