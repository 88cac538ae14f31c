// Structure files given to the log window's loader (the road of the command
// line, dropped files and File > Open Structure File) open as structure
// documents, which are described in the log until the structure display
// window takes them; a file that gives no document says why.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

TEST(StructureFileLoading, StructureFilesOpenAsDocuments) {
  if (!gLogWindow) OpenLogWindow();
  struct Case {
    const char* file;
    const char* described;
  };
  const Case cases[] = {
      {"tests/crystal/fixtures/structure_text/hexagonal_full.at", "Structure document hexagonal_full"},
      {"tests/crystal/fixtures/structure_text/second_origin_short.at", "space group 227"},
      {"tests/crystal/fixtures/cif/quartz_gemmi.cif", "9 atoms in the unit cell"},
      {"tests/crystal/fixtures/pdb/peptide_gemmi.pdb", "from a PDB file with 20 atom records"},
      {"tests/crystal/fixtures/xyz/ase_water.xyz", "cell 4.0000 5.5144 4.5865 A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CapturingMessageSink sink;
    gLogWindow->loadFile(SourceTreePath(c.file));
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
    EXPECT_TRUE(sink.log().contains(c.described)) << sink.log().toStdString();
  }
  // The log as the user sees it, when pictures are wanted.
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    CapturingMessageSink sink;
    gLogWindow->loadFile(SourceTreePath(cases[0].file));
    gLogWindow->AddText(sink.log());
    gLogWindow->resize(900, 500);
    gLogWindow->show();
    QCoreApplication::processEvents();
    gLogWindow->grab().save(folder + "/structure_documents_in_log.png");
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
       "Error reading unknown.cif: the space group \"Q 9\" is not known", "the space group \"Q 9\" is not known"},
      {"empty.cif", "data_nothing\n", "Error reading empty.cif: the file holds no data block", "CIF parsing incomplete"},
      {"empty.pdb", "REMARK nothing\n", "Error Reading the input file", "holds no ATOM or HETATM records"},
      {"short.at", "Quorin Structure File\n166-h\n4 4 5 90 90 120\n2 0\n1 0 0\n", "Error Reading the input file",
       "Error reading the zone axis"},
      {"empty.xyz", "0\n\n", "Error Reading the input file", "Error reading the number of atoms in the file"},
      {"stack.lay", "Quorin Layered Structure File\n", "Error Reading the input file", "Error reading"},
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
    ASSERT_EQ(sink.messages().size(), 1) << sink.messages().join('\n').toStdString();
    EXPECT_EQ(sink.messages()[0], c.message);
    EXPECT_TRUE(sink.log().contains(c.logged)) << sink.log().toStdString();
    // The log names the file refused, whatever the box says.
    EXPECT_TRUE(sink.log().contains(QString("Error reading ") + c.name)) << sink.log().toStdString();
  }
}
