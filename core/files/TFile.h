#pragma once
// The file object of the script language: a file that a script creates,
// opens, reads whole or line by line, writes and closes. Names and lines of
// any length are handled whole; bytes are read and written as they are (a
// script's text is Latin-1 or UTF-8 as it was typed).
//
// Failures are told through the message sink. An open that fails writes
// its reason to the log ("Unable to open file" with the system's reason, or
// that an existing file may not be modified) and returns false: the caller
// tells the user, in one message, that the file cannot be opened. A read
// that fails says so in a message ("Error reading" with the path); a write
// that does not reach the file (a full disk, a vanished file) writes
// "Error writing", the path and the reason to the log and gives 0: the
// caller tells the user once.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>

enum FileOpenMode : int { kReadOnly = 0, kWriteOnly = 1 };

class TFile {
public:
  // A closed file object without a file.
  TFile() = default;
  // A closed file object for the path (not opened).
  explicit TFile(const QString& path);
  ~TFile() { Close(); }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // The path given to the constructor; FilePath is the file actually bound
  // (the created one, or the first named by an open).
  const QString& Path() const { return mPath; }
  QString FilePath() const { return mFile ? mFile->fileName() : mPath; }
  const QString& BaseName() const { return mBaseName; }
  bool HasFile() const { return mFile != nullptr; }
  bool IsOpen() const { return mIsOpen; }
  bool IsWritable() const { return mIsOpen && mWritable; }
  int64_t Size() const { return mSize; }

  // Binds the object to a new file for the path, closing the one it had.
  void create(const QString& path);
  // Opens for reading or writing (writing discards the contents). The path
  // is used only when the object has no file yet. False, after the reason
  // in the log, when the file cannot be opened; false without one when there
  // is no file.
  bool open(const QString& path, FileOpenMode mode);
  bool open(FileOpenMode mode);
  // Opens the constructor's path with the C library's buffered I/O, the
  // path as given in UTF-8; null when it cannot be opened.
  std::FILE* fopen(FileOpenMode mode);
  void Close();
  void close() { Close(); }

  // The whole file (opened and closed for the read). False when it cannot be
  // opened (opened false, the reason in the log: the caller tells the user)
  // or not be read whole (opened true, after "Error reading" in a message).
  bool readFile(QByteArray& contents, bool& opened);
  // The next line without its line end (opening the file for reading when it
  // is not open); false at the end of the file, and false when it cannot be
  // opened (IsOpen() false after, the reason in the log), leaving line as it
  // was.
  bool readLine(QByteArray& line);
  // Writes the bytes to the file opened for writing and flushes them; n
  // when they reached the file, 0 (after "Error writing", the path and the
  // reason in the log) when they did not, and 0 when it is not open for
  // writing.
  int64_t write(const char* data, int64_t n);

private:
  bool openFile(FileOpenMode mode, const QString& shownName);

  std::unique_ptr<QFile> mFile;
  QString mBaseName;
  QString mPath;
  int64_t mSize = 0;
  std::FILE* mHandle = nullptr;
  bool mIsOpen = false;
  bool mWritable = false;
};
