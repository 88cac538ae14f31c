// Reading lines from a text buffer and the case-blind comparison.

#include <gtest/gtest.h>

#include "core/numeric/TextLines.h"

TEST(TextLines, ReadLineSkipsBlanksAndEmptyLinesAndCutsLongLines) {
  char text[] = "\r\n  first line\rsecond\n\n   \nthird is longer than the buffer\n";
  char* cursor = text;
  char line[12];
  ASSERT_TRUE(ReadLine(line, sizeof(line), &cursor));
  EXPECT_STREQ(line, "first line");
  ASSERT_TRUE(ReadLine(line, sizeof(line), &cursor));
  EXPECT_STREQ(line, "second");
  ASSERT_TRUE(ReadLine(line, sizeof(line), &cursor));
  EXPECT_STREQ(line, "third is lo");
  EXPECT_FALSE(ReadLine(line, sizeof(line), &cursor));
  EXPECT_STREQ(line, "");
  EXPECT_FALSE(ReadLine(line, sizeof(line), nullptr));
}

TEST(TextLines, STRCMPIgnoresLetterCase) {
  EXPECT_EQ(STRCMP("p 21/c", "P 21/C"), 0);
  EXPECT_EQ(STRCMP("Fe", "FE"), 0);
  EXPECT_NE(STRCMP("Fe", "F"), 0);
  EXPECT_LT(STRCMP("a", "B"), 0);
  EXPECT_GT(STRCMP("abd", "ABC"), 0);
  EXPECT_EQ(STRCMP("", ""), 0);
}
