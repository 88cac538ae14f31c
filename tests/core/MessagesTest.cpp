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

// A status line after a report that left its line open starts a line of
// its own; after a closed line it adds no empty one.
TEST(Messages, AStatusLineStandsOnItsOwnLine) {
  CapturingMessageSink sink;
  Report("\nTotal Intensity : 94.8702 Perc.");
  WriteStatus("IDLE");
  WriteStatus("Reading File...");
  EXPECT_EQ(sink.log(), "\nTotal Intensity : 94.8702 Perc.\nIDLE\nReading File...\n");
}

TEST(Messages, RemovingASinkRestoresThePreviousOne) {
  MessageSink* before = GetMessageSink();
  {
    CapturingMessageSink sink;
    EXPECT_EQ(GetMessageSink(), &sink);
  }
  EXPECT_EQ(GetMessageSink(), before);
}

// UTF-8 texts stand as they are; bytes that are not UTF-8 (a script's
// Latin-1 string) are read as Latin-1 instead of becoming replacement marks.
TEST(Messages, TextsAreUtf8OrElseLatin1) {
  CapturingMessageSink sink;
  Report("1 \xC3\x85 = 0.1 nm\n");
  Report("1 \xC5 = 0.1 nm; 1 \xB5m\n");
  PutMessage("\xB5m");
  WriteStatus("d = 2 \xC5");
  EXPECT_EQ(sink.log().toStdString(), "1 \u00C5 = 0.1 nm\n1 \u00C5 = 0.1 nm; 1 \u00B5m\nd = 2 \u00C5\n");
  EXPECT_EQ(sink.messages(), QStringList({QString::fromUtf8("\u00B5m")}));
}
