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
