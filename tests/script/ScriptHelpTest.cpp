// The help statement, the Help builtin and the word file, read from the
// builtin table and the registered member listings.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>
#include <string>

#include "core/numeric/Messages.h"
#include "script/builtins/BuiltinTable.h"
#include "script/builtins/ScriptHelp.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/values/Tokens.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/CapturingMessageSink.h"

namespace scriptHelpTest {

const QString kSyntax = "Syntax: help function\n\tUse of wild card is allowed as in  help func* or help * \n";

QString ComplexListing() {
  CapturingMessageSink sink;
  ReportComplexNumberMemberFunctions();
  return sink.log();
}

// The names with the prefix, one per line, in table order.
QString PrefixList(const char* prefix) {
  QString s;
  for (size_t i = 0; i < BuiltinRowCount(); ++i)
    if (QString(intern_func[i].name).startsWith(prefix)) s += QString("%1\n").arg(intern_func[i].name);
  return s;
}

QString FullList(const char* heading) {
  QString s = heading;
  for (size_t i = 0; i < BuiltinRowCount(); ++i) s += QString("\t%1\n").arg(intern_func[i].name);
  return s;
}

TEST(ScriptHelp, StatementAndBuiltinWriteTheListsAndTexts) {
  QString printHelp;
  for (size_t i = 0; i < BuiltinRowCount(); ++i)
    if (std::string(intern_func[i].name) == "print") printHelp = QString(intern_func[i].help) + "\n";
  const QString members = "\n\n" + ComplexListing();
  const struct {
    const char* script;
    QString log;
  } cases[] = {
      {"help", kSyntax},
      {"help *", FullList("------  Available function Names ---------\n") + "\n\n"},
      {"help st*", PrefixList("st") + "\n\n"},
      {"help PRINT", printHelp + "\n\n"},
      {"help cmplx", members + "\n\n"},
      {"help nosuchname", "No matching Function Names\n\n\n"},
      {"help zz*", "No matching Function Names\n\n\n"},
      // The builtin: its own heading, "complex" too, no closing lines.
      {"Help(\"*\");", FullList("------  Available function Names ---------\n\n")},
      {"Help(\"CMPLX\");", members},
      // "complex" is a builtin too: its help text comes first.
      {"Help(\"complex\");", QString("complexnumber/compleximage Complex(number x, number y/image x, image y) combines "
                                      "the input x,y into a complex number or complex image\n") +
                                  members},
      {"Help(\"stoptimer\");", QString("number stopTimer()\n\tReturns the amount of time in millisec since StartTimer() "
                                       "was called\n")},
      {"Help(3);", kSyntax},
      {"Help();", kSyntax},
  };
  for (const auto& c : cases) {
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(c.script);
    EXPECT_TRUE(r.ok) << c.script;
    EXPECT_EQ(r.log, c.log) << c.script;
    EXPECT_TRUE(r.messages.isEmpty()) << c.script;
  }
}

// Every default a help text names that a script can see is the builtin's
// own: the call without the argument gives what the call with the help's
// value gives, and another value gives something else (so the argument is
// read at all). The help texts are compared without blanks.
TEST(ScriptHelp, TheDefaultsTheHelpNamesAreTheBuiltinsOwn) {
  const struct {
    const char* builtin;
    const char* defaultText;  // as the help writes it, blanks removed
    const char* omitted;
    const char* explicitDefault;
    const char* otherValue;
  } cases[] = {
      {"grid", "spacingx=16", "Grid(32, 32)", "Grid(32, 32, 16, 16)", "Grid(32, 32, 8, 8)"},
      {"radon", "numProjections=180", "Radon(a)", "Radon(a, 180)", "Radon(a, 90)"},
      {"wienerfilter", "strength=1.0", "WienerFilter(a)", "WienerFilter(a, 1.0)", "WienerFilter(a, 2.0)"},
      {"wf", "strength=1.0", "WF(a)", "WF(a, 1.0)", "WF(a, 2.0)"},
      {"butterworthfilter", "order=6", "ButterWorthFilter(a, 0.3)", "ButterWorthFilter(a, 0.3, 6)",
       "ButterWorthFilter(a, 0.3, 2)"},
      {"dotproduct", "normalize=false", "DotProduct(a, b)", "DotProduct(a, b, 0)", "DotProduct(a, b, 1)"},
      {"xcf", "normalize=false", "xcf(a, b)", "xcf(a, b, 0)", "xcf(a, b, 1)"},
  };
  const std::string images = "image a(32, 32); a = sin(0.7 * icol) * cos(0.3 * irow) + 0.01 * icol * irow;\n"
                             "image b(32, 32); b = cos(0.2 * icol + 0.1 * irow) + 0.5;\n";
  for (const auto& c : cases) {
    const int row = FindBuiltin(c.builtin);
    ASSERT_GE(row, 0) << c.builtin;
    EXPECT_TRUE(QString(intern_func[row].help).remove(' ').contains(c.defaultText))
        << c.builtin << ": " << intern_func[row].help;
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(images + "image d0 = " + c.omitted + ";\nnumber n0 = " + c.omitted +
                                          ";\nimage d1 = " + c.explicitDefault + ";\nnumber n1 = " +
                                          c.explicitDefault + ";\nimage d2 = " + c.otherValue + ";\nnumber n2 = " +
                                          c.otherValue + ";\n");
    ASSERT_TRUE(r.ok) << c.builtin << ": " << r.messages.join(" | ").toStdString();
    // Image results in d*, number results in n* (the other stays as declared).
    const bool image = r["d0"].hasObject;
    if (image) {
      EXPECT_EQ(r["d0"].pixels, r["d1"].pixels) << c.builtin;
      EXPECT_NE(r["d0"].pixels, r["d2"].pixels) << c.builtin;
    } else {
      EXPECT_EQ(r["n0"].re, r["n1"].re) << c.builtin;
      EXPECT_NE(r["n0"].re, r["n2"].re) << c.builtin;
    }
  }
}

TEST(ScriptHelp, MemberNamesComeFromTheRegisteredListing) {
  const std::vector<std::string> names = MemberFunctionNames(CMPLX);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "set");
  EXPECT_NE(std::find(names.begin(), names.end(), "conjugate"), names.end());
  // A kind whose class is not registered lists nothing.
  EXPECT_TRUE(MemberFunctionNames(INT).empty());
}

TEST(ScriptHelp, WordFileHoldsEachNameOnceAndOnlyWhereTheUserSaid) {
  QTemporaryDir folder;
  const QString path = folder.filePath("words.txt");
  {
    ScriptHarness harness;
    harness.AnswerSaveFiles({path});
    ASSERT_TRUE(harness.Run("GenerateWordFile();").ok);
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  const std::set<QString> distinct(lines.begin(), lines.end());
  EXPECT_EQ(distinct.size(), size_t(lines.size()));
  for (const char* expected : {"generatewordfile", "print", "conjugate", "modulus", "for", "cmplx", "iphi", "file"})
    EXPECT_TRUE(lines.contains(expected)) << expected;
  // Member names of two characters or less are left out (x, y of complex
  // numbers), as are the builtin names.
  EXPECT_FALSE(lines.contains("x"));
  EXPECT_FALSE(lines.contains("y"));
  EXPECT_EQ(lines.first(), QString(intern_func[0].name));
  EXPECT_EQ(lines.last(), "file");

  // A cancel writes nothing; a place that cannot be written is reported.
  ScriptHarness cancelled;
  EXPECT_TRUE(cancelled.Run("GenerateWordFile();").log.isEmpty());
  ScriptHarness unwritable;
  unwritable.AnswerSaveFiles({folder.filePath("no/such/folder/words.txt")});
  EXPECT_EQ(unwritable.Run("GenerateWordFile();").log, "Unable to open the word output file\n");
}

}  // namespace scriptHelpTest
