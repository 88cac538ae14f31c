// The library reading a CIF file while memory runs out: whichever of its
// allocations fails first (alone, or with every one after it, as when
// nothing is left), the read either gives the whole file or ends in
// std::bad_alloc, and everything it made is freed once, with nothing thrown
// out of a destructor (which would end the program) and nothing kept (the
// sanitizer build's leak check). The file's values fill more than the
// reader's first block of texts; it is read from its text, from its cache,
// and from its text leaving the cache to be written afterwards, the values
// let go of as they are written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <new>
#include <string>

#include "crystal/cif/CifFile.h"
#include "tests/support/FailingAllocations.h"

namespace {

constexpr unsigned kAuthors = 3000;

// The authors' names and addresses, about 270 KB of texts.
QByteArray AuthorsText() {
  QByteArray text = "data_authors\n_journal_name_full 'Acta Somewhere'\nloop_\n_publ_author_name\n_publ_author_address\n";
  for (unsigned i = 0; i < kAuthors; ++i)
    text += "'Author " + QByteArray::number(i) + "' 'Department of Mineralogy, University of Somewhere, " +
            QByteArray::number(10000 + i) + " Sometown, Somewhere'\n";
  return text;
}

// The rows of the authors' table read, or -1.
long AuthorRows(CifFile& cif) {
  if (cif._datablocks.Count() != 1) return -1;
  CifDataBlock& block = cif._datablocks.Data()[0];
  const int category = block.GetIndex("publ_author_name");
  if (category < 0) return -1;
  CifCategory& authors = block._categories.Data()[category];
  const int address = authors.GetIndex("_publ_author_address");
  return address >= 0 ? long(authors._items.Data()[address]._itemValues.Count()) : -1;
}

}  // namespace

TEST(CifOutOfMemory, AnyAllocationFailingReadsTheWholeFileOrThrowsBadAlloc) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("authors.cif"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QByteArray text = AuthorsText();
  ASSERT_EQ(file.write(text), text.size());
  file.close();
  const QByteArray name = QFile::encodeName(path);
  const QString cacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/ciflib";
  enum class Road { kText, kCache, kCacheLeft };
  struct Case {
    const char* name;
    Road road;
    FailingAllocations::Mode mode;
  };
  const Case cases[] = {
      {"text, one allocation failing", Road::kText, FailingAllocations::kOnlyThat},
      {"text, every allocation failing from one on", Road::kText, FailingAllocations::kThatAndLater},
      {"cache, one allocation failing", Road::kCache, FailingAllocations::kOnlyThat},
      {"cache, every allocation failing from one on", Road::kCache, FailingAllocations::kThatAndLater},
      {"cache left, one allocation failing", Road::kCacheLeft, FailingAllocations::kOnlyThat},
      {"cache left, every allocation failing from one on", Road::kCacheLeft, FailingAllocations::kThatAndLater},
  };
  for (const Case& c : cases) {
    long refusals = 0;
    for (long chosen = 1;; ++chosen) {
      const std::string where = std::string(c.name) + ", allocation " + std::to_string(chosen);
      // The cache a successful read leaves, or none.
      if (c.road != Road::kCache) QDir(cacheFolder).removeRecursively();
      if (c.road == Road::kCache && QDir(cacheFolder).isEmpty()) {
        CifFile cif;
        ASSERT_EQ(cif.ReadFile(name.constData(), nullptr, 0), 1) << where;
      }
      bool read = false, threw = false, failed = false;
      int status = 0;
      long rows = -1;
      {
        FailingAllocations failing(chosen, c.mode);
        try {
          CifFile cif;
          CifFile::PreparedCache cache;
          status = c.road == Road::kCacheLeft ? cif.ReadFileLeavingCache(name.constData(), nullptr, 0, &cache)
                                              : cif.ReadFile(name.constData(), nullptr, 0);
          rows = AuthorRows(cif);
          read = true;
          cif.WritePreparedCache(cache, true);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        failed = failing.failed();
      }
      if (read) {
        EXPECT_EQ(status, 1) << where;
        EXPECT_EQ(rows, long(kAuthors)) << where;
      }
      refusals += threw;
      // The read made fewer allocations than the one chosen: every one of
      // them has failed in turn.
      if (!failed) {
        EXPECT_FALSE(threw) << where;
        break;
      }
    }
    EXPECT_GT(refusals, 0) << c.name;
  }
}
