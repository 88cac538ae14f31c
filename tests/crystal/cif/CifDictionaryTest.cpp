// The dictionary layer on the shipped dictionaries (the DDL2 core and the
// PDBx/mmCIF dictionary of Debian's libcifpp-data, as share/quorin holds
// them), against references gemmi derives from the same files
// (make_dictionary_references.py).

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <regex.h>

#include <QJsonArray>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "crystal/cif/CifFile.h"
#include "tests/support/TestPaths.h"

namespace {

std::string Lowered(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ListedMessages(const ReVarCifArray<CifString>& list) {
  std::string text;
  for (unsigned i = 0; i < list.Count(); ++i) text += std::string(list[i].Text()) + "\n";
  return text;
}

// Both dictionaries read once for the suite: the core without a dictionary,
// then the PDBx/mmCIF dictionary against it, both validating.
class ShippedDictionaries : public testing::Test {
protected:
  static void SetUpTestSuite() {
    cif = new CifFile;
    testing::internal::CaptureStdout();
    coreResult = cif->ReadFile(QUORIN_CIF_DICTIONARIES "/ddl_core", nullptr, 1);
    if (cif->_datablocks.Count() == 1)
      mmResult = cif->ReadFile(QUORIN_CIF_DICTIONARIES "/cif_mm.dic", cif->_datablocks[0]._name.Text(), 1);
    testing::internal::GetCapturedStdout();
  }
  static void TearDownTestSuite() {
    delete cif;
    cif = nullptr;
  }
  static CifFile* cif;
  static int coreResult, mmResult;
};

CifFile* ShippedDictionaries::cif = nullptr;
int ShippedDictionaries::coreResult = 0;
int ShippedDictionaries::mmResult = 0;

}  // namespace

TEST_F(ShippedDictionaries, ReadWithTitlesVersionsAndConstructs) {
  ASSERT_EQ(coreResult, 1);
  ASSERT_EQ(mmResult, 1);
  ASSERT_EQ(cif->_datablocks.Count(), 2u);
  QFile file(SourceTreePath("tests/crystal/cif/fixtures/dictionary_titles.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject titles = QJsonDocument::fromJson(file.readAll()).object();
  const char* keys[2] = {"ddl_core", "cif_mm.dic"};
  for (unsigned b = 0; b < 2; ++b) {
    CifDataBlock& block = cif->_datablocks[b];
    SCOPED_TRACE(keys[b]);
    const QJsonObject expected = titles[keys[b]].toObject();
    ASSERT_TRUE(block.GetDictionaryTitle() && block.GetDictionaryVersion());
    EXPECT_EQ(QString(block.GetDictionaryTitle()->Text()), expected["title"].toString());
    EXPECT_EQ(QString(block.GetDictionaryVersion()->Text()), expected["version"].toString());
    // Each block records the dictionary it was read against.
    EXPECT_STREQ(block._dictionaryTitle.Text(), cif->_datablocks[0].GetDictionaryTitle()->Text());
    for (unsigned e = 0; e < block._errors.Count(); ++e)
      EXPECT_EQ(std::string(block._errors[e].Text()).find("Regular expression compilation error"), std::string::npos)
          << block._errors[e].Text();
    // Every construct compiles as a POSIX extended expression.
    for (unsigned r = 0; r < block._constructs.Count(); ++r) {
      regex_t compiled;
      EXPECT_EQ(regcomp(&compiled, block._constructs[r].Text(), REG_EXTENDED), 0) << block._constructs[r].Text();
      regfree(&compiled);
    }
    EXPECT_GT(block._constructs.Count(), 5u);
  }
  // The core describes itself; the PDBx/mmCIF dictionary is checked
  // against it without a message about the core's own items.
  EXPECT_EQ(cif->_datablocks[0]._errors.Count(), 0u);
  EXPECT_EQ(cif->_datablocks[0]._nameAttributes.Count(), 104u);
}

TEST_F(ShippedDictionaries, NameAttributesEqualGemmisDerivation) {
  ASSERT_EQ(mmResult, 1);
  CifDataBlock& mm = cif->_datablocks[1];
  std::map<std::string, QStringList> reference;
  for (const QString& line : [] {
         QFile file(SourceTreePath("tests/crystal/cif/fixtures/cif_mm_name_attributes.tsv"));
         file.open(QIODevice::ReadOnly);
         return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
       }()) {
    const QStringList f = line.split('\t');
    reference[Lowered(f[0].toStdString())] = f;
  }
  ASSERT_EQ(mm._nameAttributes.Count(), reference.size());
  int checked = 0;
  for (unsigned i = 0; i < mm._nameAttributes.Count(); ++i) {
    CifNameAttribute& record = mm._nameAttributes[i];
    const auto found = reference.find(Lowered(record._name.Text()));
    ASSERT_NE(found, reference.end()) << record._name.Text();
    const QStringList& f = found->second;
    SCOPED_TRACE(record._name.Text());
    EXPECT_EQ(QString(record._name.Text()), f[0]);
    EXPECT_EQ(record._dataType, f[1].toInt());
    EXPECT_EQ(int(record._case), f[2].toInt());
    EXPECT_EQ(record._constructIndex, f[3].toInt());
    EXPECT_EQ(QString(record._dataTypeCode.Text()), f[4]);
    EXPECT_EQ(record._structureOrganization, f[5].toInt());
    EXPECT_EQ(record._structureDimension, f[6].toInt());
    EXPECT_EQ(record._structureIndex, f[7].toInt());
    EXPECT_EQ(record._structureNumValue, f[8].toInt());
    EXPECT_EQ(record._defaultValue ? QString(record._defaultValue->_text.Text()) : QString("-"), f[9]);
    QStringList aliases;
    if (record.aliasNames)
      for (unsigned a = 0; a < record.aliasNames->Count(); ++a) aliases << (*record.aliasNames)[a].aliasName.Text();
    EXPECT_EQ(aliases.join('|'), f[10]);
    ++checked;
  }
  EXPECT_GT(checked, 6000);

  // Aliases resolve: a record's own name first, then the first record (in
  // name order) that carries the alias.
  for (const auto& [name, f] : reference) {
    if (f[10].isEmpty()) continue;
    for (const QString& alias : f[10].split('|')) {
      const std::string lower = Lowered(alias.toStdString());
      std::string expected;
      if (reference.count(lower)) {
        expected = lower;
      } else {
        for (const auto& [other, g] : reference)
          if (g[10].toLower().split('|').contains(alias.toLower())) {
            expected = other;
            break;
          }
      }
      const int index = mm._nameAttributes.GetIndex(alias.toUtf8().constData());
      ASSERT_GE(index, 0) << alias.toStdString();
      EXPECT_EQ(Lowered(mm._nameAttributes[unsigned(index)]._name.Text()), expected) << alias.toStdString();
    }
  }
  for (const auto& [alias, name] : {std::pair{"_cell_length_a", "_cell.length_a"}, {"_atom_site_label", "_atom_site.id"},
                                    {"_CELL_LENGTH_A", "_cell.length_a"}}) {
    CifString text(alias);
    CifString* out = nullptr;
    mm.GetItemNameFromAlias(&text, &out);
    ASSERT_TRUE(out) << alias;
    EXPECT_STREQ(out->Text(), name);
    delete out;
  }
}

// Files with enumeration, range and type faults, read against the
// dictionaries with validation: the values marked are the ones gemmi
// validate reports (fixtures/validation, make_validation_references.py),
// but for the known differences listed here.
TEST_F(ShippedDictionaries, ValidationMarksWhatGemmiReports) {
  ASSERT_EQ(mmResult, 1);
  QFile file(SourceTreePath("tests/crystal/cif/fixtures/validation/gemmi_findings.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject findings = QJsonDocument::fromJson(file.readAll()).object();
  // gemmi takes 1.5 and 2.5 for integer items; their construct refuses them.
  const std::set<std::pair<std::string, std::string>> onlyOurs = {{"_cell.z_pdb", "1.5"},
                                                                   {"_atom_site.pdbx_pdb_model_num", "2.5"}};
  for (const char* name : {"faults_mmcif.cif", "faults_core.cif"}) {
    SCOPED_TRACE(name);
    std::set<std::pair<std::string, std::string>> expected;
    for (const QJsonValue& entry : findings[name].toArray())
      expected.insert({entry.toArray()[0].toString().toStdString(), entry.toArray()[1].toString().toStdString()});
    const std::string path = SourceTreePath(QString("tests/crystal/cif/fixtures/validation/") + name).toStdString();
    const unsigned before = cif->_datablocks.Count();
    testing::internal::CaptureStdout();
    EXPECT_EQ(cif->ReadFile(path.c_str(), cif->_datablocks[1]._name.Text(), 1), 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(cif->_datablocks.Count(), before + 1);
    CifDataBlock& block = cif->_datablocks[before];
    std::set<std::pair<std::string, std::string>> marked;
    for (unsigned c = 0; c < block._categories.Count(); ++c)
      for (unsigned i = 0; i < block._categories[c]._items.Count(); ++i) {
        CifDataItem& item = block._categories[c]._items[i];
        for (unsigned r = 0; r < item._itemValues.Count(); ++r) {
          const unsigned status = item._itemValues[r]._status;
          if (status == CifTypeMismatch || status == CifNotInEnumeration || status == CifOutOfRange ||
              status == CifConstructMismatch)
            marked.insert({Lowered(item._name.Text()), item._itemValues[r]._text.Text()});
        }
      }
    std::set<std::pair<std::string, std::string>> ours;
    for (const auto& entry : marked)
      if (!onlyOurs.count(entry)) ours.insert(entry);
    EXPECT_EQ(ours, expected);
    if (std::string(name) == "faults_mmcif.cif") {
      for (const auto& entry : onlyOurs) EXPECT_TRUE(marked.count(entry)) << entry.first;
      continue;
    }
    // Repeated atom labels and a category the dictionary lacks keep every
    // row, as gemmi counts them.
    const QJsonObject rows = findings["rows"].toObject();
    const int atoms = block.GetIndex("atom_site");
    ASSERT_GE(atoms, 0);
    EXPECT_EQ(block._categories[unsigned(atoms)].CountRows(), rows["_atom_site_label"].toInt());
    CifCategoryIndex* extra = block.GetTableIndex("_quorin_extra_a");
    ASSERT_TRUE(extra);
    EXPECT_EQ(block._categories[unsigned(extra->_categoryIndex)].CountRows(), rows["_quorin_extra_a"].toInt());
    delete extra;
    EXPECT_NE(ListedMessages(block._warnings).find("Duplicate key values '0.4' of item '_atom_site.fract_x' are detected"), std::string::npos) << ListedMessages(block._warnings);
  }
}
