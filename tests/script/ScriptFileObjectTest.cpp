// The File class of scripts and the file object under it: names in the
// script folder or as paths, the open modes, reading line by line, writing,
// long lines, accented names and writes that do not reach the disk (a
// full device and a full disk).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <string>

#include "core/files/TFile.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/FullDisk.h"

namespace {

QByteArray FileContents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(ScriptFileObject, NamesLandInTheScriptFolderOrWhereAPathSays) {
  TemporaryScriptFolder folder;
  const QString elsewhere = folder.filePath("sub");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  const std::string script =
      "file f; f.create(\"out.txt\"); f.open(1); f.writeline(\"abc\"); f.write(\"de\"); f.close();\n"
      "file g; g.create(\"" + elsewhere.toStdString() + "/x\"); g.open(1); g.write(\"path\"); g.close();\n"
      "file c; c.createxyzfile(\"cell\"); c.open(1); c.close(); file k; k.createxyzfile(\"kept.xyz\"); k.open(1);\n"
      "k.close();\n";
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(script);
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(FileContents(folder.filePath("out.txt")), "abc\nde");
  EXPECT_EQ(FileContents(elsewhere + "/x"), "path");
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("cell.xyz")));
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("kept.xyz")));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("kept.xyz.xyz")));

  // Without a name the save dialog asks (the second question is cancelled,
  // leaving that File without a file).
  ScriptHarness asking;
  asking.AnswerSaveFiles({elsewhere + "/chosen.xyz"});
  const ScriptRunResult chosen = asking.Run(
      "file c; number r = c.createxyzfile(); c.open(1); c.write(\"atoms\"); c.close(); file d;"
      " number s = d.createxyzfile(); d.open();");
  EXPECT_EQ(FileContents(elsewhere + "/chosen.xyz"), "atoms");
  ASSERT_EQ(chosen.messages.size(), 1) << "the cancelled one has no file";
  EXPECT_TRUE(chosen.messages[0].startsWith("Error: The File d has no file name")) << chosen.messages[0].toStdString();
}

TEST(ScriptFileObject, ReadsLineByLineAndWholeAndRefusesWhatItCannotOpen) {
  TemporaryScriptFolder folder;
  {
    QFile file(folder.filePath("in.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("first\nsecond\r\n");
  }
  ExpectScriptOutcome("readline until it gives 0",
                      "file f; f.open(\"in.txt\"); string s = \"none\"; number a = f.readline(s); string one = s;"
                      " number b = f.readline(s); string two = s; number c = f.readline(s); f.close();",
                      "a=1;one=first;b=1;two=second;c=0;s=second");
  ExpectScriptOutcome("read gives the whole file", "file f; f.open(\"in.txt\"); string t = f.read();",
                      "t=first\nsecond\r\n");
  ExpectScriptOutcome("create, then open with another name opens the created file",
                      "file f; f.create(\"in.txt\"); f.open(\"other.txt\"); string s; f.readline(s);", "s=first");
  {
    // One box: the run ends naming the file and its line; the system's
    // reason goes to the log before it. A missing file, a folder that does
    // not exist, for reading and for writing, and the reads that open the
    // file themselves.
    const QString inMissingFolder = folder.filePath("no such folder/x.txt");
    const struct {
      std::string script;
      QString path;
    } cases[] = {
        {"file f; f.open(\"missing.txt\", 1);", folder.filePath("missing.txt")},
        {"file f; f.open(\"missing.txt\");", folder.filePath("missing.txt")},
        {"number a = 1;\nfile h; h.create(\"" + inMissingFolder.toStdString() + "\");\nh.open(1);", inMissingFolder},
        {"file h; h.create(\"missing.txt\"); string s; number ok = h.readline(s);", folder.filePath("missing.txt")},
        {"file h; h.create(\"missing.txt\"); string t = h.read();", folder.filePath("missing.txt")},
    };
    ScriptHarness harness;
    for (const auto& c : cases) {
      const ScriptRunResult r = harness.Run(c.script);
      ASSERT_EQ(r.messages.size(), 1) << c.script << ": " << r.messages.join(" | ").toStdString();
      EXPECT_TRUE(r.messages[0].startsWith("Error: The file '" + c.path + "' cannot be opened in line "))
          << r.messages[0].toStdString();
      EXPECT_TRUE(r.log.contains("Unable to open file: No such file or directory\n")) << r.log.toStdString();
    }
  }
  ExpectScriptOutcome("open without a file", "file f; f.open();", "!Error: The File f has no file name");
  ExpectScriptOutcome("readline without a file", "file h; string s; number ok = h.readline(s);",
                      "!Error: The File h has no file name");
  ExpectScriptOutcome("read without a file", "file h; string t = h.read();", "!Error: The File h has no file name");
  ExpectScriptOutcome("write takes only a string", "file f; f.create(\"w.txt\"); f.open(1); f.write(3);",
                      "!Error: Argument to Write must be a string");
  ExpectScriptOutcome("open takes a name or a mode", "file f; image a(2, 2); f.open(a);",
                      "!Error: First Argument is not a file name or a file open mode");
  ExpectScriptOutcome("create needs its name", "file f; f.create();", "!Error: Argument to Create is not a filename");
  ExpectScriptOutcome("an unknown member", "file f; f.Flush();", "!Error: flush is not a member function of class File");
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("other.txt")));
}

// Create names the file without opening it: a write or read before open,
// or after close, ends the run naming the file instead of vanishing.
TEST(ScriptFileObject, AFileThatIsNotOpenForWritingIsNotWritten) {
  TemporaryScriptFolder folder;
  const QString path = folder.filePath("x.txt");
  const std::string notOpen = "Error: The file '" + path.toStdString() + "' is not open";
  const struct {
    const char* script;
    std::string message;
  } cases[] = {
      {"file h; h.create(\"x.txt\"); h.writeline(\"a line\"); h.close();", notOpen},
      {"file h; h.create(\"x.txt\"); h.write(\"a\");", notOpen},
      {"file h; h.create(\"x.txt\"); h.open(1); h.close(); h.writeline(\"late\");", notOpen},
      {"file h; h.writeline(\"a\");", "Error: The File h has no file name"},
  };
  for (const auto& c : cases) {
    QFile::remove(path);
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(c.script);
    ASSERT_EQ(r.messages.size(), 1) << c.script << ": " << r.messages.join(" | ").toStdString();
    EXPECT_TRUE(r.messages[0].startsWith(QString::fromStdString(c.message + " in line 1"))) << r.messages[0].toStdString();
    if (std::string(c.script).find("open(1)") == std::string::npos)
      EXPECT_FALSE(QFileInfo::exists(path)) << c.script;
  }
  // Open for reading is not open for writing: the file keeps its text.
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept\n");
  }
  ExpectScriptOutcome("a write to a file open for reading",
                      "file h; h.open(\"x.txt\"); h.writeline(\"lost\");",
                      ("!Error: The file '" + path.toStdString() + "' is not open for writing").c_str());
  EXPECT_EQ(FileContents(path), "kept\n");
  // Reads open the file themselves, a created one too.
  ExpectScriptOutcome("a read of a created file", "file h; h.create(\"x.txt\"); string s; h.readline(s);", "s=kept");
  ExpectScriptOutcome("a whole read of a created file", "file h; h.create(\"x.txt\"); string t = h.read();", "t=kept\n");
}

TEST(ScriptFileObject, LongLinesAndAccentedNamesRoundTripWhole) {
  TemporaryScriptFolder folder;
  // Scripts run as Latin-1 text: \xC5 and \xF6 are the letters of the name.
  const QString accented = folder.filePath(QStringLiteral("\u00C5ngstr\u00F6m.txt"));
  const QByteArray line(2000, 'q');
  {
    QFile file(accented);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(line + "\nend\n");
  }
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "file f; f.open(\"\xC5ngstr\xF6m.txt\"); string s; f.readline(s); file g; g.create(\"copy \xE9.txt\");"
      " g.open(1); g.writeline(s); g.close();");
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_TRUE(r.Has("s"));
  EXPECT_EQ(r["s"].text.size(), 2000u);
  EXPECT_EQ(FileContents(folder.filePath(QStringLiteral("copy \u00E9.txt"))), line + "\n");
}

// A CSV row of 60 numbers built by + holds more than a string does: the file
// gets the first 255 characters of each row and the log says once, with the
// line, that a string was cut. Print, number + string and a second run
// take the same road.
TEST(ScriptFileObject, AStringCutAtItsLengthSaysSoOnceInTheLog) {
  TemporaryScriptFolder folder;
  const std::string script =
      "file f; f.create(\"rows.csv\"); f.open(1); number r; number i; string s;\n"
      "for (r = 0; r < 3; r++) { s = \"\"; for (i = 0; i < 60; i++) s = s + (1000 + i + 0.5) + \",\";\n"
      "f.writeline(s); }\nf.close(); Print(s); string t = 7 + s;\n";
  ScriptHarness harness;
  for (int run = 0; run < 2; ++run) {
    const ScriptRunResult r = harness.Run(script);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
    const QList<QByteArray> lines = FileContents(folder.filePath("rows.csv")).split('\n');
    ASSERT_EQ(lines.size(), 4);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[k].size(), 255) << "row " << k;
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_EQ(r["t"].text.size(), 255u);
    const QString note = "script: A string longer than 255 characters is cut to its first 255 in line 2";
    EXPECT_EQ(r.log.count(note), 1) << "run " << run << ": " << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(QString::fromLatin1(lines[0]))) << "Print writes the same 255 characters";
  }
  // Within 255 characters nothing is said.
  const ScriptRunResult shorter = harness.Run("string s = \"\"; number i; for (i = 0; i < 255; i++) s = s + \"x\";");
  EXPECT_EQ(shorter["s"].text.size(), 255u);
  EXPECT_FALSE(shorter.log.contains("is cut")) << shorter.log.toStdString();
}

// A write that does not reach the file ends the run with one message, the
// reason in the log: a loop of 2000 lines onto a full device asks the user
// once, not once a line.
TEST(ScriptFileObject, AWriteThatDoesNotReachTheDiskEndsTheRunOnce) {
  if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "file f; f.create(\"/dev/full\"); f.open(1); number i;\n"
      "for (i = 0; i < 2000; i++) f.writeline(\"abc\");\nnumber after = 1;");
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.messages.size(), 1) << r.messages.join(" | ").toStdString();
  EXPECT_TRUE(r.messages[0].startsWith("Error: The file '/dev/full' cannot be written in line 2"))
      << r.messages[0].toStdString();
  EXPECT_EQ(r.log.count("Error writing /dev/full: "), 1) << r.log.toStdString();
}

// A 2000-byte line onto a full disk: the write ends the run naming the
// file, whether the disk is a filled tmpfs or a lowered file-size limit;
// with room again the same script writes it.
TEST(ScriptFileObject, AWriteOntoAFullDiskEndsTheRunAndWritesWithRoomAgain) {
  TemporaryScriptFolder folder;
  {
    QFile file(folder.filePath(QStringLiteral("line.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2000, 'q') + "\n");
  }
  FullDisk disk;
  const QString target = disk.path() + QStringLiteral("/out.txt");
  const std::string script = "file f; f.open(\"line.txt\"); string s; f.readline(s); file g; g.create(\"" +
                             target.toStdString() + "\"); g.open(1); number ok = g.writeline(s); g.close();";
  ScriptHarness harness;
  disk.fill();
  const ScriptRunResult full = harness.Run(script);
  disk.release();
  EXPECT_FALSE(full.ok);
  ASSERT_EQ(full.messages.size(), 1) << full.messages.join(" | ").toStdString();
  EXPECT_TRUE(full.messages[0].startsWith(QStringLiteral("Error: The file '") + target + "' cannot be written"))
      << full.messages[0].toStdString();
  EXPECT_TRUE(full.log.contains(QStringLiteral("Error writing ") + target + ": ")) << full.log.toStdString();

  const ScriptRunResult room = harness.Run(script);
  EXPECT_TRUE(room.messages.isEmpty()) << room.messages.join(" | ").toStdString();
  EXPECT_EQ(room["ok"].text, "1");
  EXPECT_EQ(FileContents(target).size(), 2001);
}

TEST(FileObject, ModesPermissionsAndTheBytePath) {
  QTemporaryDir folder;
  const QString locked = folder.filePath("locked.txt");
  {
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
  }
  QFile::setPermissions(locked, QFileDevice::ReadOwner);
  CapturingMessageSink sink;
  TFile none;
  EXPECT_FALSE(none.open(kReadOnly)) << "no file to open";
  // The superuser may write anything.
  if (geteuid() != 0) {
    TFile file;
    EXPECT_FALSE(file.open(locked, kWriteOnly));
    // The reason is logged; the caller tells the user the file cannot be opened.
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
    EXPECT_EQ(sink.log(), "You do not have the permission to modify existing file locked.txt\n");
    EXPECT_EQ(FileContents(locked), "kept");
  }
  // fopen takes the path as given, accented letters included.
  const QString accented = folder.filePath(QStringLiteral("\u00E9t\u00E9.bin"));
  {
    TFile file(accented);
    ASSERT_NE(file.fopen(kWriteOnly), nullptr);
    EXPECT_EQ(file.write("xyz", 3), 3);
    file.close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.write("more", 4), 0) << "closed";
  }
  EXPECT_EQ(FileContents(accented), "xyz");
}

}  // namespace
