// The CIF dump: NaCl's listing against the shipped dictionaries, the
// failures (no dictionary, a file that does not parse, a missing file) with
// the log window opened only once the dictionaries are there, and an item
// of a type the dump does not list.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "app/CifDump.h"
#include "crystal/cif/CifFile.h"
#include "tests/app/TestFiles.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

const QString kDictionaries = QStringLiteral(QUORIN_APP_RESOURCE_FOLDER);

bool HaveDictionaries() { return QFile::exists(kDictionaries + "/ddl_core") && QFile::exists(kDictionaries + "/cif_mm.dic"); }

}  // namespace

TEST(CifDump, NaClGivesItsBlockCategoriesItemsAndTypedValues) {
  if (!HaveDictionaries()) GTEST_SKIP() << "the shipped dictionaries are not in the build";
  const QString path = SourceTreePath("tests/crystal/fixtures/cif/nacl_pycifrw.cif");
  CapturingMessageSink sink;
  int logOpened = 0;
  ASSERT_TRUE(DumpCifFile(path, kDictionaries, [&] { ++logOpened; }));
  EXPECT_EQ(logOpened, 1);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  const QString log = sink.log();
  // Core names arrive under the mmCIF items they are aliases of; values as
  // the dictionary types them: real (six decimals), integer, text.
  const char* const lines[] = {
      "\nNumber of data blocks: 1\n\n",
      "Block Data Name: nacl\n\n",
      "\t\t\t itemName: _cell.length_a\t   itemKeyWord: length_a\n\n\t\t\t 1\t  5.640200\n",
      "\t\t\t itemName: _symmetry.int_tables_number\t   itemKeyWord: int_tables_number\n\n\t\t\t 1\t  225\n",
      "\t\t\t itemName: _symmetry.space_group_name_h-m\t   itemKeyWord: space_group_name_h-m\n\n\t\t\t 1\t  F m -3 m\n",
      "\t\t\t itemName: _atom_site.type_symbol\t   itemKeyWord: type_symbol\n\n\t\t\t 1\t  Na\n\t\t\t 2\t  Cl\n",
      "\t\t\t itemName: _atom_site.b_iso_or_equiv\t   itemKeyWord: b_iso_or_equiv\n\n\t\t\t 1\t  1.200000\n"
      "\t\t\t 2\t  0.900000\n",
  };
  for (const char* line : lines) EXPECT_TRUE(log.contains(line)) << line << "\nin\n" << log.toStdString();
}

TEST(CifDump, FailuresShowOneMessageAndListNoBlock) {
  if (!HaveDictionaries()) GTEST_SKIP() << "the shipped dictionaries are not in the build";
  QTemporaryDir folder;
  WriteFile(folder.filePath("one.cif"), "data_only\n_cell_length_a 4.5\n");
  WriteFile(folder.filePath("broken.cif"), "data_broken\n_cell_length_a 4.5 chloride\n_cell_length_b 6\n");
  QTemporaryDir emptyDictionaries;
  const struct {
    const char* name;
    QString file;
    QString dictionaries;
    bool listed;
    bool logOpened;
    QString message;   // empty: none
    QString inLog;     // what the log must hold
  } cases[] = {
      {"one block", folder.filePath("one.cif"), kDictionaries, true, true, {},
       "\nNumber of data blocks: 1\n\nBlock Data Name: only\n\n\nNumber of categories: 1\n\n\nCategory # 1\n\n"},
      {"empty dictionary folder", folder.filePath("one.cif"), emptyDictionaries.path(), false, false,
       "The CIF Dictionary File is not installed!", {}},
      {"a file that does not parse", folder.filePath("broken.cif"), kDictionaries, false, true,
       "Parse error in file " + folder.filePath("broken.cif"), "\"Unexpected value 'chloride'\""},
      {"a missing file", folder.filePath("none.cif"), kDictionaries, false, true,
       "The file " + folder.filePath("none.cif") + " is not found", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CapturingMessageSink sink;
    int logOpened = 0;
    EXPECT_EQ(DumpCifFile(c.file, c.dictionaries, [&] { ++logOpened; }), c.listed);
    EXPECT_EQ(logOpened, c.logOpened ? 1 : 0);
    EXPECT_EQ(sink.messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    if (c.inLog.isEmpty())
      EXPECT_TRUE(sink.log().isEmpty()) << sink.log().toStdString();
    else
      EXPECT_TRUE(sink.log().contains(c.inLog)) << sink.log().toStdString();
    EXPECT_EQ(sink.log().contains("Block Data Name"), c.listed);
  }
}

// An item whose type is none of text, integer and real gets its item line
// and no values.
TEST(CifDump, ItemOfAnotherTypeListsNoValues) {
  QTemporaryDir folder;
  WriteFile(folder.filePath("t.cif"), "data_t\nloop_\n_t.a\n_t.b\n1 2\n3 4\n");
  CifFile cif;
  ASSERT_EQ(cif.ReadFile(QFile::encodeName(folder.filePath("t.cif")).constData(), nullptr, 0), 1);
  CifCategory& category = cif._datablocks[0]._categories[0];
  category._items[0]._dataType = CifTypeInteger;
  category._items[1]._dataType = 7;
  std::string out;
  AppendCifListing(cif, 0, &out);
  EXPECT_NE(out.find("itemName: _t.a\t   itemKeyWord: a\n\n\t\t\t 1\t  1\n\t\t\t 2\t  3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("itemName: _t.b\t   itemKeyWord: b\n\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("\t\t\t 1\t  2\n"), std::string::npos) << out;
}

// A listing longer than the log's bound: the log holds its first lines up
// to the bound and a closing line naming the file that holds the whole
// listing, which is the listing an unbounded dump writes to the log.
TEST(CifDump, ListingPastTheLogBoundGoesWholeToAFile) {
  if (!HaveDictionaries()) GTEST_SKIP() << "the shipped dictionaries are not in the build";
  const QString path = SourceTreePath("tests/crystal/fixtures/cif/nacl_pycifrw.cif");
  QString whole;
  {
    CapturingMessageSink sink;
    ASSERT_TRUE(DumpCifFile(path, kDictionaries, {}));
    whole = sink.log();
  }
  ASSERT_GT(whole.size(), 2000);
  QTemporaryDir temporary;
  const QByteArray savedTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", temporary.path().toLocal8Bit());
  CapturingMessageSink sink;
  const bool listed = DumpCifFile(path, kDictionaries, {}, 1000);
  if (savedTemp.isEmpty())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", savedTemp);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(sink.messages().isEmpty());
  const QString log = sink.log();
  const qsizetype note = log.indexOf("\n\nThe listing takes ");
  ASSERT_GT(note, 0) << log.toStdString();
  EXPECT_LE(note, 1000);
  EXPECT_TRUE(whole.startsWith(log.left(note))) << log.toStdString();
  EXPECT_TRUE(log.left(note).endsWith('\n'));
  const QString marker = "The whole listing is in ";
  const qsizetype at = log.indexOf(marker);
  ASSERT_GT(at, 0) << log.toStdString();
  const QString file = log.mid(at + marker.size()).trimmed();
  EXPECT_TRUE(file.startsWith(temporary.path() + "/nacl_pycifrw-listing-")) << file.toStdString();
  QFile listing(file);
  ASSERT_TRUE(listing.open(QIODevice::ReadOnly)) << file.toStdString();
  EXPECT_EQ(QString::fromUtf8(listing.readAll()), whole);
  EXPECT_TRUE(log.contains(QString("The listing takes %1 bytes").arg(whole.toUtf8().size())));
}
