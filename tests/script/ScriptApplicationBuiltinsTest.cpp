// The builtins that reach the application: the script folder and the
// environment, the dialogs (answered through the application hooks),
// events, keys and delays, commands and the log, persistent notes and the
// scattering-factor table.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "core/numeric/Abort.h"
#include "core/numeric/OpenFileChooser.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "core/files/ScriptFolder.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/values/Tokens.h"
#include "simulation/cbed/AtomScatteringFactor.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/InterfaceEvents.h"

namespace {

// The event loop and a settings file of the test's own for every case; the
// hooks and the script folder come back afterwards.
class ScriptApplicationTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_script";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    static QTemporaryDir settingsFolder;
    QCoreApplication::setOrganizationName(QStringLiteral("QuorinTests"));
    QCoreApplication::setApplicationName(QStringLiteral("ScriptApplication"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
  }
  void SetUp() override {
    QSettings().clear();
    mSavedHooks = GetScriptApplicationHooks();
  }
  void TearDown() override {
    SetScriptApplicationHooks(mSavedHooks);
    gAbort = false;
  }
  static QString SettingsFile() { return QSettings().fileName(); }

  ScriptApplicationHooks mSavedHooks;
  InterfaceEvents mEvents;
  TemporaryScriptFolder mFolder;
  ScriptHarness mHarness;
};

// ---- environment and script folder ----

TEST_F(ScriptApplicationTest, SetDirectoryMovesTheScriptFolderNeverTheWorkingDirectory) {
  const QString start = gTheScriptFilePath;
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir(start).mkdir(QStringLiteral("sub")));

  ScriptRunResult missing = mHarness.Run("SetDirectory(\"no_such_folder\");\nnumber after = 1;\n");
  ASSERT_EQ(missing.messages.size(), 1);
  EXPECT_TRUE(missing.messages[0].contains(
      QStringLiteral("Could not set directory! A complete path such as /User/username must be used")));
  EXPECT_EQ(gTheScriptFilePath, start);

  ScriptRunResult moved = mHarness.Run("SetDirectory(\"sub\");\nstring d = GetDirectory();\n");
  EXPECT_TRUE(moved.messages.isEmpty()) << moved.messages.join(" | ").toStdString();
  const QString sub = QDir(start).filePath(QStringLiteral("sub"));
  EXPECT_EQ(QString::fromStdString(moved["d"].text), sub);
  EXPECT_EQ(QSettings().value(QStringLiteral("scripting/opendirectory")).toString(), sub);
  EXPECT_EQ(QDir::currentPath(), cwd);

  // A cancelled dialog keeps the folder and stores it again.
  ScriptApplicationHooks hooks = GetScriptApplicationHooks();
  QString askedIn;
  hooks.chooseFolder = [&](const QString&, const QString& startFolder) {
    askedIn = startFolder;
    return QString();
  };
  SetScriptApplicationHooks(hooks);
  QSettings().setValue(QStringLiteral("scripting/opendirectory"), QStringLiteral("elsewhere"));
  mHarness.Run("SetDirectory();\n");
  EXPECT_EQ(askedIn, sub);
  EXPECT_EQ(gTheScriptFilePath, sub);
  EXPECT_EQ(QSettings().value(QStringLiteral("scripting/opendirectory")).toString(), sub);
  EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(ScriptApplicationTest, EnvironmentValues) {
  ExpectScriptOutcome("base names",
                      "string a = PathExtractBaseName(\"/data/run1/image.tif\");\n"
                      "string b = PathExtractBaseName(\"/data/run.1/image\");\n"
                      "string c = PathExtractBaseName(\"image\");\n",
                      "a=/data/run1/image;b=/data/run;c=image");
  ScriptRunResult cores = mHarness.Run("number n = NumberCores();\n");
  EXPECT_EQ(int(cores["n"].re), QThread::idealThreadCount());

  // A 1000 x 1000 array held during the call shows in the counter.
  ScriptRunResult memory = mHarness.Run("number before = ArrayMemory();\nimage big(1000, 1000);\n"
                                        "number during = ArrayMemory();\n");
  EXPECT_GE(double(memory["during"].re) - double(memory["before"].re), 3.9e6);

  ScriptRunResult mac = mHarness.Run("number a = 5;\na = GetMACAddress();\n");
  // No value: a keeps its own.
  EXPECT_EQ(mac["a"].text, "5");
  EXPECT_EQ(mac.log.count(QStringLiteral("Network Interface name: ")), QNetworkInterface::allInterfaces().size());
  EXPECT_EQ(mac.log.count(QStringLiteral("\n")), QNetworkInterface::allInterfaces().size());
}

TEST_F(ScriptApplicationTest, ExitWritesItsLineAndEndsTheScript) {
  ScriptRunResult r = mHarness.Run("Print(\"before\");\nExit(3);\nPrint(\"after\");\n");
  EXPECT_TRUE(r.log.contains(QStringLiteral("\n ----- Script exited with exit code 3 -----\n")))
      << r.log.toStdString();
  EXPECT_FALSE(r.log.contains(QStringLiteral("after")));
  EXPECT_TRUE(r.messages.isEmpty());
}

// ---- dialogs ----

TEST_F(ScriptApplicationTest, DialogsAnswerThroughTheHooks) {
  ScriptApplicationHooks hooks = GetScriptApplicationHooks();
  std::vector<float> shown;
  bool accept = true;
  hooks.getNumber = [&](const char*, float& value) {
    shown.push_back(value);
    if (accept) value = 7.0f;
    return accept;
  };
  int asked = 0;
  hooks.twoButton = [&](const char*, const char*, const char*) { return ++asked, true; };
  SetScriptApplicationHooks(hooks);

  ScriptRunResult ok = mHarness.Run("number v = 2.5;\nnumber r = GetNumber(\"Value\", v);\n");
  EXPECT_EQ(ok["v"].text, "7");
  EXPECT_EQ(ok["r"].text, "1");
  accept = false;
  ScriptRunResult cancel = mHarness.Run("number v = 2.5;\nnumber r = GetNumber(\"Value\", v);\n");
  EXPECT_EQ(cancel["v"].re, 2.5f);
  EXPECT_EQ(cancel["r"].text, "0");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], 2.5f);
  accept = true;
  ScriptRunResult defaulted = mHarness.Run("string s = \"x\";\nnumber r = GetNumber(\"Value\", 3, s);\n");
  EXPECT_EQ(defaulted["s"].text, "7");
  EXPECT_EQ(shown.back(), 3.0f);
  const size_t before = shown.size();
  ScriptRunResult notString = mHarness.Run("number v = 2.5;\nnumber r = GetNumber(4, v);\n");
  EXPECT_EQ(shown.size(), before);
  EXPECT_EQ(notString["r"].text, "0");

  ScriptRunResult errors = mHarness.Run("ErrorDialog(70000);\nErrorDialog(-3.7);\n");
  EXPECT_EQ(errors.messages, QStringList({"Error: 4464", "Error: -3"}));

  ScriptRunResult two = mHarness.Run("number r = 5;\nr = TwoButtonDialog(\"a\", \"b\");\n");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(two["r"].text, "5") << "no answer: r keeps its own";
  ScriptRunResult three = mHarness.Run("number r = TwoButtonDialog(\"a\", \"b\", \"c\");\n");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(three["r"].text, "1");
  ExpectScriptOutcome("ok-cancel with a number", "number r = OkCancelDialog(3);\n", "r=0");
}

TEST_F(ScriptApplicationTest, GetTwoImagesWithOneWindowTwiceGivesOneImage) {
  // The window's image: owned elsewhere, as a window owns what it shows.
  const TArray pixels(4, 4, RealArraySpace);
  TImage windowImage(nullptr, &pixels, 1.0f);
  ScriptApplicationHooks hooks = GetScriptApplicationHooks();
  TImage* chosen = nullptr;
  hooks.chooseTwoImages = [&](const char*, const char*, TImage*& first, TImage*& second) {
    chosen = first;
    first = second = &windowImage;
    return true;
  };
  SetScriptApplicationHooks(hooks);
  ScriptRunResult r = mHarness.Run("image a(3, 3, 1);\nimage b(2, 2, 5);\nnumber ok = GetTwoImages(a, b);\n"
                                   "a[0, 0] = 9;\nnumber same = b[0, 0];\n");
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_NE(chosen, nullptr);
  EXPECT_EQ(r["ok"].text, "1");
  EXPECT_EQ(r["same"].text, "9");
  EXPECT_EQ(windowImage.GetArray()->data[0], 9.0f);
}

// ---- events, keys, delays, commands and the log ----

TEST_F(ScriptApplicationTest, DelayWaitsWithEventsAndEndsOnStop) {
  bool fired = false;
  QTimer::singleShot(100, [&] { fired = true; });
  QElapsedTimer clock;
  clock.start();
  mHarness.Run("Delay(30);\n");
  EXPECT_GE(clock.elapsed(), 500);
  EXPECT_TRUE(fired);

  // A stop 0.1 s into a delay of 100 s ends the script there; the minute
  // allowed only tells a stop from none.
  QTimer::singleShot(100, [] { gAbort = true; });
  clock.restart();
  ScriptRunResult stopped = mHarness.Run("Delay(6000);\nPrint(\"after\");\n");
  EXPECT_LT(clock.elapsed(), 60000);
  EXPECT_FALSE(stopped.log.contains(QStringLiteral("after")));

  // Less than one sixtieth, or less than none, is no wait: no events are
  // taken, so a timer due at once has not fired when the run ends.
  gAbort = false;
  bool due = false;
  QTimer::singleShot(0, [&] { due = true; });
  mHarness.Run("Delay(0.9);\nDelay(-5);\n");
  EXPECT_FALSE(due);
  QCoreApplication::processEvents();
  EXPECT_TRUE(due);
}

TEST_F(ScriptApplicationTest, KeysCommandsAndTheLog) {
  ScriptApplicationHooks hooks = GetScriptApplicationHooks();
  bool shift = false;
  EngineHooks events;
  events.handleEvents = [&] { shift = true; };
  const EngineHooks previousEvents = SetEngineHooks(events);
  hooks.keyDown = [&](int key) { return key == 0 && shift; };
  std::vector<unsigned> commands;
  bool take = true;
  hooks.handleCommand = [&](unsigned code) {
    commands.push_back(code);
    return take;
  };
  std::vector<bool> clears;
  hooks.clearLogWindow = [&](bool save) { clears.push_back(save); };
  SetScriptApplicationHooks(hooks);

  ExpectScriptOutcome("shift after events", "number a = ShiftDown();\nDoEvents();\nnumber b = ShiftDown();\n"
                      "number c = OptionDown();\n", "a=0;b=1;c=0");
  ScriptRunResult taken = mHarness.Run("number a = OpenLogWindow();\nnumber b = OpenResultsWindow();\n");
  EXPECT_EQ(taken["a"].text, "1");
  EXPECT_EQ(taken["b"].text, "1");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], 0x4C6F6757u);  // 'LogW'
  take = false;
  ExpectScriptOutcome("nobody took it", "number a = OpenLogWindow();\n", "a=0");

  mHarness.Run("ClearLogWindow(1);\nClearLogWindow(0);\nClearLogWindow(1, 1);\n");
  EXPECT_EQ(clears, std::vector<bool>({true, false, false}));
  SetEngineHooks(previousEvents);
}

// The pass ClearLogWindow hands out is at rest between the statements of
// main only, as DoEvents's and the statements' own: from a user function's
// body it is a pass of work, where a close waits for the statement's end.
TEST_F(ScriptApplicationTest, ClearLogWindowHandsOutAPassAtRestOnlyBetweenTheStatementsOfMain) {
  ScriptApplicationHooks hooks = GetScriptApplicationHooks();
  bool cleared = false;
  hooks.clearLogWindow = [&](bool) { cleared = true; };
  SetScriptApplicationHooks(hooks);
  std::vector<bool> ofWork;
  EngineHooks events;
  events.handleEvents = [&] {
    if (cleared) ofWork.push_back(WorkUnderWay());
    cleared = false;
  };
  const EngineHooks previousEvents = SetEngineHooks(events);
  const ScriptRunResult r = mHarness.Run(
      "void clear() { ClearLogWindow(0); }\nvoid main() {\nClearLogWindow(0);\nclear();\nnumber x = 1 + clear();\n}\n");
  SetEngineHooks(previousEvents);
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(ofWork, std::vector<bool>({false, true, true}));
}

// ---- persistent notes ----

TEST_F(ScriptApplicationTest, NotesSurviveInTheSettingsFileInAGroupOfTheirOwn) {
  QSettings().setValue(QStringLiteral("images/opendirectory"), QStringLiteral("/kept"));
  ScriptRunResult set = mHarness.Run(
      "SetPersistentNumberNote(\"n\", 2.5);\n"
      "SetPersistentComplexNumberNote(\"z\", complex(1.25, -3.5));\n"
      "SetPersistentRectNote(\"r\", 10, 20, 110, 3.7);\n"
      "SetPersistentNumberNote(\"images/opendirectory\", 4);\n");
  EXPECT_TRUE(set.messages.isEmpty()) << set.messages.join(" | ").toStdString();

  QSettings file(SettingsFile(), QSettings::IniFormat);
  EXPECT_EQ(file.value(QStringLiteral("images/opendirectory")).toString(), QStringLiteral("/kept"));
  file.beginGroup(QStringLiteral("scriptnotes"));
  EXPECT_EQ(file.value(QStringLiteral("n")).toDouble(), 2.5);
  EXPECT_EQ(file.value(QStringLiteral("z")).toPointF(), QPointF(1.25, -3.5));
  EXPECT_EQ(file.value(QStringLiteral("r")).toRect(), QRect(QPoint(20, 10), QPoint(3, 110)));

  ScriptRunResult get = mHarness.Run(
      "image x(2, 2);\nnumber a = GetPersistentNumberNote(\"n\", x);\n"
      "cmplx w;\nnumber b = GetPersistentComplexNumberNote(\"z\", w);\n"
      "number t, l, bo, ri;\nnumber c = GetPersistentRectNote(\"r\", t, l, bo, ri);\n"
      "number y = 8;\nnumber d = GetPersistentNumberNote(\"N\", y);\n");
  EXPECT_TRUE(get.messages.isEmpty()) << get.messages.join(" | ").toStdString();
  EXPECT_EQ(get["a"].text, "1");
  EXPECT_EQ(get["x"].type, NUMBER);
  EXPECT_EQ(get["x"].re, 2.5f);
  EXPECT_EQ(get["w"].re, 1.25f);
  EXPECT_EQ(get["w"].im, -3.5f);
  EXPECT_EQ(get["t"].text + "," + get["l"].text + "," + get["bo"].text + "," + get["ri"].text, "10,20,110,3");
  EXPECT_EQ(get["d"].text, "0");
  EXPECT_EQ(get["y"].text, "8");
  EXPECT_TRUE(get.log.contains(QStringLiteral("do not contain the keyword 'N'")));

  ScriptRunResult wrong = mHarness.Run("number r = 1;\ntry { SetPersistentComplexNumberNote(\"q\", 2); }\n"
                                       "catch { r = 2; }\n");
  EXPECT_EQ(wrong["r"].text, "2");
}

TEST_F(ScriptApplicationTest, ProgressWindowShowsThroughTheHook) {
  ScriptApplicationHooks hooks = GetScriptApplicationHooks();
  std::vector<std::string> titles;
  hooks.showProgressBar = [&](const char* title) { titles.emplace_back(title); };
  SetScriptApplicationHooks(hooks);
  mHarness.Run("OpenAndSetProgressWindow(\"one\", \"\", \"\");\nOpenAndSetProgressWindow(\"two\");\n");
  EXPECT_EQ(titles, std::vector<std::string>({"one"}));
}

// ---- scattering-factor table ----

std::vector<std::string> FileLines(const QString& path) {
  QFile file(path);
  std::vector<std::string> lines;
  if (!file.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.isEmpty()) lines.push_back(line.toStdString());
  return lines;
}

TEST_F(ScriptApplicationTest, ScatteringTableEqualsTheFactorsCalledDirectly) {
  const QString copper = mFolder.filePath(QStringLiteral("cu.txt"));
  const QString silicon = mFolder.filePath(QStringLiteral("si.txt"));
  mHarness.AnswerSaveFiles({copper, silicon});
  ScriptRunResult r = mHarness.Run("CalculateAtomicScatteringFactors();\n"
                                   "CalculateAtomicScatteringFactors(14, 0.3, 200, 2, 0.5);\n");
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  QFile file(copper);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray header = file.readLine();
  EXPECT_EQ(header, QByteArray("u[\xC3\x85-1]\tf(u)\tf'(u)\tf'(u)/f(u)\n"));
  EXPECT_EQ(header.size(), 30);
  EXPECT_EQ(FileLines(copper).size(), 42u);
  const std::vector<std::string> si = FileLines(silicon);
  ASSERT_EQ(si.size(), 6u);
  for (int j = 0; j < 5; ++j) {
    double f = 0.0, fAbs = 0.0;
    ASSERT_EQ(atomScatteringFactor("SI", 0.3, double(float(j) * 0.5f * 0.5f), 200.0, f, fAbs), 0);
    char line[160];
    std::snprintf(line, sizeof line, "%6.4f\t%6.4f\t%6.4f\t%6.4f", j * 0.5, f, fAbs, fAbs / f);
    EXPECT_EQ(si[j + 1], line);
  }
  EXPECT_NE(si[1].find("\t"), std::string::npos);
  EXPECT_GT(std::stod(si[1].substr(7)), 1.0);
}

TEST_F(ScriptApplicationTest, ScatteringTableRefusals) {
  const QString path = mFolder.filePath(QStringLiteral("none.txt"));
  mHarness.AnswerSaveFiles({path, path});
  ScriptRunResult r = mHarness.Run("CalculateAtomicScatteringFactors(0);\n"
                                   "CalculateAtomicScatteringFactors(29, 0.5, 300, 4, 0);\n");
  EXPECT_EQ(r.messages.size(), 2);
  EXPECT_TRUE(r.messages[0].startsWith(QStringLiteral("Atomic number 0 out of range")));
  EXPECT_FALSE(QFile::exists(path));

  const QString unwritable = mFolder.filePath(QStringLiteral("missing/folder/t.txt"));
  mHarness.AnswerSaveFiles({unwritable});
  ScriptRunResult failed = mHarness.Run("CalculateAtomicScatteringFactors(29, 3);\n");
  ASSERT_EQ(failed.messages.size(), 2);
  EXPECT_TRUE(failed.messages[0].startsWith(QStringLiteral("Debye Waller factor 3.000 out of range")));
  EXPECT_EQ(failed.messages[1], QStringLiteral("Error writing ") + unwritable);
}

}  // namespace

namespace {

// The open-file questions start where they should and keep the path on a
// cancel.
TEST_F(ScriptApplicationTest, OpenFileChoosersStartInTheirFolders) {
  QString caption, folder, filter, answer = QStringLiteral("/chosen/file.tif");
  OpenFileChooser previous = SetOpenFileChooser([&](const QString& c, const QString& f, const QString& x) {
    caption = c;
    folder = f;
    filter = x;
    return answer;
  });
  QString path;
  EXPECT_TRUE(ChooseOpenFile(path));
  EXPECT_EQ(path, answer);
  EXPECT_EQ(caption, QStringLiteral("Open Image File"));
  EXPECT_TRUE(folder.isEmpty());
  EXPECT_TRUE(filter.contains(QStringLiteral("*.dm4")));

  QSettings().setValue(QStringLiteral("images/opendirectory"), QStringLiteral("/images"));
  QString text = QStringLiteral("/data/run/focus.txt");
  answer.clear();
  EXPECT_FALSE(ChooseOpenTextFile(text));
  EXPECT_EQ(text, QStringLiteral("/data/run/focus.txt"));
  EXPECT_EQ(folder, QStringLiteral("/data/run"));
  EXPECT_EQ(caption, QStringLiteral("Open File"));
  QString empty;
  ChooseOpenTextFile(empty);
  EXPECT_EQ(folder, QStringLiteral("/images"));
  EXPECT_TRUE(QSettings().value(QStringLiteral("images/opendirectory")).toString() == QStringLiteral("/images"));
  SetOpenFileChooser(previous);
}

}  // namespace
