#include "core/numeric/Messages.h"

#include <QStringDecoder>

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

namespace {

// Texts are UTF-8; the script language's strings are Latin-1 (the script
// window runs its text so), and bytes that are not valid UTF-8 are read so.
QString MessageText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The messages put so far (MessagesPut), and the observer of them.
std::atomic<unsigned long long> gMessagesPut{0};
std::atomic<MessageObserver> gMessageObserver{nullptr};

} // namespace

void PutMessage(const char* text) { PutMessage(MessageText(QByteArray(text))); }

MessageObserver SetMessageObserver(MessageObserver observer) { return gMessageObserver.exchange(observer); }

void PutMessage(const QString& text) {
  gMessagesPut.fetch_add(1, std::memory_order_relaxed);
  if (const MessageObserver observer = gMessageObserver.load()) observer(text);
  GetMessageSink()->putMessage(text);
}

unsigned long long MessagesPut() { return gMessagesPut.load(std::memory_order_relaxed); }

namespace {

// Whether the text reported last left its line open (no final line end).
std::atomic<bool> gLogLineOpen{false};

void noteReported(const QString& text) {
  if (!text.isEmpty()) gLogLineOpen.store(!text.endsWith(QLatin1Char('\n')), std::memory_order_relaxed);
}

} // namespace

void Report(const char* text) { Report(MessageText(QByteArray(text))); }
void Report(const QString& text) {
  noteReported(text);
  GetMessageSink()->report(text);
}

void ReportOnItsOwnLine(const QString& text) {
  Report(gLogLineOpen.load(std::memory_order_relaxed) ? QLatin1Char('\n') + text : text);
}

int WriteStatus(const char* text) {
  QString line = MessageText(QByteArray(text).left(255));
  line += '\n';
  ReportOnItsOwnLine(line);
  return 0;
}
