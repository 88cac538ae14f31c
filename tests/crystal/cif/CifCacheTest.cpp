// The cache of parsed files: a second read comes from the cache and gives
// the same blocks; edits within the same second, older copies and touched
// dictionaries make a cache stale; failed reads leave none; damaged caches
// fall back to the text.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <random>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>

#include <string>
#include <new>
#include <thread>
#include <vector>

#include "crystal/cif/CifFile.h"
#include "tests/support/TestPaths.h"
#include "tests/support/ProcessStatus.h"

namespace {

QByteArray CacheTestBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void CacheTestPut(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Sets a file's modification time to seconds and nanoseconds.
void CacheTestSetTime(const QString& path, long long seconds, long nanoseconds) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = seconds;
  times[0].tv_nsec = times[1].tv_nsec = nanoseconds;
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

timespec CacheTestTime(const QString& path) {
  struct stat s {};
  stat(QFile::encodeName(path).constData(), &s);
  return s.st_mtim;
}

std::string CacheFileOf(const std::string& path, const std::string& dictionary) {
  CifString file, folder;
  GetPermanentFileName(CifString(path.c_str()), CifString(dictionary.c_str()), &file, &folder);
  return file.Text();
}

// The first value of an item of the first block read from a file.
std::string FirstValue(CifFile& cif, unsigned block, const char* category, const char* item) {
  if (block >= cif._datablocks.Count()) return "<no block>";
  ReVarCifArray<CifItemValue>* column = cif._datablocks[block].GetColumnItemValues(CifString(category), CifString(item));
  if (!column || column->Count() == 0) return "<no value>";
  return std::string((*column)[0]._text.Text(), (*column)[0]._text.Length());
}

int QuietRead(CifFile& cif, const std::string& path, const char* dictionary, int validate) {
  testing::internal::CaptureStdout();
  const int result = cif.ReadFile(path.c_str(), dictionary, validate);
  testing::internal::GetCapturedStdout();
  return result;
}

// Each test gets a cache folder of its own.
class CifCache : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", home.path().toLocal8Bit());
  }
  void TearDown() override {
    if (saved.isEmpty())
      qunsetenv("XDG_CACHE_HOME");
    else
      qputenv("XDG_CACHE_HOME", saved);
  }
  QString CacheFolder() const {
    CifString file, folder;
    GetPermanentFileName(CifString("x"), CifString(""), &file, &folder);
    return QString::fromLocal8Bit(folder.Text());
  }
  QTemporaryDir home;
  QTemporaryDir data;
  QByteArray saved;
};

}  // namespace

TEST_F(CifCache, DictionariesReadFromTheCacheGiveTheSameBlocksAndFindings) {
  const std::string core = QUORIN_CIF_DICTIONARIES "/ddl_core";
  const std::string mm = QUORIN_CIF_DICTIONARIES "/cif_mm.dic";
  const std::string faults = SourceTreePath("tests/crystal/cif/fixtures/validation/faults_mmcif.cif").toStdString();
  CifFile cold;
  ASSERT_EQ(QuietRead(cold, core, nullptr, 1), 1);
  ASSERT_EQ(QuietRead(cold, mm, cold._datablocks[0]._name.Text(), 1), 1);
  ASSERT_EQ(QuietRead(cold, faults, cold._datablocks[1]._name.Text(), 1), 1);
  const QByteArray coreCache = CacheTestBytes(QString::fromStdString(CacheFileOf(core, "")));
  const QByteArray mmCache = CacheTestBytes(QString::fromStdString(CacheFileOf(mm, core)));
  ASSERT_FALSE(coreCache.isEmpty());
  ASSERT_FALSE(mmCache.isEmpty());

  CifFile warm;
  ASSERT_EQ(warm.ReadCache(core.c_str(), -1, 1), 1);
  ASSERT_EQ(warm.ReadCache(mm.c_str(), 0, 1), 1);
  ASSERT_EQ(warm._datablocks.Count(), 2u);
  EXPECT_EQ(warm._datablocks[1]._dictionaryIndex, 0);
  EXPECT_EQ(warm._datablocks[0]._dictionaryIndex, 0);
  EXPECT_EQ(warm._datablocks[1]._constructs.Count(), cold._datablocks[1]._constructs.Count());
  for (unsigned b = 0; b < 2; ++b) {
    testing::internal::CaptureStdout();
    cold._datablocks[b].PrintDetails();
    const std::string fromText = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    warm._datablocks[b].PrintDetails();
    EXPECT_TRUE(testing::internal::GetCapturedStdout() == fromText) << "block " << b;
  }
  // The blocks read from the cache write the same cache again.
  QFile::remove(QString::fromStdString(CacheFileOf(core, "")));
  QFile::remove(QString::fromStdString(CacheFileOf(mm, core)));
  warm.WriteCache(core.c_str(), -1, 1);
  warm.WriteCache(mm.c_str(), 0, 1);
  EXPECT_EQ(CacheTestBytes(QString::fromStdString(CacheFileOf(core, ""))), coreCache);
  EXPECT_EQ(CacheTestBytes(QString::fromStdString(CacheFileOf(mm, core))), mmCache);

  // A file validated against the cached dictionary has the same findings.
  ASSERT_EQ(QuietRead(warm, faults, warm._datablocks[1]._name.Text(), 1), 1);
  ASSERT_EQ(warm._datablocks.Count(), cold._datablocks.Count());
  for (unsigned b = 2; b < warm._datablocks.Count(); ++b) {
    ASSERT_EQ(warm._datablocks[b]._errors.Count(), cold._datablocks[b]._errors.Count());
    for (unsigned i = 0; i < warm._datablocks[b]._errors.Count(); ++i)
      EXPECT_STREQ(warm._datablocks[b]._errors[i].Text(), cold._datablocks[b]._errors[i].Text());
    ASSERT_EQ(warm._datablocks[b]._warnings.Count(), cold._datablocks[b]._warnings.Count());
  }
}

TEST_F(CifCache, FixturesReadTheSameFromTheCache) {
  for (const char* name : {"gemmi_blocks", "gemmi_crlf", "gemmi_save_frames", "pycifrw_core"}) {
    SCOPED_TRACE(name);
    const std::string path = SourceTreePath(QString("tests/crystal/cif/fixtures/%1.cif").arg(name)).toStdString();
    CifFile text;
    ASSERT_EQ(QuietRead(text, path, nullptr, 0), 1);
    const QString cache = QString::fromStdString(CacheFileOf(path, ""));
    const QByteArray first = CacheTestBytes(cache);
    ASSERT_FALSE(first.isEmpty());
    CifFile cached;
    ASSERT_EQ(cached.ReadCache(path.c_str(), -1, 0), 1);
    ASSERT_EQ(cached._datablocks.Count(), text._datablocks.Count());
    testing::internal::CaptureStdout();
    text.PrintDetails();
    const std::string fromText = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    cached.PrintDetails();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), fromText);
    QFile::remove(cache);
    cached.WriteCache(path.c_str(), -1, 0);
    EXPECT_EQ(CacheTestBytes(cache), first);
    // A read with validation is not served by the cache of one without.
    CifFile validated;
    EXPECT_EQ(validated.ReadCache(path.c_str(), -1, 1), 0);
  }
}

// A read may leave its cache to be written later, on another thread: the
// cache then has the bytes the read itself writes, also when each column's
// values are let go as soon as they are written. A read served by the
// cache, or one that fails, leaves none to write.
TEST_F(CifCache, AReadLeavingItsCacheHasItWrittenLaterWithTheSameBytes) {
  for (const char* name : {"gemmi_blocks", "gemmi_save_frames", "pycifrw_core"}) {
    SCOPED_TRACE(name);
    const std::string path = SourceTreePath(QString("tests/crystal/cif/fixtures/%1.cif").arg(name)).toStdString();
    const QString cache = QString::fromStdString(CacheFileOf(path, ""));
    CifFile text;
    ASSERT_EQ(QuietRead(text, path, nullptr, 0), 1);
    const QByteArray written = CacheTestBytes(cache);
    ASSERT_FALSE(written.isEmpty());
    ASSERT_TRUE(QFile::remove(cache));
    CifFile left;
    CifFile::PreparedCache prepared;
    testing::internal::CaptureStdout();
    ASSERT_EQ(left.ReadFileLeavingCache(path.c_str(), nullptr, 0, &prepared), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(prepared.ready);
    EXPECT_FALSE(QFile::exists(cache));
    std::thread([&] { left.WritePreparedCache(prepared); }).join();
    EXPECT_EQ(CacheTestBytes(cache), written);
    // Written again letting each column's values go once written: the same
    // bytes, and the blocks keep no values.
    ASSERT_TRUE(QFile::remove(cache));
    std::thread([&] { left.WritePreparedCache(prepared, true); }).join();
    EXPECT_EQ(CacheTestBytes(cache), written);
    for (unsigned b = 0; b < left._datablocks.Count(); ++b)
      for (unsigned c = 0; c < left._datablocks[b]._categories.Count(); ++c)
        for (unsigned i = 0; i < left._datablocks[b]._categories[c]._items.Count(); ++i)
          EXPECT_EQ(left._datablocks[b]._categories[c]._items[i]._itemValues.Count(), 0u);
    CifFile again;
    CifFile::PreparedCache none;
    ASSERT_EQ(again.ReadFileLeavingCache(path.c_str(), nullptr, 0, &none), 1);
    EXPECT_FALSE(none.ready);
    again.WritePreparedCache(none);  // nothing to write
    EXPECT_EQ(CacheTestBytes(cache), written);
  }
  CifFile failed;
  CifFile::PreparedCache prepared;
  testing::internal::CaptureStdout();
  EXPECT_NE(failed.ReadFileLeavingCache(data.filePath("missing.cif").toStdString().c_str(), nullptr, 0, &prepared), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(prepared.ready);
}

// The bytes the heap holds in use (small and mapped blocks together).
size_t HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A column whose values are let go of as they are written, or kept and
// freed with the file, mixes every kind of value the writer and the free
// take apart: short texts in the arena's blocks (several blocks of them),
// null values, texts of their own (longer than the arena takes), a number
// turned into a string of its own, a number and a structured value. Either
// way the cache has the bytes of the values kept, texts held elsewhere stay
// as they were, and once everything is gone the heap is back where it began
// (a block counted wrong stays, or goes under a text still held).
TEST_F(CifCache, MixedColumnsAreLetGoOfAsTheyAreWrittenOrWithTheFile) {
  const QString path = data.filePath("mixed_column.cif");
  const std::string file = path.toStdString();
  const QString cache = QString::fromStdString(CacheFileOf(file, ""));
  // About 1 MB of texts: the arena's first three blocks.
  constexpr unsigned kRows = 24000;
  // The text of row r of column a: mostly short, every 50th longer than the
  // arena takes, every 7th a null value.
  const auto textOf = [](unsigned r) -> QByteArray {
    if (r % 7 == 3) return r % 2 ? "?" : ".";
    const QByteArray word = "w" + QByteArray::number(r) + "_";
    return r % 50 == 11 ? word.repeated(300 / word.size() + 2) : word.repeated(1 + int(r % 9));
  };
  QByteArray text = "data_m\nloop_\n_t.id\n_t.a\n_t.b\n";
  for (unsigned r = 0; r < kRows; ++r)
    text += QByteArray::number(r) + " " + textOf(r) + " b" + QByteArray::number(r % 13) + "\n";
  CacheTestPut(path, text);
  // The read leaving its cache, with the values the reader does not make.
  const auto read = [&](CifFile& cif, CifFile::PreparedCache* prepared) {
    QFile::remove(cache);
    testing::internal::CaptureStdout();
    const int result = cif.ReadFileLeavingCache(file.c_str(), nullptr, 0, prepared);
    testing::internal::GetCapturedStdout();
    ReVarCifArray<CifItemValue>* a = result == 1 ? cif._datablocks[0].GetColumnItemValues(CifString("t"), CifString("a"))
                                                 : nullptr;
    if (!a || a->Count() != kRows || !prepared->ready) return false;
    for (unsigned r = 97; r < kRows; r += 97) {
      (*a)[r].SetDataType(CifTypeInteger);
      (*a)[r].SetDataType(CifTypeString);
    }
    (*a)[701].SetDataType(CifTypeDouble);
    CifItemValue structured(CifTypeString, 2, 1);
    structured.arrayVal->Append(CifItemValue(1, CifString("inner")));
    structured.arrayVal->Append(CifItemValue(2L));
    (*a)[500] = structured;
    return true;
  };
  QByteArray kept;
  {
    CifFile cif;
    CifFile::PreparedCache prepared;
    ASSERT_TRUE(read(cif, &prepared));
    cif.WritePreparedCache(prepared);
    kept = CacheTestBytes(cache);
    ASSERT_FALSE(kept.isEmpty());
    ASSERT_TRUE(kept.contains("w97_\n1\n 1 0\n"));  // a string of its own
  }
  for (const bool lettingGo : {true, false}) {
    SCOPED_TRACE(lettingGo ? "let go as written" : "freed with the file");
    const size_t before = HeapBytesInUse();
    {
      std::vector<std::pair<CifString, std::string>> held;
      {
        CifFile cif;
        CifFile::PreparedCache prepared;
        ASSERT_TRUE(read(cif, &prepared));
        ReVarCifArray<CifItemValue>& a = *cif._datablocks[0].GetColumnItemValues(CifString("t"), CifString("a"));
        for (unsigned r : {0u, 1u, 10u, 11u, 2998u, 12000u, kRows - 1})
          held.emplace_back(a[r]._text, r % 7 == 3 ? std::string() : textOf(r).toStdString());
        cif.WritePreparedCache(prepared, lettingGo);
        EXPECT_EQ(CacheTestBytes(cache), kept);
        EXPECT_EQ(cif._datablocks[0].GetColumnItemValues(CifString("t"), CifString("a"))->Count(),
                  lettingGo ? 0u : kRows);
      }
      // Fresh memory written over what was freed.
      std::vector<std::string> churn(64, std::string(size_t(64) << 10, 'x'));
      for (const auto& [string, expected] : held)
        EXPECT_EQ(std::string(string.Text(), string.Length()), expected);
    }
#if !defined(QUORIN_ADDRESS_SANITIZER) && !defined(QUORIN_THREAD_SANITIZER)
    EXPECT_LT(HeapBytesInUse(), before + (size_t(64) << 10)) << "in use before: " << before;
#endif
  }
}

// A cache larger than the writer's buffer, with a text longer than half of
// it, reads back whole: every value of the loop and the long text field.
TEST_F(CifCache, LargeCachesReadBackWhole) {
  const QString path = data.filePath("large.cif");
  const std::string file = path.toStdString();
  QByteArray longText(700 * 1024, 'x');
  for (int i = 0; i < longText.size(); i += 81) longText[i] = '\n';
  QByteArray text = "data_big\n_note.text\n;" + longText + "\n;\nloop_\n_row.id\n_row.value\n";
  constexpr int kRows = 60000;
  for (int i = 0; i < kRows; ++i) text += QByteArray::number(i) + " value_" + QByteArray::number(i * 7) + "\n";
  CacheTestPut(path, text);
  CifFile read;
  ASSERT_EQ(QuietRead(read, file, nullptr, 0), 1);
  ASSERT_GT(QFile(QString::fromStdString(CacheFileOf(file, ""))).size(), qint64(2) << 20);
  CifFile cached;
  ASSERT_EQ(cached.ReadCache(file.c_str(), -1, 0), 1);
  ASSERT_EQ(cached._datablocks.Count(), 1u);
  CifDataBlock& block = cached._datablocks[0];
  ReVarCifArray<CifItemValue>* note = block.GetColumnItemValues(CifString("note"), CifString("text"));
  ASSERT_TRUE(note && note->Count() == 1);
  EXPECT_TRUE(QByteArray((*note)[0]._text.Text(), int((*note)[0]._text.Length())) == longText.mid(1));
  ReVarCifArray<CifItemValue>* values = block.GetColumnItemValues(CifString("row"), CifString("value"));
  ASSERT_TRUE(values);
  ASSERT_EQ(values->Count(), unsigned(kRows));
  for (int i : {0, 1, 12345, kRows - 1})
    EXPECT_EQ(std::string((*values)[unsigned(i)]._text.Text()), "value_" + std::to_string(i * 7)) << i;
}

// A cache of tens of megabytes is mapped and read once through: the pages
// the read has passed go back as it goes, so that the cache is not resident
// beside all the values made of it (the peak of the read stays well below
// the values plus the whole cache), and every value reads back as written.
TEST_F(CifCache, ALargeCacheGoesAsItIsRead) {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "a sanitizer's allocator and shadow memory change what is resident";
#endif
  const QString path = data.filePath("rows.cif");
  const std::string file = path.toStdString();
  QByteArray text = "data_rows\nloop_\n_row.id\n_row.label\n_row.x\n_row.note\n";
  constexpr int kRows = 300000;
  for (int i = 0; i < kRows; ++i)
    text += QByteArray::number(i) + " label_" + QByteArray::number(i * 7) + " " + QByteArray::number(i * 0.001, 'f', 4) +
            " n" + QByteArray::number(i % 977) + "\n";
  CacheTestPut(path, text);
  {
    CifFile read;
    ASSERT_EQ(QuietRead(read, file, nullptr, 0), 1);
  }
  const qint64 cacheBytes = QFile(QString::fromStdString(CacheFileOf(file, ""))).size();
  ASSERT_GT(cacheBytes, qint64(24) << 20);
  QFile clear("/proc/self/clear_refs");
  if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) GTEST_SKIP() << "the peak resident size cannot be reset";
  clear.close();
  CifFile cached;
  ASSERT_EQ(cached.ReadCache(file.c_str(), -1, 0), 1);
  const long peak = StatusKilobytes("VmHWM:"), after = StatusKilobytes("VmRSS:");
  ASSERT_GT(peak, 0);
  EXPECT_LT(double(peak - after), 0.5 * double(cacheBytes) / 1024.0)
      << "peak " << peak << " kB, after the read " << after << " kB, cache " << cacheBytes / 1024 << " kB";
  ASSERT_EQ(cached._datablocks.Count(), 1u);
  CifDataBlock& block = cached._datablocks[0];
  ReVarCifArray<CifItemValue>* labels = block.GetColumnItemValues(CifString("row"), CifString("label"));
  ReVarCifArray<CifItemValue>* notes = block.GetColumnItemValues(CifString("row"), CifString("note"));
  ASSERT_TRUE(labels && notes);
  ASSERT_EQ(labels->Count(), unsigned(kRows));
  ASSERT_EQ(notes->Count(), unsigned(kRows));
  for (int i = 0; i < kRows; ++i) {
    ASSERT_EQ(std::string((*labels)[unsigned(i)]._text.Text()), "label_" + std::to_string(i * 7)) << i;
    ASSERT_EQ(std::string((*notes)[unsigned(i)]._text.Text()), "n" + std::to_string(i % 977)) << i;
  }
}

// The first line of a value record changes with any of its fields from one
// value of a column to the next, and back: each value reads back with its
// own flags, type, structure and status, and the exact record bytes.
TEST_F(CifCache, ValueHeadersFollowEveryValueOfAColumn) {
  const QString path = data.filePath("mixed.cif");
  const std::string file = path.toStdString();
  CacheTestPut(path, "data_m\nloop_\n_t.a\n_t.b\nx 1\n? 2\n. 3\n'?' 4\ny 5\nz 6\nw 7\nu 8\nv 9\n");
  CifFile read;
  ASSERT_EQ(QuietRead(read, file, nullptr, 0), 1);
  ReVarCifArray<CifItemValue>* a = read._datablocks[0].GetColumnItemValues(CifString("t"), CifString("a"));
  ASSERT_TRUE(a && a->Count() == 9);
  (*a)[4].construct_ok = 0;  // flags, then type, then status differ from the row before
  (*a)[5].SetDataType(CifTypeInteger);
  (*a)[6]._status = 10005;
  // A line that begins with the whole line before ("... 1" and "... 10005").
  (*a)[7]._status = 1;
  (*a)[8]._status = 10005;
  read.PermanentWrite(file.c_str());
  const QByteArray cache = CacheTestBytes(QString::fromStdString(CacheFileOf(file, "")));
  for (const char* record : {"1 1 1 1 1 1 0\n 1 x\n0\n", "1 1 1 1 1 1 1\n 0 \n0\n", "1 1 1 1 1 1 2\n 0 \n0\n",
                             "1 1 1 1 1 1 0\n 1 ?\n0\n", "1 0 1 1 1 1 0\n 1 y\n0\n", "1 1 1 1 2 1 0\n 1 z\n0\n",
                             "1 1 1 1 1 1 10005\n 1 w\n0\n"})
    EXPECT_TRUE(cache.contains(record)) << record;
  CifFile cached;
  ASSERT_EQ(cached.ReadCache(file.c_str(), -1, 0), 1);
  ReVarCifArray<CifItemValue>* back = cached._datablocks[0].GetColumnItemValues(CifString("t"), CifString("a"));
  ASSERT_TRUE(back && back->Count() == 9);
  for (unsigned r = 0; r < 9; ++r) {
    const CifItemValue& want = (*a)[r];
    const CifItemValue& got = (*back)[r];
    EXPECT_EQ(got.construct_ok, want.construct_ok) << r;
    EXPECT_EQ(got._dataType, want._dataType) << r;
    EXPECT_EQ(got._status, want._status) << r;
    EXPECT_STREQ(got._text.Text(), want._text.Text()) << r;
  }
}

TEST_F(CifCache, ChangedFilesAndDictionariesAreReadAgain) {
  const QString path = data.filePath("cell.cif");
  const std::string file = path.toStdString();
  CacheTestPut(path, "data_c\n_cell.length_a 5.43\n");
  CacheTestSetTime(path, 1700000000, 100);
  {
    CifFile cif;
    ASSERT_EQ(QuietRead(cif, file, nullptr, 0), 1);
  }
  // Changed within the same second, at the same size.
  CacheTestPut(path, "data_c\n_cell.length_a 6.43\n");
  CacheTestSetTime(path, 1700000000, 200);
  {
    CifFile cif;
    ASSERT_EQ(QuietRead(cif, file, nullptr, 0), 1);
    EXPECT_EQ(FirstValue(cif, 0, "cell", "length_a"), "6.43");
  }
  // Replaced by an older copy.
  CacheTestPut(path, "data_c\n_cell.length_a 7.43\n");
  CacheTestSetTime(path, 1600000000, 0);
  {
    CifFile cif;
    ASSERT_EQ(QuietRead(cif, file, nullptr, 0), 1);
    EXPECT_EQ(FirstValue(cif, 0, "cell", "length_a"), "7.43");
    CifFile again;
    EXPECT_EQ(again.ReadCache(file.c_str(), -1, 0), 1);
  }

  // A data file read against a dictionary: touching the dictionary makes it
  // stale.
  const QString dictionary = data.filePath("mini.dic");
  QFile::copy(SourceTreePath("tests/crystal/cif/fixtures/dictionary/mini.dic"), dictionary);
  const QString sample = data.filePath("data.cif");
  QFile::copy(SourceTreePath("tests/crystal/cif/fixtures/dictionary/data.cif"), sample);
  const std::string core = QUORIN_CIF_DICTIONARIES "/ddl_core";
  auto readAll = [&](CifFile& cif) {
    ASSERT_EQ(QuietRead(cif, core, nullptr, 1), 1);
    ASSERT_EQ(QuietRead(cif, dictionary.toStdString(), cif._datablocks[0]._name.Text(), 1), 1);
  };
  {
    CifFile cif;
    readAll(cif);
    QuietRead(cif, sample.toStdString(), cif._datablocks[1]._name.Text(), 1);
    EXPECT_EQ(cif.ReadCache(sample.toStdString().c_str(), 1, 1), 1);
  }
  const timespec t = CacheTestTime(dictionary);
  CacheTestSetTime(dictionary, t.tv_sec, t.tv_nsec == 999999999 ? 0 : t.tv_nsec + 1);
  {
    CifFile cif;
    readAll(cif);
    EXPECT_EQ(cif.ReadCache(sample.toStdString().c_str(), 1, 1), 0);
  }
}

TEST_F(CifCache, FailedReadsAndReadOnlyFoldersLeaveNothing) {
  const std::string broken = SourceTreePath("tests/crystal/cif/fixtures/broken_stray_value.cif").toStdString();
  for (int i = 0; i < 2; ++i) {
    CifFile cif;
    EXPECT_EQ(QuietRead(cif, broken, nullptr, 0), 0) << "read " << i;
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(CacheFileOf(broken, ""))));

  // Nothing is written beside the file read.
  const QString folder = data.filePath("locked");
  QDir().mkpath(folder);
  CacheTestPut(folder + "/a.cif", "data_a\n_a.b 1\n");
  QFile::setPermissions(folder, QFileDevice::Permissions(0x5555));
  CifFile cif;
  EXPECT_EQ(QuietRead(cif, (folder + "/a.cif").toStdString(), nullptr, 0), 1);
  QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.cif"});
  EXPECT_TRUE(QFile::exists(QString::fromStdString(CacheFileOf((folder + "/a.cif").toStdString(), ""))));
}

// A cache is written under a name of its own and renamed whole over the
// old one: no partial cache stays behind, what a stopped writer left is
// removed once it is old, and a write that fails says so and leaves the old
// cache as it was.
TEST_F(CifCache, WritesReplaceTheCacheWhole) {
  const QString path = data.filePath("w.cif");
  CacheTestPut(path, "data_w\n_cell.length_a 5.43\n");
  {
    CifFile cif;
    ASSERT_EQ(QuietRead(cif, path.toStdString(), nullptr, 0), 1);
  }
  const QString cache = QString::fromStdString(CacheFileOf(path.toStdString(), ""));
  const QByteArray written = CacheTestBytes(cache);
  ASSERT_FALSE(written.isEmpty());
  EXPECT_EQ(QDir(CacheFolder()).entryList(QDir::Files), QStringList{QFileInfo(cache).fileName()});

  // Parts of writers that stopped: an old one goes, a new one may still be
  // written and stays.
  const QString stale = CacheFolder() + "/a1b2c3.part", current = CacheFolder() + "/d4e5f6.part";
  CacheTestPut(stale, "half a cache");
  CacheTestPut(current, "half a cache");
  CacheTestSetTime(stale, QDateTime::currentSecsSinceEpoch() - 2 * 3600, 0);
  CifFile cif;
  ASSERT_EQ(QuietRead(cif, path.toStdString(), nullptr, 0), 1);
  cif.PermanentWrite(path.toStdString().c_str());
  EXPECT_FALSE(QFile::exists(stale));
  EXPECT_TRUE(QFile::exists(current));
  EXPECT_EQ(CacheTestBytes(cache), written);

  // A write the system cuts short (here by a file size limit, which holds
  // for every user): the failure is reported, and the old cache is still
  // whole.
  QFile::remove(current);
  rlimit savedLimit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
  rlimit small = savedLimit;
  small.rlim_cur = rlim_t(written.size() / 2);
  void (*savedSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  cif.PermanentWrite(path.toStdString().c_str());
  const std::string reported = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &savedLimit);
  std::signal(SIGXFSZ, savedSignal);
  EXPECT_NE(reported.find("Writing permanent file " + cache.toStdString() + " failed"), std::string::npos)
      << reported;
  EXPECT_EQ(CacheTestBytes(cache), written);
  EXPECT_EQ(QDir(CacheFolder()).entryList(QDir::Files), QStringList{QFileInfo(cache).fileName()});
}

TEST_F(CifCache, DamagedCachesFallBackToTheText) {
  const std::string path = SourceTreePath("tests/crystal/cif/fixtures/gemmi_blocks.cif").toStdString();
  CifFile reference;
  ASSERT_EQ(QuietRead(reference, path, nullptr, 0), 1);
  const QString cache = QString::fromStdString(CacheFileOf(path, ""));
  const QByteArray good = CacheTestBytes(cache);
  ASSERT_GT(good.size(), 200);
  const int header = good.indexOf('\n') + 1;
  const std::string want = FirstValue(reference, 0, "cell", "length_a");
  auto check = [&](const QByteArray& damaged, const std::string& what) {
    CacheTestPut(cache, damaged);
    CifFile cif;
    ASSERT_EQ(QuietRead(cif, path, nullptr, 0), 1) << what;
    ASSERT_EQ(cif._datablocks.Count(), reference._datablocks.Count()) << what;
    EXPECT_EQ(FirstValue(cif, 0, "cell", "length_a"), want) << what;
  };
  // Truncated at every length past the first line, in steps.
  for (int n = header; n < good.size() - 1; n += 7) check(good.left(n), "truncated at " + std::to_string(n));
  // Counts and lengths made huge or negative, and bytes overwritten.
  for (int i = header; i < good.size(); i += 11) {
    QByteArray damaged = good;
    damaged[i] = (i / 11) % 3 == 0 ? '9' : (i / 11) % 3 == 1 ? '-' : 'x';
    CacheTestPut(cache, damaged);
    CifFile cif;
    ASSERT_EQ(QuietRead(cif, path, nullptr, 0), 1) << "byte " << i;
    // Either the cache read (when the change kept it well formed) or the
    // text did: the block count stays right.
    EXPECT_EQ(cif._datablocks.Count(), reference._datablocks.Count()) << "byte " << i;
  }
  // A huge count.
  QByteArray huge = good;
  huge.insert(header, "99999999");
  check(huge, "huge count");
}

// A body changed where its counts and lengths still agree reads as well
// formed: the checksum of the first line refuses it, and the cache goes as
// a cut one does. Changed texts and numbers of a value, then bytes changed
// at random through the body (one to four of them, to any other byte).
TEST_F(CifCache, DamagedBodiesAreRefusedByTheirChecksum) {
  const std::string path = SourceTreePath("tests/crystal/cif/fixtures/gemmi_blocks.cif").toStdString();
  CifFile reference;
  ASSERT_EQ(QuietRead(reference, path, nullptr, 0), 1);
  const QString cache = QString::fromStdString(CacheFileOf(path, ""));
  const QByteArray good = CacheTestBytes(cache);
  const int body = good.indexOf('\n') + 1;
  ASSERT_GT(good.size() - body, 200);
  const auto refused = [&](const QByteArray& damaged, const std::string& what) {
    CacheTestPut(cache, damaged);
    CifFile cif;
    EXPECT_EQ(cif.ReadCache(path.c_str(), -1, 0), 0) << what;
    EXPECT_EQ(cif._datablocks.Count(), 0u) << what;
    EXPECT_FALSE(QFile::exists(cache)) << what;
  };
  // The cell's first length, its digits changed in place.
  const std::string length = FirstValue(reference, 0, "cell", "length_a");
  const QByteArray record = QByteArray(" ") + QByteArray::number(qsizetype(length.size())) + " " + length.c_str() + "\n";
  const int at = int(good.indexOf(record, body));
  ASSERT_GT(at, body) << length;
  const int text = int(record.indexOf(length.c_str()));
  for (const auto& [offset, byte] : {std::pair{text, '7'}, {text, '0'}, {int(record.size()) - 3, '1'}}) {
    QByteArray damaged = good;
    if (damaged[at + offset] == byte) continue;
    damaged[at + offset] = byte;
    refused(damaged, "the length's text as " + damaged.mid(at, record.size() - 1).toStdString());
  }
  std::mt19937 draw(20261231);
  for (int trial = 0; trial < 1000; ++trial) {
    QByteArray damaged = good;
    const int changes = 1 + int(draw() % 4);
    std::string what = "trial " + std::to_string(trial) + ":";
    for (int k = 0; k < changes; ++k) {
      const int i = body + int(draw() % unsigned(good.size() - body));
      damaged[i] = char(uint8_t(damaged[i]) ^ uint8_t(1 + draw() % 255));
      what += " byte " + std::to_string(i);
    }
    if (damaged == good) continue;
    refused(damaged, what);
  }
  // The good cache still reads, and says so by its sum.
  CacheTestPut(cache, good);
  CifFile cif;
  EXPECT_EQ(cif.ReadCache(path.c_str(), -1, 0), 1);
}

TEST_F(CifCache, TheFolderKeepsTheHundredMostRecent) {
  std::vector<QString> caches;
  for (int i = 0; i <= 100; ++i) {
    const QString path = data.filePath(QString("file%1.cif").arg(i));
    CacheTestPut(path, QString("data_f%1\n_cell.length_a %1\n").arg(i).toUtf8());
    CifFile cif;
    ASSERT_EQ(QuietRead(cif, path.toStdString(), nullptr, 0), 1) << i;
    caches.push_back(QString::fromStdString(CacheFileOf(path.toStdString(), "")));
    ASSERT_TRUE(QFile::exists(caches.back())) << i;
    // Distinct ages, oldest first, whatever the clock's resolution.
    CacheTestSetTime(caches.back(), 1700000000 + i, 0);
  }
  EXPECT_EQ(QDir(CacheFolder()).entryList({"*.cifsav"}, QDir::Files).size(), 100);
  EXPECT_FALSE(QFile::exists(caches[0]));
  EXPECT_TRUE(QFile::exists(caches[1]));
  EXPECT_TRUE(QFile::exists(caches[100]));
}

// The folder is bounded by size as well as by count: the newest caches are
// kept while they fit both bounds, and other files are left alone.
TEST_F(CifCache, TheFolderIsBoundedBySizeAsWellAsCount) {
  const QString folder = data.filePath("caches");
  ASSERT_TRUE(QDir().mkpath(folder));
  std::vector<QString> caches;
  for (int i = 0; i < 5; ++i) {
    caches.push_back(folder + QString("/c%1.cifsav").arg(i));
    CacheTestPut(caches.back(), QByteArray(100, 'x'));
    CacheTestSetTime(caches.back(), 1700000000 + i, 0);
  }
  const QString other = folder + "/notes.txt";
  CacheTestPut(other, QByteArray(1000, 'y'));
  auto kept = [&] {
    std::string names;
    for (const QString& c : caches) names += QFile::exists(c) ? "1" : "0";
    return names;
  };
  TrimCifCacheFolder(folder, 100, 500);
  EXPECT_EQ(kept(), "11111");
  TrimCifCacheFolder(folder, 100, 250);
  EXPECT_EQ(kept(), "00011");
  TrimCifCacheFolder(folder, 1, 250);
  EXPECT_EQ(kept(), "00001");
  TrimCifCacheFolder(folder, 100, 50);
  EXPECT_EQ(kept(), "00000");
  EXPECT_TRUE(QFile::exists(other));
}

namespace {

// The cache as written with its body's sum made again, so that a change
// of the body is read as well formed.
QByteArray WithBodySumRemade(const QByteArray& cache) {
  const int body = cache.indexOf('\n') + 1;
  const std::string sum = CifCacheBodySum(cache.constData() + body, size_t(cache.size() - body));
  QByteArray remade = cache;
  remade.replace(body - 1 - int(sum.size()), int(sum.size()), QByteArray::fromStdString(sum));
  return remade;
}

}  // namespace

// A cache's large columns read back as written; a record damaged in the
// middle of a large column (its sum made again), a column's count raised
// past its values, or a byte of a value changed under the sum ends the
// read with nothing left and the cache gone, and the raised count's room
// is not entered.
TEST_F(CifCache, LargeColumnsReadBackAndDamageInThemLeavesNothing) {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  const bool measurePeak = false;
#else
  const bool measurePeak = true;
#endif
  const QString path = data.filePath("columns.cif");
  const std::string file = path.toStdString();
  QByteArray text = "data_cols\nloop_\n_row.id\n_row.label\n_row.x\n";
  constexpr int kRows = 200000;  // 11 MB of value records a column
  // The x column's "?" and "." records read apart from the common ones
  // (their first lines differ), and so does the record after each.
  auto x = [](int i) -> QByteArray {
    return i % 7 == 3 ? "?" : i % 11 == 5 ? "." : QByteArray::number(i * 0.001, 'f', 4);
  };
  for (int i = 0; i < kRows; ++i)
    text += QByteArray::number(i) + " label_" + QByteArray::number(i * 7) + " " + x(i) + "\n";
  CacheTestPut(path, text);
  {
    CifFile read;
    ASSERT_EQ(QuietRead(read, file, nullptr, 0), 1);
  }
  const QString cacheFile = QString::fromStdString(CacheFileOf(file, ""));
  const QByteArray good = CacheTestBytes(cacheFile);
  ASSERT_GT(good.size(), 8 << 20);
  // A record in the middle of the labels, and the labels' count.
  const QByteArray middle = "label_" + QByteArray::number((kRows / 2) * 7) + "\n";
  const int middleAt = int(good.indexOf(middle));
  ASSERT_GT(middleAt, 0);
  const QByteArray count = "\n" + QByteArray::number(kRows) + "\n";
  const int labelsAt = int(good.indexOf("label_0\n"));
  const int countAt = int(good.lastIndexOf(count, labelsAt));
  ASSERT_GT(countAt, 0);
  QByteArray damagedRecord = good;
  damagedRecord[middleAt - 2] = 'x';  // its length " 12 " as " 1x "
  damagedRecord = WithBodySumRemade(damagedRecord);
  QByteArray raisedCount = good;
  // Below what the count's own check allows (two bytes a value), far above
  // what the bytes left hold.
  const qsizetype raised = (good.size() - countAt) / 3;
  raisedCount.replace(countAt, count.size(), "\n" + QByteArray::number(raised) + "\n");
  raisedCount = WithBodySumRemade(raisedCount);
  // A digit of a value changed: every count and length still agrees, only
  // the sum tells.
  QByteArray changedUnderSum = good;
  changedUnderSum[middleAt + 6] = changedUnderSum[middleAt + 6] == '1' ? '2' : '1';

  CacheTestPut(cacheFile, good);
  {
    CifFile cached;
    ASSERT_EQ(cached.ReadCache(file.c_str(), -1, 0), 1);
    CifDataBlock& block = cached._datablocks[0];
    ReVarCifArray<CifItemValue>* ids = block.GetColumnItemValues(CifString("row"), CifString("id"));
    ReVarCifArray<CifItemValue>* labels = block.GetColumnItemValues(CifString("row"), CifString("label"));
    ReVarCifArray<CifItemValue>* xs = block.GetColumnItemValues(CifString("row"), CifString("x"));
    ASSERT_TRUE(ids && labels && xs);
    ASSERT_EQ(labels->Count(), unsigned(kRows));
    ASSERT_EQ(xs->Count(), unsigned(kRows));
    for (int i = 0; i < kRows; ++i) {
      ASSERT_EQ(std::string((*ids)[unsigned(i)]._text.Text()), std::to_string(i)) << i;
      ASSERT_EQ(std::string((*labels)[unsigned(i)]._text.Text()), "label_" + std::to_string(i * 7)) << i;
      const CifItemValue& v = (*xs)[unsigned(i)];
      ASSERT_EQ(v._status, x(i) == "?" ? unsigned(CifValueNull) : x(i) == "." ? unsigned(CifValueNotApplicable)
                                                                             : unsigned(CifValuePresent))
          << i;
      if (v._status == CifValuePresent) ASSERT_EQ(QByteArray(v._text.Text()), x(i)) << i;
    }
  }
  for (const auto& [bytes, what] : {std::pair{&damagedRecord, "damaged record"},
                                    {&raisedCount, "raised count"},
                                    {&changedUnderSum, "value changed under the sum"}}) {
    CacheTestPut(cacheFile, *bytes);
    QFile clear("/proc/self/clear_refs");
    const bool reset = measurePeak && clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long before = StatusKilobytes("VmRSS:");
    CifFile cif;
    EXPECT_EQ(cif.ReadCache(file.c_str(), -1, 0), 0) << what;
    EXPECT_EQ(cif._datablocks.Count(), 0u) << what;
    EXPECT_FALSE(QFile::exists(cacheFile)) << what;
    // The read of the values before the damage, with the cache mapped:
    // far less than the raised count's room (over 20 times the cache).
    if (reset)
      EXPECT_LT(double(StatusKilobytes("VmHWM:") - before), 4.0 * double(good.size()) / 1024.0) << what;
  }
}

// A large table read from its text into the room its columns were given
// for the rows the first rows promise: every value reads as written, with
// rows that grow longer (fewer rows than the estimate), rows that grow
// shorter (more rows: the columns grow past their room) and a table whose
// rows end before the text does (another category after it).
TEST_F(CifCache, LargeTablesReadEveryRowPastTheirEstimatedRoom) {
  constexpr int kRows = 200000;  // 11 MB of value records a column
  struct Table {
    const char* name;
    QByteArray firstPad, restPad, after;
  };
  const Table tables[] = {
      {"rows growing longer", "", "_longer_label", ""},
      {"rows growing shorter", "_abc", "", ""},
      {"a category after the table", "", "", "loop_\n_other.v\n" + QByteArray(4 << 20, 'z') + "\n"},
  };
  auto label = [](int i, const QByteArray& pad) { return "l" + QByteArray::number(i * 7) + pad; };
  auto x = [](int i) { return QByteArray::number(i * 0.001, 'f', 3); };
  for (const Table& table : tables) {
    SCOPED_TRACE(table.name);
    QByteArray text = "data_t\nloop_\n_row.id\n_row.label\n_row.x\n";
    for (int i = 0; i < kRows; ++i)
      text += QByteArray::number(i) + " " + label(i, i < 64 ? table.firstPad : table.restPad) + " " + x(i) + "\n";
    text += table.after;
    const QString path = data.filePath("table.cif");
    const std::string file = path.toStdString();
    CacheTestPut(path, text);
    QFile::remove(QString::fromStdString(CacheFileOf(file, "")));
    CifFile read;
    ASSERT_EQ(QuietRead(read, file, nullptr, 0), 1);
    ASSERT_EQ(read._datablocks.Count(), 1u);
    CifDataBlock& got = read._datablocks[0];
    ReVarCifArray<CifItemValue>* ids = got.GetColumnItemValues(CifString("row"), CifString("id"));
    ReVarCifArray<CifItemValue>* labels = got.GetColumnItemValues(CifString("row"), CifString("label"));
    ReVarCifArray<CifItemValue>* xs = got.GetColumnItemValues(CifString("row"), CifString("x"));
    ASSERT_TRUE(ids && labels && xs);
    ASSERT_EQ(ids->Count(), unsigned(kRows));
    ASSERT_EQ(labels->Count(), unsigned(kRows));
    ASSERT_EQ(xs->Count(), unsigned(kRows));
    for (int i = 0; i < kRows; ++i) {
      ASSERT_EQ(QByteArray((*ids)[unsigned(i)]._text.Text()), QByteArray::number(i)) << i;
      ASSERT_EQ(QByteArray((*labels)[unsigned(i)]._text.Text()), label(i, i < 64 ? table.firstPad : table.restPad))
          << i;
      ASSERT_EQ(QByteArray((*xs)[unsigned(i)]._text.Text()), x(i)) << i;
      ASSERT_EQ((*xs)[unsigned(i)]._status, unsigned(CifValuePresent)) << i;
    }
  }
}
