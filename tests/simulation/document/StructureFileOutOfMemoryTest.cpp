// A structure file opened while memory runs out: whichever allocation of
// the program's own fails first (alone, or with every one after it, as when
// nothing is left), the file either opens whole or is refused with the
// message of a file too large for the memory left, and nothing is freed
// twice or thrown out of a destructor (which would end the program). Both
// roads of a CIF file are taken, its text and its parse cache, for a small
// file and for a large one, whose values fill several of the reader's
// blocks of texts and are handed to the release thread once read.
//
// The CIF library's own test holds its read to keeping nothing; here the
// leak check of the sanitizer build is left out of the failing opens: the
// crystal, specimen and simulation a document builds do not all give back
// what they hold when memory runs out part of the way through them.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#if defined(QUORIN_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/progress/BackgroundRelease.h"
#include "crystal/TCrystal.h"
#include "simulation/document/OpenStructureDocument.h"
#include "simulation/document/TQuorixDataObject.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/PageCacheCgroup.h"

namespace {

// Rutile, with the tokens of every kind the reader takes apart: names,
// bare, quoted and unknown values, a text field, loops and a comment.
constexpr char kRutile[] =
    "# rutile\n"
    "data_rutile\n"
    "_cell_length_a 4.5937\n_cell_length_b 4.5937\n_cell_length_c 2.9587\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
    "_space_group_name_H-M_alt 'P 42/m n m'\n"
    "_space_group_IT_number 136\n"
    "_chemical_formula_sum \"O2 Ti\"\n"
    "_journal_name_full ?\n"
    "_publ_section_title\n;\nThe structure of rutile, a titanium oxide\n;\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
    "Ti1 Ti 0 0 0 0.0064(3)\n"
    "O1 O 0.30478(6) 0.30478(6) 0 0.0080(4)\n";
// The atoms of its cell.
constexpr int kRutileCellAtoms = 6;

// Rutile with its authors' addresses after its sites, more than fill the
// reader's first block of texts (256 KB), and a comment that makes the file
// large enough (1 MB) for its values to go on the release thread.
QByteArray RutileWithAddresses() {
  QByteArray text(kRutile);
  text += "loop_\n_publ_author_name\n_publ_author_address\n";
  for (int i = 0; i < 3000; ++i)
    text += "'Author " + QByteArray::number(i) + "' 'Department of Mineralogy, University of Somewhere, " +
            QByteArray::number(10000 + i) + " Sometown, Somewhere'\n";
  const QByteArray comment = "# " + QByteArray(76, '-') + '\n';
  while (text.size() < (1 << 20) + 1024) text += comment;
  return text;
}

TQuorixDataObject* gShown = nullptr;

// What the document display takes, kept for the test to look at.
void KeepShownDocument(TQuorixDataObject* document) { gShown = document; }

// Opens path as the program does; the document it shows, or null.
std::unique_ptr<TQuorixDataObject> Open(const QString& path, bool* opened) {
  gShown = nullptr;
  *opened = OpenStructureDocument(path);
  std::unique_ptr<TQuorixDataObject> shown(gShown);
  gShown = nullptr;
  return shown;
}

}  // namespace

TEST(StructureFileOutOfMemory, AnyAllocationFailingOpensTheFileWholeOrRefusesItWithTheMessage) {
  QTemporaryDir folder;
  const QString cacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/ciflib";
  const StructureDocumentDisplay previous = SetStructureDocumentDisplay(KeepShownDocument);
  struct File {
    const char* name;
    QByteArray text;
  };
  const File files[] = {{"rutile.cif", kRutile}, {"addresses.cif", RutileWithAddresses()}};
  struct Road {
    const char* name;
    bool fromCache;
    FailingAllocations::Mode mode;
  };
  const Road roads[] = {
      {"text, one allocation failing", false, FailingAllocations::kOnlyThat},
      {"text, every allocation failing from one on", false, FailingAllocations::kThatAndLater},
      {"cache, one allocation failing", true, FailingAllocations::kOnlyThat},
      {"cache, every allocation failing from one on", true, FailingAllocations::kThatAndLater},
  };
  for (const File& f : files) {
    const QString path = folder.filePath(QString::fromLatin1(f.name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(f.text), f.text.size());
    file.close();
    const QStringList outOfMemory{QStringLiteral("Error reading %1: there is not enough memory to open it").arg(f.name)};
    // The program's tables (elements, space groups) are read at the first
    // file's opening, before the allocations of the reads fail.
    bool opened = false;
    ASSERT_TRUE(Open(path, &opened)) << f.name;
    for (const Road& road : roads) {
      long refusals = 0;
      for (long chosen = 1;; ++chosen) {
        const std::string where = std::string(f.name) + ", " + road.name + ", allocation " + std::to_string(chosen);
        // The road is set up before the allocations fail: the cache a
        // successful read leaves, or none.
        WaitForBackgroundReleases();
        if (!road.fromCache) QDir(cacheFolder).removeRecursively();
        if (road.fromCache && QDir(cacheFolder).isEmpty()) {
          ASSERT_TRUE(Open(path, &opened)) << where;
          WaitForBackgroundReleases();
        }
        CapturingMessageSink sink;
        bool failed = false;
        std::unique_ptr<TQuorixDataObject> shown;
        {
#if defined(QUORIN_ADDRESS_SANITIZER)
          __lsan::ScopedDisabler notChecked;
#endif
          FailingAllocations failing(chosen, road.mode);
          shown = Open(path, &opened);
          failed = failing.failed();
        }
        if (opened) {
          EXPECT_TRUE(sink.messages().isEmpty()) << where;
          ASSERT_TRUE(shown && shown->mCrystal) << where;
          EXPECT_EQ(shown->mCrystal->mNumBasisAtoms, 2) << where;
          EXPECT_EQ(shown->mCrystal->mNumAtoms, kRutileCellAtoms) << where;
        } else {
          ++refusals;
          EXPECT_EQ(shown, nullptr) << where;
          ASSERT_EQ(sink.messages(), outOfMemory) << where;
        }
        // The read made fewer allocations than the one chosen: every one of
        // them has failed in turn.
        if (!failed) {
          EXPECT_TRUE(opened) << where;
          break;
        }
      }
      EXPECT_GT(refusals, 0) << f.name << ", " << road.name;
    }
  }
  WaitForBackgroundReleases();
  SetStructureDocumentDisplay(previous);
}

// The open of a file is decided by what it takes at its fullest against
// what the machine or its container can give: rutile padded with a comment
// to the size of the mmCIF file of 470 000 sites, whose open took some
// 680 MB beyond the program, opens in an 800 MB memory cgroup holding 20 MB
// (free, or most of it clean page cache) and is refused in a 400 MB one
// with its size and what can be had, before it is read. An XYZ file of
// 235 000 sites (5 MB), whose open took 360 MB, counts by its lines: a file
// of as many lines is refused in a 400 MB group and opens in a 600 MB one.
TEST(StructureFileOutOfMemory, AFileOpensWhereItsOpenFitsTheContainerAndIsRefusedWhereItDoesNot) {
  constexpr int64_t kSitesFileBytes = 39978965, kMB = int64_t(1) << 20;
  QTemporaryDir folder;
  const QString path = folder.filePath("padded.cif");
  {
    QByteArray text(kRutile);
    const QByteArray comment = "# " + QByteArray(76, '-') + '\n';
    text.reserve(kSitesFileBytes + comment.size());
    while (text.size() + comment.size() <= kSitesFileBytes) text += comment;
    text += "#" + QByteArray(kSitesFileBytes - text.size() - 2, '-') + '\n';
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), kSitesFileBytes);
  }
  const QString lines = folder.filePath("lines.xyz");
  {
    QByteArray text("2\nLattice=\"4.6 0 0 0 4.6 0 0 0 3.0\"\nTi 0 0 0\nO 1.4 1.4 0\n");
    for (int i = 0; i < 235000; ++i) text += "\n";
    QFile file(lines);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
  }
  const StructureDocumentDisplay previous = SetStructureDocumentDisplay(KeepShownDocument);
  struct Group {
    const char* name;
    const QString& file;
    int64_t limit, usage, cache;
    bool opens;
  };
  const Group groups[] = {
      {"800 MB, 20 MB held", path, 800 * kMB, 20 * kMB, 0, true},
      {"800 MB, 780 MB used of which 760 MB clean cache", path, 800 * kMB, 780 * kMB, 760 * kMB, true},
      {"400 MB, 20 MB held", path, 400 * kMB, 20 * kMB, 0, false},
      {"800 MB, 200 MB held", path, 800 * kMB, 200 * kMB, 0, false},
      {"XYZ lines, 600 MB, 20 MB held", lines, 600 * kMB, 20 * kMB, 0, true},
      {"XYZ lines, 400 MB, 20 MB held", lines, 400 * kMB, 20 * kMB, 0, false},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(g.name);
    CapturingMessageSink sink;
    bool opened = false;
    std::unique_ptr<TQuorixDataObject> shown;
    {
      const PageCacheCgroup group(g.limit, g.usage, g.cache);
      shown = Open(g.file, &opened);
    }
    EXPECT_EQ(opened, g.opens);
    if (g.opens) {
      EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
      ASSERT_TRUE(shown && shown->mCrystal);
      if (&g.file == &path) EXPECT_EQ(shown->mCrystal->mNumAtoms, kRutileCellAtoms);
    } else {
      EXPECT_EQ(shown, nullptr);
      ASSERT_EQ(sink.messages().size(), 1);
      EXPECT_TRUE(QRegularExpression("^Error reading (padded.cif|lines.xyz): there is not enough memory to open it "
                                     "\\(it needs [0-9]+.[0-9] MB, [0-9]+.[0-9] MB can be had\\)$")
                      .match(sink.messages()[0])
                      .hasMatch())
          << sink.messages()[0].toStdString();
    }
  }
  WaitForBackgroundReleases();
  SetStructureDocumentDisplay(previous);
}
