#include <gtest/gtest.h>

#include <string>

#include "tests/support/CapturingMessageSink.h"

TEST(Messages, SinkReceivesMessagesReportsAndStatusLines) {
  CapturingMessageSink sink;
  PutMessage("Look at this");
  PutMessage(QString("And this"));
  Report("line one\n");
  const std::string longText(300, 'x');
  EXPECT_EQ(WriteStatus(longText.c_str()), 0);
  EXPECT_EQ(sink.messages(), QStringList({"Look at this", "And this"}));
  EXPECT_EQ(sink.log(), QString("line one\n") + QString(255, 'x') + "\n");
}

TEST(Messages, RemovingASinkRestoresThePreviousOne) {
  MessageSink* before = GetMessageSink();
  {
    CapturingMessageSink sink;
    EXPECT_EQ(GetMessageSink(), &sink);
  }
  EXPECT_EQ(GetMessageSink(), before);
}
