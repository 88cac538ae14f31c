// A structure window that cannot be made for lack of memory: its copy and
// view of a large structure need more than is left once the document is
// read. The window goes, and the document with it, a message says why, and
// the program goes on.

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <QFile>
#include <QTemporaryDir>

#include "crystal/TCrystal.h"
#include "gui/TWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/ui/display/StructureDisplay.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

int DisplayWindowCount() {
  int count = 0;
  for (TWindow* window : qWindowList)
    if (qobject_cast<TDisplayWindow*>(window)) ++count;
  return count;
}

// A P 1 structure of n silicon sites on a grid of a large cell.
QByteArray GridStructure(int n) {
  QByteArray text =
      "data_grid\n_cell_length_a 400\n_cell_length_b 400\n_cell_length_c 400\n"
      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
      "_symmetry_space_group_name_H-M 'P 1'\n"
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\n";
  const int side = 64;
  for (int i = 0; i < n; ++i)
    text += "Si" + QByteArray::number(i) + " Si " + QByteArray::number((i % side + 0.5) / side, 'f', 6) + ' ' +
            QByteArray::number((i / side % side + 0.5) / side, 'f', 6) + ' ' +
            QByteArray::number((i / side / side + 0.5) / side, 'f', 6) + '\n';
  return text;
}

qint64 AddressSpaceInUseKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').first().toLongLong();
  return 0;
}

}  // namespace

TEST(WindowOutOfMemory, TheWindowThatCannotBeMadeGoesWithItsDocumentAndTheFileOpensLater) {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "the sanitizers reserve the address space themselves";
#else
  EnsureStructureDisplayInstalled();
  constexpr int kSites = 200000;
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("grid.cif"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_GT(file.write(GridStructure(kSites)), 0);
  file.close();
  auto* document = new TQuorixDataObject(path);
  ASSERT_EQ(document->mCrystal->mNumBasisAtoms, kSites);
  // The window's copy of the atoms needs fresh address space: more than any
  // free block the allocator keeps.
  ASSERT_LT(mallinfo2().fordblks, size_t(kSites) * sizeof(TAtom));
  const int windows = DisplayWindowCount();
  const qint64 inUseKb = AddressSpaceInUseKb();
  ASSERT_GT(inUseKb, 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = rlim_t(inUseKb + 8 * 1024) * 1024;
  CapturingMessageSink sink;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  TDisplayWindow* window = ShowDocumentInNewDisplayWindow(document);
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(sink.messages(), QStringList{QStringLiteral("Error reading grid.cif: there is not enough memory to open it")});
  EXPECT_EQ(DisplayWindowCount(), windows);
  // With the memory back, the file opens in a window of its own.
  TDisplayWindow* again = OpenInDisplayWindow(path);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->GetDataObject(), nullptr);
  EXPECT_EQ(again->GetDataObject()->mCrystal->mNumBasisAtoms, kSites);
  EXPECT_EQ(DisplayWindowCount(), windows + 1);
  CloseAllDisplayWindows();
#endif
}
