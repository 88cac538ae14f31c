#include "core/numeric/Messages.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

class StderrMessageSink final : public MessageSink {
public:
  void putMessage(const QString& text) override { write(text, true); }
  void report(const QString& text) override { write(text, false); }

private:
  void write(const QString& text, bool ownLine) {
    const QByteArray bytes = text.toLocal8Bit();
    std::lock_guard<std::mutex> lock(mMutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    if (ownLine && !text.endsWith('\n')) std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  std::mutex mMutex;
};

StderrMessageSink& defaultSink() {
  static StderrMessageSink sink;
  return sink;
}

std::atomic<MessageSink*> gInstalledSink{nullptr};

} // namespace

MessageSink* SetMessageSink(MessageSink* sink) {
  MessageSink* previous = gInstalledSink.exchange(sink);
  return previous ? previous : &defaultSink();
}

MessageSink* GetMessageSink() {
  MessageSink* sink = gInstalledSink.load();
  return sink ? sink : &defaultSink();
}

void PutMessage(const char* text) { GetMessageSink()->putMessage(QString::fromUtf8(text)); }
void PutMessage(const QString& text) { GetMessageSink()->putMessage(text); }
void Report(const char* text) { GetMessageSink()->report(QString::fromUtf8(text)); }
void Report(const QString& text) { GetMessageSink()->report(text); }

int WriteStatus(const char* text) {
  QString line = QString::fromUtf8(QByteArray(text).left(255));
  line += '\n';
  Report(line);
  return 0;
}
