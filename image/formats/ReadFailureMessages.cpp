#include "image/formats/ReadFailureMessages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

namespace {

bool onInterfaceThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

QString asLogLine(const QString& text) { return text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'); }

} // namespace

FileReadMessages::FileReadMessages(const QString& path) : mPath(path), mThread(std::this_thread::get_id()) {
  if (onInterfaceThread()) mPrevious = SetMessageSink(this);
}

FileReadMessages::~FileReadMessages() {
  if (mPrevious) SetMessageSink(mPrevious);
}

QString FileReadMessages::Named(const QString& text, const QString& path) {
  const QString name = QFileInfo(path).fileName();
  if (name.isEmpty() || text.contains(name)) return text;
  static const QString kPrefix = QStringLiteral("Error reading ");
  if (text.startsWith(kPrefix)) return kPrefix + name + QStringLiteral(": ") + text.mid(kPrefix.size());
  return QStringLiteral("Error reading %1: %2").arg(name, text);
}

void FileReadMessages::putMessage(const QString& text) {
  if (std::this_thread::get_id() != mThread) {
    mPrevious->putMessage(text);
    return;
  }
  const QString named = Named(text, mPath);
  // The log first: it holds the line while the box waits for the user. The
  // line stands on its own, whatever the log's last text left open.
  ReportOnItsOwnLine(asLogLine(named));
  mPrevious->putMessage(named);
}

void FileReadMessages::report(const QString& text) { mPrevious->report(text); }

void ReportFileFailure(const QString& text) {
  ReportOnItsOwnLine(asLogLine(text));
  PutMessage(text);
}
