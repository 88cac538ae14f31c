#pragma once
// The messages of one file read on the interface thread: while a
// FileReadMessages lives, a message a reader shows names the file it read
// ("Error reading TIFF strip 0: ..." becomes "Error reading a.tif: TIFF
// strip 0: ...") and the same line goes to the log, so the user sees which
// of several files failed and why, and keeps the line after closing the
// box. Messages of other threads pass unchanged.

#include <QString>

#include <thread>

#include "core/numeric/Messages.h"

class FileReadMessages final : public MessageSink {
public:
  // Installs itself as the sink; on other threads than the application's
  // interface thread it installs nothing (sinks are process-wide, and two
  // threads swapping them could restore each other's in the wrong order).
  explicit FileReadMessages(const QString& path);
  ~FileReadMessages() override;
  FileReadMessages(const FileReadMessages&) = delete;
  FileReadMessages& operator=(const FileReadMessages&) = delete;

  void putMessage(const QString& text) override;
  void report(const QString& text) override;

  // The message with the file named in it: unchanged when it holds the
  // file's name or path already.
  static QString Named(const QString& text, const QString& path);

private:
  QString mPath;
  MessageSink* mPrevious = nullptr;
  std::thread::id mThread;
};

// A failure of opening a file, as the readers report it: the message box
// and the same line in the log.
void ReportFileFailure(const QString& text);
