// Shift, ShiftOrigin and ShiftCenter from scripts: copies of an image moved
// by whole pixels with wrap-around, against numpy.roll
// (make_shift_references.py), and their messages for images that are
// missing or of the wrong kind.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <map>
#include <string>
#include <vector>

#include "tests/script/ScriptHarness.h"
#include "tests/support/TestPaths.h"

namespace {

// The reference images by case name, row by row.
std::map<std::string, std::vector<float>> ReadShiftReferences() {
  std::map<std::string, std::vector<float>> cases;
  QFile file(SourceTreePath("tests/script/shift_references.txt"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return cases;
  QTextStream in(&file);
  std::vector<float>* current = nullptr;
  while (!in.atEnd()) {
    const QStringList words = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) continue;
    if (words[0] == "case") {
      current = &cases[words[1].toStdString()];
      continue;
    }
    for (const QString& w : words) current->push_back(w.toFloat());
  }
  return cases;
}

struct ShiftCase {
  const char* reference;
  int width, height;
  const char* call;
};

const ShiftCase kShiftCases[] = {
    {"shiftorigin_5x5", 5, 5, "ShiftOrigin(a)"},
    {"shiftorigin_5x5", 5, 5, "ShiftCenter(a)"},
    {"shift_5x5", 5, 5, "Shift(a)"},
    {"shiftorigin_4x4", 4, 4, "ShiftOrigin(a)"},
    {"shift_4x4", 4, 4, "Shift(a)"},
    {"shift_right", 5, 5, "Shift(a, 1, 0)"},
    {"shiftorigin_right", 5, 5, "ShiftOrigin(a, 1, 0)"},
    {"shift_6x4", 6, 4, "Shift(a, 2, -1)"},
    {"shiftorigin_6x4", 6, 4, "ShiftOrigin(a, 3, -5)"},
};

}  // namespace

TEST(ScriptImageShifts, CopiesMoveLikeNumpyRollAndLeaveTheSourceAlone) {
  const auto references = ReadShiftReferences();
  ASSERT_EQ(references.size(), 8u);
  for (const ShiftCase& c : kShiftCases) {
    const std::string size = std::to_string(c.width) + ", " + std::to_string(c.height);
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run("image a = CreateImage(" + size + ", icol + " + std::to_string(c.width) +
                                          " * irow); image before = a; image r = " + c.call +
                                          "; number changed = max(abs(a - before));");
    ASSERT_TRUE(r.ended) << c.call << ": " << r.messages.join(" | ").toStdString();
    EXPECT_EQ(r["changed"].re, 0.0f) << c.call;
    ASSERT_EQ(r["r"].width, c.width) << c.call;
    EXPECT_EQ(r["r"].pixels, references.at(c.reference)) << c.call;
  }
}

TEST(ScriptImageShifts, MissingImagesWrongKindsAndArgumentCounts) {
  struct Outcome {
    const char* what;
    const char* script;
    const char* expected;
  };
  const Outcome cases[] = {
      {"Shift without offsets ends on a missing image", "image e; image r = Shift(e); number after = 1;",
       "!Error: The Image e does not exist"},
      {"Shift with offsets reports and goes on", "image e; Shift(e, 1, 1); number after = 1;", "!The Image e does not exist"},
      {"ShiftOrigin reports in both forms", "image e; ShiftOrigin(e); number after = 1;", "!The Image e does not exist"},
      {"a vector is no image", "vector v(3); image r = Shift(v);", "!Error: Argument v to Shift is not an image"},
      {"a string is no image", "image r = ShiftOrigin(\"a\", 1, 1);", "!Error: Argument arg to ShiftOrigin is not an image"},
      {"two arguments give no value", "image a(4, 4); Shift(a, 1); number after = 1;", "after=1"},
  };
  for (const Outcome& c : cases) ExpectScriptOutcome(c.what, c.script, c.expected);
  // The script goes on after a reported missing image.
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image e; ShiftOrigin(e, 1, 1); number after = 1;");
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r["after"].re, 1.0f);
}
