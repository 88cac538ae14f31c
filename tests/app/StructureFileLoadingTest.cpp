// CIF and PDB files given to the log window's loader are read by their
// readers and described in the log; a refused file says why.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/QuorinGlobals.h"
#include "app/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

TEST(StructureFileLoading, CifAndPdbFilesAreDescribedInTheLog) {
  if (!gLogWindow) OpenLogWindow();
  struct Case {
    const char* file;
    const char* described;
  };
  const Case cases[] = {
      {"tests/crystal/fixtures/cif/quartz_gemmi.cif", "quartz_gemmi.cif: OSi (Hexagonal system)"},
      {"tests/crystal/fixtures/cif/quartz_gemmi.cif", "unit cell: 9 atoms (O 6, Si 3)"},
      {"tests/crystal/fixtures/cif/molecule_p21c_gemmi.cif", "unit cell: 24 atoms (C 8, H 12, O 4)"},
      {"tests/crystal/fixtures/pdb/peptide_gemmi.pdb", "peptide_gemmi.pdb: 20 atoms in 2 models"},
      {"tests/crystal/fixtures/pdb/peptide_biopython.pdb", "no cell: a box of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CapturingMessageSink sink;
    gLogWindow->loadFile(SourceTreePath(c.file));
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
    EXPECT_TRUE(sink.log().contains(c.described)) << sink.log().toStdString();
  }
}

TEST(StructureFileLoading, RefusedFilesSayWhy) {
  if (!gLogWindow) OpenLogWindow();
  const QString folder = TestTemporaryFolder() + "/structures";
  QDir().mkpath(folder);
  struct Case {
    const char* name;
    const char* text;
    const char* message;
    const char* logged;
  };
  const Case cases[] = {
      {"unknown.cif",
       "_cell_length_a 5\n_cell_length_b 5\n_cell_length_c "
       "5\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
       "_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'Q "
       "9'\nloop_\n_atom_site_label\n"
       "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nSi1 0 0 "
       "0\n",
       "Error reading unknown.cif: the space group \"Q 9\" is not known", "refused"},
      {"empty.cif", "data_nothing\n", "Error reading empty.cif: it gives no complete cell", "CIF parsing incomplete"},
      {"empty.pdb", "REMARK nothing\n", "Error reading empty.pdb: it holds no ATOM or HETATM records", ""},
      {"cell.xyz", "1\n\nC 0 0 0\n",
       "Error reading cell.xyz: this build of Quorin has no reader for "
       "structure files yet",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder + "/" + c.name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.text);
    file.close();
    CapturingMessageSink sink;
    gLogWindow->loadFile(path);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].startsWith(c.message)) << sink.messages()[0].toStdString();
    EXPECT_TRUE(sink.log().contains(c.logged)) << sink.log().toStdString();
  }
}
