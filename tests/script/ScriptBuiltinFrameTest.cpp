// The builtin table against the documented list of rows, the argument
// protocol every handler uses, and the printing, naming and timer builtins.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <set>
#include <string>
#include <vector>

#include "script/builtins/BuiltinTable.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/values/Tokens.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/TestPaths.h"

namespace scriptBuiltinFrameTest {

std::vector<std::string> ReadNames(const char* file) {
  std::vector<std::string> names;
  QFile f(SourceTreePath(QString("tests/script/") + file));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return names;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.isEmpty()) names.push_back(line.toStdString());
  }
  return names;
}

// The table holds the documented rows, in order, except the names whose
// builtins are still to come (every later builtin deletes its names from
// that list).
TEST(ScriptBuiltinTable, RowsFollowTheDocumentedList) {
  const std::vector<std::string> rows = ReadNames("builtin_rows.txt");
  const std::vector<std::string> toCome = ReadNames("builtin_rows_to_come.txt");
  ASSERT_EQ(rows.size(), 494u);
  const std::set<std::string> pending(toCome.begin(), toCome.end());
  std::vector<std::string> expected;
  for (const std::string& n : rows)
    if (!pending.count(n)) expected.push_back(n);
  std::vector<std::string> table;
  for (size_t i = 0; i < BuiltinRowCount(); ++i) {
    table.push_back(intern_func[i].name);
    EXPECT_NE(intern_func[i].handler, nullptr) << intern_func[i].name;
  }
  EXPECT_EQ(table, expected);
  EXPECT_EQ(intern_func[BuiltinRowCount()].name[0], '\0');
  EXPECT_EQ(intern_func[BuiltinRowCount()].handler, nullptr);
  EXPECT_GE(FindBuiltin("PRINT"), 0);
  EXPECT_EQ(FindBuiltin("printx"), -1);
}

std::string Sixteen() {
  std::string s;
  for (int i = 0; i < 16; ++i) s += (i ? ", " : "") + std::to_string(i);
  return s;
}

struct FrameCase {
  const char* what;
  std::string script;
  // The log written, or "!start of the one message".
  std::string expected;
};

TEST(ScriptBuiltinFrame, ArgumentListsAndPrinting) {
  const FrameCase cases[] = {
      {"no arguments", "Print();", ""},
      {"a trailing comma counts an empty argument", "Print(1,);", ""},
      {"sixteen arguments and a trailing comma", "Print(" + Sixteen() + ",);", ""},
      {"seventeen arguments", "Print(" + Sixteen() + ", 16);", "!Error: Too many function arguments"},
      {"a builtin without parentheses", "stoptimer;", "!parentheses expected"},
      {"print beats a user function", "void print(number x) { Result(\"user\"); }\nvoid main() { Print(3); }", "3\n"},
      {"a number", "Print(0.25);", "0.250000\n"},
      {"result has no line feed", "Result(7); Result(8);", "78"},
      {"case does not matter", "PRINT(\"a\"); result(\"b\");", "a\nb"},
      {"backslash-n becomes a blank and a line feed", "Print(\"x\\ny\");", "x \ny\n"},
      {"only the first backslash is looked at", "Print(\"a\\tb\\ne\");", "a\\tb\\ne\n"},
      {"300 characters are cut to 255",
       "string s = \"\"; number i; for (i = 0; i < 300; i++) s = s + \"x\"; Print(s);", std::string(255, 'x')},
      {"an image writes its kind, name and size", "image img(4, 3); Print(img);", "image img 4 x 3\n"},
      {"stopTimer without a timer", "int t = stopTimer(); Print(t);", "0\n"},
      {"a timer", "startTimer(); number t = stopTimer(); Print(t < 1000);", "1\n"},
  };
  for (const FrameCase& c : cases) {
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(c.script);
    if (!c.expected.empty() && c.expected[0] == '!') {
      ASSERT_EQ(r.messages.size(), 1) << c.what << ": " << r.messages.join(" | ").toStdString();
      EXPECT_TRUE(r.messages[0].startsWith(QString::fromStdString(c.expected.substr(1))))
          << c.what << ": " << r.messages[0].toStdString();
      continue;
    }
    EXPECT_TRUE(r.messages.isEmpty()) << c.what << ": " << r.messages.join(" | ").toStdString();
    EXPECT_EQ(r.log.toStdString(), c.expected) << c.what;
  }
}

TEST(ScriptBuiltinFrame, NegateAndSetName) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image a(2, 2, 3); a[1, 1] = -2; image b = Negate(a); SetName(a, \"probe\");\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["a"].pixels[0], 3.0f);
  EXPECT_EQ(r["b"].pixels[0], -3.0f);
  EXPECT_EQ(r["b"].pixels[3], 2.0f);
  EXPECT_EQ(r["a"].imageName, "probe");
  const ScriptRunResult expression = harness.Run("image a(2, 2); image b = Negate(a + 1);");
  ASSERT_EQ(expression.messages.size(), 1);
  EXPECT_EQ(expression.messages[0], "arg is not an image");
  const ScriptRunResult kind = harness.Run("number x = 1; image b = Negate(x);");
  ASSERT_EQ(kind.messages.size(), 1);
  EXPECT_TRUE(kind.messages[0].startsWith("Error: Argument x to Negate is not an image"));
  const ScriptRunResult name = harness.Run("number x = 1; SetName(x, \"a\");");
  ASSERT_EQ(name.messages.size(), 1);
  EXPECT_TRUE(name.messages[0].startsWith("Error: Argument x to SetName is not an image"));
}

}  // namespace scriptBuiltinFrameTest

namespace scriptMemberTest {

TEST(ScriptMembers, ComplexNumberClass) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "cmplx z; z.SET(1, 1); number a = z.x(); number b = z.Imag();\n"
      "z.set(3, 4); number m = z.modulus(); number q = z.modsq(); number g = z.angle(); number p = z.phase();\n"
      "cmplx c = z.conjugate(); z->x(2); number x2 = z.real(); z.sety(5);\n"
      "cmplx o; number ph = o.phase(); number n = 1; n.anything(2); z.modulus;\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(ScriptValueText(r["a"]), "1");
  EXPECT_EQ(ScriptValueText(r["b"]), "1");
  EXPECT_EQ(ScriptValueText(r["m"]), "5");
  EXPECT_EQ(ScriptValueText(r["q"]), "25");
  EXPECT_NEAR(std::stof(ScriptValueText(r["g"])), 53.13, 0.01);
  EXPECT_NEAR(std::stof(ScriptValueText(r["p"])), 0.9273, 0.001);
  EXPECT_EQ(ScriptValueText(r["c"]), "3, -4");
  EXPECT_EQ(ScriptValueText(r["x2"]), "2");
  EXPECT_EQ(ScriptValueText(r["z"]), "2, 5");
  EXPECT_EQ(ScriptValueText(r["ph"]), "0");
  EXPECT_EQ(ScriptValueText(r["n"]), "1");
}

TEST(ScriptMembers, Errors) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"cmplx z; z.setx();", "Error: wrong number of arguments to complexnumber.setX(value)"},
      {"cmplx z; z.set(1);", "Error: wrong number of arguments to complexnumber.set(x,y)"},
      {"cmplx z; z.Frobnicate();", "Error: frobnicate is not a member function of class complexnumber"},
      {"image img; img.fft();", "Error: The Image img does not exist"},
      {"nothing.x();", "Error:  'nothing' is not defined"},
  };
  for (const auto& c : cases) {
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(c.script);
    ASSERT_EQ(r.messages.size(), 1) << c.script;
    EXPECT_TRUE(r.messages[0].startsWith(c.message)) << c.script << ": " << r.messages[0].toStdString();
  }
}

}  // namespace scriptMemberTest

namespace scriptMemberListingTest {

TEST(ScriptMembers, ComplexNumberListing) {
  CapturingMessageSink sink;
  ReportComplexNumberMemberFunctions();
  const QStringList lines = sink.log().split('\n');
  ASSERT_GE(lines.size(), 13);
  EXPECT_EQ(lines[0], "Available Complex Number Member Functions:");
  EXPECT_TRUE(lines[1].startsWith("\tset\t\t\tvoid set(number x, number y)")) << lines[1].toStdString();
  EXPECT_TRUE(lines[12].startsWith("\tconjugate\t\t\tcomplexnumber conjugate()")) << lines[12].toStdString();
  EXPECT_EQ(MemberListing(CMPLX), &ReportComplexNumberMemberFunctions);
}

}  // namespace scriptMemberListingTest
