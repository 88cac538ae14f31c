// The builtin table against the documented list of rows, the argument
// protocol every handler uses, and the printing, naming and timer builtins.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/BuiltinTable.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/values/TVariable.h"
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

// The table holds the documented rows, in order.
TEST(ScriptBuiltinTable, RowsFollowTheDocumentedList) {
  const std::vector<std::string> rows = ReadNames("builtin_rows.txt");
  ASSERT_EQ(rows.size(), 494u);
  std::vector<std::string> table;
  for (size_t i = 0; i < BuiltinRowCount(); ++i) {
    table.push_back(intern_func[i].name);
    EXPECT_NE(intern_func[i].handler, nullptr) << intern_func[i].name;
  }
  EXPECT_EQ(table, rows);
  EXPECT_EQ(intern_func[BuiltinRowCount()].name[0], '\0');
  EXPECT_EQ(intern_func[BuiltinRowCount()].handler, nullptr);
  EXPECT_GE(FindBuiltin("PRINT"), 0);
  EXPECT_EQ(FindBuiltin("printx"), -1);
}

// One documented row: its name, the handler it shares with the rows of the
// same group, and its help text.
struct DocumentedRow {
  std::string name, group, help;
};

// builtin_help_texts.txt: name TAB handler group TAB help text, with line
// feeds, tabs and backslashes written \n, \t and \\. Help texts may end
// with blanks, so lines are not trimmed.
std::vector<DocumentedRow> ReadDocumentedRows() {
  std::vector<DocumentedRow> rows;
  QFile f(SourceTreePath("tests/script/builtin_help_texts.txt"));
  if (!f.open(QIODevice::ReadOnly)) return rows;
  for (QByteArray line : f.readAll().split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 3) {
      ADD_FAILURE() << "malformed line: " << line.toStdString();
      continue;
    }
    std::string help;
    const QByteArray& text = fields[2];
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] != '\\' || i + 1 == text.size()) {
        help += text[i];
        continue;
      }
      const char c = text[++i];
      help += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    rows.push_back({fields[0].toStdString(), fields[1].toStdString(), help});
  }
  return rows;
}

// Every row carries its documented help text exactly, and rows share a
// handler exactly when their documented handler groups are the same
// (aliases and overloads share one; nothing else does).
TEST(ScriptBuiltinTable, HelpTextsAndHandlersFollowTheDocumentedRows) {
  const std::vector<DocumentedRow> documented = ReadDocumentedRows();
  const std::vector<std::string> listed = ReadNames("builtin_rows.txt");
  ASSERT_EQ(documented.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) ASSERT_EQ(documented[i].name, listed[i]) << "row " << i;
  ASSERT_EQ(documented.size(), BuiltinRowCount());
  std::map<std::string, TBuiltinHandler> handlerOfGroup;
  std::map<TBuiltinHandler, std::string> groupOfHandler;
  for (size_t i = 0; i < documented.size(); ++i) {
    const DocumentedRow& want = documented[i];
    const TBuiltinRow& row = intern_func[i];
    ASSERT_EQ(row.name, want.name) << "row " << i;
    EXPECT_EQ(row.help, want.help) << row.name;
    const auto [group, newGroup] = handlerOfGroup.emplace(want.group, row.handler);
    EXPECT_EQ(group->second, row.handler) << row.name << " should share the handler of " << want.group;
    const auto [handler, newHandler] = groupOfHandler.emplace(row.handler, want.group);
    EXPECT_EQ(handler->second, want.group) << row.name << " should not share a handler with " << handler->second;
  }
}

// The three plotting names share one handler; each message names the
// builtin the script called.
TEST(ScriptBuiltinTable, SharedPlottingHandlerNamesTheCalledBuiltin) {
  const std::pair<const char*, const char*> cases[] = {
      {"Graph", "Graph"}, {"GRAPH", "Graph"}, {"graphXY", "GraphXY"}, {"Plot", "Plot"}};
  for (const auto& [written, documented] : cases) {
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(std::string("image a(4, 1); ") + written + "(a, \"u\", 5);");
    ASSERT_EQ(r.messages.size(), 1) << written;
    const std::string message = std::string("Error: Argument arg to ") + documented + " is not a string in line 1";
    EXPECT_TRUE(r.messages[0].startsWith(QString::fromStdString(message))) << r.messages[0].toStdString();
  }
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
       "string s = \"\"; number i; for (i = 0; i < 300; i++) s = s + \"x\"; Print(s);",
       "script: A string longer than 255 characters is cut to its first 255 in line 1 \nstring s = \"\"; number i;"
       " for (i = 0; i < 300; i++) s = s + \"x\";\n" + std::string(255, 'x')},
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
      "cmplx c = z.conjugate(); cmplx after = z; z->x(2); number x2 = z.real(); z.sety(5);\n"
      "cmplx o; number ph = o.phase(); number n = 1; n.anything(2); z.modulus;\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(ScriptValueText(r["a"]), "1");
  EXPECT_EQ(ScriptValueText(r["b"]), "1");
  EXPECT_EQ(ScriptValueText(r["m"]), "5");
  EXPECT_EQ(ScriptValueText(r["q"]), "25");
  EXPECT_NEAR(std::stof(ScriptValueText(r["g"])), 53.13, 0.01);
  EXPECT_NEAR(std::stof(ScriptValueText(r["p"])), 0.9273, 0.001);
  EXPECT_EQ(ScriptValueText(r["c"]), "3, -4");
  EXPECT_EQ(ScriptValueText(r["after"]), "3, 4");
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

namespace scriptOutputArgumentTest {

// A member of images for the test: probe(out) writes 42 into the variable
// out names and into the first pixel of its own image.
void ProbeMember(TVariable* object, const char* member, TVariable* result) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return;
  TVariable* out = OutputVariable(args[0], member);
  out->SetNumber(42.0f);
  object->Image()->GetArray()->data[0] = 42.0f;
  result->SetNumber(1.0f);
}

class ScriptOutputArgumentTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = MemberFunction(IMAGE);
    previousListing = MemberListing(IMAGE);
    RegisterMemberFunction(IMAGE, ProbeMember, nullptr);
  }
  void TearDown() override { RegisterMemberFunction(IMAGE, previous, previousListing); }
  TMemberFunction previous = nullptr;
  TMemberListing previousListing = nullptr;
};

// Output arguments are plain variables of the caller; anything else ends
// the run naming the argument, before anything is written.
TEST_F(ScriptOutputArgumentTest, OnlyPlainVariablesTakeResults) {
  const struct {
    const char* what;
    const char* script;
    const char* expected;
  } cases[] = {
      {"a variable", "image a(2, 2); number x = 0; a.probe(x); number p = a[0, 0];", "x=42;p=42"},
      {"a variable of the calling function",
       "f() { a.probe(y); }\nmain() { image a(2, 2); number y = 0; f(); }", "y=42"},
      {"an expression", "image a(2, 2); number x = 0; a.probe(x + 1);", "!Error: Argument arg to probe must be a variable"},
      {"a number", "image a(2, 2); a.probe(3);", "!Error: Argument arg to probe must be a variable"},
      {"an array element", "image a(2, 2); number v[2]; a.probe(v[1]);",
       "!Error: Argument arg to probe must be a variable"},
      // A member call on a value that shares its image makes the value's own
      // copy first.
      {"b := a, then a member of b", "image a(2, 2); image b := a; number x; b.probe(x); number pa = a[0, 0]; number pb = b[0, 0];",
       "x=42;pa=0;pb=42"},
  };
  for (const auto& c : cases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

}  // namespace scriptOutputArgumentTest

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
