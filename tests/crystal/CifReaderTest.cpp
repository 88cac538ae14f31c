// The CIF text reader: files written by gemmi, PyCifRW and ase against
// gemmi's expansion (tests/crystal/fixtures/cif, cif_references.txt), the
// reader's line-level cases, operator texts, the record's queries and the
// crystal made from it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/progress/BackgroundRelease.h"
#include "crystal/SpaceGroupOperatorList.h"
#include "crystal/TCrystalStructureData.h"
#include "crystal/cif/CifFile.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// Reads CIF text written to a temporary file.
class CifText {
public:
  explicit CifText(const QString& text) {
    EnsureCrystalResources();
    mPath = mDir.filePath("test.cif");
    QFile file(mPath);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
  }
  const QString& path() const { return mPath; }

private:
  QTemporaryDir mDir;
  QString mPath;
};

const char* const kCellLines =
    "_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";

QString SiteTable(const QString& rows) {
  return QString(kCellLines) +
         "_symmetry_Int_Tables_number "
         "1\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
         "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n" +
         rows;
}

}  // namespace

TEST(CifReader, WrittenFilesGiveGemmisCellSitesAndExpansion) {
  EnsureCrystalResources();
  const std::vector<CifReferenceFixture> fixtures = ReadCifReferences();
  ASSERT_EQ(fixtures.size(), 20u);
  for (const CifReferenceFixture& reference : fixtures) {
    SCOPED_TRACE(reference.file.toStdString());
    CapturingMessageSink sink;
    TCrystalStructureData record(CifFixturePath(reference.file));
    ASSERT_TRUE(record.isValid()) << sink.log().toStdString();
    const double cell[6] = {record.unitCell.a,     record.unitCell.b,    record.unitCell.c,
                            record.unitCell.alpha, record.unitCell.beta, record.unitCell.gamma};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(cell[i], reference.cell[i], 1e-6);
    EXPECT_EQ(record.spaceGroupNumber, reference.group);
    ASSERT_EQ(record.basisAtoms.size(), qsizetype(reference.sites.size()));
    for (size_t i = 0; i < reference.sites.size(); ++i) {
      const AtomSite& site = record.basisAtoms[qsizetype(i)];
      EXPECT_EQ(TCrystalStructureData::extractElementSymbol(site.typeSymbol), reference.sites[i].element);
      EXPECT_NEAR(site.occupancy, reference.sites[i].occupancy, 1e-6);
      EXPECT_NEAR(site.debyeWaller, reference.sites[i].b, 1e-5);
    }

    std::unique_ptr<TCrystal> crystal(record.createCrystal());
    ASSERT_TRUE(crystal);
    ExpectCellAtomsOfReference(*crystal, reference);
  }
}

TEST(CifReader, OtherBlocksAreNamedAndTextFieldsSkipped) {
  EnsureCrystalResources();
  CapturingMessageSink sink;
  TCrystalStructureData record(CifFixturePath("two_blocks_gemmi.cif"));
  EXPECT_EQ(record.blockName, "nacl");
  EXPECT_EQ(record.otherBlocks, QStringList({"publication", "cscl"}));
  EXPECT_TRUE(sink.log().contains("left out: publication, cscl")) << sink.log().toStdString();
}

// The reader's line-level cases, each a small file and what must come of it.
TEST(CifReader, LineLevelCases) {
  struct Case {
    const char* name;
    QString text;
    std::function<void(const TCrystalStructureData&, const QString& log)> check;
  };
  const Case cases[] = {
      {"cell values with uncertainties, tags in capitals",
       "_CELL_LENGTH_A 5.4307(2)\n_cell_length_b 5\n_cell_length_c "
       "5\n_cell_angle_alpha 90\n"
       "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_Int_Tables_number "
       "1\n"
       "loop_\n_ATOM_SITE_LABEL\nSi1 0 0 0\n",
       [](const TCrystalStructureData& r, const QString&) {
         EXPECT_DOUBLE_EQ(r.unitCell.a, 5.4307);
         EXPECT_TRUE(r.basisAtoms.isEmpty());  // the capital tag starts no table
       }},
      {"one site with the defaults", SiteTable("Si1 Si 0 0 0\n"),
       [](const TCrystalStructureData& r, const QString&) {
         ASSERT_EQ(r.basisAtoms.size(), 1);
         const AtomSite& s = r.basisAtoms[0];
         EXPECT_EQ(s.label, "Si1");
         EXPECT_EQ(s.typeSymbol, "Si");
         EXPECT_EQ(s.occupancy, 1.0);
         EXPECT_EQ(s.attachedHydrogens, 0);
         EXPECT_EQ(s.calcFlag, "d");
         EXPECT_EQ(s.debyeWaller, 0.5);
         EXPECT_TRUE(r.isValid());
       }},
      {"element from the label",
       QString(kCellLines) + "_space_group_IT_number "
                             "1\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                             "_atom_site_fract_y\n_atom_site_fract_z\nFe2 0.1 "
                             "0.2 0.3\nD1 0.5 0.5 0.5\n",
       [](const TCrystalStructureData& r, const QString&) {
         ASSERT_EQ(r.basisAtoms.size(), 2);
         EXPECT_EQ(r.basisAtoms[0].typeSymbol, "Fe");
         EXPECT_EQ(r.basisAtoms[1].typeSymbol, "H");  // deuterium
         EXPECT_TRUE(r.isValid());
       }},
      {"an unknown element refuses the file and names the site", SiteTable("Si1 Si 0 0 0\nXx1 Xx 0.5 0.5 0.5\n"),
       [](const TCrystalStructureData& r, const QString& log) {
         EXPECT_FALSE(r.isValid() && !r.filePath.isEmpty());
         EXPECT_TRUE(r.filePath.isEmpty());
         EXPECT_TRUE(log.contains("Xx1")) << log.toStdString();
       }},
      {"a row of question marks makes the file incomplete", SiteTable("Si1 Si 0 0 0\n? ? ? ? ?\n"),
       [](const TCrystalStructureData& r, const QString& log) {
         EXPECT_TRUE(r.filePath.isEmpty());
         EXPECT_TRUE(log.contains("CIF FILE INCOMPLETE"));
         EXPECT_TRUE(log.contains("This CIF file cannot be used"));
       }},
      {"a question mark counts as 1 in an occupancy",
       QString(kCellLines) + "_space_group_IT_number "
                             "1\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                             "_atom_site_fract_y\n_atom_site_fract_z\n_atom_"
                             "site_occupancy\nO1 0 0 0 ?\n",
       [](const TCrystalStructureData& r, const QString&) {
         ASSERT_EQ(r.basisAtoms.size(), 1);
         EXPECT_EQ(r.basisAtoms[0].occupancy, 1.0);
       }},
      {"a question mark in a coordinate refuses the file", SiteTable("O1 O 0 ? 0\n"),
       [](const TCrystalStructureData& r, const QString& log) {
         EXPECT_TRUE(r.filePath.isEmpty());
         EXPECT_TRUE(log.contains("O1")) << log.toStdString();
       }},
      {"a short row refuses the file, naming the line",
       SiteTable("Si1 Si 0 0 0\nO1 O\n_cell_length_b 6\nO2 O 0.5 0.5 "
                 "0.5\n_journal_year 2000\nC1 C 0 0 0.5\n"),
       [](const TCrystalStructureData& r, const QString& log) {
         EXPECT_TRUE(r.filePath.isEmpty());
         EXPECT_TRUE(log.contains("(line 15)] Datablock() \"Number of item values does not match number of item names\""))
             << log.toStdString();
         EXPECT_TRUE(log.contains("refused")) << log.toStdString();
       }},
      {"a wrapped row is joined, quoted values keep their blanks",
       SiteTable("'Si 1' Si\n0.1 0.2 0.3\nO1 O 0.5 # a comment\n0.5 0.5\n"),
       [](const TCrystalStructureData& r, const QString&) {
         ASSERT_EQ(r.basisAtoms.size(), 2);
         EXPECT_EQ(r.basisAtoms[0].label, "Si 1");
         EXPECT_DOUBLE_EQ(r.basisAtoms[0].z, 0.3);
         EXPECT_DOUBLE_EQ(r.basisAtoms[1].y, 0.5);
       }},
      {"ten headers and nine values refuse the file, naming the line",
       QString(kCellLines) + "_space_group_IT_number "
                             "1\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                             "_atom_site_symmetry_multiplicity\n_atom_site_Wyckoff_symbol\n_atom_"
                             "site_fract_x\n_atom_site_fract_y\n"
                             "_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_attached_"
                             "hydrogens\n_atom_site_calc_flag\n"
                             "Ca1 Ca 4 0.1 0.2 0.3 0.9 0 d\nC1 C 4 a 0.4 0.5 0.6 1 2 calc\n",
       [](const TCrystalStructureData& r, const QString& log) {
         EXPECT_TRUE(r.filePath.isEmpty());
         EXPECT_TRUE(log.contains("(line 20)] Datablock() \"Number of item values does not match number of item names\""))
             << log.toStdString();
       }},
      {"operators: numbered and quoted, in capitals, with decimals",
       SiteTable("Si1 Si 0.1 0.2 0.3\n") + "loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n1 "
                                           "'x,y,z'\n2 '-x, y+1/2, -z'\n"
                                           "3 -X,-Y,-Z\n4 x+0.5,-y+1,z\n",
       [](const TCrystalStructureData& r, const QString&) {
         ASSERT_EQ(r.symmetryOperations.size(), 4);
         const SymmetryOperation& two = r.symmetryOperations[1];
         EXPECT_EQ(two.operation, "-x, y+1/2, -z");
         EXPECT_EQ(two.rotation[0][0], -1);
         EXPECT_EQ(two.rotation[1][1], 1);
         EXPECT_EQ(two.rotation[2][2], -1);
         EXPECT_FLOAT_EQ(two.translation[1], 0.5f);
         EXPECT_EQ(r.symmetryOperations[2].rotation[1][1], -1);
         EXPECT_FLOAT_EQ(r.symmetryOperations[3].translation[0], 0.5f);
         EXPECT_FLOAT_EQ(r.symmetryOperations[3].translation[1], 1.0f);
       }},
      {"an operator row without its number leaves the group to the number",
       SiteTable("Si1 Si 0 0 0\n") + "loop_\n_space_group_symop_id\n_space_"
                                     "group_symop_operation_xyz\n'x,y,z'\n",
       [](const TCrystalStructureData& r, const QString& log) {
         EXPECT_TRUE(log.contains("Number of item values does not match number of item names")) << log.toStdString();
         EXPECT_EQ(r.spaceGroupNumber,
                   1);  // from the number, as no operator was read
       }},
      {"the number gives the operators", SiteTable("Si1 Si 0.1 0.2 0.3\n").replace("number 1", "number 14"),
       [](const TCrystalStructureData& r, const QString&) {
         EXPECT_EQ(r.spaceGroupNumber, 14);
         EXPECT_EQ(r.symmetryOperations.size(), 4);
       }},
      {"no number and no symbol refuses the file",
       QString(kCellLines) + "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                             "_atom_site_fract_z\nSi1 0 0 0\n",
       [](const TCrystalStructureData& r, const QString& log) {
         EXPECT_TRUE(r.filePath.isEmpty());
         EXPECT_TRUE(log.contains("names no space group")) << log.toStdString();
       }},
      {"number 0 takes the symbol, in short or full form",
       SiteTable("Si1 Si 0.1 0.2 0.3\n")
           .replace("_symmetry_Int_Tables_number 1",
                    "_space_group_IT_number 0\n_symmetry_space_group_name_H-M "
                    "'P21/c'"),
       [](const TCrystalStructureData& r, const QString&) {
         EXPECT_EQ(r.spaceGroupNumber, 14);
         EXPECT_EQ(r.symmetryOperations.size(), 4);
       }},
      {"an unknown symbol refuses the file and names it",
       SiteTable("Si1 Si 0 0 0\n").replace("_symmetry_Int_Tables_number 1", "_symmetry_space_group_name_H-M 'Q 42 z'"),
       [](const TCrystalStructureData& r, const QString& log) {
         EXPECT_TRUE(r.filePath.isEmpty());
         EXPECT_TRUE(log.contains("\"Q 42 z\"")) << log.toStdString();
       }},
      {"Cartesian sites without operators are centred in the cell",
       "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c "
       "10\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
       "_cell_angle_gamma 90\n_space_group_IT_number "
       "1\nloop_\n_atom_site_label\n_atom_site_Cartn_x\n"
       "_atom_site_Cartn_y\n_atom_site_Cartn_z\nC1 0 0 0\nC2 2 0 0\n",
       [](const TCrystalStructureData& r, const QString&) {
         ASSERT_EQ(r.basisAtoms.size(), 2);
         EXPECT_EQ(r.cartesianInput, 1);
         EXPECT_NEAR(r.basisAtoms[0].x, 0.4, 1e-12);
         EXPECT_NEAR(r.basisAtoms[1].x, 0.6, 1e-12);
         EXPECT_NEAR(r.basisAtoms[1].y, 0.5, 1e-12);
       }},
      {"Cartesian sites in a monoclinic cell use its angles",
       "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c "
       "10\n_cell_angle_alpha 90\n_cell_angle_beta 120\n"
       "_cell_angle_gamma 90\n_space_group_IT_number "
       "4\nloop_\n_atom_site_label\n_atom_site_Cartn_x\n"
       "_atom_site_Cartn_y\n_atom_site_Cartn_z\nC1 -5 0 8.660254037844386\n",
       [](const TCrystalStructureData& r, const QString&) {
         ASSERT_EQ(r.basisAtoms.size(), 1);
         // c = 10 along (cos 120, 0, sin 120): the site is at c.
         EXPECT_NEAR(r.basisAtoms[0].x, 0.0, 1e-12);
         EXPECT_NEAR(r.basisAtoms[0].z, 1.0, 1e-12);
       }},
      {"the structural formula wins over the sum",
       SiteTable("Si1 Si 0 0 0\n") + "_chemical_formula_sum 'O2 Si'\n_chemical_formula_structural SiO2\n"
                                     "_chemical_formula_structural Other\n",
       [](const TCrystalStructureData& r, const QString&) { EXPECT_EQ(r.chemicalFormula, "SiO2"); }},
      {"text fields are skipped",
       SiteTable("Si1 Si 0 0 0\n") + "_publ_section_title\n;\nloop_\n_atom_site_label\nX 1 1 1\n;\n",
       [](const TCrystalStructureData& r, const QString&) {
         ASSERT_EQ(r.basisAtoms.size(), 1);
         EXPECT_TRUE(r.isValid());
       }},
      {"B as written and U as 8 pi^2 U",
       QString(kCellLines) + "_space_group_IT_number "
                             "1\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                             "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
                             "_atom_site_B_iso_or_equiv\nO1 0 0 0 0.01 ?\nO2 0.5 0 0 ? 1.5\nO3 0 "
                             "0.5 0 ? ?\n",
       [](const TCrystalStructureData& r, const QString&) {
         ASSERT_EQ(r.basisAtoms.size(), 3);
         EXPECT_NEAR(r.basisAtoms[0].debyeWaller, 8 * M_PI * M_PI * 0.01, 1e-12);
         EXPECT_DOUBLE_EQ(r.basisAtoms[1].debyeWaller, 1.5);
         EXPECT_DOUBLE_EQ(r.basisAtoms[2].debyeWaller, 0.5);
       }},
      {"a symbol that is no setting of the number's group refuses the file, naming the symbol",
       QString(kCellLines) + "_symmetry_space_group_name_H-M 'P 4/m m m'\n_space_group_IT_number 14\n"
                             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                             "_atom_site_fract_z\nO1 0.1 0.2 0.3\n",
       [](const TCrystalStructureData& r, const QString& log) {
         EXPECT_TRUE(r.filePath.isEmpty());
         EXPECT_TRUE(log.contains("refused") && log.contains("P 4/m m m")) << log.toStdString();
       }},
      {"a non-standard monoclinic symbol without a number gives its own setting",
       QString(kCellLines) + "_symmetry_space_group_name_H-M 'P 1 21/n 1'\n"
                             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                             "_atom_site_fract_z\nO1 0.1 0.2 0.3\n",
       [](const TCrystalStructureData& r, const QString&) {
         ASSERT_TRUE(r.isValid());
         EXPECT_EQ(r.spaceGroupNumber, 14);
         bool nGlide = false;
         for (const SymmetryOperation& op : r.symmetryOperations)
           nGlide = nGlide || QString(op.operation).remove(' ') == "x+1/2,-y+1/2,z+1/2";
         EXPECT_TRUE(nGlide);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CifText file(c.text);
    CapturingMessageSink sink;
    TCrystalStructureData record(file.path());
    c.check(record, sink.log());
  }
}

// A large atom-site table is read in parts; the sites, the fault that
// refuses the file and the lines of the log come in the order of the rows.
TEST(CifReader, LargeTablesGiveTheirRowsInOrder) {
  constexpr int kRows = 3 * 16384 + 100;
  const char* const kElements[3] = {"C", "N", "O"};
  // Labels only: each site takes its label's element.
  auto table = [&](const std::function<QString(int row)>& special) {
    QString text = QString(kCellLines) +
                   "_symmetry_Int_Tables_number 1\nloop_\n_atom_site_label\n"
                   "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    for (int i = 0; i < kRows; ++i) {
      const QString row = special(i);
      text += row.isEmpty() ? QString("%1%2 %3 0.5 0.25\n").arg(kElements[i % 3]).arg(i).arg(double(i) / kRows, 0, 'f', 6)
                            : row;
    }
    return text;
  };
  {
    CifText file(table([](int) { return QString(); }));
    TCrystalStructureData record(file.path());
    ASSERT_TRUE(record.isValid());
    ASSERT_EQ(record.basisAtoms.size(), kRows);
    for (int i = 0; i < kRows; i += 997) {
      const AtomSite& site = record.basisAtoms[i];
      EXPECT_EQ(site.label, QString("%1%2").arg(kElements[i % 3]).arg(i));
      EXPECT_EQ(site.typeSymbol, kElements[i % 3]);
      EXPECT_DOUBLE_EQ(site.x, QString::number(double(i) / kRows, 'f', 6).toDouble());
    }
    // The large file's cache is written on the release thread; the next
    // read comes from it, with the same sites.
    WaitForBackgroundReleases();
    CifFile cached;
    EXPECT_EQ(cached.ReadCache(QFile::encodeName(file.path()).constData(), -1, 0), 1);
    TCrystalStructureData again(file.path());
    ASSERT_EQ(again.basisAtoms.size(), kRows);
    for (int i = 0; i < kRows; i += 997) {
      EXPECT_EQ(again.basisAtoms[i].label, record.basisAtoms[i].label);
      EXPECT_EQ(again.basisAtoms[i].x, record.basisAtoms[i].x);
    }
  }
  {
    // Types given in their own column, of more kinds than the reader shares
    // texts of: each site has its row's.
    static const char* const kTypes[20] = {"Fe2+", "O2-", "C",  "N",  "Si", "Al", "Mg", "Ca", "Na", "K",
                                           "Ti",   "Mn",  "Co", "Ni", "Cu", "Zn", "S",  "P",  "Cl", "Ba"};
    QString text = QString(kCellLines) +
                   "_symmetry_Int_Tables_number 1\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                   "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    std::vector<QString> labels, types;
    for (int i = 0; i < kRows; ++i) {
      const int kind = (i / 7 + i % 5) % 20;
      text += QString("X%1 %2 %3 0.25 0.75\n").arg(i).arg(kTypes[kind]).arg(double(i) / kRows, 0, 'f', 6);
      labels.push_back(QString("X%1").arg(i));
      types.push_back(kTypes[kind]);
    }
    CifText file(text);
    TCrystalStructureData record(file.path());
    ASSERT_TRUE(record.isValid()) << record.refusal.toStdString();
    ASSERT_EQ(size_t(record.basisAtoms.size()), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
      const AtomSite& site = record.basisAtoms[qsizetype(i)];
      ASSERT_EQ(site.label, labels[i]) << i;
      ASSERT_EQ(site.typeSymbol, types[i]) << i;
      ASSERT_EQ(site.calcFlag, "d") << i;
      ASSERT_EQ(site.occupancy, 1.0) << i;
    }
  }
  {
    CifText file(table([](int i) {
      return i == 20000 ? QString("C20000 0.1x 0 0\n") : i == 40000 ? QString("C40000 bad 0 0\n") : QString();
    }));
    CapturingMessageSink sink;
    TCrystalStructureData record(file.path());
    EXPECT_FALSE(record.isValid());
    EXPECT_TRUE(sink.log().contains("site C20000 has the coordinate \"0.1x\"")) << sink.log().toStdString();
    EXPECT_FALSE(sink.log().contains("C40000")) << sink.log().toStdString();
  }
  {
    // Sites of no known element in two parts of the table: the first is named.
    CifText file(table([](int i) {
      return i == 20000 ? QString("Qq20000 0.1 0 0\n") : i == 40000 ? QString("Xx40000 0.2 0 0\n") : QString();
    }));
    CapturingMessageSink sink;
    TCrystalStructureData record(file.path());
    EXPECT_FALSE(record.isValid());
    EXPECT_TRUE(record.refusal.contains("site Qq20000 names no known element")) << record.refusal.toStdString();
    EXPECT_FALSE(sink.log().contains("Xx40000")) << sink.log().toStdString();
  }
  {
    // Quoted, the question marks are values the library keeps.
    CifText file(table([](int i) { return i == 10000 || i == 30000 ? QString("' ?' ' ?' ' ?' ' ?'\n") : QString(); }));
    CapturingMessageSink sink;
    TCrystalStructureData record(file.path());
    EXPECT_FALSE(record.isValid());
    EXPECT_EQ(sink.log().count("Found atom with all undetermined data (?):  ?  ?  ?  ?"), 2) << sink.log().toStdString();
    EXPECT_TRUE(sink.log().contains("CIF FILE INCOMPLETE"));
  }
}

// Coordinates written in every form read as the correctly rounded double
// of their text (strtod's): short decimals, long ones, exponents, and the
// uncertainty in parentheses left out.
TEST(CifReader, CoordinateTextsReadAsTheirCorrectlyRoundedValues) {
  const char* const texts[] = {"0.1234567",          "-0.000",       "5.",         ".5",
                               "0.30000000000000004", "123456789012345.6", "-12.345", "0.5(2)",
                               "1e-3",               "-2.5E-1",      "0.999999999999999999999", "7"};
  QString rows;
  for (size_t i = 0; i < std::size(texts); ++i) rows += QString("C%1 C %2 0.5 0.5\n").arg(i).arg(texts[i]);
  CifText file(SiteTable(rows));
  TCrystalStructureData record(file.path());
  ASSERT_EQ(record.basisAtoms.size(), qsizetype(std::size(texts)));
  for (size_t i = 0; i < std::size(texts); ++i) {
    const std::string text = texts[i];
    const double expected = std::strtod(text.substr(0, text.find('(')).c_str(), nullptr);
    const double x = record.basisAtoms[qsizetype(i)].x;
    EXPECT_EQ(x, expected) << text;
    EXPECT_EQ(std::signbit(x), std::signbit(expected)) << text;
  }
}

TEST(CifReader, MissingFileWritesOnlyTheOpenFailure) {
  CapturingMessageSink sink;
  TCrystalStructureData record(QDir::temp().filePath("no-such-file-31.cif"));
  EXPECT_FALSE(record.isValid());
  EXPECT_TRUE(sink.log().startsWith("Failed to open CIF file for parsing:"));
  EXPECT_EQ(sink.log().count('\n'), 1);
}

TEST(CifReader, OperatorTextsAndFractions) {
  struct Validity {
    const char* text;
    bool valid;
    const char* reason;
  };
  const Validity validity[] = {
      {"x,y,z", true, ""},
      {"X,Y,Z", true, ""},
      {"x+0.5,y,z", true, ""},
      {"-x+1,y,z-1", true, ""},
      {"x,y", false, "wrong number of parts"},
      {"x,1,z", false, "no coordinate variable"},
      {"1 x,y,z", false, "invalid numeric prefix"},
      {"x*2,y,z", false, "invalid characters"},
      {"", false, nullptr},
      {"a,b,c", false, nullptr},
  };
  for (const Validity& v : validity) {
    SCOPED_TRACE(v.text);
    CapturingMessageSink sink;
    EXPECT_EQ(TCrystalStructureData::isValidSymmetryOperation(v.text), v.valid);
    if (v.reason && *v.reason) EXPECT_TRUE(sink.log().contains(v.reason)) << sink.log().toStdString();
    if (v.reason && !*v.reason) EXPECT_TRUE(sink.log().isEmpty()) << sink.log().toStdString();
  }

  struct Parsed {
    const char* text;
    int rotation[9];
    float translation[3];
  };
  const Parsed parsed[] = {
      {"-x+y,-x,z+1/3", {-1, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 1.0f / 3}},
      {"1/2-x, x - 1/2, Z", {-1, 0, 0, 1, 0, 0, 0, 0, 1}, {0.5f, -0.5f, 0}},
      {"X,Y,Z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},
      {"x+0.25,y-1,z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.25f, -1, 0}},
  };
  for (const Parsed& p : parsed) {
    SCOPED_TRACE(p.text);
    const SymmetryOperation op = TCrystalStructureData::parseSymmetryOperation(p.text);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(op.rotation[i / 3][i % 3], p.rotation[i]);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(op.translation[i], p.translation[i]);
  }

  const std::pair<const char*, double> fractions[] = {{"1/2", 0.5},   {"-1/4", -0.25}, {"+1/2", 0.5},
                                                      {"0.25", 0.25}, {"1/0", 0.0},    {"abc", 0.0}};
  for (const auto& [text, value] : fractions)
    EXPECT_DOUBLE_EQ(TCrystalStructureData::parseFraction(text), value) << text;
}

TEST(CifReader, ElementSymbolsOfLabels) {
  const std::pair<const char*, const char*> labels[] = {
      {"Fe2", "Fe"}, {"Fe2+", "Fe"}, {"O1", "O"}, {"OW", "O"}, {"Ow", "O"}, {"CA1", "C"},  {"Ca1", "Ca"},
      {"Co", "Co"},  {"Xx1", ""},    {"1H", ""},  {"D1", "H"}, {"T", "H"},  {"Tb3", "Tb"}, {"", ""}};
  for (const auto& [label, symbol] : labels)
    EXPECT_EQ(TCrystalStructureData::extractElementSymbol(label), QString(symbol)) << label;
  EXPECT_EQ(TCrystalStructureData::extractChemicalSymbolAndTag("FE"), QStringList({"Fe", ""}));
  EXPECT_TRUE(TCrystalStructureData::extractChemicalSymbolAndTag("O1A").isEmpty());
}

TEST(CifReader, RecordQueries) {
  EnsureCrystalResources();
  auto record = [](std::vector<std::pair<const char*, double>> sites, UnitCell cell, int ops) {
    TCrystalStructureData r;
    r.unitCell = cell;
    for (const auto& [symbol, occupancy] : sites) {
      AtomSite s;
      s.label = symbol;
      s.typeSymbol = symbol;
      s.occupancy = occupancy;
      r.basisAtoms.append(s);
    }
    r.allAtoms = r.basisAtoms;
    for (int i = 0; i < ops; ++i) r.symmetryOperations.append(SymmetryOperation{});
    return r;
  };
  const UnitCell cubic{5, 5, 5, 90, 90, 90};
  EXPECT_EQ(record({{"Fe", 1}, {"O", 1}, {"O", 1}}, cubic, 1).getChemicalFormula(), "FeO2");
  EXPECT_EQ(record({{"Fe", 0.4}, {"O", 0.5}, {"O", 1.5}}, cubic, 1).getChemicalFormula(), "FeO3");
  EXPECT_EQ(record({{"Ca", 1}, {"C", 1}, {"O", 1}}, cubic, 1).getChemicalFormula(), "CCaO");
  EXPECT_EQ(record({{"Si", 1}, {"Si", 1}, {"O", 1}, {"O", 1}, {"O", 1}, {"O", 1}}, cubic, 4).getStructureSummary(),
            "O4Si2 (Cubic system): 6 basis + 0 attached = 6 total atoms, 4 symmetry "
            "ops");
  EXPECT_EQ(record({}, cubic, 0).getSpaceGroupInfo(), "P1");
  EXPECT_EQ(record({}, cubic, 4).getSpaceGroupInfo(), "Space group with 4 operations");

  const std::pair<UnitCell, const char*> systems[] = {
      {{5, 5, 5, 90, 90, 90}, "Cubic"},        {{5, 5, 7, 90, 90, 90}, "Tetragonal"},
      {{5, 6, 7, 90, 90, 90}, "Orthorhombic"}, {{5, 5, 7, 90, 90, 120}, "Hexagonal"},
      {{5, 5, 5, 80, 80, 80}, "Trigonal"},     {{5, 6, 7, 90, 100, 90}, "Monoclinic"},
      {{5, 6, 7, 90, 90, 100}, "Triclinic"},   {{5.0005, 5, 5, 90, 90, 90}, "Cubic"}};
  for (const auto& [cell, system] : systems) EXPECT_EQ(record({}, cell, 1).getCrystalSystem(), system) << system;

  EXPECT_EQ(TCrystalStructureData::getAtomicNumber("Ti"), 22);
  EXPECT_EQ(TCrystalStructureData::getAtomicNumber("fe"), 26);
  EXPECT_EQ(TCrystalStructureData::getAtomicNumber("Xx"), -1);
  // Element data is looked up by symbol, not by the position in its list.
  EXPECT_FLOAT_EQ(float(TCrystalStructureData::getAtomicRadius("Ti")), atomicRadius("Ti"));
  EXPECT_NE(TCrystalStructureData::getAtomicRadius("Ti"), TCrystalStructureData::getAtomicRadius("He"));
  EXPECT_EQ(TCrystalStructureData::getAtomicRadius("Qq"), 1.0);
}

TEST(CifReader, CreatedCrystal) {
  EnsureCrystalResources();
  CapturingMessageSink sink;
  // Two basis sites and one attached hydrogen with four operators.
  TCrystalStructureData record;
  record.unitCell = {6, 7, 8, 90, 100, 90};
  record.spaceGroupNumber = 14;
  record.symmetryOperations = AssembleSpacegroup(14);
  AtomSite c1{"C1", "C", 0.1, 0.2, 0.3};
  AtomSite o1{"O1", "O", 0.3, 0.2, 0.3};
  o1.debyeWaller = 1.7;
  record.basisAtoms = {c1, o1};
  record.allAtoms = record.basisAtoms;
  AtomSite h{"C1_H1", "H", 0.1, 0.2, 0.42};
  record.setAttachedAtoms({h});
  std::unique_ptr<TCrystal> crystal(record.createCrystal());
  ASSERT_TRUE(crystal);
  EXPECT_EQ(crystal->mNumBasisAtoms, 3);
  EXPECT_EQ(crystal->mNumAtoms, 12);
  EXPECT_EQ(crystal->mNumSymops, 4);
  EXPECT_EQ(crystal->mSpaceGroup, 14);
  bool sawB = false;
  for (int i = 0; i < crystal->mNumAtoms; ++i) sawB = sawB || crystal->mAtoms[i].debyeWaller == 1.7;
  EXPECT_TRUE(sawB);

  // A triclinic cell's volume.
  TCrystalStructureData triclinic = record;
  triclinic.unitCell = {1, 1, 1, 80, 85, 95};
  triclinic.symmetryOperations = AssembleSpacegroup(1);
  std::unique_ptr<TCrystal> small(triclinic.createCrystal());
  ASSERT_TRUE(small);
  EXPECT_NEAR(small->mVolume, 0.9757, 1e-4);

  // Invalid records make no crystal.
  TCrystalStructureData zeroAngle = record;
  zeroAngle.unitCell.alpha = 0;
  EXPECT_EQ(zeroAngle.createCrystal(), nullptr);
  TCrystalStructureData noOperators = record;
  noOperators.symmetryOperations.clear();
  EXPECT_EQ(noOperators.createCrystal(), nullptr);
  EXPECT_TRUE(sink.log().contains("Cannot create TCrystal from invalid TCrystalStructureData"));
  TCrystalStructureData unknown = record;
  unknown.allAtoms[1].typeSymbol = "Q";
  EXPECT_EQ(unknown.createCrystal(), nullptr);
  TCrystalStructureData flat = record;
  flat.unitCell = {5, 5, 5, 120, 120, 120};  // the angles close no cell
  EXPECT_EQ(flat.createCrystal(), nullptr);
}

// Truncated and corrupted copies of every fixture are read or refused, never
// crash (scripts/test runs this under AddressSanitizer).
TEST(CifReader, TruncatedAndCorruptedFixturesAreHandled) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  int fileNumber = 0;
  const QStringList names = QDir(SourceTreePath("tests/crystal/fixtures/cif")).entryList({"*.cif"});
  ASSERT_FALSE(names.isEmpty());
  uint32_t seed = 31;
  auto random = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  CapturingMessageSink sink;
  for (const QString& name : names) {
    QFile original(CifFixturePath(name));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    std::vector<QByteArray> copies;
    for (int cut = 1; cut < 8; ++cut) copies.push_back(bytes.left(bytes.size() * cut / 8));
    for (int n = 0; n < 12; ++n) {
      QByteArray copy = bytes;
      for (int k = 0; k < 6; ++k) {
        const char replacements[] = {'\0', '\'', '"', ';', '?', '\n', '_', '9', '-', ' ', char(0xff)};
        copy[random() % copy.size()] = replacements[random() % sizeof(replacements)];
      }
      copies.push_back(copy);
    }
    for (const QByteArray& copy : copies) {
      // A new file each time: rewriting a truncated file makes ext4 flush it.
      const QString damaged = dir.filePath(QString("damaged%1.cif").arg(++fileNumber));
      QFile file(damaged);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(copy);
      file.close();
      TCrystalStructureData record(damaged);
      std::unique_ptr<TCrystal> crystal(record.createCrystal());
      if (crystal) EXPECT_GT(crystal->mNumAtoms, 0);
    }
  }
}

// A site farther than 1e6 A from the origin, or at no finite place, refuses
// the file with its name (Cartesian or fractional, in a short table and in a
// long one read in parts); one just within is read.
TEST(CifReader, FarSitesAreRefusedByName) {
  struct Case {
    const char* what;
    const char* columns;  // "Cartn" or "fract"
    const char* farRow;   // empty: no far row
    const char* refusal;  // empty: read
  };
  const Case cases[] = {
      {"Cartesian, far in every axis", "Cartn", "Si9 1e308 -1e308 1e308", "site Si9 lies farther than 1e+06"},
      {"Cartesian, 1e16 A along y", "Cartn", "Si9 0 1e16 0", "(y = 1e+16"},
      {"fractional 1e308, given as the file gives it", "fract", "Si9 1e308 0 0",
       "site Si9 lies farther than 1e+06 Å from the origin (x = 1e+308 of the cell's edge)"},
      {"fractional beyond by the cell's edge (7 A)", "fract", "Si9 0 0 142858", "(z = 1.00001e+06"},
      {"Cartesian just within", "Cartn", "Si9 999999 0 0", ""},
  };
  for (const bool longTable : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (longTable ? ", long table" : ", short table"));
      QString text = QString(kCellLines) + "_symmetry_Int_Tables_number 1\nloop_\n_atom_site_label\n" +
                     QString("_atom_site_%1_x\n_atom_site_%1_y\n_atom_site_%1_z\n").arg(c.columns);
      const int rows = longTable ? 70000 : 8;
      for (int i = 0; i < rows; ++i) {
        if (i == rows / 2) text += QString(c.farRow) + "\n";
        text += QString("Si%1 %2 0.5 0.25\n").arg(i + 10).arg(0.3 + double(i % 1000) / 4000.0, 0, 'f', 6);
      }
      CifText file(text);
      CapturingMessageSink sink;
      TCrystalStructureData record(file.path());
      if (*c.refusal == '\0') {
        EXPECT_TRUE(record.isValid()) << record.refusal.toStdString();
        continue;
      }
      EXPECT_FALSE(record.isValid());
      EXPECT_TRUE(record.refusal.contains(c.refusal)) << record.refusal.toStdString();
    }
  }
}
