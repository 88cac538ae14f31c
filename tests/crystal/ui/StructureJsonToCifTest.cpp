// CIF text written from the JSON structures of the Materials Project and of
// OPTIMADE providers: read back by python3-gemmi and python3-ase (skipped
// without them) with the JSON's cell and positions; the dispatch on "data",
// refusals, and malformed input; the saved-file name and the data URLs.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "crystal/ui/database/StructureJsonToCif.h"
#include "crystal/ui/database/TCrystallographicDatabaseSearchWindow.h"
#include "tests/support/TestPaths.h"

namespace {

struct ReadBack {
  std::vector<double> cell;  // a b c alpha beta gamma
  std::vector<std::pair<QString, std::array<double, 3>>> sites;
};

// What gemmi and ase find in the CIF text; empty when they are missing.
std::map<QString, ReadBack> ReadBackWithPython(const QByteArray& cif) {
  QTemporaryDir folder;
  const QString path = folder.filePath("converted.cif");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(cif);
  file.close();
  QProcess python;
  python.start("/usr/bin/python3", {SourceTreePath("tests/crystal/ui/read_cif_back.py"), path});
  if (!python.waitForFinished(60000) || python.exitCode() != 0) return {};
  std::map<QString, ReadBack> found;
  for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    if (f.size() == 8 && f[1] == "cell")
      for (int i = 2; i < 8; ++i) found[f[0]].cell.push_back(f[i].toDouble());
    else if (f.size() == 6 && f[1] == "site")
      found[f[0]].sites.push_back({f[2], {f[3].toDouble(), f[4].toDouble(), f[5].toDouble()}});
  }
  return found;
}

struct Expected {
  std::array<double, 6> cell;
  std::vector<std::pair<QString, std::array<double, 3>>> sites;
};

void ExpectReadBack(const QByteArray& cif, const Expected& expected) {
  const auto found = ReadBackWithPython(cif);
  if (found.empty()) GTEST_SKIP() << "python3-gemmi or python3-ase missing";
  for (const auto& [reader, got] : found) {
    SCOPED_TRACE(reader.toStdString());
    ASSERT_EQ(got.cell.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got.cell[i], expected.cell[i], 1e-6) << "cell parameter " << i;
    ASSERT_EQ(got.sites.size(), expected.sites.size()) << cif.toStdString();
    for (size_t s = 0; s < got.sites.size(); ++s) {
      EXPECT_EQ(got.sites[s].first, expected.sites[s].first);
      // ase wraps positions into the cell; the text itself is checked apart.
      for (int k = 0; k < 3; ++k) {
        const double d = got.sites[s].second[k] - expected.sites[s].second[k];
        EXPECT_NEAR(d - std::round(d), 0.0, 1e-6) << "site " << s;
      }
    }
  }
}

const char kMaterialsProjectNaCl[] = R"({"data":[{"material_id":"mp-22862","structure":{
  "lattice":{"a":3.98911,"b":3.98911,"c":3.98911,"alpha":60.0,"beta":60.0,"gamma":60.0},
  "sites":[{"species":[{"element":"Na","occu":1}],"abc":[0.0,0.0,0.0]},
           {"species":[{"element":"Cl","occu":1}],"abc":[0.5,0.5,0.5]}]}}]})";

// Lattice vectors of a monoclinic cell a 5, b 6, c 7, beta 100 degrees.
QString MonoclinicVectors() {
  const double beta = 100.0 * M_PI / 180.0;
  return QString("[[5,0,0],[0,6,0],[%1,0,%2]]").arg(7 * std::cos(beta), 0, 'g', 17).arg(7 * std::sin(beta), 0, 'g', 17);
}

}  // namespace

TEST(StructureJsonToCif, ConvertedStructuresReadBackWithTheirCellAndSites) {
  const double h = 2.46 * std::sqrt(3.0) / 2.0;
  struct Case {
    const char* name;
    QByteArray json;
    Expected expected;
  };
  const Case cases[] = {
      {"Materials Project NaCl, primitive", kMaterialsProjectNaCl,
       {{3.98911, 3.98911, 3.98911, 60, 60, 60}, {{"Na", {0, 0, 0}}, {"Cl", {0.5, 0.5, 0.5}}}}},
      {"OPTIMADE orthogonal, fractional sites",
       R"({"data":{"attributes":{"chemical_formula_reduced":"SiO2","lattice_vectors":[[4,0,0],[0,5,0],[0,0,6]],
           "fractional_site_positions":[[0.1,0.2,0.3],[0.5,0.5,0.75]],"species_at_sites":["Si",["O"]]}}})",
       {{4, 5, 6, 90, 90, 90}, {{"Si", {0.1, 0.2, 0.3}}, {"O", {0.5, 0.5, 0.75}}}}},
      {"OPTIMADE hexagonal graphite, cartesian sites; the tip of b is 0 1 0",
       QString(R"({"data":{"attributes":{"lattice_vectors":[[2.46,0,0],[-1.23,%1,0],[0,0,6.7]],
           "cartesian_site_positions":[[0,0,1.675],[0,%2,1.675],[-1.23,%1,0]],"species_at_sites":["C","C","C"]}}})")
           .arg(h, 0, 'g', 17)
           .arg(2 * h / 3, 0, 'g', 17)
           .toUtf8(),
       {{2.46, 2.46, 6.7, 90, 90, 120}, {{"C", {0, 0, 0.25}}, {"C", {1.0 / 3, 2.0 / 3, 0.25}}, {"C", {0, 1, 0}}}}},
      {"OPTIMADE monoclinic, fractional sites",
       QString(R"({"data":{"attributes":{"lattice_vectors":%1,"space_group_symbol_H-M":"P 1",
           "fractional_site_positions":[[0.25,0.125,0.625]],"species_at_sites":["Fe"]}}})")
           .arg(MonoclinicVectors())
           .toUtf8(),
       {{5, 6, 7, 90, 100, 90}, {{"Fe", {0.25, 0.125, 0.625}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JsonToCifResult result = ConvertJsonToCif(c.json, "mp-22862", "NaCl");
    ASSERT_FALSE(result.cif.isEmpty()) << result.error.toStdString();
    ExpectReadBack(result.cif, c.expected);
    if (c.expected.sites.size() == 3) EXPECT_TRUE(result.cif.contains("C3 C 0.000000 1.000000 0.000000 1.000\n"));
  }
}

TEST(StructureJsonToCif, TheMaterialsProjectTextTakesTheEntrysNameAndNumbersAllSites) {
  const QByteArray cif =
      ConvertMaterialsProjectToCif(R"({"data":[{"structure":{"lattice":{"a":4,"b":4,"c":4,"alpha":90,"beta":90,
          "gamma":90},"sites":[{"species":[{"element":"O"}],"abc":[0,0,0]},{"species":[{"element":"O"}],
          "abc":[0.5,0.5,0]}]}}]})",
                                   "mp-12", "O2")
          .cif;
  EXPECT_TRUE(cif.startsWith("data_mp-12\n\n_chemical_formula_sum 'O2'\n_cell_length_a    4.00000000\n"));
  EXPECT_TRUE(cif.contains("O1 O 0.00000000 0.00000000 0.00000000 1.000\nO2 O 0.50000000 0.50000000 0.00000000 1.000\n"));
  EXPECT_TRUE(cif.contains("_space_group_name_H-M_alt 'P 1'\n_space_group_IT_number 1\n"));
}

TEST(StructureJsonToCif, OptimadeSymmetryItemsFollowWhatTheStructureGives) {
  const QByteArray base = R"("lattice_vectors":[[4,0,0],[0,4,0],[0,0,4]],"fractional_site_positions":[[0,0,0]],
                             "species_at_sites":["Cu"])";
  const auto convert = [&](const QByteArray& extra) {
    return ConvertOptimadeToCif("{\"data\":{\"attributes\":{" + base + extra + "}}}").cif;
  };
  // Neither operators nor symbol: the identity loop and P 1 after the sites.
  EXPECT_TRUE(convert("").endsWith("1.000\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n_space_group_name_H-M_alt 'P 1'\n"));
  // Operators given: they alone, trimmed, blank ones left out.
  const QByteArray ops = convert(R"(,"space_group_symmetry_operations_xyz":[" x,y,z ","","-x,-y,-z"])");
  EXPECT_TRUE(ops.contains("loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,-y,-z'\n"));
  EXPECT_FALSE(ops.contains("'P 1'"));
  // A present but empty list writes no loop at all.
  EXPECT_FALSE(convert(R"(,"space_group_symmetry_operations_xyz":[])").contains("_symmetry_equiv_pos_as_xyz"));
  // An empty species drops its site and leaves a gap in the labels.
  const QByteArray gap = ConvertOptimadeToCif(R"({"data":{"attributes":{"lattice_vectors":[[4,0,0],[0,4,0],[0,0,4]],
      "fractional_site_positions":[[0,0,0],[0.5,0,0],[0,0.5,0]],"species_at_sites":["Cu",[],"Au"]}}})")
                             .cif;
  EXPECT_TRUE(gap.contains("Cu1 Cu ") && gap.contains("Au3 Au ") && !gap.contains("0.500000 0.000000 0.000000"));
}

TEST(StructureJsonToCif, StructuresThatCannotBeConvertedFailWithAReason) {
  struct Case {
    const char* json;
    const char* reason;  // part of the error text
  };
  const Case cases[] = {
      {"{not json", "JSON parse error"},
      {R"([{"data":{}}])", "No structure data"},
      {R"({"meta":{}})", "No structure data"},
      {R"({"data":[]})", "No data in Materials Project response"},
      {R"({"data":[{"material_id":"mp-1"}]})", "No structure data found"},
      {R"({"data":[{"structure":{"lattice":{"a":4},"sites":[]}}]})", "No atom sites"},
      {R"({"data":{"attributes":{}}})", "No attributes found"},
      // No cell, and sites without anything to place them in.
      {R"({"data":{"attributes":{"fractional_site_positions":[[0,0,0]],"species_at_sites":["Na"]}}})", "No usable cell"},
      {R"({"data":{"attributes":{"lattice_vectors":[[4,0,0],[0,4,0],[0,0,4]]}}})", "No atom sites"},
      // Positions and species of different lengths.
      {R"({"data":{"attributes":{"lattice_vectors":[[4,0,0],[0,4,0],[0,0,4]],
           "fractional_site_positions":[[0,0,0]],"species_at_sites":["Na","Cl"]}}})", "No atom sites"},
      // Cartesian sites in a flat lattice cannot be made fractional.
      {R"({"data":{"attributes":{"lattice_vectors":[[4,0,0],[4,0,0],[0,0,4]],
           "cartesian_site_positions":[[1,0,0]],"species_at_sites":["Na"]}}})", "No atom sites"},
  };
  for (const Case& c : cases) {
    const JsonToCifResult result = ConvertJsonToCif(c.json, "id", "formula");
    EXPECT_TRUE(result.cif.isEmpty()) << c.json;
    EXPECT_TRUE(result.error.contains(c.reason)) << c.json << " -> " << result.error.toStdString();
  }
}

// Every prefix of a reply, and copies with more and more bytes overwritten
// (the first one already), are no JSON: each gives no CIF and a reason, never
// part of a structure. The sanitizer step runs this for the memory side.
TEST(StructureJsonToCif, TruncatedAndCorruptedRepliesNeverCrash) {
  const QByteArray whole = kMaterialsProjectNaCl;
  ASSERT_FALSE(ConvertJsonToCif(whole, "id", "f").cif.isEmpty());
  const auto expectRefused = [](const QByteArray& damaged, const char* what, qsizetype at) {
    const JsonToCifResult result = ConvertJsonToCif(damaged, "id", "f");
    EXPECT_TRUE(result.cif.isEmpty()) << what << " " << at;
    EXPECT_FALSE(result.error.isEmpty()) << what << " " << at;
  };
  for (qsizetype cut = 0; cut < whole.size(); ++cut) expectRefused(whole.left(cut), "cut at", cut);
  QByteArray corrupted = whole;
  for (qsizetype i = 0; i < corrupted.size(); i += 7) {
    corrupted[i] = char(corrupted[i] ^ 0x5a);
    expectRefused(corrupted, "overwritten up to", i);
  }
}

TEST(StructureJsonToCif, RepliesCountAsJsonByTheirFirstCharacters) {
  EXPECT_TRUE(LooksLikeJson("  \n{\"data\":1}"));
  EXPECT_TRUE(LooksLikeJson("[1]"));
  EXPECT_FALSE(LooksLikeJson("data_global\n_cell_length_a 4\n"));
  EXPECT_FALSE(LooksLikeJson(QByteArray(60, ' ') + "{", 50));
}

TEST(DatabaseDataFiles, SavedNamesAndAllowedDataAddresses) {
  struct NameCase {
    DatabaseEntry entry;
    const char* proposed;
  };
  const NameCase names[] = {
      {{"9000001", "", "a/b: c?"}, "a_b__c__9000001.cif"},
      {{"mp-149", "Si", ""}, "Si_mp-149.cif"},
      {{"42", "", ""}, "structure_42.cif"},
      {{"7", "", "x<y>\"|*\\  z\tw"}, "x_y______z_w_7.cif"},
  };
  for (const NameCase& c : names) EXPECT_EQ(ProposedCifFileName(c.entry), c.proposed);

  struct UrlCase {
    const char* url;
    bool allowed;
  };
  const UrlCase urls[] = {
      {"https://www.crystallography.net/cod/9000001.cif", true},
      {"http://www.crystallography.net/cod/9000001.cif", false},
      {"http://aflow.org/API/aflux/?optimade&structures=1", true},
      {"file:///etc/passwd", false},
      {"qrc:/resources/a.cif", false},
      {"data:text/plain,data_x", false},
      {"ftp://example.org/a.cif", false},
      {"", false},
  };
  for (const UrlCase& c : urls) EXPECT_EQ(DataRequestUrlAllowed(QUrl(c.url)), c.allowed) << c.url;
}
