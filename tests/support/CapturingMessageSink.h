#pragma once
// A message sink for tests: records what the code under test reports and
// restores the previous sink when it goes out of scope.

#include <QString>
#include <QStringList>
#include <mutex>

#include "core/numeric/Messages.h"

class CapturingMessageSink final : public MessageSink {
public:
  CapturingMessageSink();
  ~CapturingMessageSink() override;

  void putMessage(const QString& text) override;
  void report(const QString& text) override;

  QStringList messages() const;
  QString log() const;

private:
  MessageSink* mPrevious;
  mutable std::mutex mMutex;
  QStringList mMessages;
  QString mLog;
};
