// The search window's CIF reading: the cases of its own line reader as
// mended by the one CIF text reader (Cartesian sites through the cell, the
// group from its symbol, decimal translations, no guessed elements), the
// operator texts, the structure record and its hydrogens, and the crystals
// of the record against gemmi's expansion of the fixture corpus.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "crystal/CrystalStructureData.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/database/TCrystallographicDatabaseSearchWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class DatabaseSearchCif : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    EnsureCrystalResources();
    window = std::make_unique<TCrystallographicDatabaseSearchWindow>();
  }
  QString write(const QString& text) {
    const QString path = folder.filePath(QString("t%1.cif").arg(++count));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return path;
  }
  bool parse(const QString& text) { return window->parseCIFFile(write(text), atoms, operations, cell); }

  QTemporaryDir folder;
  int count = 0;
  std::unique_ptr<TCrystallographicDatabaseSearchWindow> window;
  QList<AtomSite> atoms;
  QList<SymmetryOperation> operations;
  UnitCell cell;
};

QString Cell(const char* a = "5.64", const char* angle = "90") {
  return QString("data_t\n_cell_length_a %1\n_cell_length_b 5.64\n_cell_length_c 5.64\n"
                 "_cell_angle_alpha %2\n_cell_angle_beta 90\n_cell_angle_gamma 90\n")
      .arg(a, angle);
}

const char kSites[] =
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";

}  // namespace

TEST_F(DatabaseSearchCif, FilesAndTheirVerdicts) {
  struct Case {
    const char* name;
    QString text;
    bool usable;
    double a;
    int sites;
    int operations;  // -1: not checked
    int group;
  };
  const Case cases[] = {
      {"a cell length with its uncertainty", Cell("5.43(2)") + "_space_group_IT_number 225\n" + kSites, true, 5.43, 2,
       192, 225},
      {"a cell length of ?", Cell("?") + kSites, false, 0, 2, -1, 1},
      {"a cell without sites", Cell(), false, 5.64, 0, -1, 1},
      {"an empty file", "", false, 0, 0, -1, 1},
      {"225 without an operator loop", Cell() + "_symmetry_Int_Tables_number 225\n" + kSites, true, 5.64, 2, 192,
       225},
      {"a quoted symbol with number 0", Cell() + "_space_group_IT_number 0\n_space_group_name_H-M_alt 'F m -3 m'\n" +
                                            kSites,
       true, 5.64, 2, 192, 225},
      // The group comes from the symbol, not group 1 whatever it says.
      {"a symbol alone", Cell("5.64", "90") + "_symmetry_space_group_name_H-M 'P 21/c'\n" + kSites, true, 5.64, 2, 4,
       14},
      {"operators with a decimal translation",
       Cell() + "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'x+0.5,y+0.5,z'\n" + kSites, true, 5.64, 2, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.text), c.usable);
    EXPECT_NEAR(cell.a, c.a, 1e-9);
    EXPECT_EQ(atoms.size(), c.sites);
    if (c.operations >= 0) EXPECT_EQ(operations.size(), c.operations);
    if (c.group >= 0 && c.usable) EXPECT_EQ(window->spaceGroupNumber, c.group);
    EXPECT_FALSE(window->cifIncomplete);
  }
  // "x+0.5" is the half translation.
  ASSERT_TRUE(parse(cases[7].text));
  EXPECT_FLOAT_EQ(operations[1].translation[0], 0.5f);
}

TEST_F(DatabaseSearchCif, SiteRowsOfQuestionMarksRefuseTheFileUntilTheNextRead) {
  EXPECT_FALSE(parse(Cell() + "_space_group_IT_number 225\n" + kSites + "? ? ? ? ?\n"));
  EXPECT_TRUE(window->cifIncomplete);
  EXPECT_TRUE(parse(Cell() + "_space_group_IT_number 225\n" + kSites));
  EXPECT_FALSE(window->cifIncomplete);
  // A file that cannot be opened leaves everything as it was.
  EXPECT_FALSE(window->parseCIFFile(folder.filePath("missing.cif"), atoms, operations, cell));
  EXPECT_EQ(atoms.size(), 2);
}

TEST_F(DatabaseSearchCif, CartesianSitesBecomeFractionsOfTheCell) {
  // 10 x 20 x 30 A, sites at x = 0 and 4 A: fractions 0 and 0.4 with
  // symmetry; a molecule in P 1 is centred in its cell (0.3 and 0.7).
  const auto text = [](int group) {
    return QString("data_c\n_cell_length_a 10\n_cell_length_b 20\n_cell_length_c 30\n"
                   "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                   "_space_group_IT_number %1\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                   "_atom_site_Cartn_x\n_atom_site_Cartn_y\n_atom_site_Cartn_z\n"
                   "C1 C 0 5 6\nC2 C 4 10 15\n")
        .arg(group);
  };
  struct Case {
    int group;
    double x0, x1, y1;
  };
  for (const Case& c : {Case{2, 0.0, 0.4, 0.5}, Case{1, 0.3, 0.7, 0.625}}) {
    SCOPED_TRACE(c.group);
    ASSERT_TRUE(parse(text(c.group)));
    EXPECT_TRUE(window->cartesianCoordinates);
    ASSERT_EQ(atoms.size(), 2);
    EXPECT_NEAR(atoms[0].x, c.x0, 1e-9);
    EXPECT_NEAR(atoms[1].x, c.x1, 1e-9);
    EXPECT_NEAR(atoms[1].y, c.y1, 1e-9);
  }
}

TEST_F(DatabaseSearchCif, AtomSiteRowsAndElementSymbols) {
  const QStringList ten = {"_atom_site_label", "_atom_site_type_symbol", "_atom_site_symmetry_multiplicity",
                           "_atom_site_Wyckoff_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
                           "_atom_site_fract_z", "_atom_site_occupancy", "_atom_site_attached_hydrogens",
                           "_atom_site_calc_flag"};
  // Nine values under ten headers: the values after the fourth move left.
  const AtomSite shifted = window->parseAtomSite(ten, {"O1", "O", "4", "0.1", "0.2", "0.3", "0.5", "2", "c"});
  EXPECT_EQ(shifted.label, "O1");
  EXPECT_DOUBLE_EQ(shifted.x, 0.1);
  EXPECT_DOUBLE_EQ(shifted.z, 0.3);
  EXPECT_DOUBLE_EQ(shifted.occupancy, 0.5);
  EXPECT_EQ(shifted.attachedHydrogens, 2);
  const AtomSite full = window->parseAtomSite(ten, {"O1", "O", "4", "e", "0.1", "0.2", "0.3(1)", "1", "0", "d"});
  EXPECT_DOUBLE_EQ(full.z, 0.3);
  EXPECT_EQ(window->parseAtomSite(ten, {"?", "?", "?"}).typeSymbol, "INCOMPLETE_DATA");

  struct Symbol {
    const char* label;
    const char* element;  // empty: names no element (never a guessed "Cu")
  };
  const Symbol symbols[] = {{"Fe3+", "Fe"}, {"O2-", "O"}, {"OW1", "O"}, {"Na1", "Na"}, {"Q7", ""}, {"", ""}};
  for (const Symbol& s : symbols)
    EXPECT_EQ(TCrystallographicDatabaseSearchWindow::extractElementSymbol(s.label), s.element) << s.label;
}

TEST_F(DatabaseSearchCif, OperatorTextsAndFractions) {
  struct Op {
    const char* text;
    bool valid;
    double rotation[3][3];
    float translation[3];
  };
  const Op ops[] = {
      {"x,y,z", true, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}},
      {"-x+1/2, y, -z+1/2", true, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0.5f, 0, 0.5f}},
      {"-y,x-y,z", true, {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}, {0, 0, 0}},
      {"1/2+x,y,z", true, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0.5f, 0, 0}},
      {"x+1/2,y,z", true, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0.5f, 0, 0}},
      {"x,1/2,z", true, {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}, {0, 0.5f, 0}},
      {"x+0.5,y,z", true, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0.5f, 0, 0}},
      {"1 x,y,z", false, {}, {}},
      {"x,y", false, {}, {}},
      {"x,y,z,", false, {}, {}},
      {"1/2,1/2,1/2", false, {}, {}},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.text);
    ASSERT_EQ(TCrystallographicDatabaseSearchWindow::isValidSymmetryOperation(op.text), op.valid);
    if (!op.valid) continue;
    const SymmetryOperation parsed = TCrystallographicDatabaseSearchWindow::parseSymmetryOperation(op.text);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(parsed.rotation[i][j], op.rotation[i][j]) << i << j;
      EXPECT_FLOAT_EQ(parsed.translation[i], op.translation[i]) << i;
    }
  }
  EXPECT_EQ(window->parseSymmetryFromLoop({"_symmetry_equiv_pos_as_xyz"}, {"'x, y, z'"}), "x, y, z");
  EXPECT_EQ(window->parseSymmetryFromLoop({"_symmetry_equiv_pos_site_id", "_symmetry_equiv_pos_as_xyz"}, {"x,y,z"}),
            "");
  EXPECT_EQ(window->parseSymmetryFromLoop({"_symmetry_equiv_pos_site_id"}, {"1"}), "");

  const std::pair<const char*, double> fractions[] = {{"-1/2", -0.5}, {"1/4", 0.25}, {"3", 3}, {"1/0", 0}, {"abc", 0}};
  for (const auto& [text, value] : fractions)
    EXPECT_DOUBLE_EQ(TCrystallographicDatabaseSearchWindow::parseFraction(text), value) << text;
}

TEST_F(DatabaseSearchCif, TheRecordTakesTheGroupFormulaAndHydrogensOfTheFile) {
  const QString plain = write(Cell() + "_chemical_formula_sum 'Na Cl'\n_space_group_IT_number 225\n" + kSites);
  std::unique_ptr<CrystalStructureData> record(window->createCrystalStructureData(plain));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->spaceGroupNumber, 225);
  EXPECT_EQ(record->chemicalFormula, "Na Cl");
  EXPECT_EQ(record->basisAtoms.size(), 2);
  EXPECT_TRUE(record->attachedAtoms.isEmpty());
  EXPECT_EQ(record->filePath, plain);

  // A carbon listing attached hydrogens gets its hydrogen, opposite its
  // oxygen neighbour, after the basis.
  const QString methyl = write(
      "data_m\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\n_space_group_IT_number 1\nloop_\n_atom_site_label\n"
      "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
      "_atom_site_attached_hydrogens\nC1 C 0.5 0.5 0.5 3\nO1 O 0.64 0.5 0.5 0\n");
  record.reset(window->createCrystalStructureData(methyl));
  ASSERT_TRUE(record);
  ASSERT_EQ(record->attachedAtoms.size(), 1);
  ASSERT_EQ(record->allAtoms.size(), 3);
  EXPECT_EQ(CrystalStructureData::extractElementSymbol(record->allAtoms[2].typeSymbol), "H");
  EXPECT_LT(record->allAtoms[2].x, 0.5);
  EXPECT_TRUE(TCrystallographicDatabaseSearchWindow::shouldCalculateHydrogens("_atom_site_attached_hydrogens"));
  EXPECT_FALSE(TCrystallographicDatabaseSearchWindow::shouldCalculateHydrogens("_atom_site_label"));
  EXPECT_TRUE(TCrystallographicDatabaseSearchWindow::shouldCalculateAttachedAtoms("_geom_bond_distance 1"));

  // A file that gives no structure: no record and one line in the log.
  CapturingMessageSink sink;
  EXPECT_EQ(window->createCrystalStructureData(write(Cell())), nullptr);
  EXPECT_EQ(sink.log().count("Failed to parse CIF for crystal structure data"), 1) << sink.log().toStdString();
}

TEST_F(DatabaseSearchCif, CrystalsOfTheRecordMatchGemmisExpansionOfTheCorpus) {
  const std::vector<CifReferenceFixture> fixtures = ReadCifReferences();
  ASSERT_FALSE(fixtures.empty());
  for (const CifReferenceFixture& reference : fixtures) {
    SCOPED_TRACE(reference.file.toStdString());
    std::unique_ptr<CrystalStructureData> record(window->createCrystalStructureData(CifFixturePath(reference.file)));
    ASSERT_TRUE(record);
    std::unique_ptr<TCrystal> crystal(record->createCrystal());
    ASSERT_TRUE(crystal);
    ExpectCellAtomsOfReference(*crystal, reference);
  }
}
