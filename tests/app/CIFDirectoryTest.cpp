// The folder of CIF dictionaries in the application-data location.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/CIFDirectory.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/TestFiles.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

QByteArray CifFileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(CIFDirectory, DictionariesAreCopiedAndCopiedAgainWhenMissing) {
  ASSERT_TRUE(QStandardPaths::isTestModeEnabled());  // never the user's own folder
  const QString folder = cifDirectoryPath();
  EXPECT_TRUE(folder.endsWith("/cif"));
  EXPECT_TRUE(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
  QDir(folder).removeRecursively();

  QTemporaryDir resources;
  WriteFile(resources.filePath("ddl_core"), "data_ddl\n");
  WriteFile(resources.filePath("cif_mm.dic"), "data_mmcif\n");
  CapturingMessageSink sink;

  InitializeCIFDirectory(resources.path());
  EXPECT_EQ(CifFileBytes(folder + "/ddl_core"), "data_ddl\n");
  EXPECT_EQ(CifFileBytes(folder + "/cif_mm.dic"), "data_mmcif\n");

  // A dictionary deleted from the folder comes back; one present is kept.
  QFile::remove(folder + "/cif_mm.dic");
  WriteFile(folder + "/ddl_core", "edited\n");
  InitializeCIFDirectory(resources.path());
  EXPECT_EQ(CifFileBytes(folder + "/cif_mm.dic"), "data_mmcif\n");
  EXPECT_EQ(CifFileBytes(folder + "/ddl_core"), "edited\n");
  EXPECT_TRUE(sink.log().isEmpty()) << sink.log().toStdString();

  // No resource folder: the folder is made empty and nothing is logged.
  QDir(folder).removeRecursively();
  InitializeCIFDirectory(resources.path() + "/nowhere");
  EXPECT_TRUE(QDir(folder).exists());
  EXPECT_TRUE(QDir(folder).isEmpty());
  EXPECT_TRUE(sink.log().isEmpty());

  // A resource folder without the dictionaries: each failed copy is logged.
  QTemporaryDir empty;
  InitializeCIFDirectory(empty.path());
  EXPECT_EQ(sink.log(), "Failed to copy the 'ddl' file to the App support location"
                        "Failed to copy the 'cif_dict' file to the App support location");
  QDir(folder).removeRecursively();
}

// The build puts both dictionaries of Debian's libcifpp-data beside the
// program, where getResourcesPath finds them.
TEST(CIFDirectory, BuildPlacesTheDictionariesInTheResourceFolder) {
  const QString folder = QStringLiteral(QUORIN_APP_RESOURCE_FOLDER);
  if (!QFile::exists("/usr/share/libcifpp/mmcif_ddl.dic")) GTEST_SKIP() << "libcifpp-data is not installed";
  EXPECT_TRUE(CifFileBytes(folder + "/ddl_core").contains("_dictionary.title"));
  EXPECT_TRUE(CifFileBytes(folder + "/cif_mm.dic").contains("mmcif_pdbx.dic"));
}

// A dictionary the package updated reaches the user: a copy older than the
// shipped file is replaced, one as old or newer (the user's own) is kept.
TEST(CIFDirectory, OlderCopiesAreReplacedAndOthersKept) {
  const QString folder = cifDirectoryPath();
  QDir(folder).removeRecursively();
  QTemporaryDir resources;
  WriteFile(resources.filePath("ddl_core"), "data_ddl_2\n");
  WriteFile(resources.filePath("cif_mm.dic"), "data_mmcif_2\n");
  const QDateTime shipped = QDateTime::currentDateTime().addDays(-10);
  for (const char* name : {"ddl_core", "cif_mm.dic"}) {
    QFile file(resources.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(shipped, QFileDevice::FileModificationTime));
  }
  QDir().mkpath(folder);
  const struct {
    const char* file;
    const char* copy;
    int ageInDays;  // of the copy against the shipped file
    const char* after;
  } cases[] = {
      {"ddl_core", "data_ddl_1\n", -3, "data_ddl_2\n"},      // older: replaced
      {"cif_mm.dic", "data_mmcif_1\n", 0, "data_mmcif_1\n"},  // as old: kept
  };
  for (const auto& c : cases) {
    WriteFile(folder + '/' + c.file, c.copy);
    QFile copy(folder + '/' + c.file);
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    ASSERT_TRUE(copy.setFileTime(shipped.addDays(c.ageInDays), QFileDevice::FileModificationTime));
  }
  CapturingMessageSink sink;
  InitializeCIFDirectory(resources.path());
  for (const auto& c : cases) EXPECT_EQ(CifFileBytes(folder + '/' + c.file), c.after) << c.file;
  // The replaced copy carries the shipped time, so the next start keeps it;
  // a copy edited since (newer) is kept too.
  EXPECT_EQ(QFileInfo(folder + "/ddl_core").lastModified(), shipped);
  WriteFile(folder + "/ddl_core", "edited\n");
  InitializeCIFDirectory(resources.path());
  EXPECT_EQ(CifFileBytes(folder + "/ddl_core"), "edited\n");
  EXPECT_FALSE(QFile::exists(folder + "/ddl_core.partial"));
  EXPECT_TRUE(sink.log().isEmpty()) << sink.log().toStdString();
  QDir(folder).removeRecursively();
}
