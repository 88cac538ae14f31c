// A peak pattern saved as a structure text file (the peak writer's bytes,
// tests/image/peaks/lists/peaks_frame.at) opens as a structure: one copper
// atom per peak at the peak's fractional position.

#include <gtest/gtest.h>

#include <QFile>

#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

TEST(PeakStructureFile, OpensWithOneCopperAtomPerPeak) {
  QFile file(SourceTreePath("tests/image/peaks/lists/peaks_frame.at"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  CapturingMessageSink sink;
  TQuorixDataRec record;
  record.Initialize(false);
  ASSERT_TRUE(ReadStructureText(text.constData(), record, StructureTextReader::Document)) << sink.messages().join("\n").toStdString();
  EXPECT_EQ(record.spaceGroup, 1);
  EXPECT_FLOAT_EQ(record.a, 25.6f);
  EXPECT_FLOAT_EQ(record.b, 25.6f);
  ASSERT_EQ(record.numAtoms, 2);
  for (int i = 0; i < 2; ++i) EXPECT_STREQ(record.atoms[i].symbol, "Cu") << i;
  EXPECT_DOUBLE_EQ(record.atoms[0].x, 0.5);
  EXPECT_DOUBLE_EQ(record.atoms[1].y, 0.0);
}
