#include "tests/support/CapturingMessageSink.h"

CapturingMessageSink::CapturingMessageSink() : mPrevious(SetMessageSink(this)) {}
CapturingMessageSink::~CapturingMessageSink() { SetMessageSink(mPrevious); }

void CapturingMessageSink::putMessage(const QString& text) {
  std::lock_guard<std::mutex> lock(mMutex);
  mMessages << text;
}

void CapturingMessageSink::report(const QString& text) {
  std::lock_guard<std::mutex> lock(mMutex);
  mLog += text;
}

QStringList CapturingMessageSink::messages() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mMessages;
}

QString CapturingMessageSink::log() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mLog;
}
